// Clip animation: what a clip writes at and between its keys for each
// property and wrap mode, Play and Stop, game time and time scale, inactive
// objects, clips read from scene files, and objects destroyed mid-clip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation.h"
#include "platform/anim/animation_system.h"
#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/graphic.h"

namespace morva::anim_test {
namespace {

// The target is a path of child names below the animated object, such as "Wheel/Hub"; an empty one
// means the object itself. Unless `step` is set, the curve blends between its keys.
AnimationCurve Curve(std::string target, AnimProperty property, std::vector<Keyframe> keys,
                     bool step = false) {
  AnimationCurve c;
  c.target = std::move(target);
  c.property = property;
  c.keys = std::move(keys);
  c.step = step;
  return c;
}

// A length of 0 leaves the duration to the last key of the curves.
AnimationClip Clip(std::string name, float length, WrapMode wrap, std::vector<AnimationCurve> curves) {
  AnimationClip c;
  c.name = std::move(name);
  c.length = length;
  c.wrap = wrap;
  c.curves = std::move(curves);
  return c;
}

// x goes 0 -> 10 over 1 s.
AnimationClip Slide(std::string name, WrapMode wrap) {
  // With these keys x is ten times the clip time, so the tests below read the clock of a clip from
  // the position: x = 2.5 means 0.25 s into it.
  return Clip(std::move(name), 1, wrap,
              {Curve("", AnimProperty::localPosition, {{0, {0, 0, 0}}, {1, {10, 0, 0}}})});
}

// The tolerance absorbs float rounding from blending and from turning angles into quaternions and
// back.
void ExpectNear(Vec3 actual, Vec3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// A rotation about the up axis by `yaw` degrees turns forward to (sin, 0, cos).
void ExpectYaw(Quat rotation, float yaw, const std::string& what) {
  // For a yaw of 90 the angle is about 1.571 and the expected vector (1, 0, 0). Comparing the
  // turned vector avoids the trouble that a quaternion and its negative are the same rotation. A
  // roll about the forward axis would not show here.
  const float r = yaw * 3.14159265f / 180.0f;
  ExpectNear(rotation * Vec3::Forward(), {std::sin(r), 0, std::cos(r)}, what);
}

// The order of the members matters: the engine is built before the animation system, which is
// installed into it. The constructor's body runs after all of them, so the sink is ready to be
// added.
class AnimTest : public ::testing::Test {
 protected:
  AnimTest() { engine.log().AddSink(log); }

  // The component is added to an active object before its clips are set. No frame runs in between,
  // so the first Step already finds the clips.
  Animation* NewAnimation(std::string name, std::vector<AnimationClip> clips) {
    auto* anim = engine.CreateObject(std::move(name))->AddComponent<Animation>();
    anim->clips = std::move(clips);
    return anim;
  }
  // Frames of `dt` real seconds until `seconds` have passed.
  void Run(double seconds, double dt = 0.25) {
    // The small margin keeps rounding in the summed `t` from adding a frame. Run(0.5) makes two
    // frames of 0.25; a time that is not a multiple of `dt` is rounded up to a whole frame.
    for (double t = 0; t < seconds - 1e-9; t += dt) engine.Step(dt);
  }
  size_t LogLinesWith(const std::string& fragment) const {
    size_t n = 0;
    // Each line adds 0 or 1, so a line that holds the fragment twice still counts once.
    for (const auto& line : log->Lines()) n += line.find(fragment) != std::string::npos;
    return n;
  }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  AnimationSystem& system = AnimationSystem::Install(engine);
};

using AnimCurves = AnimTest;
using AnimPlayback = AnimTest;
using AnimSceneData = AnimTest;

// ---- Sampling -----------------------------------------------------------------

TEST(AnimSampling, CurvesReadKeysAndLerpBetweenThem) {
  const AnimationCurve linear =
      Curve("", AnimProperty::localScale, {{0.5f, {1, 1, 1}}, {1.5f, {3, 1, -1}}, {2, {3, 5, -1}}});
  // The same keys are used with stepping on, so the two columns below differ only by how a time
  // between keys is read: blended, or held at the last key passed.
  const AnimationCurve stepped = Curve("", AnimProperty::localPosition, linear.keys, true);
  struct Case {
    float time;
    Vec3 linear, stepped;
  } cases[] = {
      {0.0f, {1, 1, 1}, {1, 1, 1}},      // before the first key: its value
      {0.5f, {1, 1, 1}, {1, 1, 1}},      // on a key
      {1.0f, {2, 1, 0}, {1, 1, 1}},      // halfway between keys
      {1.5f, {3, 1, -1}, {3, 1, -1}},    // on an inner key
      {1.875f, {3, 4, -1}, {3, 1, -1}},  // three quarters of the last span
      {9.0f, {3, 5, -1}, {3, 5, -1}},    // after the last key: its value
  };
  // At 1.875 the span from 1.5 to 2 is 0.75 done, so y blends to 1 + 0.75 * 4 = 4, while the
  // stepped curve still shows the 1 of its key at 1.5.
  for (const Case& c : cases) {
    ExpectNear(linear.Evaluate(c.time), c.linear, "linear at " + std::to_string(c.time));
    ExpectNear(stepped.Evaluate(c.time), c.stepped, "stepped at " + std::to_string(c.time));
  }
}

// The clip is 2 s long. Loop takes off whole lengths: 4.25 becomes 0.25. Ping-pong repeats every 4
// s and runs back in the second half: 2.5 becomes 4 - 2.5 = 1.5, and 4.5 becomes 0.5. Once holds
// at 2 and counts as finished from exactly 2.0 on.
TEST(AnimSampling, WrapModesMapElapsedTimeToClipTime) {
  struct Case {
    WrapMode wrap;
    double elapsed;
    float clipTime;
    bool finished;
  } cases[] = {
      {WrapMode::once, 0.5, 0.5f, false},     {WrapMode::once, 2.0, 2.0f, true},
      {WrapMode::once, 7.0, 2.0f, true},      {WrapMode::loop, 0.5, 0.5f, false},
      {WrapMode::loop, 2.5, 0.5f, false},     {WrapMode::loop, 4.25, 0.25f, false},
      {WrapMode::pingPong, 0.5, 0.5f, false}, {WrapMode::pingPong, 2.0, 2.0f, false},
      {WrapMode::pingPong, 2.5, 1.5f, false}, {WrapMode::pingPong, 4.5, 0.5f, false},
  };
  for (const Case& c : cases) {
    // The clip has no curves: mapping the time needs only the length and the wrap mode.
    AnimationClip clip = Clip("C", 2, c.wrap, {});
    EXPECT_NEAR(clip.WrapTime(c.elapsed), c.clipTime, 1e-5) << WrapModeName(c.wrap) << " at " << c.elapsed;
    EXPECT_EQ(clip.Finished(c.elapsed), c.finished) << WrapModeName(c.wrap) << " at " << c.elapsed;
  }
  // Without a length, the last key ends the clip.
  AnimationClip keyed =
      Clip("K", 0, WrapMode::once, {Curve("", AnimProperty::localScale, {{0, {}}, {0.75f, {}}})});
  EXPECT_FLOAT_EQ(keyed.Duration(), 0.75f);
}

TEST_F(AnimCurves, EachPropertyIsWrittenOnItsTarget) {
  Animation* anim = NewAnimation(
      "Cart", {Clip("Roll", 1, WrapMode::once,
                    {Curve("", AnimProperty::localPosition, {{0, {0, 0, 0}}, {1, {4, 0, 2}}}),
                     Curve("Wheel", AnimProperty::localEulerAngles, {{0, {0, 0, 0}}, {1, {0, 0, 80}}}),
                     Curve("Wheel/Hub", AnimProperty::localScale, {{0, {1, 1, 1}}, {1, {3, 3, 3}}}),
                     Curve("Lamp", AnimProperty::active, {{0, {0, 0, 0}}, {0.5f, {1, 0, 0}}})})});
  GameObject* cart = &anim->gameObject();
  // The children are made after the clip but before Play. Their names and nesting have to match
  // the paths in the curves, as that is how a curve finds its object.
  GameObject* wheel = engine.CreateObject("Wheel", cart);
  GameObject* hub = engine.CreateObject("Hub", wheel);
  GameObject* lamp = engine.CreateObject("Lamp", cart);
  ASSERT_TRUE(anim->Play("Roll"));

  // Play was called between frames, so this first frame already takes the clip to 0.25 s: x is 4 *
  // 0.25 = 1, the angle 80 * 0.25 = 20 and the scale 1 + 2 * 0.25 = 1.5.
  engine.Step(0.25);
  ExpectNear(cart->transform().localPosition, {1, 0, 0.5f}, "position at 0.25");
  ExpectNear(wheel->transform().localEulerAngles(), {0, 0, 20}, "rotation at 0.25");
  ExpectNear(hub->transform().localScale, {1.5f, 1.5f, 1.5f}, "scale at 0.25");
  EXPECT_FALSE(lamp->activeSelf()) << "active is stepped: off until its 0.5 key";
  // The clip time is now exactly 0.5, and a key counts from its own time on, so the lamp is lit in
  // this frame. An active curve uses only the x of its value, where 1 is on.
  engine.Step(0.25);
  EXPECT_TRUE(lamp->activeSelf());
  ExpectNear(wheel->transform().localEulerAngles(), {0, 0, 40}, "rotation at 0.5");
  Run(0.75);  // past the end: the last frame holds
  ExpectNear(cart->transform().localPosition, {4, 0, 2}, "position after the end");
  ExpectNear(hub->transform().localScale, {3, 3, 3}, "scale after the end");
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(AnimCurves, DoorClipSwingsItsLeafAQuarterTurnInOneSecond) {
  Animation* anim = NewAnimation(
      "Room1Door",
      {Clip("R1_Left", 1, WrapMode::once,
            {Curve("Leaf", AnimProperty::localEulerAngles, {{0, {0, 0, 0}}, {1, {0, 90, 0}}})})});
  GameObject* leaf = engine.CreateObject("Leaf", &anim->gameObject());
  // The clip has no position curve. This offset makes it visible if playing were to touch a
  // property the clip does not name.
  leaf->transform().localPosition = {0.5f, 0, 0};
  ASSERT_TRUE(anim->Play("R1_Left"));
  // Four frames of 0.25 s turn the leaf by 22.5 degrees each; the last two run past the end and
  // must leave it at 90.
  const float expected[] = {22.5f, 45, 67.5f, 90, 90, 90};
  for (float yaw : expected) {
    engine.Step(0.25);
    ExpectYaw(leaf->transform().localRotation, yaw, "yaw " + std::to_string(yaw));
  }
  ExpectNear(leaf->transform().localPosition, {0.5f, 0, 0}, "the hinge does not move");
  EXPECT_FALSE(anim->IsPlaying("R1_Left"));
}

// A countdown bar: the fill runs down to exactly 0 and stays there; an
// object without an Image is left alone.
TEST_F(AnimCurves, FillAmountRunsABarDownToExactlyZero) {
  Animation* anim = NewAnimation(
      "Bar", {Clip("Drain", 2, WrapMode::once,
                   {Curve("", AnimProperty::fillAmount, {{0, {1, 0, 0}}, {2, {0, 0, 0}}}),
                    Curve("Plain", AnimProperty::fillAmount, {{0, {1, 0, 0}}, {2, {0, 0, 0}}})})});
  auto* image = anim->gameObject().AddComponent<Image>();
  // This child has no Image although the clip has a fill curve for it. The missing component must
  // not stop the other curve.
  engine.CreateObject("Plain", &anim->gameObject());
  ASSERT_TRUE(anim->Play("Drain"));
  Run(0.5);
  EXPECT_FLOAT_EQ(image->fillAmount, 0.75f);
  // This brings the total to 2.25 s, past the 2 s length. The exact comparison after it would fail
  // if the bar kept a small remainder from blending.
  Run(1.75);
  EXPECT_EQ(image->fillAmount, 0.0f) << "the last key is written exactly";
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(AnimCurves, LoopAndPingPongKeepPlaying) {
  Animation* anim = NewAnimation("Fan", {Slide("Loop", WrapMode::loop), Slide("Swing", WrapMode::pingPong)});
  Vec3& pos = anim->transform().localPosition;
  anim->Play("Loop");
  // 1.25 s into a loop of 1 s is clip time 0.25, so x is 2.5.
  Run(1.25);
  EXPECT_NEAR(pos.x, 2.5f, 1e-3f);
  EXPECT_TRUE(anim->IsPlaying("Loop"));
  // Playing another clip replaces the current one and starts at its own 0. After 1.5 s the swing
  // is on its way back at 2 - 1.5 = 0.5; one second later, at 2.5 s, it is at 0.5 on the way out.
  anim->Play("Swing");
  Run(1.5);
  EXPECT_NEAR(pos.x, 5.0f, 1e-3f) << "half way back";
  Run(1.0);
  EXPECT_NEAR(pos.x, 5.0f, 1e-3f) << "half way out again";
  EXPECT_TRUE(anim->IsPlaying("Swing"));
  EXPECT_FALSE(anim->IsPlaying("Loop"));
}

// ---- Play, Stop and time ----------------------------------------------------------

TEST_F(AnimPlayback, PlayRestartsFromTheBeginning) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::once)});
  Vec3& pos = anim->transform().localPosition;
  anim->Play("Up");
  Run(0.75);
  EXPECT_NEAR(pos.x, 7.5f, 1e-3f);
  // The clip stands at 0.75 here. If Play merely carried on, the next frame would give x = 10
  // instead of 2.5.
  anim->Play("Up");
  engine.Step(0.25);
  EXPECT_NEAR(pos.x, 2.5f, 1e-3f);
  Run(1.0);
  EXPECT_FALSE(anim->isPlaying());
  // A finished clip plays again from 0 too.
  anim->Play("Up");
  engine.Step(0.25);
  EXPECT_NEAR(pos.x, 2.5f, 1e-3f);
  EXPECT_TRUE(anim->IsPlaying("Up"));
}

// Played inside a frame: sampled at 0 in that frame's Late phase.
class Starter : public Behaviour {
  MORVA_COMPONENT(Starter, Behaviour)
 public:
  // The Ref tests false once its object is destroyed, so Update can check it before use where a
  // plain pointer would dangle.
  Ref<Animation> target;
  bool fire = false;

