// Start-up of the ad controller (identifiers, test switches, the two
// start-up operations) and the banner: the routine that picks the network,
// the request interval, the background bar's layout, hiding and showing.
#include "tests/ads/ads_test_support.h"

namespace morva::ads_test {
namespace {

using Lines = std::vector<std::string>;

// These have to equal the identifiers in the deployment settings of the test world, because the
// controller takes its built-in values from there.
constexpr const char* kAppId = "ca-app-pub-1111111111111111~1000000001";
constexpr const char* kBannerId = "ca-app-pub-1111111111111111/2000000002";

// Builds a journal line as the fakes write it: operation, one space, identifier. An empty
// identifier leaves the space at the end, as in "rewarded.create " further down.
std::string Line(const char* what, const std::string& id) { return std::string(what) + " " + id; }

// Start-up tests look mostly at the journal, the stored preferences and the controller's fields
// right after creation or a start-up call.
class AdsStartup : public AdsFixture {};
// Banner tests depend on elapsed time: game time for the first request, the polling and the
// offline retry, all of which stop at time scale 0.
class AdsBanner : public AdsFixture {};

// The order is part of the check: the second network starts first, then AdMob, then one
// interstitial and one rewarded ad. No banner line appears because that request comes 2 s later.
TEST_F(AdsStartup, AFirstRunUsesTheBuiltInIdentifiersAndMarksTheStart) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);

  EXPECT_EQ(journal.Take(),
            (Lines{"second.listen", "second.init 5550123", Line("admob.init", kAppId),
                   Line("interstitial.create", kInterstitialId), Line("interstitial.load", kInterstitialId),
                   Line("rewarded.create", kRewardedId), Line("rewarded.load", kRewardedId)}));
  EXPECT_EQ(prefs->GetInt(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE), 1);
  EXPECT_TRUE(Get(*c, "admobInitialized").get<bool>());
  EXPECT_TRUE(Get(*c, "admobAllowed").get<bool>());
  // The start itself sets this time, although no interstitial has been shown yet.
  EXPECT_EQ(shared().lastInterstitialTime, now());
  // Built-in identifiers are used without being saved, so a later start-up still finds nothing
  // stored that would replace them.
  EXPECT_FALSE(prefs->HasKey(PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID));
}

// A saved application identifier switches all four to the stored values. They are not mixed with
// the built-in ones: a unit that was never saved is read as empty instead of falling back.
TEST_F(AdsStartup, SavedIdentifiersReplaceTheBuiltInOnesAtTheNextStartUp) {
  struct Case {
    const char* name;
    bool onlyApp;
    Lines expected;
  };
  const Case cases[] = {
      {"all four saved",
       false,
       {"admob.init ca-app-pub-2222222222222222~2000000000",
        "interstitial.create ca-app-pub-2222222222222222/3",
        "rewarded.create ca-app-pub-2222222222222222/4"}},
      {"only the application saved: the units read empty",
       true,
       {"admob.init ca-app-pub-2222222222222222~2000000000", "interstitial.create ", "rewarded.create "}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    // Writes the one key directly, because recordAdmobAdsIDs stores all four at once and could not
    // produce this state.
    if (k.onlyApp) {
      w.prefs->SetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID,
                         "ca-app-pub-2222222222222222~2000000000");
    } else {
      // The arguments are application, banner, interstitial and rewarded, in that order. The
      // endings /2, /3 and /4 differ so that two swapped units would show up in the checks below.
      c->recordAdmobAdsIDs("ca-app-pub-2222222222222222~2000000000", "ca-app-pub-2222222222222222/2",
                           "ca-app-pub-2222222222222222/3", "ca-app-pub-2222222222222222/4");
      EXPECT_EQ(w.prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_BANNER_ID),
                "ca-app-pub-2222222222222222/2");
      EXPECT_EQ(w.prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_INTERSTITIAL_ID),
                "ca-app-pub-2222222222222222/3");
      EXPECT_EQ(w.prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_REWARDEDVIDEO_ID),
                "ca-app-pub-2222222222222222/4");
      EXPECT_EQ(w.Get(*c, "admobAppId"), kAppId);  // recorded, not yet used
    }
    c->NewGlobalInitAds(true);
    // Keeps only the lines that carry the identifiers under test; the second network's lines and
    // the load lines are dropped.
    Lines admobLines;
    for (const auto& l : w.journal.Take())
      if (l.starts_with("admob.") || l.starts_with("interstitial.create") || l.starts_with("rewarded.create"))
        admobLines.push_back(l);
    EXPECT_EQ(admobLines, k.expected);
    w.Advance(3);  // the banner request, 2 s of game time later
    EXPECT_EQ(w.admob->banners.back()->unitId(), k.onlyApp ? "" : "ca-app-pub-2222222222222222/2");
  }
}

