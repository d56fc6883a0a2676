// The remote switches: the account policer's verdicts and its hand-over, the
// ads-state file's branches, and the reward buttons' toggle, each against an
// HTTP service whose answers the test gives. The SDK journal and the
// preference store are the witnesses.
#include <algorithm>

#include "remote/admooo_policer.h"
#include "remote/some_elements_manager.h"
#include "tests/remote/remote_test_support.h"

namespace morva::remote_test {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kA1 = "https://switches.example/acc/1.txt";
constexpr const char* kA2 = "https://switches.example/acc/2.txt";
constexpr const char* kA3 = "https://switches.example/acc/3.txt";
const std::string kThree = std::string(kA1) + ";" + kA2 + ";" + kA3;

bool Journaled(const Lines& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}
size_t Asked(const FakeHttp& http, const std::string& url) {
  return static_cast<size_t>(std::count(http.asked.begin(), http.asked.end(), url));
}

class Policer : public ::testing::Test, public RemoteWorld {
 protected:
  AdmoooPolicer* Make(const std::string& name = "Policer") {
    return engine.CreateObject(name)->AddComponent<AdmoooPolicer>();
  }
};

TEST_F(Policer, ThreeAccountsAreAskedAtOnceAndHandedOverAtTheFirstWatcherTickAfterTheLastAnswer) {
  auto* p = Make();
  engine.Step(0.1);
  EXPECT_EQ(http->asked, Lines{kMain});
  ASSERT_TRUE(http->Answer(kMain, kThree));
  engine.Step(0.1);  // the main list arrives: three requests at once, the watcher's first look
  EXPECT_EQ(http->asked, (Lines{kMain, kA1, kA2, kA3}));
  // Answers out of order are filed by position.
  http->Answer(kA3, "TRUE");
  http->Answer(kA1, "true");
  Pass(0.5);
  http->Answer(kA2, "False");
  Pass(0.5);
  EXPECT_EQ(p->finalPolice, (std::map<int, bool>{{1, true}, {2, false}, {3, true}}));
  EXPECT_EQ(Asked(*http, kState), 0u) << "not before the 1.5 s tick";
  Pass(0.6);
  EXPECT_EQ(Asked(*http, kState), 1u);
  Pass(10);
  EXPECT_EQ(Asked(*http, kState), 1u) << "handed over once";
}

TEST_F(Policer, WhatEachBodyMakesOfTheAccounts) {
  struct Case {
    const char* name;
    std::string mainList;
    std::vector<std::pair<std::string, std::string>> answers;  // link, body ("!" fails the request)
    std::map<int, bool> police;
    bool handedOver;
  };
  const std::vector<Case> cases = {
      {"a trailing line break is not allowed", kA1, {{kA1, "true\n"}}, {{1, false}}, true},
      {"no semicolon is one account", kA1, {{kA1, "True"}}, {{1, true}}, true},
      {"other words count as not allowed",
       std::string(kA1) + ";" + kA2,
       {{kA1, "1"}, {kA2, ""}},
       {{1, false}, {2, false}},
       true},
      {"a trailing ; is an account that cannot answer",
       std::string(kA1) + ";",
       {{kA1, "true"}, {"", "!"}},
       {{1, true}},
       false},
      {"one unreadable account keeps the watcher waiting",
       std::string(kA1) + ";" + kA2,
       {{kA1, "true"}, {kA2, "!"}},
       {{1, true}},
       false},
      {"pieces are used as they stand",
       std::string(" ") + kA1,
       {{std::string(" ") + kA1, "TRUE"}},
       {{1, true}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteWorld w;
    auto* p = w.engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
    w.engine.Step(0.1);
    ASSERT_TRUE(w.http->Answer(kMain, c.mainList));
    w.engine.Step(0.1);
    for (const auto& [link, body] : c.answers)
      EXPECT_TRUE(body == "!" ? w.http->Fail(link, "Could not resolve host") : w.http->Answer(link, body))
          << link;
    w.Pass(5);
    EXPECT_EQ(p->finalPolice, c.police);
    EXPECT_EQ(Asked(*w.http, kState), c.handedOver ? 1u : 0u);
  }
}

TEST_F(Policer, FiveHundredAccountsAreAskedTogetherAndFiledByPosition) {
  auto* p = Make();
  engine.Step(0.1);
  std::string list;
  for (int k = 1; k <= 500; ++k)
    list += (k > 1 ? ";" : "") + std::string("https://switches.example/a/") + std::to_string(k);
  http->Answer(kMain, list);
  engine.Step(0.1);
  EXPECT_EQ(http->inFlight(), 500);  // every account at once
  for (int k = 500; k >= 1; --k)
    http->Answer("https://switches.example/a/" + std::to_string(k), k % 2 ? "true" : "x");
  Pass(2);
  ASSERT_EQ(p->finalPolice.size(), 500u);
  EXPECT_TRUE(p->finalPolice.at(1));
  EXPECT_FALSE(p->finalPolice.at(500));
  EXPECT_EQ(Asked(*http, kState), 1u);
}

TEST_F(Policer, AnUnreadableMainListLogsTheErrorAndAsksNoAccount) {
  Make();
  engine.Step(0.1);
  http->Answer(kMain, "gone", 404);
  Pass(5);
  EXPECT_EQ(http->asked, Lines{kMain});
  EXPECT_EQ(log->Lines(), Lines{"ERROR: HTTP 404 Not Found"});
  http->asked.clear();
  RemoteWorld offline;
  offline.engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
  offline.engine.Step(0.1);
  offline.http->Fail(kMain, "Couldn't connect to server");
  offline.Pass(5);
  EXPECT_EQ(offline.log->Lines(), Lines{"ERROR: Couldn't connect to server"});
}

TEST_F(Policer, ASecondPolicerRemovesItselfAndTheHandOverStaysSingle) {
  auto* first = Make("Policer");
  auto* second = Make("Policer (2)");
  Ref<AdmoooPolicer> secondRef(second);
  EXPECT_EQ(AdmoooPolicer::instance(engine), first);
  engine.Step(0.1);
  EXPECT_FALSE(secondRef) << "the duplicate's object goes at the end of the frame";
  EXPECT_EQ(http->cancelled(), Lines{kMain}) << "and its request with it";
  http->Answer(kMain, kA1);
  engine.Step(0.1);
  http->Answer(kA1, "true");
  Pass(5);
  EXPECT_EQ(Asked(*http, kState), 1u);
}

TEST_F(Policer, FrozenTimeHoldsTheHandOver) {
  Make();
  engine.Step(0.1);
  http->Answer(kMain, kA1);
  engine.Step(0.1);
  http->Answer(kA1, "true");
  engine.time().SetTimeScale(0);
  Pass(10);
  EXPECT_EQ(Asked(*http, kState), 0u);
  engine.time().SetTimeScale(1);
  Pass(2);
  EXPECT_EQ(Asked(*http, kState), 1u);
}

// ---- The ads-state file ------------------------------------------------------

class AdsState : public ::testing::Test, public RemoteWorld {
 protected:
  // A policer whose verdicts are {1: true, 2: false, 3: true}, handed over.
  void Police() {
    engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
    engine.Step(0.1);
    http->Answer(kMain, kThree);
    engine.Step(0.1);
    http->Answer(kA1, "true");
    http->Answer(kA2, "false");
    http->Answer(kA3, "true");
    Pass(2);
    ASSERT_EQ(Asked(*http, kState), 1u);
    journal.Take();
  }
};

constexpr const char* kApp = "ca-app-pub-3333333333333333~3000000000";
const std::string kUnits =
    "ca-app-pub-3333333333333333/1;ca-app-pub-3333333333333333/2;ca-app-pub-3333333333333333/3";

TEST_F(AdsState, EachBodyStartsTheAdsAsItsBranchSays) {
  struct Case {
    const char* name;
    std::string body;
    bool admob;   // AdMob started with the account's verdict
    bool second;  // the second network started
    bool saved;   // the identifiers were saved
  };
  const std::string ids = std::string(kApp) + ";" + kUnits;
  const std::vector<Case> cases = {
      {"an allowed account", "3;true;" + ids, true, true, true},
      {"a refused account", "2;True;" + ids, false, true, true},
      {"blanks and a sign around the index", " +1 ;TRUE;" + ids, true, true, true},
      {"a seventh field is ignored", "3;true;" + ids + ";\n", true, true, true},
      {"five fields", "3;true;" + std::string(kApp) + ";a;b", false, true, false},
      {"index 0", "0;true;" + ids, false, true, false},
      {"index N+1", "4;true;" + ids, false, true, false},
      {"an index that is not a number", "x;true;" + ids, false, true, false},
      {"neither on nor off does nothing", "3;yes;" + ids, false, false, false},
      {"a trailing blank is neither", "3;true ;" + ids, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteWorld w;
    w.engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
    w.engine.Step(0.1);
    w.http->Answer(kMain, kThree);
    w.engine.Step(0.1);
    w.http->Answer(kA1, "true");
    w.http->Answer(kA2, "false");
    w.http->Answer(kA3, "true");
    w.Pass(2);
    ASSERT_TRUE(w.http->Answer(kState, c.body));
    w.Pass(0.5);
    const Lines lines = w.journal.Take();
    EXPECT_EQ(Journaled(lines, "admob.init"), c.admob);
    EXPECT_EQ(Journaled(lines, "second.init"), c.second);
    EXPECT_EQ(w.prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID) == kApp, c.saved);
  }
}

TEST_F(AdsState, ALineBreakAfterTheSixthFieldIsSavedInsideTheRewardedIdentifier) {
  Police();
  http->Answer(kState, "3;true;" + std::string(kApp) + ";" + kUnits + "\n");
  Pass(0.5);
  EXPECT_EQ(prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_REWARDEDVIDEO_ID),
            "ca-app-pub-3333333333333333/3\n");
}

TEST_F(AdsState, TheSameApplicationKeepsTheSavedUnits) {
  prefs->SetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID, kApp);
  prefs->SetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_BANNER_ID, "ca-app-pub-3333333333333333/9");
  Police();
  http->Answer(kState, "3;true;" + std::string(kApp) + ";" + kUnits);
  Pass(0.5);
  EXPECT_EQ(prefs->GetString(PlexoAdmbAdsController::PREF_SAVED_ADMOB_BANNER_ID),
            "ca-app-pub-3333333333333333/9");
  EXPECT_TRUE(Journaled(journal.Take(), "admob.init " + std::string(kApp)));
}

