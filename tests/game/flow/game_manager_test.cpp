// The level controller on the game's own "GamePlay" scene: the level a run
// opens with, the objective panel and the intro in game time, progress,
// pause and resume, the ways out of the scene, and the controller the
// accessor makes when a scene has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "game/flow/game_manager.h"
#include "platform/audio/audio_source.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

// This table and the two below are indexed by level minus one and must stay in step. Level 1's
// intro camera stands outside its level root, so the intro needs a table of its own.
const char* const kLevelRoots[] = {"/Level1", "/Level2", "/Level3", "/Level4"};
const char* const kObjectiveTexts[] = {
    "/Canvas/Objective/Level1Objective", "/Canvas/Objective/Level2Objective",
    "/Canvas/Objective/Level3Objective", "/Canvas/Objective/Level4Objective"};
const char* const kIntros[] = {"/CutSceneCam", "/Level2/Intro", "/Level3/Intro", "/Level4/Intro"};

// The helpers stop at different points of a run. StartLevel leaves the game on its objective with
// time frozen, and StartPlaying goes on until the player is active. Bare and Wake do without the
// scene, so a test can choose the references the controller sees at creation.
class GameManagerTest : public FlowTest {
 public:
  // A run of `level` ("LevelNo" stored first).
  GameManager* StartLevel(int level) {
    // Stored before the load, because the controller reads the number while the scene is being
    // created. No frame is needed before the tests look at the result.
    SetPref("LevelNo", level);
    Load("GamePlay");
    return GameManager::instance(engine);
  }
  // The objective acknowledged and the intro played out.
  GameManager* StartPlaying(int level) {
    GameManager* gm = StartLevel(level);
    gm->_ObjectiveOK();
    // Eleven seconds outlast the longest intro, the 10 seconds of level 1. They count as game time
    // because the acknowledgement has set the time scale back to 1.
    RunFor(11);
    EXPECT_TRUE(Active("/Player"));
    return gm;
  }
  // A controller on a bare object, with only the references the test sets
  // before `Wake` runs its creation step.
  GameManager* Bare() {
    GameObject* g = engine.CreateObject("Controller");
    // An object that is inactive when the component is added holds back the creation step until
    // Wake.
    g->SetActive(false);
    return g->AddComponent<GameManager>();
  }
  void Wake(GameManager* gm) { gm->gameObject().SetActive(true); }
};

// ---- Level start -----------------------------------------------------------

TEST_F(GameManagerTest, EachLevelOpensFrozenOnItsObjectiveAndPlaysItsIntroInGameTimeAfterTheAcknowledgement) {
  struct Case {
    int level;
    float introSeconds;
  };
  for (auto [level, introSeconds] : {Case{1, 10}, {2, 8}, {3, 5}, {4, 8}}) {
    SCOPED_TRACE("level " + std::to_string(level));
    GameManager* gm = StartLevel(level);
    const int i = level - 1;
    EXPECT_TRUE(Active("/Canvas/Objective"));
    // All four levels are checked, not just the chosen one, so a second level left active fails
    // the test too.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Active(kObjectiveTexts[k]), k == i) << kObjectiveTexts[k];
      EXPECT_EQ(Active(kLevelRoots[k]), k == i) << kLevelRoots[k];
    }
    EXPECT_TRUE(Active(kIntros[i]));
    EXPECT_EQ(timeScale(), 0);

    // Real time spent reading the objective does not run the intro down.
    RunFor(120, 0.5);
    EXPECT_TRUE(Active(kIntros[i]));
    EXPECT_FALSE(Active("/Player"));

    gm->_ObjectiveOK();
    EXPECT_FALSE(Active("/Canvas/Objective"));
    EXPECT_EQ(timeScale(), 1);
    // The two runs bracket the end of the intro: for level 1 it must still be up at 9.5 seconds
    // and gone at 10.5. The margin of half a second is two of RunFor's default steps.
    RunFor(introSeconds - 0.5);
    EXPECT_TRUE(Active(kIntros[i]));
    EXPECT_FALSE(Active("/Player"));
    RunFor(1);
    EXPECT_FALSE(Active(kIntros[i]));
    EXPECT_TRUE(Active("/Canvas/controlls"));
    EXPECT_TRUE(Active("/Player"));
    EXPECT_TRUE(Active("/Canvas/Plusmark"));
    EXPECT_TRUE(Active(kLevelRoots[i]));
    const Transform& start = At(std::string(kLevelRoots[i]) + "/StartPoint")->transform();
    const Transform& player = At("/Player")->transform();
    // The player is compared with the StartPoint of this level, which shows that it was moved
    // there and not merely activated.
    EXPECT_LT(Distance(player.position(), start.position()), 1e-4f);
    EXPECT_LT(AngleBetween(player.rotation(), start.rotation()), 0.1f);  // degrees
    EXPECT_FALSE(gm->IsInvoking());
  }
}

