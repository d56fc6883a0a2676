#pragma once
// The app's single ad controller. It serves AdMob (banner, interstitial,
// rewarded) and the second ad network (interstitial placement "video",
// rewarded placement "rewardedVideo", and a banner placement), and owns the
// ad gate that every scene change and the pause button pass through.
//
// Life of a run: at creation the controller applies the singleton rule, its
// deployment settings and its test switches; its start hook turns ads on;
// the networks start later, when the remote ads-state check calls
// `NewGlobalInitAds` or `EmergencyInitAds`. Until then the gate runs every
// callback at once.
//
// Clocks: cool-downs, request throttles and the class-wide timestamps are in
// real time (seconds since start, runs on while the game is frozen); delayed
// calls, the offline retries and the banner waits are in game time.
//
// The parts: AdGate holds the gate's callback, one AdmobAdSlot per AdMob ad
// kind keeps that kind's ad loaded, LayoutBannerBar sizes the banner bar,
// AdServices finds the engine services (sdk::AdmobSdk, sdk::SecondAdNetwork,
// Device, PrefStore, DeploymentSettings; a missing one is logged once and
// whatever needed it does nothing).
//
// Deployment settings (assets/config/deployment.json): "admobAppId",
// "admobBannerId", "admobInterstitialId", "admobRewardedId", "adsGameId" and
// "adsBannerPlacement" fill whichever of these values the scene left empty;
// in "testSwitches", "activateAdsDirectly", "activatePlexoTestMode" and
// "testingAdmobOnly" set to true turn that setting on.
//
// Through the type table (scene files, the driver) every field and operation
// is reachable by its own name. Callbacks read as "held?" and are written as
// true (a do-nothing callback) or false (none); ShowInterstitialsAdsNEW and
// ShowRewardedVideoForAReward take the same bool. OnPlexoAdsDidFinish takes
// the result as a number (0 failed, 1 skipped, 2 finished). The ad handles,
// `instance` and the preference-key constants ignore writes; the other
// class-wide values read and write this engine's copy.
//
// Everything runs on the main thread; the SDKs deliver their events there.
#include <memory>
#include <string>

#include "ads/ad_gate.h"
#include "ads/ad_services.h"
#include "ads/admob_ad_slot.h"
#include "platform/core/behaviour.h"
#include "platform/sdk/admob.h"
#include "platform/sdk/second_network.h"

namespace morva {

class PlexoAdmbAdsController : public Behaviour, public sdk::SecondNetworkListener {
  MORVA_COMPONENT(PlexoAdmbAdsController, Behaviour)
 public:
  using Callback = AdGate::Callback;

  // Values shared by every controller of one engine; they outlive a
  // controller that is destroyed. All times are real time.
  struct Shared {
    Ref<PlexoAdmbAdsController> instance;
    float BannerHeight = 0;          // pixels, banner strip plus the safe-area offset
    float lastInterstitialTime = 0;  // gate attempt, AdMob close, AdMob start
    float lastInterstitialRequestTime = -35;
    float lastRewardedRequestTime = -35;
    float lastBannerRequestTime = -35;
    std::string adsGameId;           // second network's game id (decimal digits)
    std::string adsBannerPlacement;  // second network's banner placement
  };
  // This engine's shared values (made on first use).
  static Shared& shared(Engine& engine);
  // The kept controller of this engine, or null.
  static PlexoAdmbAdsController* instance(Engine& engine);

  // Preference keys of the ad layer; the remote ads-state check uses them too.
  static constexpr const char* PREF_SAVED_ADMOB_APP_ID = "SAVED_ADMOB_APP_ID";
  static constexpr const char* PREF_SAVED_ADMOB_BANNER_ID = "SAVED_ADMOB_BANNER_ID";
  static constexpr const char* PREF_SAVED_ADMOB_INTERSTITIAL_ID = "SAVED_ADMOB_INTERSTITIAL_ID";
  static constexpr const char* PREF_SAVED_ADMOB_REWARDEDVIDEO_ID = "SAVED_ADMOB_REWARDEDVIDEO_ID";
  // Int 1 once ads have been started; deleted when the remote state turns them off.
  static constexpr const char* PREF_HAS_CHECKED_ADS_STATE = "CHECKED_STs";

