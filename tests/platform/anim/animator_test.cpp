// The animator: entering its default state, transitions taken on boolean
// parameters (back and forth, one per frame, from any state), undeclared
// parameters, and states read from scene files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation.h"
#include "platform/anim/animation_system.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"

namespace morva::anim_test {
namespace {

// A clip that sets x to `x` and holds it (loop, so it stays playing).
AnimationClip Pose(std::string name, float x) {
  AnimationClip c;
  c.name = std::move(name);
  c.length = 1;
  c.wrap = WrapMode::loop;
  AnimationCurve curve;
  curve.property = AnimProperty::localPosition;
  // One key at time 0 makes the curve constant, so x reads the same at any moment of the clip and
  // tells which pose was applied last.
  curve.keys = {{0, {x, 0, 0}}};
  c.curves = {curve};
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    engine.log().AddSink(log);
    GameObject* morva = engine.CreateObject("Morva");
    morva->SetActive(false);  // fill in the fields before the first hooks, as a scene load does
    animation = morva->AddComponent<Animation>();
    animation->clips = {Pose("MorvaIdle", 1), Pose("MorvaWalk", 2), Pose("MorvaAttack", 3)};
    animator = morva->AddComponent<Animator>();
    animator->states = {{"Idle", "MorvaIdle"}, {"Walk", "MorvaWalk"}, {"Attack", "MorvaAttack"}};
    animator->defaultState = "Idle";
    // Each row reads from, to, parameter and the value it must have. The "*" row applies whatever
    // the current state is, while the others apply only in the state they name.
    animator->transitions = {
        {"Idle", "Walk", "isWalking", true},
        {"Walk", "Idle", "isWalking", false},
        {"*", "Attack", "isAttacking", true},
        {"Attack", "Walk", "isAttacking", false},
    };
    morva->SetActive(true);
  }
  float X() const { return animation->transform().localPosition.x; }
  size_t LogLinesWith(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& line : log->Lines()) n += line.find(fragment) != std::string::npos;
    return n;
  }

  // Members are built in the order declared, so the engine exists before Install receives it, and
  // the constructor body finds log, engine and system ready.
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  AnimationSystem& system = AnimationSystem::Install(engine);
  Animation* animation = nullptr;
  Animator* animator = nullptr;
};

using AnimatorStates = AnimatorTest;

TEST_F(AnimatorStates, StartsInTheDefaultStateAndPlaysItsClip) {
  // Activation alone enters no state: the name stays empty until the first frame has run.
  EXPECT_EQ(animator->currentState(), "");
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Idle");
  EXPECT_TRUE(animation->IsPlaying("MorvaIdle"));
  EXPECT_FLOAT_EQ(X(), 1);
}

TEST_F(AnimatorStates, SetBoolSwitchesBackAndForth) {
  engine.Step(0.1);
  // The rows run in sequence on one animator, each starting from the state the row before left.
  // After the fourth row isWalking is still true, so clearing isAttacking goes from Attack to Walk
  // and rests there until the last row clears isWalking.
  struct Case {
    const char* parameter;
    bool value;
    const char* state;
    const char* clip;
    float x;
  } cases[] = {
      {"isWalking", true, "Walk", "MorvaWalk", 2},    {"isWalking", false, "Idle", "MorvaIdle", 1},
      {"isWalking", true, "Walk", "MorvaWalk", 2},    {"isAttacking", true, "Attack", "MorvaAttack", 3},
      {"isAttacking", false, "Walk", "MorvaWalk", 2}, {"isWalking", false, "Idle", "MorvaIdle", 1},
  };
  for (const Case& c : cases) {
    animator->SetBool(c.parameter, c.value);
    EXPECT_EQ(animator->GetBool(c.parameter), c.value);
    engine.Step(0.1);
    EXPECT_EQ(animator->currentState(), c.state) << c.parameter << " = " << c.value;
    EXPECT_TRUE(animation->IsPlaying(c.clip)) << c.clip;
    EXPECT_FLOAT_EQ(X(), c.x) << c.clip;
  }
  // The fixture declares no parameters; being named by a transition is enough for SetBool to
  // accept both names without a log line.
  EXPECT_TRUE(log->Lines().empty());
}

TEST_F(AnimatorStates, StaysPutWhileNoConditionHoldsAndTakesOneTransitionPerFrame) {
  engine.Step(0.1);
  animator->SetBool("isWalking", false);
  animator->SetBool("isAttacking", false);
  for (int i = 0; i < 3; ++i) engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Idle");

  // The any-state transition fires from Idle, and does not restart its own
  // clip while the parameter stays true.
  animator->SetBool("isAttacking", true);
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Attack");
  // 0.25 + 0.25 gives 0.5: the clip's time starts from zero in the frame that enters Attack, whose
  // 0.1 is not counted. Entering the state again each frame would set the time back and miss 0.5.
  engine.Step(0.25);
  engine.Step(0.25);
  EXPECT_NEAR(animation->time(), 0.5, 1e-6) << "Attack was not entered again";

  // Two conditions true at once: one step per frame (Attack -> Walk -> Idle).
  animator->SetBool("isAttacking", false);
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Walk");
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Idle");
}

