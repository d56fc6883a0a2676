#include "ads/plexo_admb_ads_controller.h"

#include "platform/core/engine.h"
#include "platform/device/deployment_settings.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/reflect/builder.h"
#include "platform/ui/rect_transform.h"

namespace morva {

namespace {

constexpr const char* kInterstitialPlacement = "video";
constexpr const char* kRewardedPlacement = "rewardedVideo";
constexpr float kOfflineRetrySeconds = 10;  // game time
constexpr float kBannerDelaySeconds = 2;    // game time
constexpr float kBannerPollSeconds = 0.5f;  // game time
constexpr float kBaseBannerHeight = 60;     // density-independent pixels
constexpr float kIPhoneNotchBannerHeight = 54;
constexpr float kIPhoneNotchSafeAreaY = 50;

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
  // Run-time state.
  t.Field("adsActive", &Self::adsActive)
      .Field("admobAllowed", &Self::admobAllowed)
      .Field("admobInitialized", &Self::admobInitialized)
      .Field("admobBannerLoaded", &Self::admobBannerLoaded)
      .Field("admobInterstitialLoaded", &Self::admobInterstitialLoaded)
      .Field("admobRewardedLoaded", &Self::admobRewardedLoaded)
      .Field("lastAdmobInterstitialTime", &Self::lastAdmobInterstitialTime)
      .Field("lastAdmobRewardedTime", &Self::lastAdmobRewardedTime)
      .Field("interstitialLoadPending", &Self::interstitialLoadPending)
      .Field("rewardedLoadPending", &Self::rewardedLoadPending)
      .Field("bannerRequestInterval", &Self::bannerRequestInterval)
      .Field("interstitialCallbackExecuted", &Self::interstitialCallbackExecuted)
      .Property("admobBanner", &Self::HoldsHandle<std::shared_ptr<sdk::BannerView>, &Self::admobBanner>,
                &Self::IgnoreWrite)
      .Property("admobInterstitial",
                &Self::HoldsHandle<std::shared_ptr<sdk::InterstitialAd>, &Self::admobInterstitial>,
                &Self::IgnoreWrite)
      .Property("admobRewarded", &Self::HoldsHandle<std::shared_ptr<sdk::RewardedAd>, &Self::admobRewarded>,
                &Self::IgnoreWrite)
      .Property("interstitialCloseCallback", &Self::HoldsInterstitialCloseCallback,
                &Self::SetInterstitialCloseCallbackHeld)
      .Property("rewardCallback", &Self::HoldsRewardCallback, &Self::SetRewardCallbackHeld);
  // Properties.
  t.Property("TheAdsState", &Self::TheAdsState, &Self::SetTheAdsState)
      .Property("InterstitialCloseCallback", &Self::HoldsInterstitialCloseCallback,
                &Self::SetInterstitialCloseCallbackHeld)
      .Property("HasExecutedInterstitialCallBack", &Self::HasExecutedInterstitialCallBack,
                &Self::SetHasExecutedInterstitialCallBack);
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

float PlexoAdmbAdsController::Now() const { return engine().time().realtimeSinceStartup(); }

// ---- Services ------------------------------------------------------------------

void PlexoAdmbAdsController::ConfigError(Missing what, const std::string& line) {
  if (reported_ & what) return;
  reported_ |= what;
  Log("PlexoAdmbAdsController: " + line);
}

sdk::AdmobSdk* PlexoAdmbAdsController::Admob() {
  auto* sdk = engine().Service<sdk::AdmobSdk>();
  if (!sdk) ConfigError(kNoAdmob, "no AdMob SDK service; AdMob stays off");
  return sdk;
}

sdk::SecondAdNetwork* PlexoAdmbAdsController::Second() {
  auto* sdk = engine().Service<sdk::SecondAdNetwork>();
  if (!sdk) ConfigError(kNoSecond, "no second ad network service; its ads are never ready");
  return sdk;
}

bool PlexoAdmbAdsController::Offline() {
  auto* device = engine().Service<Device>();
  if (!device) {
    ConfigError(kNoDevice,
                "no Device service; the network is taken as reachable and the banner bar is not laid out");
    return false;
  }
  return !device->reachable();
}

bool PlexoAdmbAdsController::SecondReady() {
  auto* second = Second();
  return second && second->IsReady();
}

bool PlexoAdmbAdsController::SecondReady(const std::string& placementId) {
  auto* second = Second();
  return second && second->IsReady(placementId);
}

void PlexoAdmbAdsController::SecondLoad(const std::string& placementId) {
  if (auto* second = Second()) second->Load(placementId);
}

void PlexoAdmbAdsController::Retire(std::shared_ptr<sdk::AdmobAd> ad) {
  if (ad) engine().mainThread().Post([ad = std::move(ad)] {});
}

// ---- Creation and start ------------------------------------------------------

bool PlexoAdmbAdsController::EnforceSingleton() {
  Shared& s = shared();
  if (s.instance.Get() && s.instance.Get() != this) {
    engine().Destroy(&gameObject());
    return false;
  }
  s.instance = this;
  engine().KeepAlive(&gameObject());
  return true;
}

void PlexoAdmbAdsController::ApplyDeploymentSettings() {
  const auto* d = engine().Service<DeploymentSettings>();
  if (!d) {
    ConfigError(kNoSettings, "no deployment settings; identifiers not set in the scene stay empty");
    return;
  }
  // A value set on the scene object wins over the deployment's.
  auto fill = [](std::string& target, const std::string& value) {
    if (target.empty()) target = value;
  };
  fill(admobAppId, d->admobAppId);
  fill(admobBannerId, d->admobBannerId);
  fill(admobInterstitialId, d->admobInterstitialId);
  fill(admobRewardedId, d->admobRewardedId);
  Shared& s = shared();
  fill(s.adsGameId, d->adsGameId);
  fill(s.adsBannerPlacement, d->adsBannerPlacement);
  // A switch that is on in the deployment turns the setting on.
  activateAdsDirectly = activateAdsDirectly || d->testSwitches.activateAdsDirectly;
  activatePlexoTestMode = activatePlexoTestMode || d->testSwitches.activatePlexoTestMode;
  testingAdmobOnly = testingAdmobOnly || d->testSwitches.testingAdmobOnly;
}

void PlexoAdmbAdsController::Awake() {
  if (!EnforceSingleton()) return;
  ApplyDeploymentSettings();
  if (activatePlexoTestMode || testingAdmobOnly) _interstitialCooldown = 1;
  if (activateAdsDirectly) NewGlobalInitAds(admobAllowed);
  if (activatePlexoTestMode) {
    InitPlexoAds();
    _interstitialCooldown = 1;
    StartRoutine(ShowPlexoBannerWhenReady());
  }
}

void PlexoAdmbAdsController::Start() { adsActive = true; }

// ---- The ad gate ---------------------------------------------------------------

void PlexoAdmbAdsController::RunHeldGateCallback() {
  if (!interstitialCloseCallback) return;
  // Taken out of the slot before it runs, so a gate call made from inside the
  // callback keeps its own callback and flag.
  Callback callback = std::move(interstitialCloseCallback);
  interstitialCloseCallback = nullptr;
  interstitialCallbackExecuted = true;
  callback();
}

void PlexoAdmbAdsController::ShowInterstitialsAdsNEW(Callback callback) {
  interstitialCallbackExecuted = false;
  if (!adsActive) {
    interstitialCloseCallback = std::move(callback);
    RunHeldGateCallback();
    return;
  }
  if (!SecondReady() && !admobInterstitialLoaded) {
    interstitialCloseCallback = std::move(callback);
    RunHeldGateCallback();
    SecondLoad(kInterstitialPlacement);
    RequestInterstitial();
    return;
  }
  interstitialCloseCallback = std::move(callback);
  const float now = Now();
  if (now - shared().lastInterstitialTime <= _interstitialCooldown) {
    RunHeldGateCallback();
    return;
  }
  const int draw = engine().random().Range(0, 2);
  if (draw == 1 || testingAdmobOnly) {
    if (admobInterstitialLoaded && Now() - lastAdmobInterstitialTime >= _AdmobInterstitialCooldown) {
      ShowAdmobInterstitial();
    } else {
      RequestInterstitial();
      if (auto* second = Second()) second->Show();
    }
  } else {
    auto* second = Second();
    if (second && second->IsReady()) second->Show();
    if (!SecondReady() && Now() - lastAdmobInterstitialTime >= _AdmobInterstitialCooldown) {
      SecondLoad(kInterstitialPlacement);
      ShowAdmobInterstitial();
    }
  }
  shared().lastInterstitialTime = Now();
}

void PlexoAdmbAdsController::OnShowInterstitialBtnClick() { ShowInterstitialsAdsNEW(nullptr); }

bool PlexoAdmbAdsController::isInterstitialAdReady() {
  return admobInterstitialLoaded || SecondReady(kInterstitialPlacement);
}

bool PlexoAdmbAdsController::isRewardedVideoReady() {
  return admobRewardedLoaded || SecondReady(kRewardedPlacement);
}

void PlexoAdmbAdsController::SetInterstitialCloseCallbackHeld(bool held) {
  interstitialCloseCallback = held ? Callback([] {}) : Callback();
}

void PlexoAdmbAdsController::SetRewardCallbackHeld(bool held) {
  rewardCallback = held ? Callback([] {}) : Callback();
}

void PlexoAdmbAdsController::GateFromDriver(bool withCallback) {
  ShowInterstitialsAdsNEW(withCallback ? Callback([] {}) : Callback());
}

void PlexoAdmbAdsController::RewardedFromDriver(bool withCallback) {
  ShowRewardedVideoForAReward(withCallback ? Callback([] {}) : Callback());
}

// ---- AdMob interstitial ----------------------------------------------------------

void PlexoAdmbAdsController::RequestInterstitial() {
  if (!admobInitialized || !admobAllowed) return;
  if (Offline()) {
    Invoke("RequestInterstitial", kOfflineRetrySeconds);
    return;
  }
  if (admobInterstitialLoaded) return;
  if (Now() - shared().lastInterstitialRequestTime < AdmobInterstitialRequestDelay) {
    StartRoutine(LoadInterstitialDelayed());
    return;
  }
  auto* admob = Admob();
  if (!admob) return;
  if (admobInterstitial) {
    admobInterstitial->Destroy();
    Retire(std::move(admobInterstitial));
  }
  admobInterstitial = admob->CreateInterstitial(admobInterstitialId);
  if (!admobInterstitial) return;
  Ref<Self> self(this);
  auto& ad = *admobInterstitial;
  interstitialTokens_.loaded = ad.OnAdLoaded.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleOnAdLoaded();
  });
  interstitialTokens_.failed = ad.OnAdFailedToLoad.Subscribe([self](const sdk::AdError&) {
    if (auto* c = self.Get()) c->HandleOnAdFailedToLoad();
  });
  interstitialTokens_.closed = ad.OnAdClosed.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleOnAdClosed();
  });
  interstitialTokens_.opened = ad.OnAdOpening.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleOnAdOpened();
  });
  interstitialTokens_.leaving = ad.OnAdLeavingApplication.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleOnAdLeavingApplication();
  });
  ad.LoadAd(sdk::AdRequest{});
  shared().lastInterstitialRequestTime = Now();
}