// This start-up marks the ads state as checked just like the normal one, but the banner goes
// straight to the second network instead of waiting 2 s for AdMob.
TEST_F(AdsStartup, EmergencyStartUpLeavesAdmobOff) {
  auto* c = Create();
  engine.Step(0.1);
  c->EmergencyInitAds();
  EXPECT_EQ(journal.Take(), (Lines{"second.listen", "second.init 5550123"}));
  EXPECT_EQ(prefs->GetInt(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE), 1);
  EXPECT_FALSE(Get(*c, "admobAllowed").get<bool>());
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 1);  // polled at once
  // Longer than the 2 s after which a normal start-up requests its AdMob banner, so an empty list
  // means that no request was scheduled.
  Advance(5);
  EXPECT_TRUE(admob->banners.empty());
}

// The switches are read by the creation hook, so they are put in the deployment before Create, and
// everything is checked before the first Step.
TEST_F(AdsStartup, TestSwitchesTakeEffectAtCreation) {
  struct Case {
    const char* switchName;
    float coolDown;
    Lines journal;
    int checked;
    int bannerPolls;
  };
  // Two switches shorten the cooldown from 15 to 1, and two start the second network at once. Only
  // activateAdsDirectly also marks the ads state as checked; test mode starts the network with
  // "test" and leaves the mark at 0.
  const Case cases[] = {
      {nullptr, 15, {}, 0, 0},
      {"testingAdmobOnly", 1, {}, 0, 0},
      {"activateAdsDirectly", 15, {"second.listen", "second.init 5550123"}, 1, 1},
      {"activatePlexoTestMode", 1, {"second.listen", "second.init 5550123 test"}, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.switchName ? k.switchName : "no switch");
    AdsWorld w;
    if (k.switchName) w.deployment["testSwitches"] = {{k.switchName, true}};
    auto* c = w.Create();
    EXPECT_EQ(w.Get(*c, "_interstitialCooldown"), k.coolDown);
    EXPECT_EQ(w.journal.lines, k.journal);
    EXPECT_EQ(w.prefs->GetInt(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE), k.checked);
    EXPECT_EQ(w.second->readyQuestions["bannerPlacement"], k.bannerPolls);
    EXPECT_FALSE(w.Get(*c, "admobInitialized").get<bool>());
    EXPECT_FALSE(w.Get(*c, "adsActive").get<bool>());  // until the start hook
  }
}

// A direct start covers the second network only. The later normal start must still initialise
// AdMob, exactly once.
TEST_F(AdsStartup, AdmobStartsLaterAfterADirectStart) {
  deployment["testSwitches"] = {{"activateAdsDirectly", true}};
  auto* c = Create();
  engine.Step(0.1);
  EXPECT_EQ(journal.Count(Line("admob.init", kAppId)), 0u);
  c->NewGlobalInitAds(true);
  EXPECT_EQ(journal.Count(Line("admob.init", kAppId)), 1u);
  EXPECT_EQ(journal.Count("second.listen"), 2u);  // each start-up registers again
}

