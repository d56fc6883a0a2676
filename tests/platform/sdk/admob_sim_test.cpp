// The simulated AdMob SDK: loads in real time, failures, fill draws, the
// life of a shown ad, reward timing and the faults the real SDK shows.
#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

// Drives the simulated ad SDK frame by frame: a test installs settings, creates ads, calls Run or
// Step to let time pass, then compares the lines ears heard and the journal with exact lists. The
// events that follow Show or a driver command come with a later frame, so a test must step before
// it can see them. The two helpers take an ad to the loaded state through the same calls a game
// makes and need the simulators installed first.
class SdkAdmob : public SdkSimTest {
 protected:
  // An initialised SDK and a loaded interstitial (or rewarded ad).
  std::shared_ptr<sdk::InterstitialAd> LoadedInterstitial() {
    admob().Initialize(kApp);
    auto ad = admob().CreateInterstitial(kUnit);
    ears.Listen(*ad);
    ad->LoadAd({});
    // One second covers the default load latency; with a longer loadLatency installed the check
    // below would fail.
    Run(1.0);
    EXPECT_TRUE(ad->IsLoaded());
    ears.heard.clear();
    return ad;
  }
  std::shared_ptr<sdk::RewardedAd> LoadedRewarded() {
    admob().Initialize(kApp);
    auto ad = admob().CreateRewarded(kUnit);
    ears.Listen(*ad);
    ad->LoadAd({});
    Run(1.0);
    EXPECT_TRUE(ad->IsLoaded());
    ears.heard.clear();
    return ad;
  }
  // Belongs to the fixture, not the engine, so lines heard before an Open() stay until cleared.
  AdEars ears;
};

