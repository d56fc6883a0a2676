// The ad controller as scene files and the driver reach it by name: a value
// written through the type table is the one the game then acts on, the
// operations that take callbacks or results are reachable with plain JSON,
// handles and constants cannot be written, and class-wide values are kept
// per engine.
#include "platform/reflect/builder.h"
#include "platform/scene/registry.h"
#include "tests/ads/ads_test_support.h"

namespace morva {
void RegisterAdsComponents(ComponentRegistry& registry);
}

namespace morva::ads_test {
namespace {

using Lines = std::vector<std::string>;
using Ads = PlexoAdmbAdsController;

class AdsDriver : public AdsFixture {
 public:
  Json Call(Ads& c, const char* method, Json args) {
    const MethodInfo* m = c.Type().FindMethod(method);
    if (!m) {
      ADD_FAILURE() << "no operation " << method;
      return nullptr;
    }
    FieldContext ctx;
    ctx.engine = &engine;
    return m->call(c, args, ctx);
  }
};

// Each case writes one field by name on a started controller (AdMob allowed,
// both ads loaded, 40 s in) and checks what the game does with it.
TEST_F(AdsDriver, AFieldWrittenByNameIsTheOneTheGameActsOn) {
  struct Case {
    const char* field;
    Json value;
    std::function<void(AdsWorld&, Ads&)> check;
  };
  const Case cases[] = {
      {"_interstitialCooldown", 100.0,  // float setting: the gate's cool-down
       [](AdsWorld& w, Ads& c) {
         c.ShowInterstitialsAdsNEW(w.Note("change"));
         EXPECT_EQ(w.journal.Take(), (Lines{"change"}));
       }},
      {"testingAdmobOnly", true,  // bool setting: AdMob first whatever the draw
       [](AdsWorld& w, Ads& c) {
         w.random->draw = 0;
         w.second->defaultReady = true;
         c.ShowInterstitialsAdsNEW(w.Note("change"));
         EXPECT_EQ(w.journal.Take(), (Lines{"interstitial.show"}));
       }},
      {"admobRewardedId", "ca-app-pub-3333333333333333/7",  // identifier: the next ad's unit
       [](AdsWorld& w, Ads& c) {
         w.RewardedClosed();  // the next request is made at once
         EXPECT_EQ(w.admob->rewardeds.back()->unitId(), "ca-app-pub-3333333333333333/7");
         EXPECT_FALSE(c.isRewardedVideoReady());
       }},
      {"adsGameId", "777",  // class-wide string: the second network's start
       [](AdsWorld& w, Ads& c) {
         c.InitPlexoAds();
         EXPECT_EQ(w.journal.Take(), (Lines{"second.listen", "second.init 777"}));
       }},
      {"admobInterstitialLoaded", false,  // an ad slot's flag: nothing to show, nothing ready
       [](AdsWorld& w, Ads& c) {
         EXPECT_FALSE(c.isInterstitialAdReady());
         c.ShowInterstitialsAdsNEW(w.Note("change"));
         EXPECT_EQ(w.journal.lines.front(), "change");
       }},
      {"interstitialCloseCallback", false,  // the gate's callback: none is held
       [](AdsWorld& w, Ads& c) {
         EXPECT_FALSE(c.InterstitialCloseCallback());
         c.SetHasExecutedInterstitialCallBack(false);
         w.InterstitialClosed();  // nothing held: nothing runs
         EXPECT_FALSE(c.HasExecutedInterstitialCallBack());
       }},
      {"TheAdsState", false,  // a property: ads off, the gate only runs callbacks
       [](AdsWorld& w, Ads& c) {
         EXPECT_FALSE(c.TheAdsState());
         w.second->defaultReady = true;
         c.ShowInterstitialsAdsNEW(w.Note("change"));
         EXPECT_EQ(w.journal.Take(), (Lines{"change"}));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    AdsWorld w;
    auto* c = w.StartedWithAdmob(40);
    w.Set(*c, k.field, k.value);
    EXPECT_EQ(w.Get(*c, k.field), k.value);
    k.check(w, *c);
  }
}

TEST_F(AdsDriver, OperationsTakePlainValuesForCallbacksAndResults) {
  auto* c = Create();
  engine.Step(0.1);
  // The gate: true hands over a callback, false none.
  Call(*c, "ShowInterstitialsAdsNEW", Json::array({true}));
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
  Call(*c, "ShowInterstitialsAdsNEW", Json::array({false}));
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());
  // The finish notification takes the result as a number (2: finished).
  journal.Take();
  c->SetInterstitialCloseCallback(Note("gate"));
  Call(*c, "OnPlexoAdsDidFinish", Json::array({"video", 2}));
  EXPECT_EQ(journal.Take(), (Lines{"gate"}));
  EXPECT_EQ(Call(*c, "isInterstitialAdReady", Json::array()), false);

  ComponentRegistry registry;
  RegisterAdsComponents(registry);
  EXPECT_EQ(registry.Find("PlexoAdmbAdsController"), &Ads::StaticType());
}

// The keys are persisted between versions of the app: their texts are fixed.
TEST_F(AdsDriver, HandlesAndKeyConstantsAreReadOnly) {
  auto* c = Create();
  struct Key {
    const char* field;
    const char* constant;
    const char* text;
  };
  for (auto [field, constant, text] :
       {Key{"PREF_SAVED_ADMOB_APP_ID", Ads::PREF_SAVED_ADMOB_APP_ID, "SAVED_ADMOB_APP_ID"},
        {"PREF_SAVED_ADMOB_BANNER_ID", Ads::PREF_SAVED_ADMOB_BANNER_ID, "SAVED_ADMOB_BANNER_ID"},
        {"PREF_SAVED_ADMOB_INTERSTITIAL_ID", Ads::PREF_SAVED_ADMOB_INTERSTITIAL_ID,
         "SAVED_ADMOB_INTERSTITIAL_ID"},
        {"PREF_SAVED_ADMOB_REWARDEDVIDEO_ID", Ads::PREF_SAVED_ADMOB_REWARDEDVIDEO_ID,
         "SAVED_ADMOB_REWARDEDVIDEO_ID"},
        {"PREF_HAS_CHECKED_ADS_STATE", Ads::PREF_HAS_CHECKED_ADS_STATE, "CHECKED_STs"}}) {
    EXPECT_STREQ(constant, text);
    Set(*c, field, "other");
    EXPECT_EQ(Get(*c, field), text);
  }
  EXPECT_EQ(Get(*c, "instance"), "/Ads");

  engine.Step(0.1);
  EXPECT_EQ(Get(*c, "admobInterstitial"), false);
  c->NewGlobalInitAds(true);
  EXPECT_EQ(Get(*c, "admobInterstitial"), true);
  Set(*c, "admobInterstitial", false);
  EXPECT_EQ(Get(*c, "admobInterstitial"), true);
}

TEST_F(AdsDriver, ClassWideValuesAreKeptPerEngine) {
  auto* c = Create();
  EXPECT_EQ(Get(*c, "lastInterstitialRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastRewardedRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastBannerRequestTime"), -35.0);
  EXPECT_EQ(Get(*c, "lastInterstitialTime"), 0.0);
  Set(*c, "BannerHeight", 42.0);
  EXPECT_EQ(shared().BannerHeight, 42.0f);

  AdsWorld other;
  auto* d = other.Create();
  EXPECT_EQ(Ads::instance(other.engine), d);
  EXPECT_EQ(Ads::instance(engine), c);
  EXPECT_EQ(other.shared().BannerHeight, 0.0f);
  EXPECT_FALSE(d->gameObject().destroyPending());

  // Class-wide values outlive the controller.
  engine.Destroy(&c->gameObject());
  engine.Step(0.1);
  EXPECT_EQ(shared().BannerHeight, 42.0f);
}

}  // namespace
}  // namespace morva::ads_test
