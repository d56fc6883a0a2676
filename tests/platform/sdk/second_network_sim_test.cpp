// The simulated second ad network: placements, shows, the banner and the
// listeners' lifetimes.
#include <algorithm>

#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

// Digits only: the load cases below expect an empty id and one with a letter to be refused.
constexpr const char* kGame = "1234567";

class SdkSecond : public SdkSimTest {
 protected:
  // Installed and initialised with `settings`, with a probe listening, and
  // every placement of the account ready after `wait` seconds.
  SecondProbe* Ready(const Json& settings = Json::object(), bool driverMode = false, double wait = 1.0) {
    // Install() has to come first because second() reads the simulators through the pointer it
    // sets. The probe is registered before Initialize(), so it hears the "ready" lines, and these
    // are cleared at the end to leave a test only what its own calls cause.
    Install(settings, driverMode);
    SecondProbe* probe = Probe("Ads");
    second().AddListener(*probe, *probe);
    second().Initialize(kGame, false);
    Run(wait);
    probe->heard.clear();
    return probe;
  }
};

TEST_F(SdkSecond, TheAccountsPlacementsBecomeReadyAfterTheLatencyOnceInitialised) {
  Install({{"second", {{"loadLatency", 2.0}}}});
  SecondProbe* probe = Probe("Ads");
  second().AddListener(*probe, *probe);
  EXPECT_FALSE(second().IsReady());
  // With game time stopped the placements must still become ready, so the latency has to count
  // real time.
  engine().time().SetTimeScale(0);
  second().Initialize(kGame, true);
  // Fifteen frames of 0.125 s reach 1.875 s, one frame short of the 2 s latency; the single step
  // after the checks reaches exactly 2.0.
  Run(1.875, 0.125);
  EXPECT_TRUE(probe->heard.empty());
  EXPECT_FALSE(second().IsReady("video"));
  engine().Step(0.125);
  EXPECT_EQ(probe->heard, (Lines{"ready video", "ready banner", "ready rewardedVideo"}));
  EXPECT_TRUE(second().IsReady());
  EXPECT_TRUE(second().IsReady("rewardedVideo"));
  EXPECT_FALSE(second().IsReady("elsewhere"));
  // The time is 0 because the entry is written in the Initialize() call, before the first frame
  // has run.
  EXPECT_EQ(
      Last("second", "initialize"),
      (Json{{"t", 0.0f}, {"sdk", "second"}, {"event", "initialize"}, {"gameId", kGame}, {"testMode", true}}));

  // A placement outside the account's own list is not loaded by Initialize(), but an explicit
  // Load() makes it ready.
  second().Load("elsewhere");
  Run(2.0);
  EXPECT_TRUE(second().IsReady("elsewhere"));
}

TEST_F(SdkSecond, LoadsFailWithAnErrorNotification) {
  struct Case {
    const char* name;
    Json settings;
    const char* gameId;  // null: not initialised
    bool reachable;
    const char* error;
  };
  const Case cases[] = {
      {"not initialised", Json::object(), nullptr, true, "error Load of 'video' before initialization"},
      {"empty game id", Json::object(), "", true, "error Initialization failed: \"\" is not a game id"},
      {"game id with letters", Json::object(), "12a4", true,
       "error Initialization failed: \"12a4\" is not a game id"},
      {"offline", Json::object(), kGame, false,
       "error Network unavailable: placement 'video' could not load"},
      {"no fill", {{"second", {{"fill", 0}}}}, kGame, true, "error No fill for placement 'video'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine per case keeps readiness and listeners from carrying over. Open() does not
    // clear the journal, so the search below may also pass entries of earlier cases; it still
    // proves its point because each case expects a different message.
    Open();
    Install(c.settings);
    device->SetReachable(c.reachable);
    SecondProbe* probe = Probe("Ads");
    second().AddListener(*probe, *probe);
    if (c.gameId) second().Initialize(c.gameId, false);
    second().Load("video");
    Run(2.0);
    ASSERT_FALSE(probe->heard.empty());
    // Only the first line is compared, as the automatic loads after Initialize() can add errors of
    // their own.
    EXPECT_EQ(probe->heard.front(), c.error);
    EXPECT_FALSE(second().IsReady("video"));
    const std::string message = std::string(c.error).substr(6);  // without "error "
    EXPECT_TRUE(std::any_of(journal.entries().begin(), journal.entries().end(), [&](const Json& e) {
      return e["sdk"] == "second" && e["event"] == "error" && e["message"] == message;
    }));
  }
}

TEST_F(SdkSecond, ShowingAPlacementThatIsNotReadyFailsIt) {
  // An empty list removes "rewardedVideo" from the automatic loads; the default and banner
  // placements have their own settings and still load.
  SecondProbe* probe = Ready({{"second", {{"placements", Json::array()}}}});
  second().Show("rewardedVideo");
  // Nothing is heard inside Show() itself. The error and the failed finish both arrive in the next
  // frame, in that order, so a caller waiting for a finish gets one even though no ad started.
  EXPECT_TRUE(probe->heard.empty());
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard,
            (Lines{"error Placement 'rewardedVideo' is not ready", "finish rewardedVideo failed"}));
  Run(10);
  EXPECT_EQ(probe->heard.size(), 2u);  // no start, nothing more
}