// The accepted form is the fixed prefix, digits, one separator, digits. The same id passes or
// fails by the separator asked for: kApp is valid with '~' and refused with '/'.
TEST_F(SdkAdmob, IdentifiersMustHaveTheirForm) {
  struct Case {
    const char* id;
    char separator;
    bool valid;
  };
  const Case cases[] = {
      {kApp, '~', true},
      {kUnit, '/', true},
      {"ca-app-pub-1~2", '~', true},  // digit counts are not checked
      {"", '~', false},
      {kUnit, '~', false},
      {kApp, '/', false},
      {"ca-app-pub-~1234567890", '~', false},
      {"ca-app-pub-1234567890123456~", '~', false},
      {"ca-app-pub-12345x7890123456~1234567890", '~', false},
      {"ca-app-pub-1234567890123456~1234567890~1", '~', false},
      {"pub-1234567890123456~1234567890", '~', false},
      {" ca-app-pub-1234567890123456/1111111111", '/', false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sim::IsAdmobId(c.id, c.separator), c.valid) << c.id << " " << c.separator;
}

TEST_F(SdkAdmob, LoadCompletesAfterItsLatencyInRealTimeEvenWhileFrozen) {
  Install({{"admob", {{"loadLatency", 2.0}}}});
  engine().time().SetTimeScale(0);
  admob().Initialize(kApp);
  auto ad = admob().CreateInterstitial(kUnit);
  ears.Listen(*ad);
  ad->LoadAd({});
  // Steps of 0.125 are exact in binary, so 15 of them give 1.875 with no rounding and the 16th
  // lands on the latency of 2.0.
  Run(1.875, 0.125);
  EXPECT_TRUE(ears.heard.empty());
  EXPECT_FALSE(ad->IsLoaded());
  engine().Step(0.125);
  EXPECT_EQ(ears.heard, (Lines{"loaded"}));
  EXPECT_TRUE(ad->IsLoaded());
  // Time scale 0 held game time at zero throughout, so the load can't have been counted on it.
  EXPECT_EQ(engine().time().time(), 0.0f);
}

TEST_F(SdkAdmob, LoadsFailWithAdmobsCodes) {
  struct Case {
    const char* name;
    Json settings;
    const char* appId;  // null: not initialised
    const char* unit;
    bool reachable;
    int code;
  };
  const Case cases[] = {
      {"not initialised", Json::object(), nullptr, kUnit, true, 0},
      {"bad application id", Json::object(), "ca-app-pub-123/456", kUnit, true, 0},
      {"empty unit id", Json::object(), kApp, "", true, 1},
      {"unit id of the wrong form", Json::object(), kApp, kApp, true, 1},
      {"offline", Json::object(), kApp, kUnit, false, 2},
      {"no fill", {{"admob", {{"fill", 0}}}}, kApp, kUnit, true, 3},
      {"failNextLoad", {{"admob", {{"failNextLoad", true}}}}, kApp, kUnit, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine and simulators per case, so one case's settings and initialisation do not reach
    // the next.
    Open();
    Install(c.settings);
    device->SetReachable(c.reachable);
    // With a null appId Initialize is skipped, and the load must still end in a failure event with
    // code 0 rather than silence.
    if (c.appId) admob().Initialize(c.appId);
    AdEars heard;
    auto ad = admob().CreateRewarded(c.unit);
    heard.Listen(*ad);
    ad->LoadAd({});
    engine().Step(0.5);
    EXPECT_TRUE(heard.heard.empty());  // failures take the load latency too
    engine().Step(0.5);
    EXPECT_EQ(heard.heard, (Lines{"failed " + std::to_string(c.code)}));
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_EQ(Last("admob", "failedToLoad")["code"], c.code);
  }
}

TEST_F(SdkAdmob, FailNextLoadFailsOneLoadOnly) {
  Install();
  admob().Initialize(kApp);
  auto ad = admob().CreateInterstitial(kUnit);
  ears.Listen(*ad);
  // Arms a single failure: the first load uses it up, and the same ad object then loads normally.
  EXPECT_TRUE(Command({{"sdk", "admob"}, {"action", "failNextLoad"}})["ok"]);
  ad->LoadAd({});
  Run(1.0);
  ad->LoadAd({});
  Run(1.0);
  EXPECT_EQ(ears.heard, (Lines{"failed 3", "loaded"}));
}

TEST_F(SdkAdmob, FillDrawsRepeatForASeedAndLeaveTheGamesRandomAlone) {
  auto pattern = [this](uint64_t seed) {
    Open();
    Install({{"seed", seed}, {"admob", {{"fill", 0.5}}}});
    admob().Initialize(kApp);
    std::string out;
    for (int i = 0; i < 24; ++i) {
      auto ad = admob().CreateInterstitial(kUnit);
      ad->LoadAd({});
      Run(1.0);
      out += ad->IsLoaded() ? '1' : '0';
    }
    // Compares the next game random value with that of an untouched engine; had the 24 fill draws
    // come from the game's generator, the two would almost surely differ.
    EXPECT_EQ(engine().random().Value(),
              Engine(Engine::Options{std::make_unique<ManualClock>()}).random().Value());
    return out;
  };
  const std::string first = pattern(7);
  EXPECT_EQ(pattern(7), first);
  EXPECT_NE(pattern(8), first);
  // Both outcomes must occur, or equal patterns could come from a draw that never varies.
  EXPECT_NE(first.find('1'), std::string::npos);
  EXPECT_NE(first.find('0'), std::string::npos);
}

TEST_F(SdkAdmob, EventsNeverComeInsideTheCallThatCausedThem) {
  Install({{"admob", {{"loadLatency", 0}}}});
  admob().Initialize(kApp);
  auto ad = admob().CreateInterstitial("not a unit");
  int failures = 0;
  // Captures ad by reference, not as a shared_ptr copy, so the handler does not keep its own ad
  // alive. Were the second failure delivered in the same frame, this reload would loop without
  // end.
  ad->OnAdFailedToLoad.Subscribe([&](const sdk::AdError&) {
    ++failures;
    ad->LoadAd({});  // fails at once again: that result waits for the next frame
  });
  ad->LoadAd({});
  EXPECT_EQ(failures, 0);
  engine().Step(0.0625);
  EXPECT_EQ(failures, 1);
  engine().Step(0.0625);
  EXPECT_EQ(failures, 2);
}

TEST_F(SdkAdmob, DroppedAndDestroyedAdsReportNothing) {
  Install();
  admob().Initialize(kApp);
  auto dropped = admob().CreateInterstitial(kUnit);
  auto destroyed = admob().CreateInterstitial(kUnit);
  auto banner = admob().CreateBanner(kUnit, sdk::AdSize::Banner(), sdk::AdPosition::Top);
  AdEars a, b, c;
  a.Listen(*dropped);
  b.Listen(*destroyed);
  c.Listen(*banner);
  dropped->LoadAd({});
  destroyed->LoadAd({});
  banner->LoadAd({});
  // Releases the test's only reference while the load is pending; the result must vanish with the
  // ad.
  dropped.reset();
  destroyed->Destroy();
  banner->Destroy();
  Run(2.0);
  EXPECT_TRUE(a.heard.empty());
  EXPECT_TRUE(b.heard.empty());
  EXPECT_TRUE(c.heard.empty());
  EXPECT_FALSE(destroyed->IsLoaded());
  EXPECT_EQ(journal.Count("admob", "loaded"), 0u);
  // Two, not three: the ad let go by reset() writes no destroy entry, only the explicit Destroy()
  // calls do.
  EXPECT_EQ(journal.Count("admob", "destroy"), 2u);

  // A shown ad that is destroyed while up never reports its close.
  auto shown = LoadedInterstitial();
  shown->Show();
  engine().Step(0.0625);
  shown->Destroy();
  Run(10);
  EXPECT_EQ(ears.heard, (Lines{"opening"}));
}

TEST_F(SdkAdmob, AShownAdOpensAndClosesByItselfOutsideDriverMode) {
  Install({{"admob", {{"autoCloseSeconds", 3}}}});
  auto ad = LoadedInterstitial();
  // Marks the journal after the load, so that Events leaves out initialize, load and loaded.
  const size_t since = journal.entries().size();
  ad->Show();
  EXPECT_TRUE(ears.heard.empty());
  engine().Step(0.0625);
  EXPECT_EQ(ears.heard, (Lines{"opening"}));
  EXPECT_FALSE(ad->IsLoaded());  // shown: it cannot be shown again
  // At the end of this run 2.9375 s have passed since Show, short of the 3 s; the next step makes
  // it 3.0625.
  Run(2.875, 0.125);
  EXPECT_EQ(ears.heard, (Lines{"opening"}));
  engine().Step(0.125);
  EXPECT_EQ(ears.heard, (Lines{"opening", "closed"}));
  EXPECT_EQ(Events("admob", since), (Lines{"show", "opening", "closed"}));

  ad->Show();  // closed: nothing comes up
  Run(5);
  EXPECT_EQ(ears.heard, (Lines{"opening", "closed"}));
  // The refused Show is still journaled, with loaded false, though no event follows.
  EXPECT_EQ(Last("admob", "show")["loaded"], false);
}

TEST_F(SdkAdmob, RewardComesBeforeOrAfterTheCloseOrNever) {
  struct Case {
    const char* timing;
    Lines heard;
  };
  const Case cases[] = {
      {"beforeClose", {"opening", "reward coins 1.0", "closed"}},
      {"afterClose", {"opening", "closed", "reward coins 1.0"}},
      {"never", {"opening", "closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timing);
    Open();
    Install({{"admob", {{"rewardTiming", c.timing}}}});
    ears.heard.clear();
    auto ad = LoadedRewarded();
    ad->Show();
    Run(6);
    EXPECT_EQ(ears.heard, c.heard);
  }
}

TEST_F(SdkAdmob, AnAdDroppedInItsCloseHandlerGetsNoLateReward) {
  Install({{"admob", {{"rewardTiming", "afterClose"}}}});
  auto ad = LoadedRewarded();
  // Drops the test's reference from inside the ad's own event, so the simulator has to cope with
  // the ad going away during delivery and cancel the reward still to come.
  ad->OnAdClosed.Subscribe([&] { ad.reset(); });
  ad->Show();
  Run(6);
  EXPECT_EQ(ears.heard, (Lines{"opening", "closed"}));
}

TEST_F(SdkAdmob, NeverCloseSwallowsTheClose) {
  Install({{"admob", {{"neverClose", true}}}});
  auto ad = LoadedRewarded();
  ad->Show();
  Run(30);
  // The reward still comes, but a game that waits for OnAdClosed to resume would wait forever.
  EXPECT_EQ(ears.heard, (Lines{"opening", "reward coins 1.0"}));
  EXPECT_EQ(admob().Showing(), nullptr);  // the ad went away all the same
  EXPECT_EQ(journal.Count("admob", "closed"), 0u);
}

TEST_F(SdkAdmob, EventDelayHoldsBackEveryEvent) {
  Install({{"admob", {{"eventDelaySeconds", 2}, {"autoCloseSeconds", 1}}}});
  admob().Initialize(kApp);
  auto ad = admob().CreateInterstitial(kUnit);
  ears.Listen(*ad);
  ad->LoadAd({});
  // The default load latency ends by 1 s and the delay adds 2, so "loaded" is due at 3 s, one step
  // after this run.
  Run(2.875, 0.125);
  EXPECT_TRUE(ears.heard.empty());
  engine().Step(0.125);
  EXPECT_EQ(ears.heard, (Lines{"loaded"}));
  ad->Show();
  Run(1.875, 0.125);
  EXPECT_EQ(ears.heard, (Lines{"loaded"}));
  engine().Step(0.125);
  EXPECT_EQ(ears.heard, (Lines{"loaded", "opening"}));
  // The ad closes 1 s after it came up and the delay moves that to 3 s after Show, so events shift
  // by a constant and keep their spacing.
  Run(1.0, 0.125);
  EXPECT_EQ(ears.heard, (Lines{"loaded", "opening", "closed"}));
}

TEST_F(SdkAdmob, InDriverModeTheAdStaysUpUntilTheDriverEndsIt) {
  Install(Json::object(), /*driverMode=*/true);
  auto ad = LoadedRewarded();
  ad->Show();
  // A minute without a close or a reward: in driver mode neither happens by itself.
  Run(60);
  EXPECT_EQ(ears.heard, (Lines{"opening"}));

  EXPECT_TRUE(Command({{"sdk", "admob"}, {"action", "click"}})["ok"]);
  Json earn = Command({{"sdk", "admob"}, {"action", "earn"}});
  EXPECT_EQ(earn, (Json{{"ok", true}, {"reward", "now"}}));
  // One showing pays at most one reward, so a second earn is refused.
  EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "earn"}})["ok"], false);
  EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "close"}})["ok"], true);
  EXPECT_EQ(ears.heard, (Lines{"opening"}));  // the events come with the next frame
  engine().Step(0.0625);
  // The waiting events arrive together in the order of the commands: click, earn, close.
  EXPECT_EQ(ears.heard, (Lines{"opening", "leaving", "reward coins 1.0", "closed"}));
  EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "close"}}),
            (Json{{"ok", false}, {"error", "no ad is showing"}}));
}