// `levelNo` and its log line hold the number as stored, however far out.
TEST_F(GameManagerTest, ALevelNumberOutsideOneToFourActivatesNothingAndLeavesTimeRunning) {
  // 0 and 5 are the nearest numbers outside the range. The two extremes would overflow if one were
  // subscribed from or added to them before the range check.
  for (int level : {0, 5, -1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    SCOPED_TRACE("LevelNo " + std::to_string(level));
    // One world serves every round, so the lines of earlier launches must go before the count
    // below.
    log->Clear();
    GameManager* gm = StartLevel(level);
    EXPECT_EQ(FieldOf(*gm, "levelNo"), level);
    // std::count compares whole lines, so a longer message that happens to contain the number is
    // not counted.
    EXPECT_EQ(std::count(log->Lines().begin(), log->Lines().end(), std::to_string(level)), 1)
        << "the bare number as read";
    EXPECT_FALSE(Active("/Canvas/Objective"));
    for (const char* root : kLevelRoots) EXPECT_FALSE(Active(root)) << root;
    EXPECT_FALSE(Active("/CutSceneCam"));
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FALSE(gm->IsInvoking());
  }
}

TEST_F(GameManagerTest, CreationReadsTheLevelAndAppliesTheStoredQuality) {
  SetPref("qualitylvl", 1);  // never written by the menu; applied by index all the same
  GameManager* gm = StartLevel(3);
  EXPECT_EQ(gm->quality, 1);
  EXPECT_EQ(device->qualityLevel(), 1);
  bool bareNumber = false;
  for (auto& line : log->Lines()) bareNumber = bareNumber || line == "3";
  EXPECT_TRUE(bareNumber) << "the level number is logged on a line of its own";
}

// The sources start unequal, one on and one off, so that being left alone can be told from both
// being switched: 2, -1 and -7 must all end as true and false again.
TEST_F(GameManagerTest, SoundZeroDisablesBothSourcesOneEnablesBothAnyOtherValueLeavesThem) {
  struct Case {
    int sound;
    bool first, second;
  };
  // The scene gives the first source enabled and the second disabled.
  for (auto [sound, first, second] :
       {Case{0, false, false}, {1, true, true}, {2, true, false}, {-1, true, false}, {-7, true, false}}) {
    SCOPED_TRACE("Sound " + std::to_string(sound));
    SetPref("Sound", sound);
    GameManager* gm = Bare();
    GameObject* a = engine.CreateObject("A");
    GameObject* b = engine.CreateObject("B");
    a->AddComponent<AudioSource>();
    b->AddComponent<AudioSource>()->SetEnabled(false);
    gm->audiosource = {a, b};
    // The preference and the source list have to be in place by now, since creation is when the
    // sound setting is applied.
    Wake(gm);
    EXPECT_EQ(FieldOf(*gm, "soundState"), sound) << "the value as stored";
    EXPECT_EQ(a->GetComponent<AudioSource>()->enabled(), first);
    EXPECT_EQ(b->GetComponent<AudioSource>()->enabled(), second);
    // A controller that lived on would make the next round's a second one, which destroys its own
    // object. The frame at the end of the round carries the destruction out.
    engine.Destroy(&gm->gameObject());
    engine.Destroy(a);
    engine.Destroy(b);
    Frames();
  }
}

// ---- Won and failed ----------------------------------------------------------

TEST_F(GameManagerTest, WinningRaisesUnlockedLevelsToTheNextLevelButNeverLowersThem) {
  struct Case {
    int level, before, after;
  };
  // The result is the larger of the stored value and the level plus one. Winning level 2 with 1
  // stored gives 3, winning level 1 with 3 stored leaves 3, and winning level 4 gives 5, one past
  // the last level.
  for (auto [level, before, after] : {Case{2, 1, 3}, {1, 3, 3}, {4, 4, 5}, {1, 0, 2}, {3, 5, 5}}) {
    SCOPED_TRACE("level " + std::to_string(level) + ", UnlockLevels " + std::to_string(before));
    SetPref("UnlockLevels", before);
    StartPlaying(level)->onComplete();
    EXPECT_EQ(Pref("UnlockLevels"), after);
    EXPECT_TRUE(Active("/Canvas/LevelComplete"));
    EXPECT_EQ(timeScale(), 0);
  }
}

// Stored numbers from outside (an older build, a hand-edited store) are read
// in their key's range before any arithmetic: winning never overflows nor
// lowers the progress, and Next never writes past the last level.
TEST_F(GameManagerTest, StoredNumbersOutsideTheirRangeNeitherOverflowNorLowerTheProgress) {
  struct Case {
    int levelNo, unlockBefore, unlockAfter, levelNoAfterNext;
    const char* scene;  // after Next
  };
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  // The rows come out as if LevelNo were first held to 0 to 4 and then raised by one: the largest
  // int gives 5 and leads to LevelSelection, the smallest gives 1 and leads to GamePlay. A stored
  // unlock value above the range, such as 100, is left as it is.
  for (auto [levelNo, before, after, next, target] : {Case{kMax, 1, 5, 5, "LevelSelection"},
                                                      {kMax, kMax, kMax, 5, "LevelSelection"},
                                                      {kMin, kMin, 1, 1, "GamePlay"},
                                                      {5, 100, 100, 5, "LevelSelection"},
                                                      {4, -7, 5, 5, "LevelSelection"},
                                                      {2, kMax, kMax, 3, "GamePlay"}}) {
    SCOPED_TRACE("LevelNo " + std::to_string(levelNo) + ", UnlockLevels " + std::to_string(before));
    SetPref("UnlockLevels", before);
    // StartPlaying would not do here, since it expects an active player and a level outside one to
    // four never brings one in.
    GameManager* gm = StartLevel(levelNo);
    gm->onComplete();
    EXPECT_EQ(Pref("UnlockLevels"), after);
    EXPECT_GE(Pref("UnlockLevels"), before) << "progress never goes down";
    gm->Next();
    Frames();
    EXPECT_EQ(Pref("LevelNo"), next);
    EXPECT_EQ(scene(), target);
  }
}

TEST_F(GameManagerTest, WinningOnManyFramesInARowEndsAsOneWinAndPromptsForARatingOnce) {
  SetPref("UnlockLevels", 2);
  GameManager* gm = StartPlaying(2);
  // The unlock value comes from the level, not from the stored number. Adding one to the stored 2
  // on each of the 30 calls would end at 32 instead of 3.
  for (int frame = 0; frame < 30; ++frame) {
    gm->onComplete();
    Frames();
  }
  EXPECT_EQ(Pref("UnlockLevels"), 3);
  EXPECT_TRUE(Active("/Canvas/LevelComplete"));
  EXPECT_EQ(timeScale(), 0);
  EXPECT_EQ(review->requests, 1);
}

TEST_F(GameManagerTest, FailingShowsTheDialogFreezesTimeAndRepeatedFailsOnlyAskTheRatingPromptAgain) {
  SetPref("UnlockLevels", 2);
  GameManager* gm = StartPlaying(2);
  gm->LevelFail();
  EXPECT_TRUE(Active("/Canvas/LevelFailed"));
  EXPECT_EQ(timeScale(), 0);
  RunFor(30);  // real time runs on behind the dialog
  gm->LevelFail();
  EXPECT_TRUE(Active("/Canvas/LevelFailed"));
  EXPECT_EQ(timeScale(), 0);
  // Both fails ask for a rating, yet the store prompt has been requested only once, even with 30
  // seconds between them.
  EXPECT_EQ(review->requests, 1);
  EXPECT_EQ(Pref("UnlockLevels"), 2);
  EXPECT_EQ(Pref("LevelNo"), 2);
}

TEST_F(GameManagerTest, FailingWithoutAFailDialogKeepsTimeRunningAndStillAsksForARating) {
  GameManager* gm = StartPlaying(1);
  gm->Level_Fail = nullptr;
  gm->LevelFail();
  EXPECT_EQ(timeScale(), 1);
  EXPECT_EQ(review->requests, 1);
  // Other missing references, such as Objective, are logged as not set; this one must stay silent.
  EXPECT_EQ(LogCount("GameManager: Level_Fail"), 0u) << "the fail dialog is optional";
}

TEST_F(GameManagerTest, WithoutARatingControllerTheLevelEndsAllTheSameWithOneLogLinePerAsk) {
  GameManager* gm = StartPlaying(1);
  RemoveRatingController();
  gm->onComplete();
  gm->LevelFail();
  EXPECT_TRUE(Active("/Canvas/LevelComplete"));
  EXPECT_TRUE(Active("/Canvas/LevelFailed"));
  // One line comes from the win and one from the fail. This message is repeated for each ask,
  // unlike the one for a missing complete dialog, which is logged once.
  EXPECT_EQ(LogCount("GameManager: no rating controller; no rating prompt"), 2u);
  EXPECT_EQ(review->requests, 0);
}

TEST_F(GameManagerTest, TheOnDemandCompleteDialogFreezesTimeWithoutProgressOrRating) {
  GameManager* gm = StartPlaying(1);
  gm->levelcomoletedilaouge();
  EXPECT_TRUE(Active("/Canvas/LevelComplete"));
  EXPECT_EQ(timeScale(), 0);
  // HasKey tells a key that was never written from a stored zero, which Pref would not.
  EXPECT_FALSE(prefs->HasKey("UnlockLevels"));
  EXPECT_EQ(review->requests, 0);
}

// ---- Pause and resume --------------------------------------------------------

TEST_F(GameManagerTest, PauseShowsTheDialogAndFreezesAtTheNextProcessingOfDelayedCalls) {
  GameManager* gm = StartPlaying(1);
  gm->Pause();
  EXPECT_TRUE(Active("/Canvas/PauseDialog"));
  EXPECT_EQ(timeScale(), 1) << "not frozen inside the call";
  EXPECT_TRUE(gm->IsInvoking("FreezeTime"));
  // The freeze is a delayed call, so time stops only when the next frame processes it. Resume
  // below works inside the call and needs no frame.
  Frames();
  EXPECT_EQ(timeScale(), 0);
  gm->Resume();
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(Active("/Canvas/PauseDialog"));
}

TEST_F(GameManagerTest, ResumeBeforeThePendingFreezeCancelsIt) {
  GameManager* gm = StartPlaying(1);
  gm->Pause();
  gm->Resume();
  // The frames give a leftover freeze its chance to run. If Resume only reset the time scale, the
  // pending call would stop time again with the dialog already closed.
  Frames(5);
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(Active("/Canvas/PauseDialog"));
  EXPECT_FALSE(gm->IsInvoking("FreezeTime"));
}

TEST_F(GameManagerTest, PauseWithoutAPauseDialogDoesNothing) {
  GameManager* gm = StartPlaying(1);
  gm->Pause_Dialouge_Box = nullptr;
  gm->Pause();
  Frames();
  EXPECT_EQ(timeScale(), 1);
  // Without a dialog no freeze may be queued either, or time would stop with nothing on screen to
  // resume from.
  EXPECT_FALSE(gm->IsInvoking("FreezeTime"));
}

// ---- Leaving the scene -------------------------------------------------------

TEST_F(GameManagerTest, NextAdvancesTheLevelAndAfterTheLastGoesToLevelSelection) {
  struct Case {
    int level;
    const char* scene;
  };
  for (auto [level, target] : {Case{1, "GamePlay"}, {3, "GamePlay"}, {4, "LevelSelection"}}) {
    SCOPED_TRACE("after level " + std::to_string(level));
    StartPlaying(level)->onComplete();
    GameManager::instance(engine)->Next();
    // Next only asks for the load; the scene changes during the frame.
    Frames();
    EXPECT_EQ(scene(), target);
    EXPECT_EQ(Pref("LevelNo"), level + 1);
  }
  // The level after 3 opens on its own objective.
  SetPref("LevelNo", 3);
  // Next is called without a win here, so moving on does not depend on onComplete. Index 3 below
  // is level 4.
  StartPlaying(3)->Next();
  Frames();
  EXPECT_TRUE(Active(kObjectiveTexts[3]));
  EXPECT_TRUE(Active(kLevelRoots[3]));
  EXPECT_EQ(timeScale(), 0);
}

TEST_F(GameManagerTest, RestartAfterAFailedLevelStartsTheSameLevelAgainOnItsObjective) {
  GameManager* gm = StartPlaying(2);
  // A Ref turns false once its object is destroyed, while the plain pointer would dangle and could
  // not be tested after the reload.
  Ref<GameManager> failed(gm);
  gm->LevelFail();
  gm->Restart();
  // Restart lets time run at once. The zero checked at the end is a new freeze, made by the fresh
  // scene's own objective.
  EXPECT_EQ(timeScale(), 1);
  Frames();
  EXPECT_EQ(scene(), "GamePlay");
  EXPECT_EQ(Pref("LevelNo"), 2);
  EXPECT_FALSE(failed);
  EXPECT_NE(GameManager::instance(engine), nullptr);
  EXPECT_TRUE(Active(kObjectiveTexts[1]));
  EXPECT_FALSE(Active("/Canvas/LevelFailed"));
  EXPECT_FALSE(Active("/Player"));
  EXPECT_EQ(timeScale(), 0);
}

TEST_F(GameManagerTest, MainMenuLetsTimeRunAndLoadsTheMenu) {
  GameManager* gm = StartPlaying(1);
  gm->onComplete();
  gm->MainMenu();
  // The win had frozen time, and it must run again before the menu loads, so this is checked ahead
  // of the frame.
  EXPECT_EQ(timeScale(), 1);
  Frames();
  EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(GameManagerTest, WithoutAnAdControllerTheWayOutRunsAtOnceWithOneLogLine) {
  GameManager* gm = StartPlaying(1);
  RemoveAdController();
  gm->Pause();
  EXPECT_TRUE(Active("/Canvas/PauseDialog"));
  gm->Restart();
  // Checked before any frame runs: the load is already pending, so nothing waited for an ad.
  EXPECT_EQ(engine.pendingSceneLoad(), "GamePlay");
  // Pause and Restart each come to the ad gate, hence two lines.
  EXPECT_EQ(LogCount("GameManager: no ad controller; going on without the ad gate"), 2u);
}

// ---- The accessor --------------------------------------------------------------

TEST_F(GameManagerTest, TheAccessorReturnsTheSceneControllerWhileItsSceneLives) {
  GameManager* gm = StartLevel(1);
  EXPECT_EQ(gm, At("/GameManager")->GetComponent<GameManager>());
  EXPECT_EQ(GameManager::instance(engine), gm);
  Load("MainMenu");
  GameManager* made = GameManager::instance(engine);
  EXPECT_NE(made, nullptr);
  // The scene id is compared rather than the old pointer, because a new object may be given the
  // address of the destroyed one.
  EXPECT_EQ(made->gameObject().sceneId(), engine.activeSceneId()) << "a new one, in the menu's scene";
}

TEST_F(GameManagerTest, WithNoControllerTheAccessorMakesOneThatAnswersWinsAndFailsWithoutFailing) {
  // No scene is loaded in this test. The number is stored before the first access because that
  // access creates the controller, which reads it; level 2 is why the wins below unlock 3.
  SetPref("LevelNo", 2);
  GameManager* gm = GameManager::instance(engine);
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->gameObject().name(), "GameManager");
  EXPECT_EQ(engine.Find("GameManager"), &gm->gameObject());
  EXPECT_EQ(GameManager::instance(engine), gm);
  EXPECT_EQ(LogCount("GameManager: Objective is not set"), 1u);
  EXPECT_EQ(timeScale(), 1) << "no objective panel, so nothing freezes at creation";

  for (int frame = 0; frame < 3; ++frame) {
    gm->onComplete();
    gm->LevelFail();
    Frames();
  }
  EXPECT_EQ(Pref("UnlockLevels"), 3);
  EXPECT_EQ(LogCount("GameManager: Level_Complete_Dialogbox is not set"), 1u)
      << "once, however often it is asked";
  EXPECT_EQ(review->requests, 0) << "no rating controller in an empty world";
  // Three rounds of a win and a fail leave three of these lines, not six.
  EXPECT_EQ(LogCount("GameManager: no rating controller"), 3u);
}

TEST_F(GameManagerTest, ASecondControllerDestroysItsOwnObject) {
  GameManager* first = StartLevel(1);
  GameManager* second = Bare();
  Wake(second);
  // The Ref is taken while the second object still exists, as destruction waits for the frame. It
  // points at the object, not the component, so the test proves that the whole object goes.
  Ref<GameObject> secondObject(&second->gameObject());
  Frames();
  EXPECT_FALSE(secondObject);
  EXPECT_EQ(GameManager::instance(engine), first);
}

}  // namespace
}  // namespace morva::flow_test
