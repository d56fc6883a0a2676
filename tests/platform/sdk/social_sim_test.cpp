// The simulated social and analytics SDKs: when Init answers and what the
// SDK reports then, the driver's hide-game action and its refusals, and
// that callbacks come on the main thread in threaded mode too.
#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

using SdkSocial = SdkSimTest;

// What the game heard from the social SDK: "init <initialized>",
// "hide <shown>", with the thread each came on.
struct SocialEars {
  Lines heard;
  std::vector<std::thread::id> threads;
  // The init callback carries no result, so it asks the SDK for its state at the moment it is
  // called. Both callbacks keep `this`, and the first also keeps `social`, so these have to live
  // as long as the engine may still step.
  void Init(sdk::SocialSdk& social) {
    social.Init([this, &social] { Note("init " + std::string(social.IsInitialized() ? "true" : "false")); },
                [this](bool shown) { Note(shown ? "hide true" : "hide false"); }, std::nullopt);
  }
  void Note(std::string line) {
    heard.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
};

TEST_F(SdkSocial, InitAnswersAfterItsDelayNeverInsideTheCallAndAFailureLeavesItUninitialised) {
  struct Case {
    bool failInit;
    const char* heard;
  };
  // Each pair is the setting and the one line it must lead to.
  for (auto [failInit, heard] : {Case{false, "init true"}, Case{true, "init false"}}) {
    SCOPED_TRACE(heard);
    Open();
    // Open() leaves the journal as it was, and Events() below reads it from the start; without
    // this the second case would also see the entries of the first.
    journal = EventJournal();
    Install({{"social", {{"failInit", failInit}, {"initSeconds", 1.0}}}});
    auto& social = *engine().Service<sdk::SocialSdk>();
    EXPECT_FALSE(social.IsInitialized());
    SocialEars ears;
    ears.Init(social);
    EXPECT_TRUE(ears.heard.empty());
    // 0.75 s is still under the delay of 1 s; the next 0.5 s takes it to 1.25.
    Run(0.75);
    EXPECT_TRUE(ears.heard.empty()) << "a second is not up yet";
    Run(0.5);
    EXPECT_EQ(ears.heard, Lines{heard});
    EXPECT_EQ(Events("social"), (Lines{"initialize", "initComplete"}));
    // The completion is journalled for a failed Init too, with the outcome in "initialized".
    EXPECT_EQ(Last("social", "initComplete")["initialized"], !failInit);
    Run(30);
    EXPECT_EQ(ears.heard.size(), 1u) << "no retry";
  }
}

TEST_F(SdkSocial, InitialisedAtStartReportsSoWithoutAnInit) {
  Install({{"social", {{"initializedAtStart", true}}}});
  EXPECT_TRUE(engine().Service<sdk::SocialSdk>()->IsInitialized());
  EXPECT_EQ(Command({{"sdk", "social"}, {"action", "state"}})["social"]["initialized"], true);
}

TEST_F(SdkSocial, AppEventsAreJournalledWithNameValueAndParameters) {
  Install({{"social", {{"initializedAtStart", true}}}});
  auto& social = *engine().Service<sdk::SocialSdk>();
  social.ActivateApp();
  // 2.5 has an exact float form, so it compares equal to the double in the journal entry.
  social.LogAppEvent("level_done", 2.5f, {{"level", sdk::AppEventValue(3.0)}, {"name", std::string("ward")}});
  social.LogAppEvent("plain", std::nullopt, {});
  EXPECT_EQ(Events("social"), (Lines{"activateApp", "logAppEvent", "logAppEvent"}));
  const auto& entries = journal.entries();
  EXPECT_EQ(entries[1]["name"], "level_done");
  EXPECT_EQ(entries[1]["valueToSum"], 2.5);
  EXPECT_EQ(entries[1]["parameters"], (Json{{"level", 3.0}, {"name", "ward"}}));
  // A missing value is journalled as null, whereas missing parameters become an empty object.
  EXPECT_EQ(entries[2]["valueToSum"], nullptr);
  EXPECT_EQ(entries[2]["parameters"], Json::object());
  // ActivateApp() has a journal entry but does not count as an app event, hence 2 and not 3.
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["social"]["appEvents"], 2);
}

