/*
 * Chooses which of the two networks serves a call to show an ad, and holds the gate's callback
 * while an attempted interstitial is up. Awake settles identifiers and switches, and Start lets
 * the gate try ads. From then on a show call goes down to an ad slot or to the second network,
 * whose events come back through the handlers here. Those handlers release callbacks, correct the
 * loaded flags and ask for the next ad. The gate's cool-down and the request times are class-wide,
 * while AdMob's own show times belong to the controller.
 */
#include "ads/plexo_admb_ads_controller.h"

#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {

// These ids serve both to ask the second network for a placement and to recognise it in
// OnPlexoAdsDidFinish, so both uses must keep sharing them.
constexpr const char* kInterstitialPlacement = "video";
constexpr const char* kRewardedPlacement = "rewardedVideo";

}  // namespace

using Self = PlexoAdmbAdsController;

MORVA_DEFINE_COMPONENT(PlexoAdmbAdsController)

void PlexoAdmbAdsController::Describe(TypeBuilder<PlexoAdmbAdsController>& t) {
  // Settings.
  t.Field("activateAdsDirectly", &Self::activateAdsDirectly)
      .Field("useBanner", &Self::useBanner)
      .Field("loadBannerBG", &Self::loadBannerBG)
      .Field("bannerBackgroundGo", &Self::bannerBackgroundGo)
      .Field("_interstitialCooldown", &Self::_interstitialCooldown)
      .Field("_AdmobInterstitialCooldown", &Self::_AdmobInterstitialCooldown)
      .Field("_AdmobRewardedVideoCooldown", &Self::_AdmobRewardedVideoCooldown)
      .Field("AdmobInterstitialRequestDelay", &Self::AdmobInterstitialRequestDelay)
      .Field("AdmobRewardedVideoRequestDelay", &Self::AdmobRewardedVideoRequestDelay)
      .Field("activatePlexoTestMode", &Self::activatePlexoTestMode)
      .Field("testingAdmobOnly", &Self::testingAdmobOnly);
  // Identifiers.
  t.Field("admobAppId", &Self::admobAppId)
      .Field("admobBannerId", &Self::admobBannerId)
      .Field("admobInterstitialId", &Self::admobInterstitialId)
      .Field("admobRewardedId", &Self::admobRewardedId);
  // Run-time state; the AdMob ads' flags and handles live in their slots.
  t.Field("adsActive", &Self::adsActive)
      .Field("admobAllowed", &Self::admobAllowed)
      .Field("admobInitialized", &Self::admobInitialized)
      .Field("lastAdmobInterstitialTime", &Self::lastAdmobInterstitialTime)
      .Field("lastAdmobRewardedTime", &Self::lastAdmobRewardedTime)
      .Field("bannerRequestInterval", &Self::bannerRequestInterval)
      .Field("rewardCallback", &Self::rewardCallback)
      .Property("admobBannerLoaded", &Self::SlotLoaded<&Self::banner_>, &Self::SetSlotLoaded<&Self::banner_>)
      .Property("admobInterstitialLoaded", &Self::SlotLoaded<&Self::interstitial_>,
                &Self::SetSlotLoaded<&Self::interstitial_>)
      .Property("admobRewardedLoaded", &Self::SlotLoaded<&Self::rewarded_>,
                &Self::SetSlotLoaded<&Self::rewarded_>)
      .Property("interstitialLoadPending", &Self::SlotPending<&Self::interstitial_>,
                &Self::SetSlotPending<&Self::interstitial_>)
      .Property("rewardedLoadPending", &Self::SlotPending<&Self::rewarded_>,
                &Self::SetSlotPending<&Self::rewarded_>)
      .Property("admobBanner", &Self::SlotHoldsAd<&Self::banner_>, &Self::IgnoreWrite)
      .Property("admobInterstitial", &Self::SlotHoldsAd<&Self::interstitial_>, &Self::IgnoreWrite)
      .Property("admobRewarded", &Self::SlotHoldsAd<&Self::rewarded_>, &Self::IgnoreWrite);
  // The gate's state: each field and its property are one value, bound once
  // under both names.
  t.Property("interstitialCloseCallback", &Self::InterstitialCloseCallback,
             &Self::SetInterstitialCloseCallback)
      .Property("InterstitialCloseCallback", &Self::InterstitialCloseCallback,
                &Self::SetInterstitialCloseCallback)
      .Property("interstitialCallbackExecuted", &Self::HasExecutedInterstitialCallBack,
                &Self::SetHasExecutedInterstitialCallBack)
      .Property("HasExecutedInterstitialCallBack", &Self::HasExecutedInterstitialCallBack,
                &Self::SetHasExecutedInterstitialCallBack)
      .Property("TheAdsState", &Self::TheAdsState, &Self::SetTheAdsState);
  // Class-wide values and constants.
  t.Property("instance", &Self::InstanceObject, &Self::IgnoreWrite)
      .Property("BannerHeight", &Self::SharedGet<float, &Shared::BannerHeight>,
                &Self::SharedSet<float, &Shared::BannerHeight>)
      .Property("lastInterstitialTime", &Self::SharedGet<float, &Shared::lastInterstitialTime>,
                &Self::SharedSet<float, &Shared::lastInterstitialTime>)
      .Property("lastInterstitialRequestTime", &Self::SharedGet<float, &Shared::lastInterstitialRequestTime>,
                &Self::SharedSet<float, &Shared::lastInterstitialRequestTime>)
      .Property("lastRewardedRequestTime", &Self::SharedGet<float, &Shared::lastRewardedRequestTime>,
                &Self::SharedSet<float, &Shared::lastRewardedRequestTime>)
      .Property("lastBannerRequestTime", &Self::SharedGet<float, &Shared::lastBannerRequestTime>,
                &Self::SharedSet<float, &Shared::lastBannerRequestTime>)
      .Property("adsGameId", &Self::SharedGet<std::string, &Shared::adsGameId>,
                &Self::SharedSet<std::string, &Shared::adsGameId>)
      .Property("adsBannerPlacement", &Self::SharedGet<std::string, &Shared::adsBannerPlacement>,
                &Self::SharedSet<std::string, &Shared::adsBannerPlacement>)
      .Property("PREF_SAVED_ADMOB_APP_ID", &Self::Constant<&Self::PREF_SAVED_ADMOB_APP_ID>,
                &Self::IgnoreWrite)
      .Property("PREF_SAVED_ADMOB_BANNER_ID", &Self::Constant<&Self::PREF_SAVED_ADMOB_BANNER_ID>,
                &Self::IgnoreWrite)
      .Property("PREF_SAVED_ADMOB_INTERSTITIAL_ID", &Self::Constant<&Self::PREF_SAVED_ADMOB_INTERSTITIAL_ID>,
                &Self::IgnoreWrite)
      .Property("PREF_SAVED_ADMOB_REWARDEDVIDEO_ID",
                &Self::Constant<&Self::PREF_SAVED_ADMOB_REWARDEDVIDEO_ID>, &Self::IgnoreWrite)
      .Property("PREF_HAS_CHECKED_ADS_STATE", &Self::Constant<&Self::PREF_HAS_CHECKED_ADS_STATE>,
                &Self::IgnoreWrite);
  // Operations. The two that take a callback are reached from the driver
  // with a bool: true hands over a do-nothing callback, false none.
  t.Method("ShowInterstitialsAdsNEW", &Self::GateFromDriver)
      .Method("isInterstitialAdReady", &Self::isInterstitialAdReady)
      .Method("isRewardedVideoReady", &Self::isRewardedVideoReady)
      .Method("NewGlobalInitAds", &Self::NewGlobalInitAds)
      .Method("EmergencyInitAds", &Self::EmergencyInitAds)
      .Method("recordAdmobAdsIDs", &Self::recordAdmobAdsIDs)
      .Method("InitAdmobAds", &Self::InitAdmobAds)
      .Method("InitPlexoAds", &Self::InitPlexoAds)
      .Method("HideBanners", &Self::HideBanners)
      .Method("reShowBanners", &Self::reShowBanners)
      .Method("RequestInterstitial", &Self::RequestInterstitial)
      .Method("RequestAdmobBanner", &Self::RequestAdmobBanner)
      .Method("ShowRewardedVideoForAReward", &Self::RewardedFromDriver)
      .Method("OnShowRewardVideoBtnClick", &Self::OnShowRewardVideoBtnClick)
      .Method("OnShowInterstitialBtnClick", &Self::OnShowInterstitialBtnClick)
      .Method("RequestRewardedVideo", &Self::RequestRewardedVideo)
      .Method("HandleOnAdLoaded", &Self::HandleOnAdLoaded)
      .Method("HandleOnAdFailedToLoad", &Self::HandleOnAdFailedToLoad)
      .Method("HandleOnAdOpened", &Self::HandleOnAdOpened)
      .Method("HandleOnAdClosed", &Self::HandleOnAdClosed)
      .Method("HandleOnAdLeavingApplication", &Self::HandleOnAdLeavingApplication)
      .Method("HandleRewardedAdLoaded", &Self::HandleRewardedAdLoaded)
      .Method("HandleRewardedAdFailedToLoad", &Self::HandleRewardedAdFailedToLoad)
      .Method("HandleUserEarnedReward", &Self::HandleUserEarnedReward)
      .Method("HandleRewardedAdClosed", &Self::HandleRewardedAdClosed)
      .Method("HandleOnBannerAdLoaded", &Self::HandleOnBannerAdLoaded)
      .Method("HandleOnBannerAdFailedToLoad", &Self::HandleOnBannerAdFailedToLoad)
      .Method("OnPlexoAdsReady", &Self::OnPlexoAdsReady)
      .Method("OnPlexoAdsDidError", &Self::OnPlexoAdsDidError)
      .Method("OnPlexoAdsDidStart", &Self::OnPlexoAdsDidStart)
      .Method("OnPlexoAdsDidFinish", &Self::OnPlexoAdsDidFinish);
}