TEST_F(SdkSecond, AShownPlacementFinishesByItselfAndLoadsAgain) {
  SecondProbe* probe = Ready({{"second", {{"autoCloseSeconds", 3}}}});
  second().Show();
  // Readiness is used up by the Show() call at once, before the start is reported.
  EXPECT_FALSE(second().IsReady());
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard, (Lines{"start video"}));
  // This ends 2.9375 s after Show(), still under the 3 s. The next step of 0.125 s makes it
  // 3.0625, or exactly 3.0 since the start was heard.
  Run(2.875, 0.125);
  EXPECT_EQ(probe->heard, (Lines{"start video"}));
  engine().Step(0.125);
  EXPECT_EQ(probe->heard, (Lines{"start video", "finish video finished"}));
  EXPECT_EQ(Last("second", "finish")["result"], "finished");
  // One second covers the default load latency, so the reload that follows the finish is complete.
  Run(1.0);
  EXPECT_EQ(probe->heard.back(), "ready video");
  EXPECT_TRUE(second().IsReady());
}

TEST_F(SdkSecond, WithoutAutoReloadAFinishedPlacementStaysUnready) {
  Ready({{"second", {{"autoReloadAfterShow", false}}}});
  second().Show("rewardedVideo");
  // Ten seconds is enough for the show to end and for a reload to have come, if there were one.
  Run(10);
  EXPECT_FALSE(second().IsReady("rewardedVideo"));
  EXPECT_TRUE(second().IsReady("video"));
}

TEST_F(SdkSecond, NeverCloseAndEventDelayApplyToo) {
  SecondProbe* probe = Ready({{"second", {{"neverClose", true}}}});
  second().Show();
  Run(30);
  EXPECT_EQ(probe->heard, (Lines{"start video", "ready video"}));  // ended unreported, then reloaded

  // Settings are handed over at Install(), so other settings need a new engine. The old probe went
  // with the old engine, hence the new pointer from Ready(). The wait of 2.5 s is the usual 1.0
  // plus the 1.5 s event delay, so that the late "ready" lines are in before Ready() clears them.
  Open();
  probe = Ready({{"second", {{"eventDelaySeconds", 1.5}}}}, false, 2.5);
  second().Show();
  // 23 frames of 0.0625 s make 1.4375 s; one more reaches the delay of 1.5.
  Run(1.4375);
  EXPECT_TRUE(probe->heard.empty());
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard, (Lines{"start video"}));
}