TEST_F(AnimatorStates, UndeclaredParameterIsReportedOnceAndKept) {
  // isIdle appears in no transition, so this list alone keeps the SetBool below from being
  // reported.
  animator->parameters = {{"isIdle", true}};
  animator->SetBool("isIdle", false);
  animator->SetBool("isWalking", true);  // used by a transition: declared
  EXPECT_TRUE(log->Lines().empty());
  animator->SetBool("isRunning", true);
  animator->SetBool("isRunning", false);
  animator->SetBool("isRunning", true);
  // The report does not drop the write: three calls give one line, and GetBool returns the last
  // value, true. A name that was not set reads as false.
  EXPECT_EQ(LogLinesWith("no parameter 'isRunning'"), 1u);
  EXPECT_TRUE(animator->GetBool("isRunning"));
  EXPECT_FALSE(animator->GetBool("neverSet"));

  // A transition added later finds the stored value.
  animator->transitions.push_back({"Walk", "Attack", "isRunning", true});
  engine.Step(0.1);  // enters Idle, then Idle -> Walk (isWalking)
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Attack");
}

TEST_F(AnimatorStates, InactiveAnimatorWaitsAndBadStatesAreReported) {
  engine.Step(0.1);
  animator->gameObject().SetActive(false);
  // The value is stored while the object is inactive, but no transition is taken. The state
  // survives the pause, and the first active frame goes from Idle to Walk.
  animator->SetBool("isWalking", true);
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Idle");
  animator->gameObject().SetActive(true);
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Walk");

  // A transition to a missing state is skipped (one line); a state whose
  // clip is missing is entered without a clip (one line).
  animator->transitions.insert(animator->transitions.begin(), {"Walk", "Run", "isWalking", true});
  animator->states.push_back({"Stagger", "MorvaStagger"});
  animator->transitions.push_back({"Walk", "Stagger", "isAttacking", false});
  engine.Step(0.1);
  // Nothing leads out of Stagger, since the "*" row needs isAttacking true, so the extra frame
  // checks that the state holds and neither line is logged twice.
  engine.Step(0.1);
  EXPECT_EQ(animator->currentState(), "Stagger");
  EXPECT_EQ(LogLinesWith("leads to no state ('Run')"), 1u);
  EXPECT_EQ(LogLinesWith("names no clip"), 1u);
  EXPECT_TRUE(animation->IsPlaying("MorvaWalk")) << "the last clip plays on";
}

TEST(AnimatorScene, StatesAndTransitionsLoadFromSceneFiles) {
  // The third state has no name and the third transition has text where a boolean belongs, so each
  // is left out with one log line. playAutomatically is off, so the pose comes from the Animator
  // and not from the Animation starting a clip by itself.
  constexpr const char* kScene = R"({ "objects": [ { "name": "Morva", "components": [
    { "type": "Animation", "fields": { "playAutomatically": false, "clips": [
        { "name": "MorvaIdle", "wrap": "loop", "length": 1, "curves": [
          { "property": "localPosition", "keys": [ { "time": 0, "value": [1, 0, 0] } ] } ] },
        { "name": "MorvaWalk", "wrap": "loop", "length": 1, "curves": [
          { "property": "localPosition", "keys": [ { "time": 0, "value": [2, 0, 0] } ] } ] } ] } },
    { "type": "Animator", "fields": {
        "parameters": { "isIdle": true, "isWalking": false },
        "defaultState": "Idle",
        "states": [ { "name": "Idle", "clip": "MorvaIdle" }, { "name": "Walk", "clip": "MorvaWalk" },
                    { "clip": "Nameless" } ],
        "transitions": [ { "from": "Idle", "to": "Walk", "parameter": "isWalking", "value": true },
                         { "from": "Walk", "to": "Idle", "parameter": "isWalking", "value": false },
                         { "from": "Walk", "to": "Idle", "parameter": "isWalking", "value": "no" } ] } } ] } ] })";
  auto log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  engine.log().AddSink(log);
  AnimationSystem::Install(engine);
  ComponentRegistry registry;
  registry.Add<Animation>();
  registry.Add<Animator>();
  SceneParseResult parsed = ParseSceneText(kScene, "scenes/Ward.json", registry);
  ASSERT_TRUE(parsed.document) << parsed.error;
  engine.BeginBuild();
  auto roots = BuildScene(engine, *parsed.document, registry, "scenes/Ward.json");
  engine.EndBuild(roots);

  auto* animator = engine.FindPath("/Morva")->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->states.size(), 2u);
  EXPECT_EQ(animator->transitions.size(), 2u);
  EXPECT_EQ(log->Lines().size(), 2u) << "one line per entry left out";
  EXPECT_TRUE(animator->GetBool("isIdle"));

  // The driver's way in: operations by name.
  FieldContext ctx;
  ctx.engine = &engine;
  // Enters Idle while isWalking is still false; the frame after the SetBool call then takes Idle
  // -> Walk.
  engine.Step(0.1);
  Animator::StaticType().FindMethod("SetBool")->call(*animator, Json::array({"isWalking", true}), ctx);
  engine.Step(0.1);
  EXPECT_EQ(Animator::StaticType().FindMethod("currentState")->call(*animator, Json::array(), ctx), "Walk");
  EXPECT_FLOAT_EQ(animator->transform().localPosition.x, 2);
  auto* animation = animator->GetComponent<Animation>();
  EXPECT_EQ(
      Animation::StaticType().FindMethod("IsPlaying")->call(*animation, Json::array({"MorvaWalk"}), ctx),
      true);
  // An unknown clip name is answered with false rather than an exception.
  EXPECT_EQ(Animation::StaticType().FindMethod("Play")->call(*animation, Json::array({"Nope"}), ctx), false);
}

}  // namespace
}  // namespace morva::anim_test