 protected:
  void Update() override {
    // The test sets the flag between frames, and the clip is then started from inside Step.
    // Clearing the flag below makes it one start only, as a Play in each frame would hold the clip
    // at 0.
    if (fire && target) target->Play("Up");
    fire = false;
  }
};
MORVA_DEFINE_COMPONENT(Starter)
void Starter::Describe(TypeBuilder<Starter>&) {}

TEST_F(AnimPlayback, ClipPlayedDuringAFrameStartsAtZeroInThatFrame) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::once)});
  // Starting at -3 tells a clip sampled at 0 from one that has not been sampled yet.
  anim->transform().localPosition = {-3, 0, 0};
  auto* starter = engine.CreateObject("Button")->AddComponent<Starter>();
  starter->target = anim;
  engine.Step(0.25);  // start hooks
  starter->fire = true;
  // Play happens in this frame's Update, and the frame's own 0.25 s is not counted for the clip.
  // Otherwise x would be 2.5 here instead of 0.
  engine.Step(0.25);
  EXPECT_NEAR(anim->transform().localPosition.x, 0.0f, 1e-3f);
  engine.Step(0.25);
  EXPECT_NEAR(anim->transform().localPosition.x, 2.5f, 1e-3f);
}

TEST_F(AnimPlayback, UnknownClipLogsOneLineAndKeepsWhatPlays) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::once)});
  anim->Play("Up");
  engine.Step(0.25);
  EXPECT_FALSE(anim->Play("Down"));
  EXPECT_EQ(LogLinesWith("no clip named 'Down'"), 1u);
  EXPECT_TRUE(anim->IsPlaying("Up"));
  EXPECT_FALSE(anim->IsPlaying("Down"));
  // The clip reaches 0.5 s and x = 5. Had the failed Play stopped or restarted it, x would be 2.5.
  engine.Step(0.25);
  EXPECT_NEAR(anim->transform().localPosition.x, 5.0f, 1e-3f);
}