// ---- Class-wide values -------------------------------------------------------

PlexoAdmbAdsController::Shared& PlexoAdmbAdsController::shared(Engine& engine) {
  return engine.ClassWide<Shared>();
}

PlexoAdmbAdsController* PlexoAdmbAdsController::instance(Engine& engine) {
  return shared(engine).instance.Get();
}

PlexoAdmbAdsController::Shared& PlexoAdmbAdsController::shared() const { return shared(engine()); }

Ref<GameObject> PlexoAdmbAdsController::InstanceObject() const {
  auto* kept = shared().instance.Get();
  return kept ? &kept->gameObject() : nullptr;
}

// ---- Creation and start ------------------------------------------------------

void PlexoAdmbAdsController::ApplyDeploymentSettings() {
  const auto* d = services_.Settings();
  // Without deployment settings the test switches below are skipped too, and the scene's values
  // stand as they are.
  if (!d) return;
  // A value set on the scene object wins over the deployment's.
  auto fill = [](std::string& target, const std::string& value) {
    if (target.empty()) target = value;
  };
  fill(admobAppId, d->admobAppId);
  fill(admobBannerId, d->admobBannerId);
  fill(admobInterstitialId, d->admobInterstitialId);
  fill(admobRewardedId, d->admobRewardedId);
  // These two are class-wide, so a value filled in by an earlier controller of this engine is
  // still set and is kept.
  Shared& s = shared();
  fill(s.adsGameId, d->adsGameId);
  fill(s.adsBannerPlacement, d->adsBannerPlacement);
  // A switch that is on in the deployment turns the setting on.
  activateAdsDirectly = activateAdsDirectly || d->testSwitches.activateAdsDirectly;
  activatePlexoTestMode = activatePlexoTestMode || d->testSwitches.activatePlexoTestMode;
  testingAdmobOnly = testingAdmobOnly || d->testSwitches.testingAdmobOnly;
}

