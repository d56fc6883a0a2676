// The reward dialogue's countdown bar: only an empty bar (or the dialogue's
// button) closes the dialogue and fails the level, once.
#include <functional>

#include "game/flow/game_manager.h"
#include "game/world/anim_bar.h"
#include "platform/anim/animation_system.h"
#include "platform/anim/animator.h"
#include "platform/ui/graphic.h"
#include "tests/game/world/world_test_support.h"

namespace morva::world_test {
namespace {

// The gameplay scene's part the bar needs: the level controller with its
// level-failed panel, and the reward dialogue with the bar on its child.
class BarWorld : public World {
 public:
  BarWorld() {
    AnimationSystem::Install(engine);
    levelFail = Spawn("LevelFail");
    levelFail->SetActive(false);
    manager = Spawn("GameManager")->AddComponent<GameManager>();
    manager->Level_Fail = levelFail;
    dialogue = Spawn("RewardDialogue");
    GameObject* barObject = engine.CreateObject("Bar", dialogue);
    image = barObject->AddComponent<Image>();
    animator = barObject->AddComponent<Animator>();
    bar = barObject->AddComponent<ANimBAr>();
    bar->RewardDialogue = dialogue;
    Frames(1);
    log->Clear();
  }

  // The state the design promises once the dialogue has been closed.
  void ExpectClosed(const std::string& what) {
    EXPECT_FALSE(dialogue->activeSelf()) << what;
    EXPECT_TRUE(levelFail->activeSelf()) << what;
    EXPECT_EQ(engine.time().timeScale(), 0.0f) << what;
    EXPECT_FALSE(animator->enabled()) << what;
    EXPECT_FALSE(bar->enabled()) << what;
  }
  void ExpectOpen(const std::string& what) {
    EXPECT_TRUE(dialogue->activeSelf()) << what;
    EXPECT_FALSE(levelFail->activeSelf()) << what;
    EXPECT_EQ(engine.time().timeScale(), 1.0f) << what;
    EXPECT_TRUE(animator->enabled()) << what;
    EXPECT_TRUE(bar->enabled()) << what;
  }

  GameObject* levelFail = nullptr;
  GameManager* manager = nullptr;
  GameObject* dialogue = nullptr;
  Image* image = nullptr;
  Animator* animator = nullptr;
  ANimBAr* bar = nullptr;
};

class ANimBArTest : public ::testing::Test, public BarWorld {};

using ANimBArFill = ANimBArTest;
using ANimBArButton = ANimBArTest;
using ANimBArConfig = ANimBArTest;

TEST_F(ANimBArFill, OnlyAnExactlyEmptyBarClosesTheDialogue) {
  for (float fill : {1.0f, 0.5f, 0.001f, 1e-30f}) {
    image->fillAmount = fill;
    Frames(3);
    ExpectOpen("fill " + std::to_string(fill));
  }
  image->fillAmount = 0.0f;
  Frames(1);
  ExpectClosed("fill 0");
}

TEST_F(ANimBArFill, ItClosesOnceAndStaysClosed) {
  image->fillAmount = 0.0f;
  Frames(1);
  ExpectClosed("emptied");
  // Were it still watching, a second close would fail the level again.
  levelFail->SetActive(false);
  engine.time().SetTimeScale(1);
  Frames(5);
  EXPECT_FALSE(levelFail->activeSelf());
  EXPECT_EQ(engine.time().timeScale(), 1.0f);
}

TEST_F(ANimBArButton, TheButtonClosesItAtOnceWhileTheBarRuns) {
  image->fillAmount = 0.6f;
  engine.time().SetTimeScale(0);  // the dialogue may hold the game still
  Call(*bar, "DialoguesOff");
  ExpectClosed("button");
  Frames(3);
  ExpectClosed("frames later");
}

TEST_F(ANimBArConfig, AMissingReferenceIsOneLineAndTheStepStopsThere) {
  struct Case {
    const char* what;
    std::function<void(BarWorld&)> breakIt;
    const char* line;
    bool dialogueHidden;
    bool levelFailed;
  };
  const Case cases[] = {
      {"no dialogue", [](BarWorld& w) { w.bar->RewardDialogue = nullptr; },
       "ANimBAr: RewardDialogue is not set", false, false},
      {"no animator", [](BarWorld& w) { w.engine.Destroy(w.animator); },
       "ANimBAr: there is no Animator on /RewardDialogue/Bar", true, true},
      {"no image", [](BarWorld& w) { w.engine.Destroy(w.image); },
       "ANimBAr: there is no Image on /RewardDialogue/Bar", false, false},
  };
  for (const Case& c : cases) {
    BarWorld w;  // a fresh world per case
    c.breakIt(w);
    w.Frames(1);  // destroys take effect
    if (Image* still = w.bar->GetComponent<Image>()) still->fillAmount = 0.0f;
    w.Frames(5);
    EXPECT_EQ(w.log->Count(c.line), 1u) << c.what;
    EXPECT_EQ(w.dialogue->activeSelf(), !c.dialogueHidden) << c.what;
    EXPECT_EQ(w.levelFail->activeSelf(), c.levelFailed) << c.what;
    EXPECT_TRUE(w.bar->enabled()) << c.what;
  }
}

}  // namespace
}  // namespace morva::world_test