TEST_F(AnimPlayback, StopHoldsThePose) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::loop)});
  anim->Play("Up");
  Run(0.5);
  anim->Stop();
  // Stop takes effect at once, without a frame in between. It does not rewind: the position stays
  // at the 5 reached after 0.5 s.
  EXPECT_FALSE(anim->isPlaying());
  Run(1.0);
  EXPECT_NEAR(anim->transform().localPosition.x, 5.0f, 1e-3f);
}

TEST_F(AnimPlayback, TimeScaleZeroFreezesAndResumes) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::once)});
  anim->Play("Up");
  engine.Step(0.25);
  engine.time().SetTimeScale(0);
  // Eight frames pass with no game time, so the clip neither moves nor ends and still counts as
  // playing.
  Run(2.0);
  EXPECT_NEAR(anim->transform().localPosition.x, 2.5f, 1e-3f);
  EXPECT_TRUE(anim->isPlaying());
  // At half speed a frame of 0.25 real seconds adds 0.125, which takes the clip from 0.25 to 0.375
  // and x to 3.75.
  engine.time().SetTimeScale(0.5f);
  engine.Step(0.25);
  EXPECT_NEAR(anim->transform().localPosition.x, 3.75f, 1e-3f);
  engine.time().SetTimeScale(1);
  Run(1.0);
  EXPECT_NEAR(anim->transform().localPosition.x, 10.0f, 1e-3f);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(AnimPlayback, InactiveObjectWaitsThenPlaysFromTheStart) {
  Animation* anim = NewAnimation("Lift", {Slide("Up", WrapMode::once)});
  GameObject* lift = &anim->gameObject();
  lift->SetActive(false);
  // Play on an inactive object is accepted and remembered, but its time does not run. The 2 s that
  // follow would otherwise finish this clip of 1 s.
  EXPECT_TRUE(anim->Play("Up"));
  Run(2.0);
  EXPECT_EQ(lift->transform().localPosition.x, 0.0f);
  EXPECT_TRUE(anim->IsPlaying("Up"));
  lift->SetActive(true);
  engine.Step(0.25);
  EXPECT_NEAR(lift->transform().localPosition.x, 2.5f, 1e-3f);
  // Switched off mid-clip, it pauses where it is and goes on later.
  lift->SetActive(false);
  // The second spent inactive is not made up for. The clip goes on from 0.25 to 0.5, so x is 5; a
  // restart would give 2.5 and a clip that kept running would be at 10.
  Run(1.0);
  lift->SetActive(true);
  engine.Step(0.25);
  EXPECT_NEAR(lift->transform().localPosition.x, 5.0f, 1e-3f);
}

