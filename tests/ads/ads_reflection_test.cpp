// The ad controller as scene files and the driver see it: every field and
// operation by its own name, the properties, and the class-wide values kept
// per engine.
#include "platform/reflect/builder.h"
#include "platform/scene/registry.h"
#include "tests/ads/ads_test_support.h"

namespace morva {
// Declared by hand, so it has to keep matching the definition's namespace and signature or the
// test no longer links.
void RegisterAdsComponents(ComponentRegistry& registry);
}

namespace morva::ads_test {
namespace {

class AdsReflection : public AdsFixture {};

// Names are looked up as strings, so renaming or dropping a registered one still compiles; these
// lists are what notices it. A deliberate rename has to be made here too.
TEST_F(AdsReflection, EveryFieldAndOperationIsReachableByName) {
  const TypeInfo& type = PlexoAdmbAdsController::StaticType();
  // Plain fields, properties, class-wide values and key constants all go through the same
  // `FindField` lookup. A missing name is reported and the loop goes on, so one run lists them
  // all.
  for (const char* field : {"activateAdsDirectly",
                            "useBanner",
                            "loadBannerBG",
                            "bannerBackgroundGo",
                            "_interstitialCooldown",
                            "_AdmobInterstitialCooldown",
                            "_AdmobRewardedVideoCooldown",
                            "AdmobInterstitialRequestDelay",
                            "AdmobRewardedVideoRequestDelay",
                            "activatePlexoTestMode",
                            "testingAdmobOnly",
                            "admobAppId",
                            "admobBannerId",
                            "admobInterstitialId",
                            "admobRewardedId",
                            "adsActive",
                            "admobAllowed",
                            "admobInitialized",
                            "admobBannerLoaded",
                            "admobInterstitialLoaded",
                            "admobRewardedLoaded",
                            "lastAdmobInterstitialTime",
                            "lastAdmobRewardedTime",
                            "interstitialLoadPending",
                            "rewardedLoadPending",
                            "bannerRequestInterval",
                            "admobBanner",
                            "admobInterstitial",
                            "admobRewarded",
                            "interstitialCloseCallback",
                            "interstitialCallbackExecuted",
                            "rewardCallback",
                            "TheAdsState",
                            "InterstitialCloseCallback",
                            "HasExecutedInterstitialCallBack",
                            "instance",
                            "BannerHeight",
                            "lastInterstitialTime",
                            "lastInterstitialRequestTime",
                            "lastRewardedRequestTime",
                            "lastBannerRequestTime",
                            "adsGameId",
                            "adsBannerPlacement",
                            "PREF_SAVED_ADMOB_APP_ID",
                            "PREF_SAVED_ADMOB_BANNER_ID",
                            "PREF_SAVED_ADMOB_INTERSTITIAL_ID",
                            "PREF_SAVED_ADMOB_REWARDEDVIDEO_ID",
                            "PREF_HAS_CHECKED_ADS_STATE"})
    EXPECT_NE(type.FindField(field), nullptr) << field;

  struct Op {
    const char* name;
    int arity;
  };
  // The arity is the number of JSON arguments the operation takes: `OnPlexoAdsDidFinish`, for
  // example, has 2, the placement and the result.
  for (auto [name, arity] : {Op{"ShowInterstitialsAdsNEW", 1},
                             {"isInterstitialAdReady", 0},
                             {"isRewardedVideoReady", 0},
                             {"NewGlobalInitAds", 1},
                             {"EmergencyInitAds", 0},
                             {"recordAdmobAdsIDs", 4},
                             {"InitAdmobAds", 0},
                             {"InitPlexoAds", 0},
                             {"HideBanners", 0},
                             {"reShowBanners", 0},
                             {"RequestInterstitial", 0},
                             {"RequestAdmobBanner", 0},
                             {"ShowRewardedVideoForAReward", 1},
                             {"OnShowRewardVideoBtnClick", 0},
                             {"OnShowInterstitialBtnClick", 0},
                             {"RequestRewardedVideo", 0},
                             {"HandleOnAdLoaded", 0},
                             {"HandleOnAdFailedToLoad", 0},
                             {"HandleOnAdOpened", 0},
                             {"HandleOnAdClosed", 0},
                             {"HandleOnAdLeavingApplication", 0},
                             {"HandleRewardedAdLoaded", 0},
                             {"HandleRewardedAdFailedToLoad", 0},
                             {"HandleUserEarnedReward", 0},
                             {"HandleRewardedAdClosed", 0},
                             {"HandleOnBannerAdLoaded", 0},
                             {"HandleOnBannerAdFailedToLoad", 0},
                             {"OnPlexoAdsReady", 1},
                             {"OnPlexoAdsDidError", 1},
                             {"OnPlexoAdsDidStart", 1},
                             {"OnPlexoAdsDidFinish", 2}}) {
    const MethodInfo* m = type.FindMethod(name);
    // Fatal, unlike the field check, because the next line reads through the pointer; the names
    // after a missing one are not checked in that run.
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->arity, arity) << name;
  }

