// Tween requests on objects: what each kind of operation does, timing,
// loops, replacement, bad requests, paths and sound.
#include <cmath>
#include <functional>

#include "platform/tween/tween_path.h"
#include "tests/platform/tween/tween_test_support.h"

namespace morva::tween_test {
namespace {

using TweenMotion = TweenTest;
using TweenUpdate = TweenTest;
using TweenTiming = TweenTest;
using TweenLoops = TweenTest;
using TweenReplace = TweenTest;
using TweenBadInput = TweenTest;
using TweenPaths = TweenTest;
using TweenSound = TweenTest;

// Picks the part of the transform that a table row is about, so that one loop can set up and check
// moves, scales and turns through Read, Write and ExpectProp.
enum class Prop { Position, Scale, Euler };

// Position and angles are read in world space, scale in local space. Write sets local values, and
// the two agree here because the table tests use objects spawned without a parent.
Vec3 Read(GameObject& g, Prop prop) {
  switch (prop) {
    case Prop::Position:
      return g.transform().position();
    case Prop::Scale:
      return g.transform().localScale;
    case Prop::Euler:
      return g.transform().eulerAngles();
  }
  return {};
}

void Write(GameObject& g, Prop prop, Vec3 v) {
  switch (prop) {
    case Prop::Position:
      g.transform().localPosition = v;
      break;
    case Prop::Scale:
      g.transform().localScale = v;
      break;
    case Prop::Euler:
      g.transform().SetLocalEulerAngles(v);
      break;
  }
}

// Turns are compared by the angle between the two rotations, not by their numbers, because the
// same rotation has several sets of Euler angles: an expected -90 about y must also match a
// reading of 270. The angles are printed only to help with a failure.
void ExpectProp(GameObject& g, Prop prop, Vec3 expected, const std::string& what) {
  if (prop == Prop::Euler)
    EXPECT_LT(AngleBetween(g.transform().rotation(), Quat::Euler(expected)), 0.05f)
        << what << ": angles " << Read(g, prop).x << ", " << Read(g, prop).y << ", " << Read(g, prop).z;
  else
    ExpectNear(Read(g, prop), expected, 1e-4f, what);
}

// Each row runs for one second with linear easing, so half the time is half the change. The rows
// also fix what the arguments mean: a single axis overrides that part of a whole vector ({4, 4, 4}
// with y 0 ends at {4, 0, 4}), ScaleBy multiplies (2 by 2 ends at 4, passing 3), and RotateBy
// counts whole turns (0.25 is 90 degrees).
TEST_F(TweenMotion, ToFromAddAndByReachTheirEndThroughTheMidpoint) {
  struct Case {
    const char* op;
    Prop prop;
    Vec3 start;
    TweenArgs args;
    Vec3 atHalf, atEnd;
    std::optional<Vec3> atRequest = std::nullopt;  // where From jumps
    float yaw = 0;                                 // the object's own turn about y
  };
  const Case cases[] = {
      {"MoveTo", Prop::Position, {0, 2, 0}, {{"x", 10}}, {5, 2, 0}, {10, 2, 0}},
      {"MoveTo", Prop::Position, {}, {{"position", Vec3{4, 4, 4}}, {"y", 0}}, {2, 0, 2}, {4, 0, 4}},
      {"MoveFrom", Prop::Position, {}, {{"x", 10}}, {5, 0, 0}, {0, 0, 0}, Vec3{10, 0, 0}},
      {"MoveAdd", Prop::Position, {1, 0, 0}, {{"x", 4}}, {3, 0, 0}, {5, 0, 0}},
      {"MoveBy", Prop::Position, {}, {{"z", 2}}, {1, 0, 0}, {2, 0, 0}, std::nullopt, 90},  // forward is +x
      {"ScaleTo", Prop::Scale, {1, 1, 1}, {{"x", 3}}, {2, 1, 1}, {3, 1, 1}},
      {"ScaleFrom", Prop::Scale, {1, 1, 1}, {{"y", 0}}, {1, 0.5f, 1}, {1, 1, 1}, Vec3{1, 0, 1}},
      {"ScaleAdd", Prop::Scale, {1, 1, 1}, {{"amount", Vec3{1, 1, 1}}}, {1.5f, 1.5f, 1.5f}, {2, 2, 2}},
      {"ScaleBy", Prop::Scale, {2, 1, 1}, {{"x", 2}}, {3, 1, 1}, {4, 1, 1}},
      {"RotateTo", Prop::Euler, {}, {{"y", 90}}, {0, 45, 0}, {0, 90, 0}},
      {"RotateTo", Prop::Euler, {}, {{"y", 270}}, {0, -45, 0}, {0, -90, 0}},  // the short way round
      {"RotateFrom", Prop::Euler, {}, {{"y", 90}}, {0, 45, 0}, {0, 0, 0}, Vec3{0, 90, 0}},
      {"RotateAdd", Prop::Euler, {0, 30, 0}, {{"y", 90}}, {0, 75, 0}, {0, 120, 0}},
      {"RotateAdd", Prop::Euler, {}, {{"y", 540}}, {0, 270, 0}, {0, 180, 0}},  // more than a turn
      {"RotateBy", Prop::Euler, {}, {{"y", 0.25f}}, {0, 45, 0}, {0, 90, 0}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.op) + " " + c.args.ToString();
    GameObject* g = Spawn("Thing" + std::to_string(n++));
    Write(*g, c.prop, c.start);
    // Rows about turning keep the start angles just written; the others get their yaw. Using the
    // yaw for all rows would reset the first RotateAdd from 30 degrees to 0 before its tween
    // begins.
    g->transform().SetLocalEulerAngles(c.prop == Prop::Euler ? c.start : Vec3{0, c.yaw, 0});
    TweenArgs args = c.args;
    args.Set("time", 1).Set("easetype", "linear");
    ASSERT_TRUE(Run(c.op, *g, args)) << what;
    // No frame has run yet, so a From operation must make its jump inside the request itself.
    if (c.atRequest) ExpectProp(*g, c.prop, *c.atRequest, what + " at the request");
    Advance(0.5);
    ExpectProp(*g, c.prop, c.atHalf, what + " half-way");
    // This ends at 1.25 seconds, a frame beyond the tween's length, so it also shows that the
    // value stays on its end and that the finished tween is dropped.
    Advance(0.75);
    ExpectProp(*g, c.prop, c.atEnd, what + " at the end");
    EXPECT_EQ(tweener.CountOn(*g), 0u) << what;
  }
  EXPECT_TRUE(log->Lines().empty());
}

// The parent stands at x = 10. Local x = 2 is therefore world x = 12, while the request without
// islocal ends at world x = 2 even though its object has the same parent.
TEST_F(TweenMotion, IsLocalMovesInTheParentsSpace) {
  GameObject* parent = Spawn("Cart", {10, 0, 0});
  GameObject* local = engine.CreateObject("Tray", parent);
  GameObject* world = engine.CreateObject("Bottle", parent);
  Run("MoveTo", *local, {{"x", 2}, {"islocal", true}, {"time", 0.5f}});
  Run("MoveTo", *world, {{"x", 2}, {"time", 0.5f}});
  Advance(0.5);
  ExpectNear(local->transform().position(), {12, 0, 0}, 1e-4f, "local");
  ExpectNear(world->transform().position(), {2, 0, 0}, 1e-4f, "world");
}

TEST_F(TweenMotion, PunchAndShakeSwingAboutTheStartAndEndThere) {
  // Replaced before any request, so that the shake rows have one predictable result instead of a
  // random one.
  engine.SetRandom(std::make_unique<HighRandom>());
  struct Case {
    const char* op;
    Prop prop;
    TweenArgs args;
    Vec3 early;  // a tenth of the way through
  };
  // Punch: the first swing is 0.81 of the amount at a tenth of the time.
  // Shake (drawing the top of its range): 0.9 of the amount then.
  const Case cases[] = {
      {"PunchPosition", Prop::Position, {{"x", 1}}, {1.81f, 1, 1}},
      {"PunchScale", Prop::Scale, {{"y", 2}}, {1, 2.62f, 1}},
      {"PunchRotation", Prop::Euler, {{"y", 10}}, {0, 8.1f, 0}},
      {"ShakePosition", Prop::Position, {{"x", 2}}, {2.8f, 1, 1}},
      {"ShakeScale", Prop::Scale, {{"amount", Vec3{1, 1, 1}}}, {1.9f, 1.9f, 1.9f}},
      {"ShakeRotation", Prop::Euler, {{"z", 10}}, {0, 0, 9}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.op) + " " + c.args.ToString();
    GameObject* g = Spawn("Thing" + std::to_string(n++));
    // Position and scale start at 1 rather than 0, so that a swing about the origin instead of the
    // start would show: PunchPosition by 1 must read 1 + 0.81 = 1.81 early on.
    const Vec3 start = c.prop == Prop::Euler ? Vec3{} : Vec3{1, 1, 1};
    Write(*g, c.prop, start);
    TweenArgs args = c.args;
    args.Set("time", 2.5f);
    ASSERT_TRUE(Run(c.op, *g, args)) << what;
    Advance(0.25);
    ExpectProp(*g, c.prop, c.early, what + " early");
    Advance(2.5);
    ExpectProp(*g, c.prop, start, what + " at the end");
    EXPECT_EQ(tweener.CountOn(*g), 0u) << what;
  }
}

// The Update operations are called afresh every frame and leave no running tween behind. Progress
// is measured as a share of the way from start to target, so that rising rows (0 to 10) and
// falling ones (volume 1 to 0) can share one expected number.
TEST_F(TweenUpdate, EachCallStepsTowardTheTargetWithTimeAsSmoothing) {
  struct Case {
    const char* op;
    TweenArgs args;
    std::function<float(GameObject&)> read;
    float start, target;
  };
  const Case cases[] = {
      {"MoveUpdate", {{"x", 10}}, [](GameObject& g) { return g.transform().position().x; }, 0, 10},
      {"ScaleUpdate",
       {{"scale", Vec3{3, 3, 3}}},
       [](GameObject& g) { return g.transform().localScale.z; },
       1,
       3},
      {"RotateUpdate", {{"y", 90}}, [](GameObject& g) { return g.transform().eulerAngles().y; }, 0, 90},
      {"AudioUpdate",
       {{"volume", 0}},
       [](GameObject& g) { return g.GetComponent<AudioSource>()->volume; },
       1,
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    GameObject* g = Spawn("Thing" + std::to_string(n++));
    // Only AudioUpdate needs the source; the other rows simply carry it.
    g->AddComponent<AudioSource>();
    TweenArgs args = c.args;
    args.Set("time", 1).Set("delay", 5).Set("easetype", "easeInBounce");  // delay and ease do not apply
    for (int frame = 0; frame < 20; ++frame) {                            // one second of calls
      // The frame is stepped before the call because the call smooths by that frame's game time.
      // Twenty steps of 0.05 make up the one second given as "time".
      engine.Step(0.05);
      ASSERT_TRUE(Run(c.op, *g, args)) << c.op;
    }
    // About 95% of the way (1 - e^-3) after "time" seconds of calls.
    EXPECT_NEAR((c.read(*g) - c.start) / (c.target - c.start), 0.9502f, 2e-3) << c.op;
    EXPECT_EQ(tweener.count(), 0u) << c.op;

    args.Set("time", 0);  // no smoothing: at the target at once
    ASSERT_TRUE(Run(c.op, *g, args));
    EXPECT_NEAR(c.read(*g), c.target, 0.01) << c.op;
  }

  GameObject* frozen = Spawn("Frozen");
  // With the scale at 0 the next frame has no game time, so the call is made but has nothing to
  // move by.
  engine.time().SetTimeScale(0);
  engine.Step(0.05);
  Run("MoveUpdate", *frozen, {{"x", 10}, {"time", 1}});
  EXPECT_EQ(frozen->transform().position().x, 0.0f);
}

// Two tweens overlap here so that a pause catches one in mid-motion and the other still in its
// delay. Both must go on from where they were when the scale returns to 1.
TEST_F(TweenTiming, DelayRunsInGameTimeAndTimeScaleZeroFreezesAll) {
  GameObject* moving = Spawn("Moving");
  GameObject* waiting = Spawn("Waiting");
  Run("MoveTo", *moving, {{"x", 10}, {"time", 1}, {"delay", 0.5f}, {"easetype", "linear"}});
  Advance(0.5);
  EXPECT_EQ(moving->transform().position().x, 0.0f);  // the delay just ended
  Advance(0.25);
  EXPECT_FLOAT_EQ(moving->transform().position().x, 2.5f);

  // Requested 0.75 seconds in. A quarter second of its delay passes before the freeze and the
  // other quarter after it, so it must still be at 0 when the first tween reaches 7.5.
  Run("MoveTo", *waiting, {{"x", 10}, {"time", 1}, {"delay", 0.5f}, {"easetype", "linear"}});
  Advance(0.25);
  engine.time().SetTimeScale(0);
  Advance(2.0);  // real time passes, game time does not
  EXPECT_FLOAT_EQ(moving->transform().position().x, 5.0f);
  EXPECT_EQ(waiting->transform().position().x, 0.0f);

  engine.time().SetTimeScale(1);
  Advance(0.25);
  EXPECT_FLOAT_EQ(moving->transform().position().x, 7.5f);
  EXPECT_EQ(waiting->transform().position().x, 0.0f);  // its delay just ended
  Advance(0.5);
  EXPECT_FLOAT_EQ(waiting->transform().position().x, 5.0f);
}

TEST_F(TweenTiming, InactiveObjectStandsStillAndRequestsInAFrameStartInTheNext) {
  GameObject* lift = Spawn("Lift");
  Run("MoveTo", *lift, {{"y", 10}, {"time", 1}, {"easetype", "linear"}});
  Advance(0.25);
  // The lift has done a quarter of its second, y = 2.5. If the inactive second counted, it would
  // stand at 10 afterwards; since it does not, one more frame takes it to 5.
  lift->SetActive(false);
  Advance(1.0);
  lift->SetActive(true);
  Advance(0.25);
  EXPECT_FLOAT_EQ(lift->transform().position().y, 5.0f);

  // A request made during a frame (before the Late phase) does not take
  // that frame's time.
  GameObject* cart = Spawn("Cart");
  // The system runs in every frame, so without this flag the second frame would make a new
  // request, replace the tween and start it over.
  bool asked = false;
  engine.AddSystem(Phase::BeforeRoutines, [&] {
    if (!asked) Run("MoveTo", *cart, {{"x", 10}, {"time", 1}, {"easetype", "linear"}});
    asked = true;
  });
  engine.Step(0.25);
  EXPECT_EQ(cart->transform().position().x, 0.0f);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(cart->transform().position().x, 2.5f);
}

// After 1.25 seconds a loop is a quarter into its second pass (2.5), while pingPong is a quarter
// of the way back (7.5). At 1.75 seconds the two figures are swapped, and a tween that does not
// loop has rested at 10 since the first second.
TEST_F(TweenLoops, NoneEndsLoopStartsOverPingPongTurnsBack) {
  struct Case {
    const char* loop;
    float at025, at125, at175;
    size_t runningAfter;
  };
  int n = 0;
  for (auto c : {Case{"none", 2.5f, 10, 10, 0}, Case{"loop", 2.5f, 2.5f, 7.5f, 1},
                 Case{"pingPong", 2.5f, 7.5f, 2.5f, 1}}) {
    GameObject* g = Spawn("Thing" + std::to_string(n++));
    Run("MoveTo", *g, {{"x", 10}, {"time", 1}, {"easetype", "linear"}, {"looptype", c.loop}});
    Advance(0.25);
    EXPECT_FLOAT_EQ(g->transform().position().x, c.at025) << c.loop;
    Advance(1.0);
    EXPECT_FLOAT_EQ(g->transform().position().x, c.at125) << c.loop;
    Advance(0.5);
    EXPECT_FLOAT_EQ(g->transform().position().x, c.at175) << c.loop;
    Advance(3.0);
    EXPECT_EQ(tweener.CountOn(*g), c.runningAfter) << c.loop;
    // Looping tweens do not end by themselves, so each is stopped before the next row begins.
    tweener.Stop(*g);
  }
}

TEST_F(TweenReplace, ANewTweenOfTheSameKindTakesOver) {
  GameObject* door = Spawn("Door");
  TweenArgs there{{"x", 10}, {"time", 1}, {"easetype", "linear"}};
  Run("MoveTo", *door, there);
  Advance(0.5);
  Run("MoveTo", *door, {{"x", 0}, {"time", 1}, {"easetype", "linear"}});
  // No frame has run since the second request, so the old tween must be replaced within the
  // request and not at the next step.
  EXPECT_EQ(tweener.CountOn(*door), 1u);
  Advance(0.5);
  EXPECT_FLOAT_EQ(door->transform().position().x, 2.5f);  // from 5 back toward 0

  Run("ScaleTo", *door, {{"x", 2}});  // another kind runs beside it
  EXPECT_EQ(tweener.CountOn(*door), 2u);
  // Punching and moving a position count as the same kind, so a hundred requests leave one
  // position tween beside the scale tween. The last index, 99, is odd, which makes MoveTo the
  // final request.
  for (int i = 0; i < 100; ++i) Run(i % 2 ? "MoveTo" : "PunchPosition", *door, there);
  EXPECT_EQ(tweener.CountOn(*door), 2u);
  Advance(1.5);
  EXPECT_FLOAT_EQ(door->transform().position().x, 10.0f);  // the last request won
  EXPECT_FLOAT_EQ(door->transform().localScale.x, 2.0f);
}

// Covers a target lost in mid-motion, one lost while its tween still waits out a delay, and a
// component lost from an object that lives on. The Stab was due after 1 second and 1.25 seconds
// are run, so a leftover would have been heard.
TEST_F(TweenReplace, DestroyedTargetEndsItsTweensQuietly) {
  GameObject* door = Spawn("Door");
  GameObject* radio = Spawn("Radio");
  auto* source = radio->AddComponent<AudioSource>();
  Run("MoveTo", *door, {{"x", 10}});
  Run("Stab", *door, {{"audioclip", "Bell"}, {"delay", 1.0f}});
  Run("AudioTo", *radio, {{"volume", 0}});
  Advance(0.25);
  engine.Destroy(door);
  // Only the AudioSource goes; the radio object remains. The AudioTo must therefore end because
  // its source is gone, not because its object is.
  engine.Destroy(source);
  Advance(1.0);
  EXPECT_EQ(tweener.count(), 0u);
  EXPECT_TRUE(backend().plays().empty());
  EXPECT_TRUE(log->Lines().empty());
}

TEST(TweenArgs, KeysIgnoreCaseAndValuesConvertSensibly) {
  TweenArgs args{{"EaseType", "easeInQuad"}, {"TIME", 2}, {"X", 4}};
  // A key that differs only in case replaces the earlier value and keeps its place in the order,
  // but takes the newer spelling.
  args.Set("easetype", "linear");  // the same key
  EXPECT_EQ(args.size(), 3u);
  EXPECT_EQ(args.Keys(), (std::vector<std::string>{"easetype", "TIME", "X"}));

  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  GameObject* marker = engine.CreateObject("Marker");
  marker->transform().localPosition = {1, 2, 3};
  AudioClipLibrary library;
  AudioClipPtr gong = library.Add("Gong", 2);
  // One value of each type, read back below through the different getters. A conversion that would
  // lose or invent something gives nullopt: 2.0 reads as the integer 2 but 1.5 does not, and 1
  // reads as true but 3 does not.
  const TweenArgs table{{"f", 1.5f},      {"i", 3},         {"whole", 2.0f},      {"b", true},
                        {"one", 1},       {"s", "text"},    {"v", Vec3{1, 0, 0}}, {"o", marker},
                        {"clip", "Gong"}, {"clipPtr", gong}};
  EXPECT_EQ(table.GetFloat("F"), 1.5f);
  EXPECT_EQ(table.GetFloat("i"), 3.0f);
  EXPECT_EQ(table.GetFloat("s"), std::nullopt);
  EXPECT_EQ(table.GetInt("whole"), 2);
  EXPECT_EQ(table.GetInt("f"), std::nullopt);
  EXPECT_EQ(table.GetBool("one"), true);
  EXPECT_EQ(table.GetBool("i"), std::nullopt);
  EXPECT_EQ(table.GetString("s"), "text");
  EXPECT_EQ(table.GetString("f"), std::nullopt);
  EXPECT_EQ(table.GetVec3("v"), (Vec3{1, 0, 0}));
  EXPECT_EQ(table.GetVec3("o"), (Vec3{1, 2, 3}));  // an object stands for its position
  EXPECT_EQ(table.GetObject("o"), marker);
  // A clip given by name needs a library to be looked up in, while one given by pointer is
  // returned even without a library. Text that names no clip gives null.
  EXPECT_EQ(table.GetClip("clip", &library), gong);
  EXPECT_EQ(table.GetClip("clipptr", nullptr), gong);
  EXPECT_EQ(table.GetClip("s", &library), nullptr);
  EXPECT_EQ(table.GetFloat("missing"), std::nullopt);
}

TEST_F(TweenMotion, KeysAndOperationNamesIgnoreCase) {
  GameObject* g = Spawn("Crate");
  ASSERT_TRUE(Run("moveto", *g, {{"EASETYPE", "linear"}, {"Time", 2}, {"X", 4}}));
  Advance(1.0);
  EXPECT_FLOAT_EQ(g->transform().position().x, 2.0f);
}

// Every request is made twice and must return false both times, yet leave a single log line. The
// object starts at {1, 1, 1}, so a partly applied move would show.
TEST_F(TweenBadInput, EachRefusedRequestLogsOnceAndDoesNothing) {
  struct Case {
    const char* op;
    TweenArgs args;
    // Gives the audio rows a source, so that they fail for the argument under test and not for the
    // missing component that the AudioTo row is about.
    bool withSource;
    const char* says;
  };
  const Case cases[] = {
      {"Wobble", {{"x", 1}}, false, "unknown operation"},
      {"MoveTo", {{"time", 1}}, false, "needs \"x\", \"y\", \"z\" or \"position\""},
      {"ScaleBy", {}, false, "needs \"x\", \"y\", \"z\" or \"amount\""},
      {"MoveTo", {{"x", "far"}}, false, "\"x\" should be a number, not text"},
      {"MoveTo", {{"position", "up"}}, false, "\"position\" should be a vector or a live object, not text"},
      {"MoveTo", {{"path", "nowhere"}}, false, "no path named \"nowhere\""},
      {"MoveTo", {{"path", std::vector<Vec3>{}}}, false, "\"path\" has no points"},
      {"AudioTo", {{"volume", 0}}, false, "the object has no AudioSource"},
      {"AudioFrom", {{"time", 1}}, true, "needs \"volume\" or \"pitch\""},
      {"Stab", {{"volume", 1}}, true, "needs \"audioclip\""},
      {"Stab", {{"audioclip", "Gong"}}, true, "no audio clip named \"Gong\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Built before the increment on the next line so that it matches the object's name. The colon
    // after the path in the log searches matters too: without it, a search for /Bad1 would also
    // find /Bad10.
    const std::string path = "/Bad" + std::to_string(n);
    GameObject* g = Spawn("Bad" + std::to_string(n++), {1, 1, 1});
    if (c.withSource) g->AddComponent<AudioSource>();
    EXPECT_FALSE(Run(c.op, *g, c.args)) << c.op << " " << c.args.ToString();
    EXPECT_FALSE(Run(c.op, *g, c.args)) << c.op << " " << c.args.ToString();
    Advance(1.0);
    EXPECT_EQ(log->Count("on " + path + ":"), 1u) << c.says;
    EXPECT_EQ(log->Count(std::string("Tween ") + c.op + " on " + path + ": " + c.says), 1u) << c.says;
    EXPECT_EQ(g->transform().position(), (Vec3{1, 1, 1})) << c.says;
  }
  EXPECT_EQ(tweener.count(), 0u);
  EXPECT_TRUE(backend().plays().empty());
  // The total also catches stray lines that mention none of these objects.
  EXPECT_EQ(log->Lines().size(), std::size(cases));
}

// Unlike the refused requests above, a bad ease or loop name still lets the tween run. The request
// is made twice to show that each warning is logged once; the second tween replaces the first.
TEST_F(TweenBadInput, UnknownEaseOrLoopNameFallsBackToLinearWithoutLooping) {
  GameObject* g = Spawn("Gurney");
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(
        Run("MoveTo", *g, {{"x", 10}, {"time", 1}, {"easetype", "easeInWobble"}, {"looptype", "often"}}));
  Advance(0.5);
  EXPECT_FLOAT_EQ(g->transform().position().x, 5.0f);
  Advance(1.0);
  EXPECT_EQ(tweener.count(), 0u);
  EXPECT_EQ(log->Count("Tween MoveTo on /Gurney: unknown ease type \"easeInWobble\"; using linear"), 1u);
  EXPECT_EQ(log->Count("Tween MoveTo on /Gurney: unknown loop type \"often\"; not looping"), 1u);
  EXPECT_EQ(log->Lines().size(), 2u);
}

// The given points do not include the start: the path begins where the object stands. The runner
// goes from 0 through 5 to 10, so half its time puts it at x = 5.
TEST_F(TweenPaths, MoveAlongAPathAtAnEvenSpeedThroughEveryPoint) {
  tweener.AddPath("Straight", {{5, 0, 0}, {10, 0, 0}});
  GameObject* runner = Spawn("Runner");
  ASSERT_TRUE(Run("MoveTo", *runner, {{"path", "straight"}, {"time", 2}, {"easetype", "linear"}}));
  Advance(1.0);
  ExpectNear(runner->transform().position(), {5, 0, 0}, 0.05f, "half-way along a straight path");
  Advance(1.25);
  ExpectNear(runner->transform().position(), {10, 0, 0}, 1e-4f, "end of the straight path");

  GameObject* walker = Spawn("Walker");
  const std::vector<Vec3> corner{{5, 0, 0}, {5, 0, 5}};
  ASSERT_TRUE(Run("MoveTo", *walker,
                  {{"path", corner}, {"time", 1}, {"easetype", "linear"}, {"orienttopath", true}}));
  float closest = 1e9f;
  // The steps are small because the corner check depends on them. Over a path about 10 long in one
  // second, a frame covers roughly 0.08, so some frame should fall well within 0.1 of the corner.
  // The 140 frames last about 1.09 seconds, just past the end.
  for (int frame = 0; frame < 140; ++frame) {
    engine.Step(1.0 / 128);
    closest = std::min(closest, Distance(walker->transform().position(), corner[0]));
  }
  EXPECT_LT(closest, 0.1f);  // it passes through the corner
  ExpectNear(walker->transform().position(), corner[1], 1e-4f, "end of the bent path");
  EXPECT_GT(Dot(walker->transform().forward(), {0, 0, 1}), 0.9f);  // facing the way it went
}

// A path component is looked up afresh on each call, so changes to it show at once. Its own nodes
// list wins over its children, which are still there when the list is filled, and a disabled
// component is not found.
TEST_F(TweenPaths, SceneTweenPathsAreFoundByName) {
  GameObject* route = Spawn("Route");
  auto* path = route->AddComponent<TweenPath>();
  path->pathName = "Corridor";
  for (float x : {1.0f, 2.0f}) engine.CreateObject("Node", route)->transform().localPosition = {x, 0, 0};

  EXPECT_EQ(tweener.Path("CORRIDOR"), (std::vector<Vec3>{{1, 0, 0}, {2, 0, 0}}));  // the children
  path->nodes = {{0, 0, 4}};
  EXPECT_EQ(tweener.Path("corridor"), (std::vector<Vec3>{{0, 0, 4}}));  // the nodes list
  EXPECT_TRUE(tweener.Path("Ward").empty());
  path->SetEnabled(false);
  EXPECT_TRUE(tweener.Path("corridor").empty());

  path->SetEnabled(true);
  GameObject* nurse = Spawn("Nurse");
  ASSERT_TRUE(Run("MoveTo", *nurse, {{"path", "Corridor"}, {"time", 0.5f}}));
  Advance(0.5);
  ExpectNear(nurse->transform().position(), {0, 0, 4}, 1e-4f, "end of the scene path");
}

TEST_F(TweenSound, StabPlaysTheClipOnceAfterItsDelay) {
  GameObject* bedside = Spawn("Bedside");
  // Keeps the source from starting by itself, so that the one play counted below can only come
  // from the Stab.
  bedside->AddComponent<AudioSource>()->playOnAwake = false;
  ASSERT_TRUE(
      Run("Stab", *bedside, {{"Audioclip", "Bell"}, {"volume", 0.5f}, {"pitch", 1.5f}, {"delay", 0.5f}}));
  Advance(0.25);
  EXPECT_TRUE(backend().plays().empty());
  Advance(0.25);
  ASSERT_EQ(backend().plays().size(), 1u);
  const auto& play = backend().plays().back();
  EXPECT_EQ(play.clip, "Bell");
  EXPECT_EQ(play.source, "/Bedside");
  EXPECT_TRUE(play.oneShot);
  EXPECT_FLOAT_EQ(play.volume, 0.5f);
  EXPECT_FLOAT_EQ(play.pitch, 1.5f);
  EXPECT_FLOAT_EQ(play.gameTime, 0.5f);

  GameObject* bare = Spawn("Bare");  // no source yet: it is given one
  // This Stab has no delay, and the play is expected before any frame is stepped. The clip is
  // passed by pointer here, where the first request used its name.
  ASSERT_TRUE(Run("Stab", *bare, {{"audioclip", bell}}));
  ASSERT_EQ(backend().plays().size(), 2u);
  EXPECT_EQ(backend().plays().back().source, "/Bare");
  ASSERT_NE(bare->GetComponent<AudioSource>(), nullptr);
  EXPECT_FALSE(bare->GetComponent<AudioSource>()->playOnAwake);
  // Bell was added with a length of 1, so after 1.5 seconds both one-shots must have run out.
  Advance(1.5);
  EXPECT_EQ(tweener.count(), 0u);
  EXPECT_TRUE(backend().live().empty());  // the one-shots ended with their clip
}

TEST_F(TweenSound, AudioToAndFromAnimateVolumeAndPitch) {
  GameObject* radio = Spawn("Radio");
  auto* source = radio->AddComponent<AudioSource>();
  source->clip = bell;
  // The clip is shorter than the test, so looping keeps the voice alive while its volume is being
  // changed and checked.
  source->loop = true;
  source->Play();
  const VoiceId voice = backend().plays().back().id;
  ASSERT_TRUE(Run("AudioTo", *radio, {{"volume", 0}, {"pitch", 2}, {"time", 1}, {"easetype", "linear"}}));
  Advance(0.5);
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
  EXPECT_FLOAT_EQ(source->pitch, 1.5f);
  EXPECT_FLOAT_EQ(backend().Live(voice)->volume, 0.5f);  // heard in the same frame
  Advance(0.75);
  EXPECT_FLOAT_EQ(source->volume, 0.0f);
  EXPECT_FLOAT_EQ(source->pitch, 2.0f);

  // The value it returns to is the one the source had at the request, the 0 left by AudioTo, and
  // not the volume of 1 it began with.
  ASSERT_TRUE(Run("AudioFrom", *radio, {{"volume", 0.2f}, {"time", 1}, {"easetype", "linear"}}));
  EXPECT_FLOAT_EQ(source->volume, 0.2f);  // jumps there, then back
  Advance(1.25);
  EXPECT_FLOAT_EQ(source->volume, 0.0f);
  EXPECT_FLOAT_EQ(source->pitch, 2.0f);  // not asked for: left alone
}

}  // namespace
}  // namespace morva::tween_test
