// The game's three scene files as data: they load without a problem line,
// every button reaches an operation that exists, the screen controllers'
// references are all set, UI objects have a layout, and a player can go from
// the menu through two levels and back by tapping the buttons alone.
#include <gtest/gtest.h>

#include <string>

#include "ads/plexo_admb_ads_controller.h"
#include "engagement/rating_controller_based_on_time.h"
#include "game/flow/game_manager.h"
#include "platform/reflect/builder.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

// Adds a tap to the flow fixture, so the tests press buttons as a player can: found by path, and
// only while shown.
class FlowTestScenes : public FlowTest {
 public:
  // A fatal assertion in googletest returns only from its own function, so a missing or hidden
  // button ends Click but not the test that called it. The failure is recorded and the test runs
  // on.
  void Click(std::string_view path) {
    GameObject* g = At(path);
    ASSERT_NE(g, nullptr) << path;
    ASSERT_TRUE(g->activeInHierarchy()) << path << " is not shown";
    auto* button = g->GetComponent<Button>();
    ASSERT_NE(button, nullptr) << path;
    button->Click();
  }
};

// The component a button call names, found as a click finds it.
const Component* Callee(const GameObject& target, const std::string& type) {
  // Climbs from a component's own type through its bases, so a call that names a base class still
  // finds the derived component. The first match in component order wins, and null means the
  // object has none.
  for (auto& c : target.components())
    for (const TypeInfo* t = &c->Type(); t; t = t->base)
      if (t->name == type) return c.get();
  return nullptr;
}

TEST_F(FlowTestScenes, EachSceneLoadsCleanWithItsControllerFullyWiredAndEveryButtonBound) {
  struct Case {
    const char* scene;
    const char* controller;
  };
  // The first element spells out Case so that the list's element type can be deduced; the bare
  // braces after it could not supply one.
  for (auto [name, controller] :
       {Case{"MainMenu", "MainMenu"}, {"LevelSelection", "LevelSelection"}, {"GamePlay", "GameManager"}}) {
    SCOPED_TRACE(name);
    log->Clear();
    Load(name);
    for (auto& line : log->Lines()) EXPECT_NE(line.rfind("Scene:", 0), 0u) << line;

    int controllers = 0, ads = 0, ratings = 0;
    for (Component* c : engine.FindComponents(Component::StaticType())) {
      GameObject& g = c->gameObject();
      // The scenes load one after another into the same engine, so objects that belong to neither
      // the active scene nor the keep-alive scene are skipped. The latter counts because a
      // long-lived controller may sit there.
      if (g.sceneId() != engine.activeSceneId() && g.sceneId() != Engine::kKeepAliveScene) continue;
      const std::string& type = c->Type().name;
      ads += type == "PlexoAdmbAdsController";
      ratings += type == "RatingControllerBasedOnTime";
      if (type == controller) {
        ++controllers;
        for (const FieldInfo* f : c->Type().AllFields()) {
          if (!f->isReference) continue;
          Json value = f->get(*c);
          EXPECT_FALSE(value.is_null()) << controller << "." << f->name;
          // A list of references passes only if its elements read back as strings, so an unset
          // element fails here. An empty list passes, since the loop then checks nothing.
          if (value.is_array()) {
            for (auto& e : value)
              EXPECT_TRUE(e.is_string()) << controller << "." << f->name << ": " << e.dump();
          }
        }
      }
      if (type == "Button") {
        for (const ButtonCall& call : static_cast<Button*>(c)->onClick) {
          // A target named by path is looked up again when the scene's copy
          // of a long-lived controller has gone (as a click does).
          GameObject* target = call.target.Get();
          if (!target && !call.targetPath.empty()) target = engine.FindPath(call.targetPath);
          ASSERT_NE(target, nullptr) << g.path();
          const Component* callee = Callee(*target, call.component);
          ASSERT_NE(callee, nullptr) << g.path() << " calls " << call.component;
          const MethodInfo* m = callee->Type().FindMethod(call.method);
          ASSERT_NE(m, nullptr) << g.path() << " calls " << call.component << "." << call.method;
          EXPECT_EQ(m->arity, static_cast<int>(call.args.size())) << g.path();
        }
      }
      const bool drawn = type == "Image" || type == "Text" || type == "Button";
      if (drawn) {
        EXPECT_NE(g.GetComponent<RectTransform>(), nullptr) << g.path() << " has no layout";
      }
    }
    EXPECT_EQ(controllers, 1);
    // Tallied over the loaded scene and the keep-alive scene together: a second copy left over
    // after a later load would give 2, a lost one 0.
    EXPECT_EQ(ads, 1);
    EXPECT_EQ(ratings, 1);
  }
}