TEST_F(SdkAdmob, DriverRewardsFollowTheRewardTiming) {
  struct Case {
    const char* timing;
    const char* reply;
    Lines heard;
  };
  const Case cases[] = {
      {"afterClose", "afterClose", {"opening", "closed", "reward coins 1.0"}},
      {"never", "never", {"opening", "closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timing);
    Open();
    Install({{"admob", {{"rewardTiming", c.timing}}}}, true);
    ears.heard.clear();
    auto ad = LoadedRewarded();
    ad->Show();
    engine().Step(0.0625);
    // The reply tells when the reward will come under the installed timing; for "never" the earn
    // is answered but nothing is paid.
    EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "earn"}})["reward"], c.reply);
    engine().Step(0.0625);
    EXPECT_TRUE(Command({{"sdk", "admob"}, {"action", "close"}})["ok"]);
    engine().Step(0.0625);
    EXPECT_EQ(ears.heard, c.heard);
  }
}

TEST_F(SdkAdmob, ADriverCloseWithoutEarnPaysNothing) {
  Install(Json::object(), true);
  auto ad = LoadedRewarded();
  ad->Show();
  engine().Step(0.0625);
  EXPECT_TRUE(Command({{"sdk", "admob"}, {"action", "close"}})["ok"]);
  Run(10);
  EXPECT_EQ(ears.heard, (Lines{"opening", "closed"}));
}