TEST_F(AdsState, OffHidesTheBannersAndForgetsTheCheckUnlessInTestMode) {
  for (bool testMode : {false, true}) {
    SCOPED_TRACE(testMode ? "test mode" : "normal");
    RemoteWorld w;
    w.ads->activatePlexoTestMode = testMode;
    w.ads->SetTheAdsState(true);
    w.prefs->SetInt(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE, 1);
    w.engine.CreateObject("Policer")->AddComponent<AdmoooPolicer>();
    w.engine.Step(0.1);
    w.http->Answer(kMain, kA1);
    w.engine.Step(0.1);
    w.http->Answer(kA1, "true");
    w.Pass(2);
    w.http->Answer(kState, "1;False;" + std::string(kApp) + ";" + kUnits);
    w.Pass(0.5);
    EXPECT_EQ(w.ads->TheAdsState(), testMode);
    EXPECT_EQ(w.prefs->HasKey(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE), testMode);
    EXPECT_FALSE(Journaled(w.journal.lines, "admob.init"));
  }
}

TEST_F(AdsState, AFailedFetchStartsTheAdsWithoutAdmobAndAnEmptyLinkFallsBackAfterTwoSeconds) {
  Police();
  http->Fail(kState, "Connection reset by peer");
  Pass(0.5);
  Lines lines = journal.Take();
  EXPECT_TRUE(Journaled(lines, "second.init"));
  EXPECT_FALSE(Journaled(lines, "admob.init"));

  RemoteWorld w;
  w.state->stateLink = "";
  w.state->StartTheWork();
  w.Pass(1.9);
  w.http->Fail("", "URL using bad/illegal format or missing URL");  // the client's answer to an empty link
  w.Pass(0.05);
  const size_t once = w.journal.Count("second.init 5550123");
  w.Pass(0.2);
  EXPECT_EQ(w.journal.Count("second.init 5550123"), once + 1) << "the 2 s fallback starts them (again)";
}

