// The social and analytics start-up against the simulated SDKs, with the
// journal as the witness: the initialisation path with its one activation
// event, an SDK initialised already, a failed initialisation, the SDK's
// screens over the game, re-enabling, and the one controller that outlives
// scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engagement/facebook_controller.h"
#include "platform/sdk/event_journal.h"
#include "platform/sdk/sim/simulators.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

using Json = nlohmann::json;
using SocialEvents = std::vector<std::string>;

// A flow world with the SDK simulators installed under `settings`.
class SocialWorld : public FlowWorld {
 public:
  // Starts from the imports already given to the engine and replaces just the social and analytics
  // parts, so the other parts of the flow world stay as they were. The simulators write to the
  // member journal, which is built before this body runs.
  explicit SocialWorld(const Json& settings = Json::object()) {
    const sdk::sim::Simulators& sims = sdk::sim::Install(engine, settings, journal, /*driverMode=*/true);
    Imports::Parts parts = ImportsOf(engine).given();
    parts.social = sims.social;
    parts.analytics = sims.analytics;
    ProvideImports(engine, std::move(parts));
  }
  // AddComponent enables the controller at once, which initialises the analytics SDK; the social
  // SDK is first asked in the start step of a later frame, so callers have to run frames to see
  // it.
  FacebookController* Make() {
    GameObject* g = engine.CreateObject("SocialStartup");
    return g->AddComponent<FacebookController>();
  }
  // The journal's events of `sdk`, in order.
  SocialEvents Events(const std::string& sdk) const {
    SocialEvents out;
    for (const Json& e : journal.entries())
      if (e["sdk"] == sdk) out.push_back(e["event"].get<std::string>());
    return out;
  }
  // Later matches overwrite earlier ones, so the newest entry is returned, or a null Json when
  // none matches.
  Json Last(const std::string& sdk, const std::string& event) const {
    Json found;
    for (const Json& e : journal.entries())
      if (e["sdk"] == sdk && e["event"] == event) found = e;
    return found;
  }
  // `shown` speaks of the game, not of the SDK's screen: false covers the game, true hands it
  // back.
  Json Hide(bool shown) {
    return sdk::sim::HandleCommand(engine, {{"sdk", "social"}, {"action", "hideGame"}, {"shown", shown}});
  }

  EventJournal journal;
};

class SocialTest : public ::testing::Test, public SocialWorld {};