TEST_F(SdkAdmob, EarnNeedsARewardedAdShowing) {
  Install(Json::object(), true);
  EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "earn"}})["error"], "no ad is showing");
  auto ad = LoadedInterstitial();
  ad->Show();
  // No frame has run since Show, so the ad counts as showing before its opening event is
  // delivered.
  EXPECT_EQ(Command({{"sdk", "admob"}, {"action", "earn"}})["error"], "the ad showing is not a rewarded ad");
}

TEST_F(SdkAdmob, BannerIsVisibleWhileLoadedAndShownAndHidingKeepsIt) {
  Install();
  admob().Initialize(kApp);
  auto banner = admob().CreateBanner(kUnit, sdk::AdSize::Banner(), sdk::AdPosition::Top);
  ears.Listen(*banner);
  banner->Show();  // asked before it loaded: it appears once loaded
  banner->LoadAd({});
  EXPECT_TRUE(admob().VisibleBanners().empty());
  Run(1.0);
  EXPECT_EQ(ears.heard, (Lines{"loaded"}));
  EXPECT_EQ(admob().VisibleBanners().size(), 1u);
  // Hiding keeps the loaded ad: the Show below brings it back with no second LoadAd.
  banner->Hide();
  EXPECT_TRUE(admob().VisibleBanners().empty());
  banner->Show();
  EXPECT_EQ(admob().VisibleBanners().size(), 1u);
  EXPECT_TRUE(Command({{"sdk", "admob"}, {"action", "click"}})["ok"]);  // no full-screen ad: the banner
  engine().Step(0.0625);
  EXPECT_EQ(ears.heard, (Lines{"loaded", "leaving"}));

  Json state = Command({{"sdk", "any"}, {"action", "state"}})["admob"]["ads"];
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0]["format"], "banner");
  EXPECT_EQ(state[0]["visible"], true);
  EXPECT_EQ(state[0]["position"], "top");
  banner->Destroy();
  EXPECT_TRUE(admob().VisibleBanners().empty());
  EXPECT_TRUE(Command({{"sdk", "any"}, {"action", "state"}})["admob"]["ads"].empty());
  // The first show precedes load because the request is journaled when it is made. The journal
  // writes leavingApplication where ears notes "leaving".
  EXPECT_EQ(Events("admob"),
            (Lines{"initialize", "show", "load", "loaded", "hide", "show", "leavingApplication", "destroy"}));
}

}  // namespace
}  // namespace morva::sdk_test