void PlexoAdmbAdsController::Awake() {
  // A controller that is not the one to keep stops here, before it can touch identifiers or start
  // a network.
  if (!KeepOneInstance(*this, shared().instance)) return;
  ApplyDeploymentSettings();
  // This has to follow ApplyDeploymentSettings, which may have just turned either switch on.
  if (activatePlexoTestMode || testingAdmobOnly) _interstitialCooldown = 1;
  // admobAllowed is passed as it stands: false by default, so this start-up leaves AdMob off
  // unless the scene data set the field.
  if (activateAdsDirectly) NewGlobalInitAds(admobAllowed);
  if (activatePlexoTestMode) {
    InitPlexoAds();
    _interstitialCooldown = 1;
    StartRoutine(ShowPlexoBannerWhenReady());
  }
}

void PlexoAdmbAdsController::Start() { adsActive = true; }

// ---- The ad gate ---------------------------------------------------------------

void PlexoAdmbAdsController::ShowInterstitialsAdsNEW(Callback callback) {
  // Clearing the flag before any branch makes it speak for this call alone. With an empty callback
  // it stays false, because RunHeld sets it only when there is something to run.
  gate_.Begin();
  if (!adsActive) {
    // The callback goes through the gate even when it runs at once, so that it replaces one still
    // held and the executed flag is set.
    gate_.Hold(std::move(callback));
    gate_.RunHeld();
    return;
  }
  // With nothing to show, the caller goes on immediately and both networks are asked to load, so
  // that a later gate call may find an ad.
  if (!services_.SecondReady() && !interstitial_.loaded()) {
    gate_.Hold(std::move(callback));
    gate_.RunHeld();
    services_.SecondLoad(kInterstitialPlacement);
    RequestInterstitial();
    return;
  }
  gate_.Hold(std::move(callback));
  // The limit itself still counts as cooling down: with 15 s and a last time of 100, a call at 115
  // runs its callback at once and one at 115.5 tries an ad. As the last time starts at 0, the same
  // holds for the first 15 s of the app.
  if (Now() - shared().lastInterstitialTime <= _interstitialCooldown) {
    gate_.RunHeld();
    return;
  }
  const int draw = engine().random().Range(0, 2);
  // A draw of 1 prefers AdMob and any other draw the second network; testingAdmobOnly overrules
  // the draw.
  if (draw == 1 || testingAdmobOnly) {
    // AdMob has its own, longer cool-down on top of the gate's. Its last time starts at -15, so
    // with the default 45 s the first AdMob interstitial can come at 30 s, since 30 - (-15) = 45.
    if (interstitial_.loaded() && Now() - lastAdmobInterstitialTime >= _AdmobInterstitialCooldown) {
      ShowAdmobInterstitial();
    } else {
      // An ad that is loaded but still cooling down is not replaced by this request, because the
      // slot keeps a loaded ad.
      RequestInterstitial();
      if (auto* second = services_.Second()) second->Show();
    }
  } else {
    // Second() needs no null test after this check, since SecondReady() is false when the network
    // is missing.
    if (services_.SecondReady()) services_.Second()->Show();
    if (!services_.SecondReady() && Now() - lastAdmobInterstitialTime >= _AdmobInterstitialCooldown) {
      services_.SecondLoad(kInterstitialPlacement);
      ShowAdmobInterstitial();
    }
  }
  // The attempt itself starts the cool-down, whichever branch was taken. When an AdMob ad closes,
  // HandleOnAdClosed stamps the time again, so the pause is then counted from the close.
  shared().lastInterstitialTime = Now();
}