Routine PlexoAdmbAdsController::LoadInterstitialDelayed() {
  if (interstitialLoadPending) co_return;
  interstitialLoadPending = true;
  co_await WaitRealtime(AdmobInterstitialRequestDelay + 1);
  RequestInterstitial();
  interstitialLoadPending = false;
}

void PlexoAdmbAdsController::ShowAdmobInterstitial() {
  if (admobInterstitialLoaded && admobInterstitial) {
    admobInterstitial->Show();
    lastAdmobInterstitialTime = Now();
  } else {
    RequestInterstitial();
  }
}

void PlexoAdmbAdsController::HandleOnAdLoaded() {
  if (admobInterstitial) admobInterstitial->OnAdLoaded.Unsubscribe(interstitialTokens_.loaded);
  admobInterstitialLoaded = true;
}

void PlexoAdmbAdsController::HandleOnAdFailedToLoad() {
  if (admobInterstitial) admobInterstitial->OnAdFailedToLoad.Unsubscribe(interstitialTokens_.failed);
  admobInterstitialLoaded = false;
}

void PlexoAdmbAdsController::HandleOnAdOpened() {
  if (admobInterstitial) admobInterstitial->OnAdOpening.Unsubscribe(interstitialTokens_.opened);
}

void PlexoAdmbAdsController::HandleOnAdLeavingApplication() {
  if (admobInterstitial) admobInterstitial->OnAdLeavingApplication.Unsubscribe(interstitialTokens_.leaving);
}

