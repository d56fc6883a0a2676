// What every simulator promises: events on the main thread (also when a
// worker thread produces them), the services the game looks up, the shape
// of the journal, and the driver's `sdk` command.
#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

// Checks the behaviour the simulators share, mostly by running one short session and looking at it
// from several sides: what the listeners heard, on which threads, and what the journal wrote.
// Session needs Install first and a probe made on the current engine. Both networks start together
// and show their ads right after the first second, so one journal holds both and the tests filter
// it by sdk. The other tests cover service lookup, throwing handlers and the replies of the driver
// command.
class SdkEvents : public SdkSimTest {
 protected:
  // A short session on both networks: an interstitial loaded and shown to
  // its close, the default placement shown to its finish.
  void Session(AdEars& ears, SecondProbe& probe) {
    admob().Initialize(kApp);
    // Listening starts before Initialize, so no ready event that follows it can be missed.
    second().AddListener(probe, probe);
    second().Initialize("1234567", false);
    auto ad = admob().CreateInterstitial(kUnit);
    ears.Listen(*ad);
    ad->LoadAd({});
    Run(1.0);
    ad->Show();
    second().Show();
    // Show is called at t = 1.0 and the video finishes at 6.0, five seconds later, so six seconds
    // reach its finish with one to spare.
    Run(6.0);
  }
};

TEST_F(SdkEvents, TheGameFindsTheSimulatorsUnderTheSdkInterfaces) {
  sim::Simulators& s = Install();
  // One object answers both to the interface the game asks for and, below, to its own simulator
  // type.
  EXPECT_EQ(engine().Service<sdk::AdmobSdk>(), s.admob.get());
  EXPECT_EQ(engine().Service<sdk::SecondAdNetwork>(), s.second.get());
  EXPECT_EQ(engine().Service<sdk::StoreReview>(), s.review.get());
  EXPECT_EQ(engine().Service<sim::AdmobSim>(), s.admob.get());
  EXPECT_EQ(engine().Service<sim::SecondNetworkSim>(), s.second.get());
  EXPECT_EQ(engine().Service<sim::StoreReviewSim>(), s.review.get());
  EXPECT_EQ(engine().Service<sim::EventPump>(), s.pump.get());
}

TEST_F(SdkEvents, ThreadedEventsAreProducedElsewhereAndDeliveredOnTheMainThreadInTheSameFrames) {
  Install();
  AdEars plainEars;
  SecondProbe* plainProbe = Probe("Ads");
  Session(plainEars, *plainProbe);
  // A copy, because the journal is replaced before the second session.
  const std::vector<Json> plain = journal.entries();
  const Lines plainHeard = plainProbe->heard;  // the probe goes with its engine

  Open();
  // The two journals are compared whole, so the threaded session has to start from an empty one.
  journal = EventJournal();
  Install({{"threadedEvents", true}});
  EXPECT_TRUE(sims_->pump->threaded());
  AdEars ears;
  SecondProbe* probe = Probe("Ads");
  Session(ears, *probe);

  EXPECT_EQ(ears.heard, (Lines{"loaded", "opening", "closed"}));
  EXPECT_EQ(probe->heard, plainHeard);
  EXPECT_EQ(journal.entries(), plain);  // same events, same times
  for (auto id : ears.threads) EXPECT_EQ(id, testThread);
  for (auto id : probe->threads) EXPECT_EQ(id, testThread);
  // The last event was produced on some other thread, although the handlers checked above ran on
  // the test's.
  EXPECT_NE(sims_->pump->lastProducer(), testThread);
  // A default thread id stands for no thread; without this check a producer that was never
  // recorded would pass the line above.
  EXPECT_NE(sims_->pump->lastProducer(), std::thread::id());
}

TEST_F(SdkEvents, AnEventHandlerThatThrowsIsLoggedAndTheOthersStillCome) {
  Install();
  admob().Initialize(kApp);
  auto first = admob().CreateInterstitial(kUnit);
  auto second = admob().CreateInterstitial(kUnit);
  AdEars ears;
  // This ad loads first; its exception must not stop the second ad's event in the same run, nor be
  // logged more than once.
  first->OnAdLoaded.Subscribe([] { throw std::runtime_error("boom"); });
  ears.Listen(*second);
  first->LoadAd({});
  second->LoadAd({});
  Run(1.0);
  EXPECT_EQ(ears.heard, (Lines{"loaded"}));
  EXPECT_EQ(log->Count("boom"), 1u);
}