// The empty callback still replaces one the gate holds, so that earlier callback will not run.
void PlexoAdmbAdsController::OnShowInterstitialBtnClick() { ShowInterstitialsAdsNEW(nullptr); }

bool PlexoAdmbAdsController::isInterstitialAdReady() {
  // Cool-downs are not looked at: after a true answer the gate may still skip the ad.
  return interstitial_.loaded() || services_.SecondReady(kInterstitialPlacement);
}

bool PlexoAdmbAdsController::isRewardedVideoReady() {
  return rewarded_.loaded() || services_.SecondReady(kRewardedPlacement);
}

void PlexoAdmbAdsController::GateFromDriver(bool withCallback) {
  // A do-nothing callback is not the same as an empty one: the gate takes and runs it, so
  // HasExecutedInterstitialCallBack turns true, which an empty one never causes.
  ShowInterstitialsAdsNEW(withCallback ? Callback([] {}) : Callback());
}

void PlexoAdmbAdsController::RewardedFromDriver(bool withCallback) {
  // With true, rewardCallback reads as held from the moment a video is shown until its reward is
  // earned.
  ShowRewardedVideoForAReward(withCallback ? Callback([] {}) : Callback());
}

// ---- AdMob interstitial ----------------------------------------------------------

void PlexoAdmbAdsController::RequestInterstitial() {
  // The slot gets this same operation for its offline retry and delayed request, so each later try
  // passes all the checks again. The last request time is passed by reference for the slot to
  // stamp. It starts at -35, so a first request at 0 s passes the 22.5 s delay; one made 10 s
  // after a request waits 23.5 s more. Both lambdas are used only during this call.
  interstitial_.Request(
      *this, &Self::RequestInterstitial, services_,
      {admobInitialized && admobAllowed, AdmobInterstitialRequestDelay, shared().lastInterstitialRequestTime},
      [this](sdk::AdmobSdk& admob) { return admob.CreateInterstitial(admobInterstitialId); },
      [this](sdk::InterstitialAd& ad) { HookInterstitial(ad); });
}