TEST_F(AnimPlayback, PlayAutomaticallyStartsTheDefaultClipOnce) {
  GameObject* fan = engine.CreateObject("Fan");
  // The object is inactive while its clips and default clip are filled in, so its first activation
  // already finds them.
  fan->SetActive(false);
  auto* anim = fan->AddComponent<Animation>();
  anim->clips = {Slide("Spin", WrapMode::once), Slide("Other", WrapMode::once)};
  anim->clip = "Spin";
  fan->SetActive(true);
  engine.Step(0.25);
  EXPECT_TRUE(anim->IsPlaying("Spin"));
  Run(1.0);
  EXPECT_FALSE(anim->isPlaying());
  fan->SetActive(false);
  fan->SetActive(true);
  Run(0.5);
  EXPECT_FALSE(anim->isPlaying()) << "it starts on its own only the first time";

  // A clip played by name first wins over the default one.
  auto* second = NewAnimation("Fan2", {Slide("Spin", WrapMode::once), Slide("Other", WrapMode::loop)});
  second->clip = "Spin";
  // This Play comes before the object's first frame. The automatic start in that frame must see
  // that a clip is already chosen and leave it alone.
  second->Play("Other");
  engine.Step(0.25);
  EXPECT_TRUE(second->IsPlaying("Other"));
}