TEST(SocialStartTable, EachStartOfTheSocialSdkEndsAsItsPathSays) {
  struct Case {
    const char* what;
    bool initializedAtStart;
    bool failInit;
    SocialEvents social;  // the social journal after the start has settled
    size_t failureLines;
  };
  // initComplete is journalled for a failed initialisation too, so what tells the last case from
  // the first is that activateApp and logAppEvent do not follow. The failInit of the third case
  // changes nothing, since initialize is not called there.
  const Case cases[] = {
      {"first launch: initialise, then activate and log the one event",
       false,
       false,
       {"initialize", "initComplete", "activateApp", "logAppEvent"},
       0},
      {"already initialised: activate directly, no event", true, false, {"activateApp"}, 0},
      {"already initialised, whatever a later Init would do", true, true, {"activateApp"}, 0},
      {"initialisation fails: one line, nothing sent, no retry",
       false,
       true,
       {"initialize", "initComplete"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case gives it an empty journal and log, so the exact lists and counts
    // below hold nothing from the case before.
    SocialWorld world(
        Json{{"social", {{"initializedAtStart", c.initializedAtStart}, {"failInit", c.failInit}}}});
    world.Make();
    EXPECT_EQ(world.Events("analytics"), SocialEvents{"initialize"}) << "at enable, before any frame";
    EXPECT_TRUE(world.Events("social").empty()) << "the social SDK waits for the start step";
    // Long enough that a retry or a late second event would show up as an extra journal entry.
    world.RunFor(60, 0.5);
    EXPECT_EQ(world.Events("social"), c.social);
    EXPECT_EQ(world.LogCount(FacebookController::kInitFailedLine), c.failureLines);
    EXPECT_EQ(world.Events("analytics"), SocialEvents{"initialize"});
  }
}

TEST_F(SocialTest, TheActivationEventHasItsNameNoValueToSumAndOneStringParameter) {
  Make();
  RunFor(1);
  EXPECT_EQ(Last("social", "initialize")["authResponse"], nullptr);
  EXPECT_EQ(Last("social", "initComplete")["initialized"], true);
  const Json event = Last("social", "logAppEvent");
  EXPECT_EQ(event["name"], "fb_mobile_activate_app");
  EXPECT_EQ(event["valueToSum"], nullptr);
  // Compares the whole object, so an additional parameter fails as much as a wrong value.
  EXPECT_EQ(event["parameters"], (Json{{"fb_content_id", "App_Activated_Success"}}));
  EXPECT_EQ(event["initialized"], true);
  EXPECT_EQ(Last("social", "activateApp")["initialized"], true) << "activation comes after the SDK is up";
}

TEST_F(SocialTest, TheSdksScreensFreezeTheGameAndHandingBackSetsTimeScaleOneEvenAfterAPause) {
  Make();
  RunFor(1);
  struct Step {
    float before;  // the time scale the game had set
    bool shown;
    float after;
  };
  // Only the first element names Step, and the list's type is deduced from it. The 0.5 pair shows
  // that the old scale is not restored: hiding gives 0 and handing back gives 1, not 0.5.
  for (auto [before, shown, after] :
       {Step{1, false, 0}, {0, true, 1}, {0.5f, false, 0}, {0.5f, true, 1}, {0, false, 0}, {0, true, 1}}) {
    SCOPED_TRACE("time scale " + std::to_string(before) + (shown ? ", shown again" : ", hidden"));
    engine.time().SetTimeScale(before);
    EXPECT_EQ(Hide(shown)["ok"], true);
    EXPECT_EQ(timeScale(), before) << "the callback comes in the next frame, not inside the command";
    Frames();
    EXPECT_EQ(timeScale(), after);
  }
}

TEST_F(SocialTest, DisablingAndEnablingInitialisesTheAnalyticsSdkAgainButNotTheSocialOne) {
  FacebookController* social = Make();
  RunFor(1);
  for (int i = 0; i < 3; ++i) {
    social->SetEnabled(false);
    social->SetEnabled(true);
    Frames();
  }
  // One initialisation when the component was added plus one for each of the three enables makes
  // 4; the social list keeps its first four entries because the start step does not run again.
  EXPECT_EQ(Events("analytics").size(), 4u);
  EXPECT_EQ(Events("social"), (SocialEvents{"initialize", "initComplete", "activateApp", "logAppEvent"}));
}

TEST_F(SocialTest, TheFirstControllerSurvivesSceneLoadsAndCopiesOnlyInitialiseTheAnalyticsSdk) {
  Load("MainMenu");
  RunFor(1);
  auto controllers = [this] { return engine.FindComponents(FacebookController::StaticType()); };
  ASSERT_EQ(controllers().size(), 1u);
  // Kept to compare by address after each load: one controller must remain, and it must be this
  // one rather than a newly loaded copy.
  Component* first = controllers()[0];
  EXPECT_EQ(first->gameObject().sceneId(), Engine::kKeepAliveScene);
  for (const char* next : {"LevelSelection", "MainMenu", "GamePlay", "MainMenu"}) {
    SCOPED_TRACE(next);
    engine.LoadScene(next);
    RunFor(1);
    ASSERT_EQ(controllers().size(), 1u);
    EXPECT_EQ(controllers()[0], first);
  }
  EXPECT_EQ(Events("analytics").size(), 3u) << "the first controller and the copies in two MainMenu loads";
  EXPECT_EQ(Events("social"), (SocialEvents{"initialize", "initComplete", "activateApp", "logAppEvent"}))
      << "a copy is gone before its start step";
}

TEST(SocialGone, AControllerGoneBeforeTheSdkAnswersGetsNoCallbackAndSendsNothing) {
  SocialWorld world(Json{{"social", {{"initSeconds", 2}}}});
  FacebookController* social = world.Make();
  world.Frames();  // Start: Init is called; the answer comes 2 s later
  ASSERT_EQ(world.Events("social"), SocialEvents{"initialize"});
  world.engine.Destroy(&social->gameObject());
  // Runs past the 2 s answer: the simulator still journals its own initComplete, but no
  // activateApp follows, since the controller is gone.
  world.RunFor(5);
  EXPECT_EQ(world.Events("social"), (SocialEvents{"initialize", "initComplete"}));
  EXPECT_EQ(world.Hide(false)["ok"], true);
  world.Frames();
  EXPECT_EQ(world.timeScale(), 1) << "the callback of a destroyed controller does nothing";
}

TEST(SocialWithoutSdks, EachMissingSdkIsOneLineAndTheGameGoesOn) {
  FlowWorld world;
  GameObject* g = world.engine.CreateObject("SocialStartup");
  auto* social = g->AddComponent<FacebookController>();
  world.Frames(3);
  // With no SDK to make the callbacks, the test calls them itself; freezing the game works without
  // one, while OnInitComplete logs the failure line.
  social->OnHideGame(false);
  EXPECT_EQ(world.timeScale(), 0);
  social->OnInitComplete();
  EXPECT_EQ(world.LogCount("FacebookController: no analytics SDK"), 1u);
  EXPECT_EQ(world.LogCount("FacebookController: no social SDK"), 1u);
  EXPECT_EQ(world.LogCount(FacebookController::kInitFailedLine), 1u) << "no SDK reads as not initialised";
}

}  // namespace
}  // namespace morva::flow_test