void PlexoAdmbAdsController::HookInterstitial(sdk::InterstitialAd& ad) {
  // The slot calls this before LoadAd, so an event raised during loading finds its handler. Each
  // AdEvent has one place for its unsubscribe function: hooking a second handler under the same
  // value would lose the first one's.
  interstitial_.Hook(AdEvent::Loaded, ad.OnAdLoaded, *this, &Self::HandleOnAdLoaded);
  interstitial_.Hook(AdEvent::FailedToLoad, ad.OnAdFailedToLoad, *this, &Self::HandleOnAdFailedToLoad);
  interstitial_.Hook(AdEvent::Closed, ad.OnAdClosed, *this, &Self::HandleOnAdClosed);
  interstitial_.Hook(AdEvent::Opening, ad.OnAdOpening, *this, &Self::HandleOnAdOpened);
  interstitial_.Hook(AdEvent::LeavingApplication, ad.OnAdLeavingApplication, *this,
                     &Self::HandleOnAdLeavingApplication);
}

void PlexoAdmbAdsController::ShowAdmobInterstitial() {
  // Showing does not clear the loaded flag; that happens when the ad closes. The AdMob time is
  // stamped only if an ad was really shown, so a failed try costs no cool-down and becomes a
  // request instead.
  if (interstitial_.ShowLoaded())
    lastAdmobInterstitialTime = Now();
  else
    RequestInterstitial();
}

void PlexoAdmbAdsController::HandleOnAdLoaded() { interstitial_.Loaded(); }

// No new request is made from here; the next gate call that finds nothing ready makes one.
void PlexoAdmbAdsController::HandleOnAdFailedToLoad() { interstitial_.FailedToLoad(); }

// The held callback is left alone on opening, because the scene change has to wait for the close.
void PlexoAdmbAdsController::HandleOnAdOpened() { interstitial_.Unhook(AdEvent::Opening); }

void PlexoAdmbAdsController::HandleOnAdLeavingApplication() {
  interstitial_.Unhook(AdEvent::LeavingApplication);
}

void PlexoAdmbAdsController::HandleOnAdClosed() {
  interstitial_.Unhook(AdEvent::Closed);
  // The time is stamped before the callback runs: if the callback calls the gate again, that call
  // finds the cool-down running and goes straight on instead of showing another ad.
  shared().lastInterstitialTime = Now();
  gate_.RunHeld();
  // The flag must be cleared before the request, or the slot would keep the used ad as a loaded
  // one. The request may replace the very ad that is raising this event, which AdServices::Retire
  // keeps alive until the next frame.
  interstitial_.SetLoaded(false);
  RequestInterstitial();
}

// ---- Rewarded videos -------------------------------------------------------------

bool PlexoAdmbAdsController::AdmobRewardedDue() const {
  // The last time starts at -15, so with the default 45 s a loaded ad is first due at 30 s. From
  // then on the wait runs from the start of the previous video, not from its close.
  return rewarded_.loaded() && Now() - lastAdmobRewardedTime >= _AdmobRewardedVideoCooldown;
}

void PlexoAdmbAdsController::ShowRewardedVideoForAReward(Callback callback) {
  const int draw = engine().random().Range(0, 2);
  // The second network may be missing, so each use below tests the pointer; AdMob can still serve
  // the call without it.
  auto* second = services_.Second();
  if (draw == 1 || testingAdmobOnly) {
    if (AdmobRewardedDue()) {
      // The callback is stored only just before a show. A call that shows nothing therefore leaves
      // an earlier video's callback in place and drops its own.
      rewardCallback = std::move(callback);
      ShowAdmobRewardedVideo();
      return;
    }
    // AdMob was preferred but is not due: ask it for an ad and let the second network stand in. If
    // that is not ready either, it starts loading and this call shows nothing.
    RequestRewardedVideo();
    if (second && second->IsReady(kRewardedPlacement)) {
      rewardCallback = std::move(callback);
      second->Show(kRewardedPlacement);
    } else if (second) {
      second->Load(kRewardedPlacement);
    }
    return;
  }
  // The other draw turns the order round: the second network first, then AdMob if it is due.
  if (second && second->IsReady(kRewardedPlacement)) {
    rewardCallback = std::move(callback);
    second->Show(kRewardedPlacement);
    return;
  }
  // The load is started even if AdMob steps in below, so that the placement can be ready for a
  // later call.
  if (second) second->Load(kRewardedPlacement);
  if (AdmobRewardedDue()) {
    rewardCallback = std::move(callback);
    ShowAdmobRewardedVideo();
  }
}