// Deployment values fill only what the scene left unset: the application identifier set here
// survives, while the interstitial and game identifiers still come from the deployment.
TEST_F(AdsStartup, SceneValuesWinOverTheDeployment) {
  GameObject* go = engine.CreateObject("Ads");
  go->SetActive(false);  // the creation hook waits until the object is active
  auto* c = go->AddComponent<PlexoAdmbAdsController>();
  Set(*c, "admobAppId", "ca-app-pub-9999999999999999~9999999999");
  Set(*c, "activatePlexoTestMode", true);
  go->SetActive(true);

  EXPECT_EQ(Get(*c, "admobAppId"), "ca-app-pub-9999999999999999~9999999999");
  EXPECT_EQ(Get(*c, "admobInterstitialId"), kInterstitialId);
  EXPECT_EQ(Get(*c, "adsGameId"), "5550123");
  // A switch set in the scene has the same effects as one from the deployment: cooldown 1 and a
  // start in test mode.
  EXPECT_EQ(Get(*c, "_interstitialCooldown"), 1.0);
  EXPECT_EQ(journal.Count("second.init 5550123 test"), 1u);
}

// A bad value costs only itself. The application identifier stays empty and its switch stays
// false, while the banner identifier and the valid switch beside them are still applied.
TEST_F(AdsStartup, DeploymentValuesOfTheWrongKindAreReportedAndIgnored) {
  deployment["admobAppId"] = 5;
  deployment["testSwitches"] = {{"testingAdmobOnly", "yes"}, {"activatePlexoTestMode", true}};
  auto* c = Create();
  EXPECT_EQ(Get(*c, "admobAppId"), "");
  EXPECT_EQ(Get(*c, "admobBannerId"), kBannerId);
  EXPECT_FALSE(c->testingAdmobOnly);
  EXPECT_TRUE(c->activatePlexoTestMode);
  EXPECT_EQ(log->Count("deployment setting \"admobAppId\" is not a string"), 1u);
  EXPECT_EQ(log->Count("deployment test switch \"testingAdmobOnly\" is not true or false"), 1u);
}

TEST_F(AdsStartup, TheSecondNetworksErrorIsAWarningLineAndReadyAndStartDoNothing) {
  auto* c = Create();
  engine.Step(0.1);
  c->InitPlexoAds();
  // Drops the start-up lines so that the empty journal below speaks for the ready and start
  // notifications.
  journal.Take();
  second->listener->OnPlexoAdsReady("video");
  second->listener->OnPlexoAdsDidStart("video");
  second->listener->OnPlexoAdsDidError("placement video not found");
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(log->Lines(), (Lines{"Warning: placement video not found"}));
}