void PlexoAdmbAdsController::HandleOnAdClosed() {
  if (admobInterstitial) admobInterstitial->OnAdClosed.Unsubscribe(interstitialTokens_.closed);
  shared().lastInterstitialTime = Now();
  RunHeldGateCallback();
  admobInterstitialLoaded = false;
  RequestInterstitial();
}

// ---- Rewarded videos -------------------------------------------------------------

void PlexoAdmbAdsController::ShowRewardedVideoForAReward(Callback callback) {
  const int draw = engine().random().Range(0, 2);
  auto admobDue = [this] {
    return admobRewardedLoaded && Now() - lastAdmobRewardedTime >= _AdmobRewardedVideoCooldown;
  };
  auto* second = Second();
  if (draw == 1 || testingAdmobOnly) {
    if (admobDue()) {
      rewardCallback = std::move(callback);
      ShowAdmobRewardedVideo();
      return;
    }
    RequestRewardedVideo();
    if (second && second->IsReady(kRewardedPlacement)) {
      rewardCallback = std::move(callback);
      second->Show(kRewardedPlacement);
    } else if (second) {
      second->Load(kRewardedPlacement);
    }
    return;
  }
  if (second && second->IsReady(kRewardedPlacement)) {
    rewardCallback = std::move(callback);
    second->Show(kRewardedPlacement);
    return;
  }
  if (second) second->Load(kRewardedPlacement);
  if (admobDue()) {
    rewardCallback = std::move(callback);
    ShowAdmobRewardedVideo();
  }
}