  // ---- Settings (scene data) --------------------------------------------
  bool activateAdsDirectly = false;  // start-up at creation, AdMob not allowed
  bool useBanner = true;
  bool loadBannerBG = true;
  // The bar behind the banner: an object with a RectTransform.
  Ref<GameObject> bannerBackgroundGo;
  float _interstitialCooldown = 15;  // forced to 1 in either test mode
  float _AdmobInterstitialCooldown = 45;
  float _AdmobRewardedVideoCooldown = 45;
  float AdmobInterstitialRequestDelay = 22.5f;
  float AdmobRewardedVideoRequestDelay = 22.5f;
  bool activatePlexoTestMode = false;
  bool testingAdmobOnly = false;

  // ---- The ad gate ------------------------------------------------------
  // Every scene change and the pause button hand their change to this call.
  // `callback` (empty means none) runs at most once: inside this call when
  // no interstitial is attempted (ads off, nothing ready, cool-down), or
  // when the attempted interstitial closes or the second network reports a
  // finished placement. A later call replaces a callback still held; the
  // replaced one never runs.
  void ShowInterstitialsAdsNEW(Callback callback);

  // `adsActive`: ads may be shown.
  bool TheAdsState() const { return adsActive; }
  void SetTheAdsState(bool value) { adsActive = value; }
  // The callback the gate holds (empty: none).
  const Callback& InterstitialCloseCallback() const { return gate_.held(); }
  void SetInterstitialCloseCallback(const Callback& callback) { gate_.SetHeld(callback); }
  // Whether the callback of the latest gate call has run.
  bool HasExecutedInterstitialCallBack() const { return gate_.executed(); }
  void SetHasExecutedInterstitialCallBack(bool value) { gate_.SetExecuted(value); }

  // True if an AdMob interstitial is loaded or placement "video" is ready.
  bool isInterstitialAdReady();
  // True if an AdMob rewarded ad is loaded or "rewardedVideo" is ready.
  bool isRewardedVideoReady();

  // ---- Start-up, identifiers, banner --------------------------------------
  // Full start-up: marks "CHECKED_STs", takes the saved identifiers if any,
  // starts the second network, AdMob when `allowAdmob`, and the banner.
  // May run more than once; each run registers the listener again.
  void NewGlobalInitAds(bool allowAdmob);
  // Start-up without AdMob (the remote state could not be used).
  void EmergencyInitAds();
  // Saves the four identifiers for the next start-up; the fields stay.
  void recordAdmobAdsIDs(const std::string& app, const std::string& banner, const std::string& interstitial,
                         const std::string& rewarded);
  void InitAdmobAds();
  void InitPlexoAds();
  // Hides whichever banner is up (AdMob's if one ever loaded) and the bar.
  void HideBanners();
  // Shows the bar and the banner again; nothing while ads are off.
  void reShowBanners();

  // ---- Interstitials ------------------------------------------------------
  // Loads a new AdMob interstitial when AdMob runs, the device is online, none
  // is loaded and the request delay has passed; too soon, one delayed request
  // follows; offline, it runs again after 10 s of game time.
  void RequestInterstitial();

  // ---- Rewarded videos ----------------------------------------------------
  // Shows a rewarded video from one network (drawn at random, or AdMob first
  // with `testingAdmobOnly`); `callback` runs when the reward is earned. When
  // nothing is shown the callback is dropped.
  void ShowRewardedVideoForAReward(Callback callback);
  void OnShowRewardVideoBtnClick();   // no reward callback
  void OnShowInterstitialBtnClick();  // gate with no callback
  // As RequestInterstitial, for the AdMob rewarded ad.
  void RequestRewardedVideo();