// ---- The reward buttons' toggle ----------------------------------------------

class ElementsWorld : public RemoteWorld {
 public:
  SomeElementsManager* Make(std::vector<GameObject*> elements, const std::string& name = "Elements") {
    GameObject* holder = engine.CreateObject(name);
    holder->SetActive(false);  // the fields are set before the creation hook, as a scene does
    auto* m = holder->AddComponent<SomeElementsManager>();
    for (GameObject* e : elements) m->elementsToManage.push_back(e);
    holder->SetActive(true);
    return m;
  }
  GameObject* Button(const std::string& name, bool active) {
    GameObject* g = engine.CreateObject(name);
    g->SetActive(active);
    return g;
  }
  int Saved() const { return prefs->GetInt(SomeElementsManager::kSavedStateKey); }
};

class Elements : public ::testing::Test, public ElementsWorld {};

TEST_F(Elements, EachAnswerFromEachSavedState) {
  struct Case {
    const char* name;
    int saved;         // before the launch (-1: never saved)
    const char* body;  // nullptr: the request fails
    bool shownAtStart, shownAfter;
    int savedAfter;
  };
  for (const Case& c : {
           Case{"fresh install, true", -1, "true", false, true, 1},
           Case{"shown, FALSE", 1, "FALSE", true, false, 0},
           Case{"shown, no network", 1, nullptr, true, true, 0},
           Case{"shown, a trailing line break", 1, "true\n", true, true, 1},
           Case{"hidden, yes", 0, "yes", false, false, 0},
           Case{"hidden, True", 0, "True", false, true, 1},
       }) {
    SCOPED_TRACE(c.name);
    ElementsWorld w;
    if (c.saved >= 0) w.prefs->SetInt(SomeElementsManager::kSavedStateKey, c.saved);
    GameObject* a = w.Button("Reward", !c.shownAtStart);
    GameObject* b = w.Button("Reward2", !c.shownAtStart);
    w.Make({a, b});
    EXPECT_EQ(a->activeSelf(), c.shownAtStart);
    EXPECT_EQ(b->activeSelf(), c.shownAtStart);
    w.engine.Step(0.1);
    EXPECT_TRUE(c.body ? w.http->Answer(kElements, c.body) : w.http->Fail(kElements, "offline"));
    w.Pass(0.3);
    EXPECT_EQ(a->activeSelf(), c.shownAfter);
    EXPECT_EQ(b->activeSelf(), c.shownAfter);
    EXPECT_EQ(w.Saved(), c.savedAfter);
  }
}