TEST_F(AnimPlayback, DestroyedMidClipLeavesNothingBehind) {
  Animation* anim = NewAnimation(
      "Door", {Clip("Open", 1, WrapMode::loop,
                    {Curve("Leaf", AnimProperty::localEulerAngles, {{0, {0, 0, 0}}, {1, {0, 90, 0}}}),
                     Curve("Leaf", AnimProperty::active, {{0, {1, 0, 0}}})})});
  GameObject* leaf = engine.CreateObject("Leaf", &anim->gameObject());
  anim->Play("Open");
  // The Ref is taken while the component is alive. After the object is destroyed `anim` must not
  // be used, and the Ref is what can still be asked.
  Ref<Animation> ref = anim;
  engine.Step(0.25);

  // The leaf goes first: the clip skips it with one line and plays on.
  engine.Destroy(leaf);
  // Two curves point at the destroyed leaf, and five frames run after it is gone, yet one line is
  // expected: the report is per target, not per curve or per frame.
  engine.Step(0.25);
  Run(1.0);
  EXPECT_EQ(LogLinesWith("animates 'Leaf'"), 1u);
  EXPECT_TRUE(ref->isPlaying());

  // Then the whole object, with its clip playing.
  engine.Destroy(&anim->gameObject());
  engine.Step(0.25);
  EXPECT_FALSE(ref);
  Run(0.5);
  // The count covers the whole system, and this test made a single Animation, so zero means that
  // the system holds no entry for the destroyed one.
  EXPECT_EQ(system.animationCount(), 0u);
}