TEST_F(SdkSocial, HideGameNeedsTheCallbackOfASuccessfulInitAndAnswersInTheNextFrame) {
  struct Case {
    const char* what;
    Json settings;
    bool callInit;
    const char* error;  // "" when the action is taken
  };
  // Being initialised and having a callback are separate conditions. The first case has only the
  // initialised state, the second only the callback, and each is refused with its own message.
  const Case cases[] = {
      {"initialised at start, Init never called",
       {{"initializedAtStart", true}},
       false,
       "the game gave the social SDK no hide-game callback (Init was not called)"},
      {"Init failed", {{"failInit", true}}, true, "the social SDK is not initialised"},
      {"Init succeeded", Json::object(), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Install({{"social", c.settings}});
    SocialEars ears;
    if (c.callInit) ears.Init(*engine().Service<sdk::SocialSdk>());
    // One second lets the default init delay pass; the "init" line is then cleared, so that only
    // hide-game answers remain.
    Run(1);
    ears.heard.clear();
    const Json reply = Command({{"sdk", "social"}, {"action", "hideGame"}, {"shown", false}});
    // Tests the first character: an empty text means the action is expected to be taken.
    if (*c.error) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"error", c.error}}));
      continue;
    }
    EXPECT_EQ(reply, (Json{{"ok", true}}));
    EXPECT_TRUE(ears.heard.empty());
    // The callback runs in the frame after the command, never inside it. Each command gets its own
    // frame here, and the answers keep that order.
    engine().Step(1.0 / 60);
    EXPECT_TRUE(Command({{"sdk", "social"}, {"action", "hideGame"}, {"shown", true}})["ok"]);
    engine().Step(1.0 / 60);
    EXPECT_EQ(ears.heard, (Lines{"hide false", "hide true"}));
    EXPECT_EQ(Last("social", "hideGame")["shown"], true);
  }
}

TEST_F(SdkSocial, BadSocialCommandsAreRefused) {
  Install();
  // A missing "shown" and one of the wrong type get the same answer; there is no default for it.
  EXPECT_EQ(Command({{"sdk", "social"}, {"action", "hideGame"}})["error"], "\"shown\" must be true or false");
  EXPECT_EQ(Command({{"sdk", "social"}, {"action", "hideGame"}, {"shown", "no"}})["error"],
            "\"shown\" must be true or false");
  EXPECT_EQ(Command({{"sdk", "social"}, {"action", "login"}})["error"],
            "unknown social action \"login\" (hideGame or state)");
  EXPECT_EQ(Command({{"sdk", "facebook"}, {"action", "hideGame"}})["error"],
            "unknown sdk \"facebook\" (admob, second, review, social or any)");
}

TEST_F(SdkSocial, InThreadedModeTheCallbacksStillComeOnTheMainThread) {
  // Threaded events are switched on for all the simulators, yet the social callbacks must stay on
  // the thread that steps the engine.
  Install({{"threadedEvents", true}, {"social", {{"initSeconds", 0.25}}}});
  SocialEars ears;
  ears.Init(*engine().Service<sdk::SocialSdk>());
  Run(1);
  ASSERT_TRUE(Command({{"sdk", "social"}, {"action", "hideGame"}, {"shown", false}})["ok"]);
  Run(0.25);
  EXPECT_EQ(ears.heard, (Lines{"init true", "hide false"}));
  // testThread is taken when the fixture is built, on the same thread that calls Run().
  for (const auto& id : ears.threads) EXPECT_EQ(id, testThread);
}

TEST_F(SdkSocial, AnInitCallbackMayCallInitAgain) {
  Install({{"social", {{"failInit", true}, {"initSeconds", 0}}}});
  auto& social = *engine().Service<sdk::SocialSdk>();
  int answers = 0;
  // A named std::function, because the callback has to pass itself on. It captures by reference,
  // so it and `answers` must outlive the Run() below.
  std::function<void()> again = [&] {
    // Init() is called here while its own callback is still running. The first and second answers
    // each ask again and the third stops, which makes three calls in all.
    if (++answers < 3) social.Init(again, nullptr, std::nullopt);
  };
  social.Init(again, nullptr, std::nullopt);
  Run(1);
  EXPECT_EQ(answers, 3);
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["social"]["initCalls"], 3);
}

TEST_F(SdkSocial, EveryAnalyticsInitialisationIsJournalled) {
  Install();
  auto& analytics = *engine().Service<sdk::AnalyticsSdk>();
  analytics.Initialize();
  // A repeated call is neither merged nor refused: both the journal and the counter show two.
  analytics.Initialize();
  EXPECT_EQ(Events("analytics"), (Lines{"initialize", "initialize"}));
  EXPECT_EQ(Command({{"sdk", "any"}, {"action", "state"}})["analytics"]["initializations"], 2);
}

}  // namespace
}  // namespace morva::sdk_test