  ComponentRegistry registry;
  RegisterAdsComponents(registry);
  // Compares addresses: the registry must hand out the very type object that `StaticType()`
  // returns, not an equal copy.
  EXPECT_EQ(registry.Find("PlexoAdmbAdsController"), &type);
}

TEST_F(AdsReflection, PropertiesReadAndWriteTheirFields) {
  auto* c = Create();
  // The first frame turns ads on, so writing false below really changes the value.
  engine.Step(0.1);
  Set(*c, "TheAdsState", false);
  EXPECT_FALSE(c->TheAdsState());
  EXPECT_EQ(Get(*c, "adsActive"), false);

  EXPECT_EQ(Get(*c, "InterstitialCloseCallback"), true);  // the do-nothing callback
  // A callback has no JSON form, so the table reads it as whether one is held: writing false
  // empties the slot and writing true puts a callback in.
  Set(*c, "InterstitialCloseCallback", false);
  EXPECT_FALSE(c->InterstitialCloseCallback());
  // This is the field, which differs from the property only in its first letter. Writing one and
  // reading through the other's getter shows that both reach the same slot.
  Set(*c, "interstitialCloseCallback", true);
  EXPECT_TRUE(c->InterstitialCloseCallback());

  // Written through the property and read back through the field, to show that one flag lies
  // behind both names.
  Set(*c, "HasExecutedInterstitialCallBack", false);
  EXPECT_EQ(Get(*c, "interstitialCallbackExecuted"), false);

  // The driver's gate call: true hands over a callback, false none.
  const MethodInfo* gate = c->Type().FindMethod("ShowInterstitialsAdsNEW");
  FieldContext ctx;
  ctx.engine = &engine;
  // Ads were switched off above, so the gate runs a callback inside the call. The flag therefore
  // tells at once whether the JSON value handed one over.
  gate->call(*c, Json::array({true}), ctx);
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
  gate->call(*c, Json::array({false}), ctx);
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());

  // The finish notification takes the result as a number.
  c->SetInterstitialCloseCallback(Note("gate"));
  // The finish runs the held callback although ads are off: that switch stops new ads, not the end
  // of one already under way.
  c->Type().FindMethod("OnPlexoAdsDidFinish")->call(*c, Json::array({"video", 2}), ctx);
  EXPECT_EQ(journal.Take(), (std::vector<std::string>{"gate"}));
}

TEST_F(AdsReflection, HandlesAndConstantsAreReadOnly) {
  auto* c = Create();
  // Compared with literal texts and not with the constants, because these strings name saved
  // preferences: after a change, values stored under the old key would no longer be found.
  EXPECT_EQ(Get(*c, "PREF_HAS_CHECKED_ADS_STATE"), "CHECKED_STs");
  EXPECT_EQ(Get(*c, "PREF_SAVED_ADMOB_REWARDEDVIDEO_ID"), "SAVED_ADMOB_REWARDEDVIDEO_ID");
  // The write is ignored without an error, so only reading the value again shows that it had no
  // effect.
  Set(*c, "PREF_HAS_CHECKED_ADS_STATE", "other");
  EXPECT_EQ(Get(*c, "PREF_HAS_CHECKED_ADS_STATE"), "CHECKED_STs");
  EXPECT_EQ(Get(*c, "instance"), "/Ads");

  engine.Step(0.1);
  EXPECT_EQ(Get(*c, "admobInterstitial"), false);
  c->NewGlobalInitAds(true);
  // The handle reads as whether an ad object exists, not whether it has loaded: no load event has
  // been raised here.
  EXPECT_EQ(Get(*c, "admobInterstitial"), true);
  // If this write went through, the controller would lose the ad it has just requested.
  Set(*c, "admobInterstitial", false);
  EXPECT_EQ(Get(*c, "admobInterstitial"), true);
}

TEST_F(AdsReflection, ClassWideValuesAreKeptPerEngine) {
  auto* c = Create();
  // The three request times start below zero, while the time of the last shown ad starts at 0.
  // That 0 is why the first ad has to wait out the cool-down from the start of the run.
  EXPECT_EQ(Get(*c, "lastInterstitialRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastRewardedRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastBannerRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastInterstitialTime"), 0.0);
  // Written through one controller, but the value lands in the engine's shared block, where the
  // next line reads it.
  Set(*c, "BannerHeight", 42.0);
  EXPECT_EQ(shared().BannerHeight, 42.0f);

  // A second engine alive beside the first: its controller is the first one there, so it is kept
  // and not treated as a duplicate, and its banner height is still 0 after the write above.
  AdsWorld other;
  auto* d = other.Create();
  EXPECT_EQ(PlexoAdmbAdsController::instance(other.engine), d);
  EXPECT_EQ(PlexoAdmbAdsController::instance(engine), c);
  EXPECT_EQ(other.shared().BannerHeight, 0.0f);
  EXPECT_FALSE(d->gameObject().destroyPending());

  // Class-wide values outlive the controller.
  engine.Destroy(&c->gameObject());
  engine.Step(0.1);
  // The controller is gone after the step, so the value is read from the shared block and no
  // longer through `c`.
  EXPECT_EQ(shared().BannerHeight, 42.0f);
}

}  // namespace
}  // namespace morva::ads_test