TEST_F(SdkEvents, JournalEntriesCarryTheirSdkEventAndDetails) {
  Install();
  AdEars ears;
  SecondProbe* probe = Probe("Ads");
  Session(ears, *probe);
  // Session leaves the review simulator alone, so these two calls supply its journal entries.
  review().IsRatingRequestDisabled();
  review().RequestRating();

  for (const Json& e : journal.entries()) {
    SCOPED_TRACE(e.dump());
    EXPECT_TRUE(e["t"].is_number());
    EXPECT_TRUE(e["sdk"] == "admob" || e["sdk"] == "second" || e["sdk"] == "review");
    EXPECT_TRUE(e["event"].is_string());
    // An initialize entry concerns the SDK and not one ad, so the per-ad fields below are not
    // asked of it.
    if (e["event"] == "initialize") continue;
    if (e["sdk"] == "admob") {
      EXPECT_TRUE(e["format"].is_string());
      EXPECT_TRUE(e["unit"].is_string());
    }
    if (e["sdk"] == "second") {
      EXPECT_TRUE(e["placement"].is_string());
    }
  }
  // Events filters by sdk, so only the order within each network is fixed here, not how the two
  // interleave.
  EXPECT_EQ(Events("admob"), (Lines{"initialize", "load", "loaded", "show", "opening", "closed"}));
  EXPECT_EQ(Events("second"),
            (Lines{"initialize", "ready", "ready", "ready", "show", "start", "finish", "ready"}));
  EXPECT_EQ(Last("admob", "initialize"),
            (Json{{"t", 0.0f}, {"sdk", "admob"}, {"event", "initialize"}, {"appId", kApp}}));
  EXPECT_EQ(
      Last("admob", "loaded"),
      (Json{
          {"t", 1.0f}, {"sdk", "admob"}, {"event", "loaded"}, {"format", "interstitial"}, {"unit", kUnit}}));
  EXPECT_EQ(Last("second", "finish"), (Json{{"t", 6.0f},
                                            {"sdk", "second"},
                                            {"event", "finish"},
                                            {"placement", "video"},
                                            {"result", "finished"}}));
  EXPECT_EQ(Last("review", "isDisabled")["result"], false);
  EXPECT_EQ(Last("review", "requestRating")["shown"], true);
}

TEST_F(SdkEvents, TheStateActionDescribesWhatIsLoadedAndShowing) {
  Install(Json::object(), /*driverMode=*/true);
  admob().Initialize(kApp);
  auto ad = admob().CreateRewarded(kUnit);
  ad->LoadAd({});
  Run(1.0);
  // No frame runs after this, so state reports the ad as showing while its opening event still
  // waits, counted by pendingEvents.
  ad->Show();
  Json state = Command({{"sdk", "any"}, {"action", "state"}});
  EXPECT_EQ(state["ok"], true);
  EXPECT_EQ(state["driverMode"], true);
  EXPECT_EQ(state["admob"]["initialized"], true);
  EXPECT_EQ(state["admob"]["showing"], (Json{{"id", 1}, {"format", "rewarded"}, {"unit", kUnit}}));
  EXPECT_EQ(state["admob"]["ads"][0]["state"], "showing");
  EXPECT_EQ(state["second"]["initialized"], false);
  EXPECT_EQ(state["review"], (Json{{"disabled", false},
                                   {"rated", false},
                                   {"promptShowing", false},
                                   {"promptsShown", 0},
                                   {"promptsThisYear", 0},
                                   {"storeNotice", ""}}));
  EXPECT_EQ(state["pendingEvents"], 1);  // the opening, next frame
}

TEST_F(SdkEvents, BadSdkCommandsAreRefusedWithAReason) {
  struct Case {
    Json cmd;
    const char* error;
  };
  // Some cases fix which fault is named first: "won" without a placement is reported for its
  // result, and a placement of 3 gets the same answer as a missing one.
  const Case cases[] = {
      {{{"action", "state"}}, "\"sdk\" (a string) is required"},
      {{{"sdk", "admob"}}, "\"action\" (a string) is required"},
      {{{"sdk", "facebook"}, {"action", "close"}},
       "unknown sdk \"facebook\" (admob, second, review, social or any)"},
      {{{"sdk", "admob"}, {"action", "open"}},
       "unknown admob action \"open\" (close, earn, click, failNextLoad or state)"},
      {{{"sdk", "admob"}, {"action", "click"}}, "no ad is showing"},
      {{{"sdk", "any"}, {"action", "close"}}, "\"any\" takes the \"state\" action only"},
      {{{"sdk", "second"}, {"action", "finish"}, {"placement", "video"}},
       "\"result\" (a string) is required"},
      {{{"sdk", "second"}, {"action", "finish"}, {"result", "won"}},
       "\"result\" must be \"failed\", \"skipped\" or \"finished\""},
      {{{"sdk", "second"}, {"action", "finish"}, {"placement", 3}, {"result", "failed"}},
       "\"placement\" (a string) is required"},
      {{{"sdk", "second"}, {"action", "ready"}, {"placement", "video"}, {"ready", "yes"}},
       "\"ready\" must be true or false"},
      {{{"sdk", "second"}, {"action", "ready"}, {"ready", true}}, "\"placement\" (a string) is required"},
      {{{"sdk", "review"}, {"action", "disable"}}, "\"disabled\" must be true or false"},
      {{{"sdk", "review"}, {"action", "answer"}, {"answer", "rate"}}, "no rating prompt is showing"},
  };
  Install();
  // Compares the whole reply, so an added field or a reworded message fails too.
  for (const Case& c : cases)
    EXPECT_EQ(Command(c.cmd), (Json{{"ok", false}, {"error", c.error}})) << c.cmd.dump();

  Open();
  // Nothing is installed after this Open, and the command still answers with an error.
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["error"], "the SDK simulators are not installed");
}

}  // namespace
}  // namespace morva::sdk_test