void PlexoAdmbAdsController::OnShowRewardVideoBtnClick() { ShowRewardedVideoForAReward(nullptr); }

void PlexoAdmbAdsController::ShowAdmobRewardedVideo() {
  if (admobRewardedLoaded && admobRewarded) {
    admobRewarded->Show();
    lastAdmobRewardedTime = Now();
  } else {
    RequestRewardedVideo();
  }
}

void PlexoAdmbAdsController::RequestRewardedVideo() {
  if (!admobInitialized || !admobAllowed) return;
  if (Offline()) {
    Invoke("RequestRewardedVideo", kOfflineRetrySeconds);
    return;
  }
  if (admobRewardedLoaded) return;
  if (Now() - shared().lastRewardedRequestTime < AdmobRewardedVideoRequestDelay) {
    StartRoutine(LoadRewardedVideoDelayed());
    return;
  }
  auto* admob = Admob();
  if (!admob) return;
  Retire(std::move(admobRewarded));  // dropped, not destroyed
  admobRewarded = admob->CreateRewarded(admobRewardedId);
  if (!admobRewarded) return;
  Ref<Self> self(this);
  auto& ad = *admobRewarded;
  rewardedTokens_.loaded = ad.OnAdLoaded.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleRewardedAdLoaded();
  });
  rewardedTokens_.failed = ad.OnAdFailedToLoad.Subscribe([self](const sdk::AdError&) {
    if (auto* c = self.Get()) c->HandleRewardedAdFailedToLoad();
  });
  rewardedTokens_.earned = ad.OnUserEarnedReward.Subscribe([self](const sdk::Reward&) {
    if (auto* c = self.Get()) c->HandleUserEarnedReward();
  });
  rewardedTokens_.closed = ad.OnAdClosed.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleRewardedAdClosed();
  });
  ad.LoadAd(sdk::AdRequest{});
  shared().lastRewardedRequestTime = Now();
}

Routine PlexoAdmbAdsController::LoadRewardedVideoDelayed() {
  if (rewardedLoadPending) co_return;
  rewardedLoadPending = true;
  co_await WaitRealtime(AdmobRewardedVideoRequestDelay + 1);
  RequestRewardedVideo();
  rewardedLoadPending = false;
}

void PlexoAdmbAdsController::RunRewardCallback() {
  if (!rewardCallback) return;
  Callback callback = std::move(rewardCallback);
  rewardCallback = nullptr;
  callback();
}

void PlexoAdmbAdsController::HandleRewardedAdLoaded() {
  if (admobRewarded) admobRewarded->OnAdLoaded.Unsubscribe(rewardedTokens_.loaded);
  admobRewardedLoaded = true;
}

