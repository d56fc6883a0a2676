// The level-complete title after the last level: a text of its own for the
// level being played, the scene's text on the others.
#include "game/flow/level_text.h"

#include <gtest/gtest.h>

#include "game/flow/game_prefs.h"
#include "platform/ui/graphic.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

TEST(LevelTextTest, TheLevelsOwnTextReplacesTheScenesAndOtherLevelsKeepIt) {
  struct Case {
    int level;
    const char* want;
  };
  for (Case c : {Case{4, "You escaped the hospital!"},
                 {1, "Level complete"},
                 {3, "Level complete"},  // an empty entry keeps the scene's text
                 {5, "Level complete"},  // past the list
                 {0, "Level complete"}}) {
    FlowWorld w;
    w.SetPref(flow::kPrefLevelNo, c.level);
    GameObject* title = w.engine.CreateObject("Title");
    title->SetActive(false);  // fields are set before the creation step, as a scene file does
    title->AddComponent<Text>()->text = "Level complete";
    title->AddComponent<LevelText>()->texts = {"", "", "", "You escaped the hospital!"};
    title->SetActive(true);
    w.Frames(1);
    EXPECT_EQ(title->GetComponent<Text>()->text, c.want) << "level " << c.level;
  }
}

}  // namespace
}  // namespace morva::flow_test