// ---- Scene data ---------------------------------------------------------------------

constexpr const char* kDoorScene = R"({ "objects": [
  { "name": "Room1Door", "components": [
    { "type": "Animation", "fields": {
      "playAutomatically": false,
      "clips": [
        { "name": "R1_Left", "length": 1, "curves": [
          { "target": "Leaf", "property": "localEulerAngles",
            "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [0, -90, 0] } ] },
          { "target": "Leaf", "property": "localScale",
            "keys": [ { "time": 0.5, "value": [1, 1, 1] }, { "time": 0.25, "value": [2, 2, 2] },
                      { "time": 0.75, "value": "big" } ] },
          { "target": "Leaf", "property": "colour", "keys": [] } ] },
        { "name": "Blink", "wrap": "pingPong", "curves": [
          { "target": "Leaf/Light", "property": "active",
            "keys": [ { "time": 0, "value": true }, { "time": 0.5, "value": false }, { "time": 1, "value": 1 } ] } ] },
        { "name": "R1_Left", "curves": [] },
        { "length": 2 }
      ] } } ],
    "children": [ { "name": "Leaf", "children": [ { "name": "Light" } ] } ] } ] })";

// The scene text mixes good and bad pieces on purpose. Loading must succeed, keep what can be used
// and write one line for each piece dropped, so a mistake in a scene costs only that piece.
TEST_F(AnimSceneData, ClipsLoadFromSceneFilesAndBadPiecesAreLeftOut) {
  ComponentRegistry registry;
  registry.Add<Animation>();
  SceneParseResult parsed = ParseSceneText(kDoorScene, "scenes/Door.json", registry);
  ASSERT_TRUE(parsed.document) << parsed.error;
  // BuildScene runs between BeginBuild and EndBuild, and the roots it returns are handed to
  // EndBuild, so the order of these three calls is fixed.
  engine.BeginBuild();
  auto roots = BuildScene(engine, *parsed.document, registry, "scenes/Door.json");
  engine.EndBuild(roots);

  auto* anim = engine.FindPath("/Room1Door")->GetComponent<Animation>();
  ASSERT_NE(anim, nullptr);
  // Four clips are listed. The nameless one and the second R1_Left are dropped; the first of a
  // name is kept, as its curves below show.
  ASSERT_EQ(anim->clips.size(), 2u);
  const AnimationClip* open = anim->FindClip("R1_Left");
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->curves.size(), 2u) << "the curve of an unknown property is left out";
  // The key at 0.5 is kept. The one at 0.25 comes earlier in time than the key before it, and
  // "big" is not a vector, which leaves one.
  EXPECT_EQ(open->curves[1].keys.size(), 1u) << "the out-of-order key and the bad value are left out";
  const AnimationClip* blink = anim->FindClip("Blink");
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->wrap, WrapMode::pingPong);
  // Blink gives no length in the file, so its last key, at 1, sets the duration.
  EXPECT_FLOAT_EQ(blink->Duration(), 1.0f);

  // One line for each thing left out: two keys, one curve, a second clip of
  // a name already used, a clip without a name.
  EXPECT_EQ(LogLinesWith("scenes/Door.json: /Room1Door: Animation.clips"), 5u);
  EXPECT_EQ(LogLinesWith("not after the previous key"), 1u);
  EXPECT_EQ(LogLinesWith("unknown property"), 1u);
  EXPECT_EQ(LogLinesWith("listed twice"), 1u);

  GameObject* leaf = engine.FindPath("/Room1Door/Leaf");
  GameObject* light = engine.FindPath("/Room1Door/Leaf/Light");
  engine.Step(0.25);
  EXPECT_FALSE(anim->isPlaying()) << "playAutomatically is off";
  ASSERT_TRUE(anim->Play("R1_Left"));
  Run(1.0);
  ExpectYaw(leaf->transform().localRotation, -90, "leaf swung open");
  // With a single key at 0.5 the curve has the same value before and after it, so the scale is (1,
  // 1, 1) throughout.
  ExpectNear(leaf->transform().localScale, {1, 1, 1}, "the one good scale key holds");
  ASSERT_TRUE(anim->Play("Blink"));
  std::vector<bool> seen;
  // Going back, a stepped curve still shows the last key at or before the clip time, whatever the
  // direction: at 0.75 the light is off from the key at 0.5, and it comes on again only below 0.5.
  for (int i = 0; i < 7; ++i) {
    engine.Step(0.25);
    seen.push_back(light->activeSelf());
  }
  // Clip times 0.25, 0.5, 0.75, 1, then back 0.75, 0.5, 0.25.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true, false, false, true}));

  // Clips go back out in the same form.
  const Json written = Animation::StaticType().FindField("clips")->get(*anim);
  // Reading the written form back must give the clips as they were kept: two of them, Blink with
  // its three keys and the door's end angle of -90. The pieces dropped at loading do not return.
  std::vector<AnimationClip> again;
  FieldContext ctx;
  ASSERT_TRUE(ValueTraits<std::vector<AnimationClip>>::FromJson(written, again, ctx));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].curves[0].keys.size(), 3u);
  EXPECT_EQ(again[0].curves[0].keys[1].value.y, -90.0f);
}

}  // namespace
}  // namespace morva::anim_test