  // ---- AdMob events (each handler unsubscribes itself first) ---------------
  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad();  // AdMob's error is not used
  void HandleOnAdOpened();
  void HandleOnAdClosed();  // cool-down from now, held callback, next request
  void HandleOnAdLeavingApplication();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad();
  void HandleUserEarnedReward();  // the reward's type and amount are not used
  void HandleRewardedAdClosed();
  void HandleOnBannerAdLoaded();
  void HandleOnBannerAdFailedToLoad();  // falls back to the second network's banner

  // ---- Second network notifications ----------------------------------------
  void OnPlexoAdsReady(const std::string& placementId) override;
  void OnPlexoAdsDidError(const std::string& message) override;  // one "Warning: " line
  void OnPlexoAdsDidStart(const std::string& placementId) override;
  // "rewardedVideo" and "video" finished with `result`; other ids are ignored.
  void OnPlexoAdsDidFinish(const std::string& placementId, sdk::ShowResult result) override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ApplyDeploymentSettings();
  void ShowAdmobInterstitial();
  void ShowAdmobRewardedVideo();
  bool AdmobRewardedDue() const;
  void RequestAdmobBanner();
  void HookInterstitial(sdk::InterstitialAd& ad);
  void HookRewarded(sdk::RewardedAd& ad);
  void HookBanner(sdk::BannerView& ad);
  void LayoutBannerBackground();
  void HideBannerBackground();
  void LoadSavedIdentifiers();
  Routine LoadBannerRoutine();
  Routine ShowPlexoBannerWhenReady();
  float Now() const { return services_.Now(); }
  Shared& shared() const;

  // Type-table accessors: the driver's entries to the two operations that
  // take a callback, the slots' flags and handles, the class-wide values and
  // the preference-key constants. Handles and constants ignore writes.
  void GateFromDriver(bool withCallback);
  void RewardedFromDriver(bool withCallback);
  template <auto Slot>
  bool SlotLoaded() const {
    return (this->*Slot).loaded();
  }
  template <auto Slot>
  void SetSlotLoaded(bool value) {
    (this->*Slot).SetLoaded(value);
  }
  template <auto Slot>
  bool SlotPending() const {
    return (this->*Slot).loadPending();
  }
  template <auto Slot>
  void SetSlotPending(bool value) {
    (this->*Slot).SetLoadPending(value);
  }
  template <auto Slot>
  bool SlotHoldsAd() const {
    return (this->*Slot).ad() != nullptr;
  }
  template <class V, V Shared::*M>
  V SharedGet() const {
    return shared().*M;
  }
  template <class V, V Shared::*M>
  void SharedSet(V value) {
    shared().*M = std::move(value);
  }
  template <const char* const* Key>
  std::string Constant() const {
    return *Key;
  }
  // The kept controller's object (its path for the driver), or null.
  Ref<GameObject> InstanceObject() const;
  void IgnoreWrite(bool) {}
  void IgnoreWrite(std::string) {}
  void IgnoreWrite(Ref<GameObject>) {}

  // AdMob identifiers (empty ones are filled from the deployment at creation).
  std::string admobAppId;
  std::string admobBannerId;
  std::string admobInterstitialId;
  std::string admobRewardedId;

  // Run-time state. The AdMob ads with their loaded and pending flags live
  // in the slots (fields "admobInterstitial", "admobInterstitialLoaded",
  // "interstitialLoadPending" and the like in the type table).
  bool adsActive = false;
  bool admobAllowed = false;
  bool admobInitialized = false;
  float lastAdmobInterstitialTime = -15;
  float lastAdmobRewardedTime = -15;
  float bannerRequestInterval = 30;
  AdGate gate_;
  Callback rewardCallback = [] {};

  AdServices services_{*this};
  AdmobAdSlot<sdk::InterstitialAd> interstitial_{{.keepLoaded = true, .requestLater = true}};
  AdmobAdSlot<sdk::RewardedAd> rewarded_{{.keepLoaded = true, .requestLater = true}};
  // Never cleared once loaded; replaced by any request that is due.
  AdmobAdSlot<sdk::BannerView> banner_{{.keepLoaded = false, .requestLater = false}};
};

}  // namespace morva