TEST_F(SdkSecond, ListenersHearWhileTheirOwnerLivesAndOncePerListener) {
  Install();
  SecondProbe* twice = Probe("Twice");
  SecondProbe* gone = Probe("Gone");
  second().AddListener(*twice, *twice);
  second().AddListener(*twice, *twice);
  second().AddListener(*gone, *gone);
  second().Initialize(kGame, false);
  // The object goes after registering but before any placement is ready, so the simulator has to
  // drop this listener by itself. From here on `gone` must not be read.
  engine().Destroy(&gone->gameObject());
  Run(1.0);
  EXPECT_EQ(twice->heard, (Lines{"ready video", "ready banner", "ready rewardedVideo"}));
  // Three registrations leave one listener: the repeated one counts once and the destroyed one is
  // gone.
  EXPECT_EQ(second().listenerCount(), 1u);

  // A new listener registered after the other went: heard from then on.
  SecondProbe* late = Probe("Late");
  second().AddListener(*late, *late);
  second().Show();
  engine().Step(0.0625);
  EXPECT_EQ(late->heard, (Lines{"start video"}));
  EXPECT_EQ(twice->heard.back(), "start video");
  EXPECT_EQ(second().listenerCount(), 2u);
}

TEST_F(SdkSecond, TheDriverFinishesShowsAndForcesReadiness) {
  SecondProbe* probe = Ready(Json::object(), /*driverMode=*/true);
  second().Show("rewardedVideo");
  // In driver mode no timer ends the show; a minute passes and only the start is heard.
  Run(60);
  EXPECT_EQ(probe->heard, (Lines{"start rewardedVideo"}));
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["second"]["showing"], "rewardedVideo");
  // A finish that names another placement is refused and leaves the current show running, as the
  // next command proves by ending it.
  EXPECT_EQ(Command({{"sdk", "second"}, {"action", "finish"}, {"placement", "video"}, {"result", "skipped"}}),
            (Json{{"ok", false}, {"error", "placement 'video' is not showing"}}));
  EXPECT_EQ(
      Command(
          {{"sdk", "second"}, {"action", "finish"}, {"placement", "rewardedVideo"}, {"result", "skipped"}}),
      (Json{{"ok", true}}));
  // The show is over as soon as the command returns, although its finish event is only heard in
  // the next frame.
  EXPECT_EQ(Command({{"sdk", "second"}, {"action", "finish"}, {"result", "finished"}})["error"],
            "no ad is showing");
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard, (Lines{"start rewardedVideo", "finish rewardedVideo skipped"}));

  probe->heard.clear();
  EXPECT_TRUE(
      Command({{"sdk", "second"}, {"action", "ready"}, {"placement", "video"}, {"ready", false}})["ok"]);
  // IsReady() follows the command at once, without a frame in between. Only the change to ready is
  // announced: after both commands the probe hears a single line.
  EXPECT_FALSE(second().IsReady());
  EXPECT_TRUE(
      Command({{"sdk", "second"}, {"action", "ready"}, {"placement", "video"}, {"ready", true}})["ok"]);
  EXPECT_TRUE(second().IsReady());
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard, (Lines{"ready video"}));
}

TEST_F(SdkSecond, TheBannerNeedsAReadyPlacementAndHidingKeepsIt) {
  Install();
  SecondProbe* probe = Probe("Ads");
  second().AddListener(*probe, *probe);
  second().Initialize(kGame, false);
  // Without a name, ShowBanner() brings back the banner used before, and here there is none. Both
  // refusals are reported in the next frame, in call order.
  second().ShowBanner();          // no banner yet
  second().ShowBanner("banner");  // not ready yet
  engine().Step(0.0625);
  EXPECT_EQ(probe->heard, (Lines{"error No banner to show", "error Banner placement 'banner' is not ready"}));
  EXPECT_FALSE(second().bannerVisible());

  Run(1.0);
  second().SetBannerPosition(sdk::BannerPosition::TopCenter);
  second().ShowBanner("banner");
  EXPECT_TRUE(second().bannerVisible());
  second().HideBanner();
  EXPECT_FALSE(second().bannerVisible());
  // Hiding keeps the placement, which is what lets the unnamed ShowBanner() below bring it back.
  EXPECT_EQ(second().bannerPlacement(), "banner");
  second().ShowBanner();
  EXPECT_TRUE(second().bannerVisible());
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["second"]["banner"],
            (Json{{"placement", "banner"}, {"visible", true}, {"position", "topCenter"}}));
  EXPECT_EQ(Last("second", "bannerHide")["placement"], "banner");
  // Four calls, four entries: the two refused ones are journalled as well.
  EXPECT_EQ(journal.Count("second", "bannerShow"), 4u);
}

}  // namespace
}  // namespace morva::sdk_test
