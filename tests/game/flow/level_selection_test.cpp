// Level selection on the game's own "LevelSelection" scene: the clamp of
// "UnlockLevels" and the locks it removes, choosing a level (locked ones
// ignored) with its three-second loading wait in game time, the back button
// and the screen's sound.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "game/flow/level_selection.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/button.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

// Each test drives the screen as the running game would: preferences are written first, because
// the start step inside Open reads them, then the component's methods are called or its buttons
// clicked. Results are read back from the stored keys, the active objects, the log and the current
// scene.
class LevelSelectionTest : public FlowTest {
 public:
  // The screen loaded and its start step run.
  LevelSelection* Open() {
    Load("LevelSelection");
    Frames();
    return engine.FindComponent<LevelSelection>();
  }
  bool Locked(int level) { return Active("/Canvas/Levels/Level" + std::to_string(level) + "/Lock"); }
  // One character per level from 1 to 4, "L" while its lock is showing: three unlocked levels read
  // "---L".
  std::string Locks() {
    std::string out;
    for (int level = 1; level <= 4; ++level) out += Locked(level) ? "L" : "-";
    return out;
  }
};

TEST_F(LevelSelectionTest, TheStoredUnlockCountIsClampedAndUnlocksThatManyLevels) {
  struct Case {
    std::optional<int> stored;
    std::optional<int> after;
    const char* locks;
  };
  // Only the first row spells out Case; the element type is deduced from it and the other braces
  // follow. A count of 0 is raised to 1 and 5 is lowered to 4, but -1 stays as stored and locks
  // even level 1.
  for (auto [stored, after, locks] : {Case{std::nullopt, 1, "-LLL"},
                                      {0, 1, "-LLL"},
                                      {1, 1, "-LLL"},
                                      {3, 3, "---L"},
                                      {4, 4, "----"},
                                      {5, 4, "----"},
                                      {-1, -1, "LLLL"}}) {
    SCOPED_TRACE("UnlockLevels " + (stored ? std::to_string(*stored) : std::string("never written")));
    // Without this the first row would not be a missing key, and later rows would start from the
    // count the previous one left behind.
    prefs->DeleteAll();
    if (stored) SetPref("UnlockLevels", *stored);
    Open();
    // The clamped count is written back to the store, not just used for the locks.
    EXPECT_EQ(Pref("UnlockLevels"), *after);
    EXPECT_EQ(Locks(), locks);
    EXPECT_EQ(timeScale(), 1);
  }
}

TEST_F(LevelSelectionTest, ALockedLevelIsIgnoredOnceTheGateHasRun) {
  LevelSelection* screen = Open();
  screen->OnLevelSelect(2);
  // Longer than the three-second wait, so a load started by mistake would show in the scene check
  // below.
  RunFor(5);
  EXPECT_FALSE(Active("/Canvas/Loading"));
  EXPECT_FALSE(prefs->HasKey("LevelNo"));
  EXPECT_EQ(scene(), "LevelSelection");
}

TEST_F(LevelSelectionTest, AnUnlockedLevelIsStoredAtOnceAndGamePlayLoadsThreeSecondsOfGameTimeLater) {
  SetPref("UnlockLevels", 2);
  LevelSelection* screen = Open();
  screen->OnLevelSelect(2);
  EXPECT_TRUE(Active("/Canvas/Loading"));
  EXPECT_EQ(Pref("LevelNo"), 2);
  // 2.75 s and then 3.25 s in total lie on either side of the three seconds, with room for the
  // length of a frame.
  RunFor(2.75);
  EXPECT_EQ(scene(), "LevelSelection");
  RunFor(0.5);
  EXPECT_EQ(scene(), "GamePlay");
  // The level object that is active shows that GamePlay took the number stored before the load.
  EXPECT_TRUE(Active("/Level2"));
}

TEST_F(LevelSelectionTest, ASecondChoiceDuringTheWaitIsTheLevelTheFirstLoadStarts) {
  SetPref("UnlockLevels", 4);
  LevelSelection* screen = Open();
  screen->OnLevelSelect(2);
  RunFor(1);
  screen->OnLevelSelect(3);
  // The second choice overwrites the stored number at once but does not restart the wait.
  EXPECT_EQ(Pref("LevelNo"), 3);
  RunFor(2.25);  // 3.25 s after the first choice, 2.25 s after the second
  ASSERT_EQ(scene(), "GamePlay");
  EXPECT_TRUE(Active("/Level3"));
  EXPECT_FALSE(Active("/Level2"));
}

TEST_F(LevelSelectionTest, ALevelNumberWithNoButtonIsAConfigurationErrorNotACrash) {
  // With all four levels unlocked, a lock cannot be what stops the calls below.
  SetPref("UnlockLevels", 4);
  LevelSelection* screen = Open();
  // The driver can call it with any int; the lowest has no index below it.
  for (int no : {0, 5, std::numeric_limits<int>::min()}) screen->OnLevelSelect(no);
  // The index is the level number minus one, so 0 gives -1 and 5 gives 4.
  EXPECT_EQ(LogCount("LevelSelection: Level[-1] is not set"), 1u);
  // The lowest int is reported as it is, since subtracting one from it would overflow.
  EXPECT_EQ(LogCount("LevelSelection: Level[-2147483648] is not set"), 1u);
  EXPECT_EQ(LogCount("LevelSelection: Level[4] is not set"), 1u);
  EXPECT_FALSE(Active("/Canvas/Loading"));
  EXPECT_FALSE(prefs->HasKey("LevelNo"));
}

TEST_F(LevelSelectionTest, BackShowsTheLoadingOverlayAndLoadsTheMenuAtTheEndOfTheFrame) {
  LevelSelection* screen = Open();
  screen->onBack();
  EXPECT_TRUE(Active("/Canvas/Loading"));
  // The load is only pending here; the scene changes when the frame ends.
  EXPECT_EQ(engine.pendingSceneLoad(), std::optional<std::string>("MainMenu"));
  Frames();
  EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(LevelSelectionTest, TheScreensMusicFollowsTheStoredSound) {
  struct Case {
    int sound;
    bool enabled;
    bool sceneEnabled;  // as the test sets it before the start step
  };
  // For 0 and 1 the source starts in the opposite state, so only the start step can have set it.
  // The value 2 is tried from both states to show that neither is changed.
  for (auto [sound, enabled, sceneEnabled] :
       {Case{0, false, true}, {1, true, false}, {2, false, false}, {2, true, true}, {-1, true, true}}) {
    SCOPED_TRACE("Sound " + std::to_string(sound));
    SetPref("Sound", sound);
    Load("LevelSelection");
    // This has to come between the load and the first frame, because the start step runs in that
    // frame.
    At("/LevelMusic")->GetComponent<AudioSource>()->SetEnabled(sceneEnabled);
    Frames();
    EXPECT_EQ(SourceEnabled("/LevelMusic"), enabled);
    EXPECT_EQ(FieldOf(*engine.FindComponent<LevelSelection>(), "soundState"), sound) << "the value as stored";
  }
}

TEST_F(LevelSelectionTest, EachLevelButtonChoosesItsOwnLevel) {
  SetPref("UnlockLevels", 4);
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    LevelSelection* screen = Open();
    // Clicking goes through the button's own wiring in the scene, so a button bound to the wrong
    // number fails here.
    At("/Canvas/Levels/Level" + std::to_string(level))->GetComponent<Button>()->Click();
    EXPECT_EQ(Pref("LevelNo"), level);
    EXPECT_EQ(screen->Type().FindField("selectedLevel")->get(*screen), level);
  }
}

}  // namespace
}  // namespace morva::flow_test