TEST_F(Elements, AnEmptySlotStopsTheSwitchingAndForgetsTheState) {
  GameObject* a = Button("A", false);
  GameObject* gone = Button("Gone", false);
  GameObject* c = Button("C", false);
  Make({a, gone, c});
  engine.Destroy(gone);
  engine.Step(0.1);
  http->Answer(kElements, "TRUE");
  Pass(0.3);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(c->activeSelf()) << "the switching stopped at the destroyed element";
  EXPECT_EQ(Saved(), 0);
}

TEST_F(Elements, ACopyInALaterSceneAppliesTheSavedStateAndGoes) {
  Make({});
  engine.Step(0.1);
  http->Answer(kElements, "True");
  Pass(0.3);
  EXPECT_EQ(Saved(), 1);
  GameObject* reward = Button("Reward", false);
  auto* copy = Make({reward}, "Elements (scene copy)");
  Ref<SomeElementsManager> copyRef(copy);
  EXPECT_TRUE(reward->activeSelf()) << "the saved state, at once";
  engine.Step(0.1);
  EXPECT_FALSE(copyRef);
  EXPECT_EQ(Asked(*http, kElements), 2u);
  EXPECT_EQ(http->cancelled(), Lines{kElements}) << "the copy's request went with it";
}

}  // namespace
}  // namespace morva::remote_test
