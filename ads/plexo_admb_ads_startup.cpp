// Start-up of the ad controller (saved identifiers, the two networks) and
// its banner with the bar behind it.
#include "ads/banner_layout.h"
#include "ads/plexo_admb_ads_controller.h"
#include "platform/core/engine.h"
#include "platform/ui/rect_transform.h"

namespace morva {

namespace {

constexpr float kBannerDelaySeconds = 2;    // game time
constexpr float kBannerPollSeconds = 0.5f;  // game time

}  // namespace

using Self = PlexoAdmbAdsController;

// ---- Start-up and identifiers --------------------------------------------------

void PlexoAdmbAdsController::LoadSavedIdentifiers() {
  // Nothing changes without a preference store: the identifiers stay as the controller already
  // holds them.
  auto* prefs = services_.Prefs();
  if (!prefs) return;
  // Written before the key check, so the mark is set even on a first run with no saved
  // identifiers. The state controller deletes it when the state file turns ads off.
  prefs->SetInt(PREF_HAS_CHECKED_ADS_STATE, 1);
  // The app id stands for the whole set: recordAdmobAdsIDs writes all four together, so the other
  // three are read without a check of their own.
  if (!prefs->HasKey(PREF_SAVED_ADMOB_APP_ID)) return;
  admobAppId = prefs->GetString(PREF_SAVED_ADMOB_APP_ID);
  admobBannerId = prefs->GetString(PREF_SAVED_ADMOB_BANNER_ID);
  admobInterstitialId = prefs->GetString(PREF_SAVED_ADMOB_INTERSTITIAL_ID);
  admobRewardedId = prefs->GetString(PREF_SAVED_ADMOB_REWARDEDVIDEO_ID);
}

// The order matters: InitAdmobAds passes the loaded app id to the network, and admobAllowed must
// be set before the banner routine starts, because that routine picks the network by it.
void PlexoAdmbAdsController::NewGlobalInitAds(bool allowAdmob) {
  LoadSavedIdentifiers();
  InitPlexoAds();
  admobAllowed = allowAdmob;
  if (allowAdmob) InitAdmobAds();
  if (useBanner) StartRoutine(LoadBannerRoutine());
}

// Used when the state file can't be fetched or applied. AdMob is not initialised here, and
// admobAllowed keeps whatever value it had.
void PlexoAdmbAdsController::EmergencyInitAds() {
  LoadSavedIdentifiers();
  InitPlexoAds();
  if (useBanner) StartRoutine(LoadBannerRoutine());
}

// Writes to the preferences only. The controller's own fields change at the next
// LoadSavedIdentifiers, so call this before NewGlobalInitAds.
void PlexoAdmbAdsController::recordAdmobAdsIDs(const std::string& app, const std::string& banner,
                                               const std::string& interstitial, const std::string& rewarded) {
  auto* prefs = services_.Prefs();
  if (!prefs) return;
  prefs->SetString(PREF_SAVED_ADMOB_APP_ID, app);
  prefs->SetString(PREF_SAVED_ADMOB_BANNER_ID, banner);
  prefs->SetString(PREF_SAVED_ADMOB_INTERSTITIAL_ID, interstitial);
  prefs->SetString(PREF_SAVED_ADMOB_REWARDEDVIDEO_ID, rewarded);
}

void PlexoAdmbAdsController::InitAdmobAds() {
  auto* admob = services_.Admob();
  if (!admob) return;
  admob->Initialize(admobAppId);
  admobInitialized = true;
  RequestInterstitial();
  RequestRewardedVideo();
  shared().lastInterstitialTime = Now();
}

void PlexoAdmbAdsController::InitPlexoAds() {
  auto* second = services_.Second();
  if (!second) return;
  // The listener goes on first, so that nothing reported during Initialize is missed.
  second->AddListener(*this, *this);
  second->Initialize(shared().adsGameId, activatePlexoTestMode);
}

// ---- Banner ----------------------------------------------------------------------

Routine PlexoAdmbAdsController::LoadBannerRoutine() {
  // The bar is laid out before either network has a banner, so it is in place during the wait.
  LayoutBannerBackground();
  if (admobAllowed) {
    co_await WaitSeconds(kBannerDelaySeconds);
    RequestAdmobBanner();
    co_return;
  }
  StartRoutine(ShowPlexoBannerWhenReady());
}

void PlexoAdmbAdsController::RequestAdmobBanner() {
  banner_.Request(
      *this, &Self::RequestAdmobBanner, services_,
      {admobInitialized, bannerRequestInterval, shared().lastBannerRequestTime},
      [this](sdk::AdmobSdk& admob) {
        // Runs inside the request and captures this, so admobBannerId is read when the banner is
        // created, not when the request is made.
        return admob.CreateBanner(admobBannerId, sdk::AdSize::Banner(), sdk::AdPosition::Top);
      },
      [this](sdk::BannerView& ad) { HookBanner(ad); });
}

void PlexoAdmbAdsController::HookBanner(sdk::BannerView& ad) {
  // One hook per outcome: a load shows this banner, a failure turns to the other network.
  banner_.Hook(AdEvent::Loaded, ad.OnAdLoaded, *this, &Self::HandleOnBannerAdLoaded);
  banner_.Hook(AdEvent::FailedToLoad, ad.OnAdFailedToLoad, *this, &Self::HandleOnBannerAdFailedToLoad);
}

void PlexoAdmbAdsController::HandleOnBannerAdLoaded() {
  // Unhooked first, so a later load event from the same banner does not run this handler again.
  banner_.Unhook(AdEvent::Loaded);
  if (auto* banner = banner_.ad(); banner && adsActive) banner->Show();
  // Set even when adsActive is false and nothing was shown, because HideBanners and reShowBanners
  // use this flag to choose between the two networks.
  banner_.SetLoaded(true);
}

void PlexoAdmbAdsController::HandleOnBannerAdFailedToLoad() {
  banner_.Unhook(AdEvent::FailedToLoad);
  StartRoutine(ShowPlexoBannerWhenReady());
}

Routine PlexoAdmbAdsController::ShowPlexoBannerWhenReady() {
  if (!services_.Second()) co_return;  // would never be ready
  while (!services_.SecondReady(shared().adsBannerPlacement)) co_await WaitSeconds(kBannerPollSeconds);
  // Checked after the wait, since ads may have been turned off while this routine was polling.
  if (!adsActive) co_return;
  if (auto* second = services_.Second()) {
    second->SetBannerPosition(sdk::BannerPosition::TopCenter);
    second->ShowBanner(shared().adsBannerPlacement);
  }
}

void PlexoAdmbAdsController::LayoutBannerBackground() {
  if (!loadBannerBG) return;
  GameObject* bar = bannerBackgroundGo.Get();
  if (!bar) {
    services_.Report(AdServices::kNoBackground, "bannerBackgroundGo is not set");
    return;
  }
  auto* device = services_.device();
  if (!device) return;
  bar->SetActive(true);
  const BannerBarLayout layout = LayoutBannerBar(device->screen, device->platform);
  // Stored before the RectTransform check, so the height is known even when the bar itself can't
  // be sized.
  shared().BannerHeight = layout.bannerHeight;
  auto* rect = bar->GetComponent<RectTransform>();
  if (!rect) {
    services_.Report(AdServices::kNoBackgroundRect, "bannerBackgroundGo has no RectTransform");
    return;
  }
  rect->sizeDelta = layout.sizeDelta;
  rect->anchoredPosition = layout.anchoredPosition;
}

void PlexoAdmbAdsController::HideBannerBackground() {
  if (!loadBannerBG) return;
  GameObject* bar = bannerBackgroundGo.Get();
  if (!bar) {
    services_.Report(AdServices::kNoBackground, "bannerBackgroundGo is not set");
    return;
  }
  bar->SetActive(false);
}

// The loaded flag decides which network is told to hide; the bar goes in both cases.
void PlexoAdmbAdsController::HideBanners() {
  if (banner_.loaded()) {
    if (auto* banner = banner_.ad()) banner->Hide();
  } else if (auto* second = services_.Second()) {
    second->HideBanner();
  }
  HideBannerBackground();
}

void PlexoAdmbAdsController::reShowBanners() {
  if (!adsActive) return;
  // The layout runs again because HideBannerBackground switched the bar off, and the size is
  // worked out afresh from the current screen.
  LayoutBannerBackground();
  if (banner_.loaded()) {
    if (auto* banner = banner_.ad()) banner->Show();
  } else if (auto* second = services_.Second()) {
    second->ShowBanner();
  }
}

}  // namespace morva