// Every call is made twice, because one call could not show that a missing service is reported
// only once. With no network to show an ad, the gate has to run its callback itself, or the game
// would wait on it; hence ran is 2.
TEST_F(AdsStartup, MissingServicesAreReportedOnceAndTheGateStillRuns) {
  // A separate engine with none of the test world's services registered, and a manual clock.
  Engine bare{Engine::Options{std::make_unique<ManualClock>()}};
  auto sink = std::make_shared<MemorySink>();
  bare.log().AddSink(sink);
  auto* c = bare.CreateObject("Ads")->AddComponent<PlexoAdmbAdsController>();
  bare.Step(0.1);
  c->NewGlobalInitAds(true);
  c->NewGlobalInitAds(true);
  int ran = 0;
  c->ShowInterstitialsAdsNEW([&] { ++ran; });
  c->ShowInterstitialsAdsNEW([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  for (const char* what : {"no deployment settings", "no preference store", "no second ad network service",
                           "no AdMob SDK service", "bannerBackgroundGo is not set"})
    EXPECT_EQ(sink->Count(what), 1u) << what;
}

// ---- Banner -------------------------------------------------------------------

TEST_F(AdsBanner, TheAdmobBannerIsRequestedTwoSecondsOfGameTimeAfterTheStart) {
  auto* c = Create();
  GameObject* bar = AttachBar(*c);
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  EXPECT_TRUE(bar->activeSelf());  // the bar comes first

  // Ten seconds of real time pass while frozen and must not count towards the 2 s.
  engine.time().SetTimeScale(0);
  Advance(10);
  EXPECT_TRUE(admob->banners.empty());
  engine.time().SetTimeScale(1);
  // 1.9 s and then 0.2 s of game time put the request between 1.9 s and 2.1 s after the start.
  Advance(1.9);
  EXPECT_TRUE(admob->banners.empty());
  Advance(0.2);
  ASSERT_EQ(admob->banners.size(), 1u);
  EXPECT_EQ(admob->banners[0]->unitId(), kBannerId);
  EXPECT_EQ(admob->bannerShapes[0].first.width, 320);
  EXPECT_EQ(admob->bannerShapes[0].first.height, 50);
  EXPECT_EQ(admob->bannerShapes[0].second, sdk::AdPosition::Top);
  journal.Take();

  // The banner is shown from the load event, not from the request. Since AdMob delivered, the
  // second network was never asked.
  admob->banners[0]->OnAdLoaded.Raise();
  EXPECT_EQ(journal.Take(), (Lines{"banner.show"}));
  EXPECT_TRUE(Get(*c, "admobBannerLoaded").get<bool>());
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 0);
}

// The flag is set although nothing is shown, and it matters later: HideBanners and reShowBanners
// use it to choose between the networks.
TEST_F(AdsBanner, ABannerLoadedWhileAdsAreOffIsNotShownButCounts) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  Advance(2.1);
  c->SetTheAdsState(false);
  journal.Take();
  admob->banners[0]->OnAdLoaded.Raise();
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_TRUE(Get(*c, "admobBannerLoaded").get<bool>());
}

// After the failure the second network is asked at 0 s, 0.5 s and 1 s, which gives the counts 1, 2
// and 3.
TEST_F(AdsBanner, AFailedAdmobBannerFallsBackToPollingTheSecondNetwork) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  Advance(2.1);
  journal.Take();

  admob->banners[0]->OnAdFailedToLoad.Raise(sdk::AdError{3, "no fill"});
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 1);  // asked at once
  Advance(0.3);
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 1);
  Advance(0.4);  // 0.7 s: asked again at 0.5 s
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 2);
  Advance(0.6);  // 1.3 s: and at 1 s
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 3);
  EXPECT_TRUE(journal.lines.empty());

  // Set at 1.3 s, so the question at 1.5 s finds it ready. The position has to be set before the
  // banner is shown.
  second->ready["bannerPlacement"] = true;
  Advance(0.6);
  EXPECT_EQ(journal.Take(), (Lines{"second.bannerPosition topCenter", "second.banner bannerPlacement"}));
  Advance(30);
  EXPECT_EQ(admob->banners.size(), 1u);  // AdMob is not asked again
  EXPECT_TRUE(journal.lines.empty());    // and the polling has ended
}

// The poll that finds a banner ready ends the polling even if ads are off and nothing is shown.
// Turning ads on again does not restart it.
TEST_F(AdsBanner, PollingFreezesWithGameTimeAndABannerReadyWhileAdsAreOffIsNeverShown) {
  auto* c = Create();
  engine.Step(0.1);
  c->EmergencyInitAds();
  engine.time().SetTimeScale(0);
  Advance(10);
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 1);
  engine.time().SetTimeScale(1);

  c->SetTheAdsState(false);
  second->ready["bannerPlacement"] = true;
  Advance(1);
  c->SetTheAdsState(true);
  Advance(5);
  EXPECT_EQ(journal.Count("second.banner bannerPlacement"), 0u);
  // One question at start-up and one at 0.5 s of game time after the freeze; the ready answer to
  // that one ended the polling.
  EXPECT_EQ(second->readyQuestions["bannerPlacement"], 2);
}