void PlexoAdmbAdsController::HandleRewardedAdFailedToLoad() {
  if (admobRewarded) admobRewarded->OnAdFailedToLoad.Unsubscribe(rewardedTokens_.failed);
  admobRewardedLoaded = false;
}

void PlexoAdmbAdsController::HandleUserEarnedReward() {
  if (admobRewarded) admobRewarded->OnUserEarnedReward.Unsubscribe(rewardedTokens_.earned);
  RunRewardCallback();
}

void PlexoAdmbAdsController::HandleRewardedAdClosed() {
  if (admobRewarded) admobRewarded->OnAdClosed.Unsubscribe(rewardedTokens_.closed);
  admobRewardedLoaded = false;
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
    if (rewarded) SecondLoad(kRewardedPlacement);
    if (interstitial) {
      RunHeldGateCallback();
      SecondLoad(kInterstitialPlacement);
    }
    return;
  }
  if (rewarded) {
    RunRewardCallback();
    RunHeldGateCallback();
  }
  if (interstitial) RunHeldGateCallback();
}

// ---- Start-up and identifiers --------------------------------------------------

void PlexoAdmbAdsController::LoadSavedIdentifiers() {
  auto* prefs = engine().Service<PrefStore>();
  if (!prefs) {
    ConfigError(kNoPrefs, "no preference store; saved identifiers are not used");
    return;
  }
  prefs->SetInt(PREF_HAS_CHECKED_ADS_STATE, 1);
  if (!prefs->HasKey(PREF_SAVED_ADMOB_APP_ID)) return;
  admobAppId = prefs->GetString(PREF_SAVED_ADMOB_APP_ID);
  admobBannerId = prefs->GetString(PREF_SAVED_ADMOB_BANNER_ID);
  admobInterstitialId = prefs->GetString(PREF_SAVED_ADMOB_INTERSTITIAL_ID);
  admobRewardedId = prefs->GetString(PREF_SAVED_ADMOB_REWARDEDVIDEO_ID);
}

void PlexoAdmbAdsController::NewGlobalInitAds(bool allowAdmob) {
  LoadSavedIdentifiers();
  InitPlexoAds();
  admobAllowed = allowAdmob;
  if (allowAdmob) InitAdmobAds();
  if (useBanner) StartRoutine(LoadBannerRoutine());
}

void PlexoAdmbAdsController::EmergencyInitAds() {
  LoadSavedIdentifiers();
  InitPlexoAds();
  if (useBanner) StartRoutine(LoadBannerRoutine());
}

void PlexoAdmbAdsController::recordAdmobAdsIDs(const std::string& app, const std::string& banner,
                                               const std::string& interstitial, const std::string& rewarded) {
  auto* prefs = engine().Service<PrefStore>();
  if (!prefs) {
    ConfigError(kNoPrefs, "no preference store; saved identifiers are not used");
    return;
  }
  prefs->SetString(PREF_SAVED_ADMOB_APP_ID, app);
  prefs->SetString(PREF_SAVED_ADMOB_BANNER_ID, banner);
  prefs->SetString(PREF_SAVED_ADMOB_INTERSTITIAL_ID, interstitial);
  prefs->SetString(PREF_SAVED_ADMOB_REWARDEDVIDEO_ID, rewarded);
}

void PlexoAdmbAdsController::InitAdmobAds() {
  auto* admob = Admob();
  if (!admob) return;
  admob->Initialize(admobAppId);
  admobInitialized = true;
  RequestInterstitial();
  RequestRewardedVideo();
  shared().lastInterstitialTime = Now();
}

void PlexoAdmbAdsController::InitPlexoAds() {
  auto* second = Second();
  if (!second) return;
  second->AddListener(*this, *this);
  second->Initialize(shared().adsGameId, activatePlexoTestMode);
}

// ---- Banner ----------------------------------------------------------------------

Routine PlexoAdmbAdsController::LoadBannerRoutine() {
  LayoutBannerBackground();
  if (admobAllowed) {
    co_await WaitSeconds(kBannerDelaySeconds);
    RequestAdmobBanner();
    co_return;
  }
  StartRoutine(ShowPlexoBannerWhenReady());
}