TEST_F(FlowTestScenes, TheObjectivePanelTellsThePlayerOfEachLevelWhatToDo) {
  Load("GamePlay");
  GameObject* objective = At("/Canvas/Objective");
  ASSERT_NE(objective, nullptr);
  for (size_t i = 0; i < 4; ++i) {
    GameObject* line = objective->GetChild(i);
    ASSERT_NE(line, nullptr);
    auto* text = line->GetComponent<Text>();
    ASSERT_NE(text, nullptr) << line->path();
    EXPECT_NE(text->text.find("exit"), std::string::npos) << text->text;
  }
}

TEST_F(FlowTestScenes, APlayerTapsFromTheMenuThroughTwoLevelsAndBackToTheMenu) {
  Load("MainMenu");
  Frames();
  Click("/Canvas/PrivacyDialog/Box/Agree");
  Click("/Canvas/Play");
  Frames(2);
  ASSERT_EQ(scene(), "LevelSelection");

  Click("/Canvas/Levels/Level1");
  EXPECT_TRUE(Active("/Canvas/Loading"));
  RunFor(3.25);
  ASSERT_EQ(scene(), "GamePlay");
  // The level opens frozen under its objective panel, and time runs only after OK. That is why the
  // waits for the player to appear come after that tap.
  EXPECT_EQ(timeScale(), 0);
  Click("/Canvas/Objective/OK");
  RunFor(10.5);
  EXPECT_TRUE(Active("/Player"));

  Click("/Canvas/controlls/PauseButton");
  Frames();
  EXPECT_EQ(timeScale(), 0);
  Click("/Canvas/PauseDialog/Box/Resume");
  EXPECT_EQ(timeScale(), 1);

  // Reaching the exit is play rather than a button, so the test reports it to the controller
  // directly. The instance is fetched at each use because a pointer kept across a scene load might
  // no longer be valid.
  GameManager::instance(engine)->onComplete();  // the exit found
  // Completing level 1 unlocks level 2 before Next is tapped. Next then selects it, and GamePlay
  // comes up again with the second objective.
  EXPECT_EQ(Pref("UnlockLevels"), 2);
  Click("/Canvas/LevelComplete/Box/Next");
  Frames();
  ASSERT_EQ(scene(), "GamePlay");
  EXPECT_EQ(Pref("LevelNo"), 2);
  EXPECT_TRUE(Active("/Canvas/Objective/Level2Objective"));
  Click("/Canvas/Objective/OK");
  RunFor(8.5);
  EXPECT_TRUE(Active("/Player"));

  GameManager::instance(engine)->LevelFail();  // caught
  Click("/Canvas/LevelFailed/Box/Restart");
  Frames();
  EXPECT_TRUE(Active("/Canvas/Objective/Level2Objective"));
  Click("/Canvas/Objective/OK");
  RunFor(8.5);
  GameManager::instance(engine)->LevelFail();
  Click("/Canvas/LevelFailed/Box/MainMenu");
  Frames(2);
  ASSERT_EQ(scene(), "MainMenu");
  // LevelFail stops time, so leaving through the failure dialogue has to set the scale back to 1,
  // or the menu would stay frozen.
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(Active("/Canvas/PrivacyDialog"));
  EXPECT_EQ(review->requests, 1) << "one rating prompt in well under the interval";
  EXPECT_NE(PlexoAdmbAdsController::instance(engine), nullptr);
  EXPECT_NE(RatingControllerBasedOnTime::instance(engine), nullptr);
}

}  // namespace
}  // namespace morva::flow_test