// The second request comes about 10 s after the first and is dropped without touching the existing
// banner. The third, near 42 s, is about 40 s after the first and goes through.
TEST_F(AdsBanner, ARequestWithinThirtySecondsOfTheLastIsDropped) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  Advance(2.1);  // first banner request at about 2.1 s
  ASSERT_EQ(admob->banners.size(), 1u);

  AdvanceTo(10);
  c->NewGlobalInitAds(true);
  Advance(2.1);
  EXPECT_EQ(admob->banners.size(), 1u);
  EXPECT_EQ(journal.Count("banner.destroy"), 0u);

  AdvanceTo(40);
  journal.Take();
  c->NewGlobalInitAds(true);
  Advance(2.1);
  ASSERT_EQ(admob->banners.size(), 2u);
  // The repeated start-up writes other lines as well; only the banner's own are compared. The old
  // banner must be destroyed before the new one is created.
  Lines bannerLines;
  for (const auto& l : journal.lines)
    if (l.starts_with("banner.")) bannerLines.push_back(l);
  EXPECT_EQ(bannerLines,
            (Lines{"banner.destroy", Line("banner.create", kBannerId), Line("banner.load", kBannerId)}));
}

// The device goes offline after the start, so the request due at 2 s fails and schedules a retry
// for about 12 s. At 9.1 s the device is online but nothing has happened yet; by 13.1 s the retry
// has run.
TEST_F(AdsBanner, OfflineTheBannerIsRetriedEveryTenSecondsOfGameTime) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  device->SetReachable(false);
  Advance(2.1);
  EXPECT_TRUE(c->IsInvoking("RequestAdmobBanner"));
  Advance(4);
  EXPECT_TRUE(admob->banners.empty());
  device->SetReachable(true);
  Advance(3);  // online again, but the retry is not due yet
  EXPECT_TRUE(admob->banners.empty());
  Advance(4);
  EXPECT_EQ(admob->banners.size(), 1u);
  EXPECT_FALSE(c->IsInvoking("RequestAdmobBanner"));
}

// The bar is a base height times dpi / 160, cut to whole pixels, plus the lower safe area. At 420
// dpi, 60 * 2.625 = 157.5 becomes 157. BannerHeight keeps that pixel value, while the bar's size
// is scaled by 1920 / screen height, giving about 279.1 on a 1080 px screen.
TEST_F(AdsBanner, TheBarIsSizedFromTheScreenDensity) {
  struct Case {
    const char* name;
    DevicePlatform platform;
    float dpi;
    int height;
    float safeY;
    float bannerHeight;
    float size;
  };
  // The base is 60, except on an iPhone with the 60 px safe area, where it is 54: 54 * 2 + 60 =
  // 168. The same 60 px on Android keeps base 60 and gives 180.
  const Case cases[] = {
      {"Android 480 dpi, 1920 px", DevicePlatform::Android, 480, 1920, 0, 180, 180},
      {"Android 420 dpi, 1080 px: px cut toward zero", DevicePlatform::Android, 420, 1080, 0, 157,
       157.0f * 1920 / 1080},
      {"iPhone, safe area 60 px up: base 54", DevicePlatform::IPhone, 320, 1920, 60, 60 + 108, 168},
      {"iPhone, safe area 50 px up: base 60", DevicePlatform::IPhone, 320, 1920, 50, 50 + 120, 170},
      {"Android, safe area 60 px up: base 60", DevicePlatform::Android, 320, 1920, 60, 60 + 120, 180},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AdsWorld w;
    w.device->platform = k.platform;
    w.device->screen.dpi = k.dpi;
    w.device->screen.height = k.height;
    // The inset is only at the bottom: the area starts at safeY and still reaches the top of the
    // screen.
    w.device->screen.safeArea = Rect{0, k.safeY, 2400, static_cast<float>(k.height) - k.safeY};
    auto* c = w.Create();
    GameObject* bar = w.AttachBar(*c);
    w.engine.Step(0.1);
    c->reShowBanners();

    EXPECT_TRUE(bar->activeSelf());
    EXPECT_FLOAT_EQ(w.shared().BannerHeight, k.bannerHeight);
    auto* rect = bar->GetComponent<RectTransform>();
    EXPECT_FLOAT_EQ(rect->sizeDelta.x, 0);
    EXPECT_FLOAT_EQ(rect->sizeDelta.y, k.size);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 0);
    // The bar is placed at half its own size, for example 90 for a size of 180.
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, k.size * 0.5f);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.z, 0);
  }
}