void PlexoAdmbAdsController::RequestAdmobBanner() {
  if (!admobInitialized) return;
  if (Offline()) {
    Invoke("RequestAdmobBanner", kOfflineRetrySeconds);
    return;
  }
  if (Now() - shared().lastBannerRequestTime < bannerRequestInterval) return;
  auto* admob = Admob();
  if (!admob) return;
  if (admobBanner) {
    admobBanner->Destroy();
    Retire(std::move(admobBanner));
  }
  admobBanner = admob->CreateBanner(admobBannerId, sdk::AdSize::Banner(), sdk::AdPosition::Top);
  if (!admobBanner) return;
  Ref<Self> self(this);
  bannerTokens_.loaded = admobBanner->OnAdLoaded.Subscribe([self] {
    if (auto* c = self.Get()) c->HandleOnBannerAdLoaded();
  });
  bannerTokens_.failed = admobBanner->OnAdFailedToLoad.Subscribe([self](const sdk::AdError&) {
    if (auto* c = self.Get()) c->HandleOnBannerAdFailedToLoad();
  });
  admobBanner->LoadAd(sdk::AdRequest{});
  shared().lastBannerRequestTime = Now();
}

void PlexoAdmbAdsController::HandleOnBannerAdLoaded() {
  if (admobBanner) admobBanner->OnAdLoaded.Unsubscribe(bannerTokens_.loaded);
  if (admobBanner && adsActive) admobBanner->Show();
  admobBannerLoaded = true;
}

void PlexoAdmbAdsController::HandleOnBannerAdFailedToLoad() {
  if (admobBanner) admobBanner->OnAdFailedToLoad.Unsubscribe(bannerTokens_.failed);
  StartRoutine(ShowPlexoBannerWhenReady());
}

Routine PlexoAdmbAdsController::ShowPlexoBannerWhenReady() {
  if (!Second()) co_return;  // would never be ready
  while (!SecondReady(shared().adsBannerPlacement)) co_await WaitSeconds(kBannerPollSeconds);
  if (!adsActive) co_return;
  if (auto* second = Second()) {
    second->SetBannerPosition(sdk::BannerPosition::TopCenter);
    second->ShowBanner(shared().adsBannerPlacement);
  }
}

void PlexoAdmbAdsController::LayoutBannerBackground() {
  if (!loadBannerBG) return;
  GameObject* bar = bannerBackgroundGo.Get();
  if (!bar) {
    ConfigError(kNoBackground, "bannerBackgroundGo is not set");
    return;
  }
  auto* device = engine().Service<Device>();
  if (!device) {
    ConfigError(kNoDevice,
                "no Device service; the network is taken as reachable and the banner bar is not laid out");
    return;
  }
  bar->SetActive(true);
  const ScreenInfo& screen = device->screen;
  float base = kBaseBannerHeight;
  if (device->platform == DevicePlatform::IPhone)
    base = screen.safeArea.y > kIPhoneNotchSafeAreaY ? kIPhoneNotchBannerHeight : kBaseBannerHeight;
  const int px = static_cast<int>(base * (screen.dpi / 160.0f));
  Shared& s = shared();
  s.BannerHeight = screen.safeArea.y + static_cast<float>(px);
  auto* rect = bar->GetComponent<RectTransform>();
  if (!rect) {
    ConfigError(kNoBackgroundRect, "bannerBackgroundGo has no RectTransform");
    return;
  }
  const float size = s.BannerHeight * RectTransform::kCanvasHeight / static_cast<float>(screen.height);
  rect->sizeDelta = Vec2{0, size};
  rect->anchoredPosition = Vec3{0, size * 0.5f, 0};
}

void PlexoAdmbAdsController::HideBannerBackground() {
  if (!loadBannerBG) return;
  GameObject* bar = bannerBackgroundGo.Get();
  if (!bar) {
    ConfigError(kNoBackground, "bannerBackgroundGo is not set");
    return;
  }
  bar->SetActive(false);
}

void PlexoAdmbAdsController::HideBanners() {
  if (admobBannerLoaded) {
    if (admobBanner) admobBanner->Hide();
  } else if (auto* second = Second()) {
    second->HideBanner();
  }
  HideBannerBackground();
}

void PlexoAdmbAdsController::reShowBanners() {
  if (!adsActive) return;
  LayoutBannerBackground();
  if (admobBannerLoaded) {
    if (admobBanner) admobBanner->Show();
  } else if (auto* second = Second()) {
    second->ShowBanner();
  }
}

}  // namespace morva