// The empty callback replaces the stored one if a video is shown, and RunOnce then does nothing
// when the reward is earned.
void PlexoAdmbAdsController::OnShowRewardVideoBtnClick() { ShowRewardedVideoForAReward(nullptr); }

void PlexoAdmbAdsController::ShowAdmobRewardedVideo() {
  // Only the rewarded time is stamped, so a rewarded video does not lengthen the gate's cool-down
  // for interstitials.
  if (rewarded_.ShowLoaded())
    lastAdmobRewardedTime = Now();
  else
    RequestRewardedVideo();
}

void PlexoAdmbAdsController::RequestRewardedVideo() {
  // The steps are those of RequestInterstitial, but with a last request time of its own, so
  // requests of one kind do not hold up the other.
  rewarded_.Request(
      *this, &Self::RequestRewardedVideo, services_,
      {admobInitialized && admobAllowed, AdmobRewardedVideoRequestDelay, shared().lastRewardedRequestTime},
      [this](sdk::AdmobSdk& admob) { return admob.CreateRewarded(admobRewardedId); },
      [this](sdk::RewardedAd& ad) { HookRewarded(ad); });
}

void PlexoAdmbAdsController::HookRewarded(sdk::RewardedAd& ad) {
  rewarded_.Hook(AdEvent::Loaded, ad.OnAdLoaded, *this, &Self::HandleRewardedAdLoaded);
  rewarded_.Hook(AdEvent::FailedToLoad, ad.OnAdFailedToLoad, *this, &Self::HandleRewardedAdFailedToLoad);
  rewarded_.Hook(AdEvent::EarnedReward, ad.OnUserEarnedReward, *this, &Self::HandleUserEarnedReward);
  rewarded_.Hook(AdEvent::Closed, ad.OnAdClosed, *this, &Self::HandleRewardedAdClosed);
}

void PlexoAdmbAdsController::HandleRewardedAdLoaded() { rewarded_.Loaded(); }

void PlexoAdmbAdsController::HandleRewardedAdFailedToLoad() { rewarded_.FailedToLoad(); }

void PlexoAdmbAdsController::HandleUserEarnedReward() {
  rewarded_.Unhook(AdEvent::EarnedReward);
  // The reward is given when it is earned, not at the close. RunOnce empties the field first, so a
  // callback that starts another rewarded video can store a new callback there without losing it.
  RunOnce(rewardCallback);
}

void PlexoAdmbAdsController::HandleRewardedAdClosed() {
  rewarded_.Unhook(AdEvent::Closed);
  // As with the interstitial, the flag has to go first, or the request would keep the used ad. The
  // reward callback is not run here: closing a video early earns nothing.
  rewarded_.SetLoaded(false);
  RequestRewardedVideo();
}

// ---- Second network notifications -------------------------------------------------

void PlexoAdmbAdsController::OnPlexoAdsReady(const std::string&) {}

void PlexoAdmbAdsController::OnPlexoAdsDidStart(const std::string&) {}

void PlexoAdmbAdsController::OnPlexoAdsDidError(const std::string& message) { Log("Warning: " + message); }

void PlexoAdmbAdsController::OnPlexoAdsDidFinish(const std::string& placementId, sdk::ShowResult result) {
  const bool rewarded = placementId == kRewardedPlacement;
  const bool interstitial = placementId == kInterstitialPlacement;
  if (result == sdk::ShowResult::Failed || result == sdk::ShowResult::Skipped) {
    // No reward is due for a failed or skipped video, so its callback stays unrun and only the
    // next load is started.
    if (rewarded) services_.SecondLoad(kRewardedPlacement);
    if (interstitial) {
      // The gate opens even though the ad failed or was skipped; otherwise the scene change it
      // holds back would wait on an ad that is already over.
      gate_.RunHeld();
      services_.SecondLoad(kInterstitialPlacement);
    }
    return;
  }
  if (rewarded) {
    // The reward comes before the gate is released, so it is handed out before any scene change
    // held there begins. With nothing held, RunHeld has no effect.
    RunOnce(rewardCallback);
    gate_.RunHeld();
  }
  if (interstitial) gate_.RunHeld();
}

}  // namespace morva