// With the setting off, neither showing nor hiding may touch the bar. It is switched on by hand
// before HideBanners, since an inactive bar could not show that hiding left it alone.
TEST_F(AdsBanner, WithoutTheBarSettingTheBarIsLeftAlone) {
  auto* c = Create();
  GameObject* bar = AttachBar(*c);
  c->loadBannerBG = false;
  engine.Step(0.1);
  c->reShowBanners();
  bar->SetActive(true);
  c->HideBanners();
  EXPECT_TRUE(bar->activeSelf());
  EXPECT_EQ(shared().BannerHeight, 0.0f);
  EXPECT_EQ(bar->GetComponent<RectTransform>()->sizeDelta, (Vec2{100, 100}));
}

TEST_F(AdsBanner, AMissingBarIsReportedOnceAndTheBannerStillShows) {
  auto* c = Create();
  engine.Step(0.1);
  c->reShowBanners();
  c->reShowBanners();
  EXPECT_EQ(log->Count("bannerBackgroundGo is not set"), 1u);
  EXPECT_EQ(journal.Count("second.banner"), 2u);

  // An object without a RectTransform cannot be sized but is still switched on. It is made
  // inactive first so that the switch is visible.
  GameObject* plain = engine.CreateObject("NoRect");
  c->bannerBackgroundGo = plain;
  plain->SetActive(false);
  c->reShowBanners();
  EXPECT_TRUE(plain->activeSelf());
  EXPECT_EQ(log->Count("bannerBackgroundGo has no RectTransform"), 1u);
}

// The loaded flag decides, and the same choice holds for hiding and for showing again; the bar
// follows in both cases.
TEST_F(AdsBanner, HideBannersHidesAdmobsBannerOnceOneHasLoadedOtherwiseTheSecondNetworks) {
  for (bool admobLoaded : {true, false}) {
    SCOPED_TRACE(admobLoaded ? "AdMob banner loaded" : "no AdMob banner");
    AdsWorld w;
    auto* c = w.Create();
    GameObject* bar = w.AttachBar(*c);
    w.engine.Step(0.1);
    // Passing false keeps AdMob off, so the second pass never has an AdMob banner to hide.
    c->NewGlobalInitAds(admobLoaded);
    w.Advance(2.1);
    if (admobLoaded) w.admob->banners[0]->OnAdLoaded.Raise();
    w.journal.Take();

    c->HideBanners();
    EXPECT_EQ(w.journal.Take(), (Lines{admobLoaded ? "banner.hide" : "second.hideBanner"}));
    EXPECT_FALSE(bar->activeSelf());

    c->reShowBanners();
    EXPECT_EQ(w.journal.Take(), (Lines{admobLoaded ? "banner.show" : "second.banner"}));
    EXPECT_TRUE(bar->activeSelf());
  }
}

// Ads are off in two ways here: before the start hook has run, and after SetTheAdsState(false).
// Both calls must leave the journal, the bar and BannerHeight untouched.
TEST_F(AdsBanner, ReShowBannersWhileAdsAreOffDoesNothing) {
  auto* c = Create();
  GameObject* bar = AttachBar(*c);
  c->reShowBanners();  // before the start hook: ads off
  engine.Step(0.1);
  c->SetTheAdsState(false);
  c->reShowBanners();
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_FALSE(bar->activeSelf());
  EXPECT_EQ(shared().BannerHeight, 0.0f);
}

}  // namespace
}  // namespace morva::ads_test
