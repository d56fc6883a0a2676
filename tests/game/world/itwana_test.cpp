// The scripted tween trigger: the requests its settings make, when they go
// out (start, tap, every frame for Update methods), what it refuses, and the
// reactivation watch.
#include <functional>

#include "tests/game/world/world_test_support.h"

namespace morva::world_test {
namespace {

using ItwanaRequests = WorldTest;
using ItwanaRefusals = WorldTest;
using ItwanaTap = WorldTest;
using ItwanaUpdate = WorldTest;
using ItwanaDriver = WorldTest;

using TT = TweenType;
using TM = TweenMethod;
using TA = TweenAxis;

// The values every table below starts from.
void Common(itwana& t) {
  // The three axis values differ in size and sign, so a value sent under the wrong axis name shows
  // up in the compared text.
  t.x = 2;
  t.y = 3;
  t.z = -1;
  t.time = 1.5f;
  t.delay = 0.25f;
  t.easeType = EaseKind::easeInOutSine;
  t.loopType = LoopKind::pingPong;
}
// Ends in a comma and a space so that it can be dropped between the delay and whatever argument
// follows it.
constexpr const char* kEaseAndLoop = "EaseType: \"easeInOutSine\", LoopType: \"pingPong\", ";

// Reads the trigger's state by field name, so these tests also depend on the field being
// registered under exactly this name.
int PendingOp(const Component& c) { return WorldTest::Get(c, "pendingOp").get<int>(); }
int RepeatPhase(const Component& c) { return WorldTest::Get(c, "repeatPhase").get<int>(); }

// Codes run in blocks of seven in the order To, From, Add, Update, By, Punch, Shake, with Scale
// first, then Move, then Rotate. Move with Punch is thus 7 + 6 = 13, and Rotate with Shake is 14 +
// 7 = 21.
TEST_F(ItwanaRequests, EachTransformTypeAndMethodNamesItsOperationAndCode) {
  struct Case {
    TT type;
    TM method;
    TA axis;
    const char* op;
    int code;
    const char* axes;  // the axis arguments, as sent
  };
  // All 21 pairs of type and method are listed, and each of the seven axis combinations turns up
  // at least twice among them.
  const Case cases[] = {
      {TT::Scale, TM::To, TA::X, "ScaleTo", 1, "x: 2"},
      {TT::Scale, TM::From, TA::Y, "ScaleFrom", 2, "y: 3"},
      {TT::Scale, TM::Add, TA::Z, "ScaleAdd", 3, "z: -1"},
      {TT::Scale, TM::Update, TA::XY, "ScaleUpdate", 4, "x: 2, y: 3"},
      {TT::Scale, TM::By, TA::XZ, "ScaleBy", 5, "x: 2, z: -1"},
      {TT::Scale, TM::Punch, TA::YZ, "PunchScale", 6, "y: 3, z: -1"},
      {TT::Scale, TM::Shake, TA::XYZ, "ShakeScale", 7, "x: 2, y: 3, z: -1"},
      {TT::Move, TM::To, TA::XYZ, "MoveTo", 8, "x: 2, y: 3, z: -1"},
      {TT::Move, TM::From, TA::X, "MoveFrom", 9, "x: 2"},
      {TT::Move, TM::Add, TA::Y, "MoveAdd", 10, "y: 3"},
      {TT::Move, TM::Update, TA::Z, "MoveUpdate", 11, "z: -1"},
      {TT::Move, TM::By, TA::XY, "MoveBy", 12, "x: 2, y: 3"},
      {TT::Move, TM::Punch, TA::XZ, "PunchPosition", 13, "x: 2, z: -1"},
      {TT::Move, TM::Shake, TA::YZ, "ShakePosition", 14, "y: 3, z: -1"},
      {TT::Rotate, TM::To, TA::YZ, "RotateTo", 15, "y: 3, z: -1"},
      {TT::Rotate, TM::From, TA::XYZ, "RotateFrom", 16, "x: 2, y: 3, z: -1"},
      {TT::Rotate, TM::Add, TA::X, "RotateAdd", 17, "x: 2"},
      {TT::Rotate, TM::Update, TA::XYZ, "RotateUpdate", 18, "x: 2, y: 3, z: -1"},
      {TT::Rotate, TM::By, TA::Y, "RotateBy", 19, "y: 3"},
      {TT::Rotate, TM::Punch, TA::Z, "PunchRotation", 20, "z: -1"},
      {TT::Rotate, TM::Shake, TA::XY, "ShakeRotation", 21, "x: 2, y: 3"},
  };
  for (const Case& c : cases) {
    // A new object per case keeps the tween count below free of tweens from earlier cases.
    GameObject* g = Spawn(c.op);
    auto* t = Trigger(g, [&](itwana& s) {
      Common(s);
      s.type = c.type;
      s.method = c.method;
      s.axis = c.axis;
    });
    Frames(1);  // start, then the first per-frame step
    const bool update = c.method == TM::Update;
    // Update requests carry no ease or loop names. Scale with Update on XY gives "{delay: 0.25,
    // time: 1.5, x: 2, y: 3}", while Scale with To on X has both names between the delay and the
    // time.
    const std::string expected =
        std::string("{delay: 0.25, ") + (update ? "" : kEaseAndLoop) + "time: 1.5, " + c.axes + "}";
    // This has to be fatal, because the next lines read element 0. One request after start and one
    // step also shows that the two do not both send.
    ASSERT_EQ(t->sent.size(), 1u) << c.op;
    EXPECT_EQ(t->sent[0].op, c.op);
    EXPECT_EQ(t->sent[0].args.ToString(), expected) << c.op;
    EXPECT_EQ(PendingOp(*t), c.code) << c.op;
    // The library took it: a tween for the animated kinds, none for Update.
    EXPECT_EQ(tweener.CountOn(*g), update ? 0u : 1u) << c.op;
  }
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(log->Lines().empty()) << log->Lines().front();
}

TEST_F(ItwanaRequests, StabPathAudioAndGameobjectBuilders) {
  tweener.AddPath("corridor", {{0, 0, 0}, {4, 0, 0}, {4, 0, 6}});
  // The target sits under a moved parent so that its local (3, 5, 6) and world (4, 5, 6) positions
  // differ. Only a request built from the world position matches the expected text.
  GameObject* holder = Spawn("Holder", {1, 0, 0});
  GameObject* location = engine.CreateObject("Spot", holder);
  location->transform().localPosition = {3, 5, 6};  // world (4, 5, 6)

  struct Case {
    const char* what;
    TT type;
    TM method;
    TA axis;
    const char* op;
    int code;
    const char* args;
    size_t tweens;  // what the library holds afterwards
  };
  // The table stores raw pointers into these strings, so they must stay alive and unchanged until
  // the loop is done.
  const std::string el = kEaseAndLoop;
  const std::string stab = "{Audioclip: clip Bell, pitch: 1.5, volume: 0.5}";
  const std::string path = "{delay: 0.25, " + el + "path: 3 points, time: 1.5}";
  const std::string timing = "{delay: 0.25, time: 1.5}";
  const std::string position = "{delay: 0.25, " + el + "position: (4, 5, 6), time: 1.5}";
  // The codes go on after the transform block: 22 for the stab, 23 for the path and 24 to 26 for
  // audio. Moves aimed at an object keep the codes of the axis form, 8, 9 and 11.
  const Case cases[] = {
      {"stab", TT::Stab, TM::None, TA::None, "Stab", 22, stab.c_str(), 0},
      {"path", TT::FollowPath, TM::None, TA::None, "MoveTo", 23, path.c_str(), 1},
      // With only the timing the library has no volume or pitch to aim at
      // and refuses these two; that is its affair.
      {"audio to", TT::Audio, TM::To, TA::None, "AudioTo", 24, timing.c_str(), 0},
      {"audio from", TT::Audio, TM::From, TA::None, "AudioFrom", 25, timing.c_str(), 0},
      {"audio update", TT::Audio, TM::Update, TA::None, "AudioUpdate", 26, timing.c_str(), 0},
      {"move to object", TT::Move, TM::To, TA::Gameobject, "MoveTo", 8, position.c_str(), 1},
      {"move from object", TT::Move, TM::From, TA::Gameobject, "MoveFrom", 9, position.c_str(), 1},
      // Update with an object keeps the ease and loop names.
      {"move update object", TT::Move, TM::Update, TA::Gameobject, "MoveUpdate", 11, position.c_str(), 0},
  };
  for (const Case& c : cases) {
    GameObject* g = Spawn(c.what);
    // Play on awake is turned off so that a playing source can only be the work of the stab
    // request.
    g->AddComponent<AudioSource>()->playOnAwake = false;
    auto* t = Trigger(g, [&](itwana& s) {
      Common(s);
      s.type = c.type;
      s.method = c.method;
      s.axis = c.axis;
      s.clip = bell;
      s.pitch = 1.5f;
      s.volume = 0.5f;
      s.pathName = "corridor";
      s.Location = location;
    });
    Frames(1);
    ASSERT_EQ(t->sent.size(), 1u) << c.what;
    EXPECT_EQ(t->sent[0].op, c.op) << c.what;
    EXPECT_EQ(t->sent[0].args.ToString(), c.args) << c.what;
    EXPECT_EQ(PendingOp(*t), c.code) << c.what;
    EXPECT_EQ(tweener.CountOn(*g), c.tweens) << c.what;
    if (c.type == TT::Stab) {
      const auto* source = g->GetComponent<AudioSource>();
      EXPECT_TRUE(source->isPlaying()) << "the bell rings";
      EXPECT_EQ(source->pitch, 1.5f);
      EXPECT_EQ(source->volume, 0.5f);
    }
  }
  // Only the library's refusals of the audio requests may be logged. A line from the trigger
  // itself would start differently and fail.
  for (const std::string& line : log->Lines()) EXPECT_EQ(line.rfind("Tween Audio", 0), 0u) << line;
}

TEST_F(ItwanaRequests, TheLibraryPlaysTheRequestWithItsEaseAndTime) {
  GameObject* g = Spawn("Box");
  Trigger(g, [](itwana& s) {
    s.type = TT::Scale;
    s.method = TM::To;
    s.axis = TA::X;
    s.x = 2;
    s.time = 1;
    s.easeType = EaseKind::linear;
  });
  Frames(1);
  Advance(0.5);
  // Half of a one-second linear run from 1 to 2 is 1.5. The tolerance allows for the frame already
  // stepped before the half second.
  EXPECT_NEAR(g->transform().localScale.x, 1.5f, 0.05f);  // linear, not the library's default curve
  Advance(0.75);
  ExpectNear(g->transform().localScale, {2, 1, 1}, 1e-4f, "scale at the end");
}

TEST_F(ItwanaRefusals, WrongTypeOrMethodIsOneLineAndAnAxisThatDoesNotApplyIsSilent) {
  struct Case {
    const char* what;
    TT type;
    TM method;
    TA axis;
    bool location;
    std::vector<std::string> lines;
  };
  // The casts give enum values outside the named ones, which the trigger must treat like None. An
  // empty list of lines means that the refusal is expected to be silent.
  const Case cases[] = {
      {"type None", TT::None, TM::To, TA::X, true, {"Select Correct type of itween"}},
      {"type out of range", static_cast<TT>(7), TM::To, TA::X, true, {"Select Correct type of itween"}},
      {"Scale, method None", TT::Scale, TM::None, TA::X, true, {"there is no method in TypeScale"}},
      {"Move, method out of range",
       TT::Move,
       static_cast<TM>(8),
       TA::X,
       true,
       {"there is no method in TypeMove"}},
      {"Rotate, method None", TT::Rotate, TM::None, TA::XYZ, true, {"there is no method in TypeRotate"}},
      {"Audio, method By", TT::Audio, TM::By, TA::None, true, {"there is no method in Type Audio"}},
      {"Audio, method None", TT::Audio, TM::None, TA::None, true, {"there is no method in Type Audio"}},
      {"axis None", TT::Scale, TM::To, TA::None, true, {}},
      {"axis out of range", TT::Move, TM::To, static_cast<TA>(9), true, {}},
      {"Scale To Gameobject", TT::Scale, TM::To, TA::Gameobject, true, {}},
      {"Move Add Gameobject", TT::Move, TM::Add, TA::Gameobject, true, {}},
      {"Rotate Update Gameobject", TT::Rotate, TM::Update, TA::Gameobject, true, {}},
      {"Move To Gameobject, no Location",
       TT::Move,
       TM::To,
       TA::Gameobject,
       false,
       {"itwana: Location is not set"}},
  };
  GameObject* spot = Spawn("Spot", {4, 5, 6});
  for (const Case& c : cases) {
    log->Clear();
    GameObject* g = Spawn(c.what);
    auto* t = Trigger(g, [&](itwana& s) {
      Common(s);
      s.type = c.type;
      s.method = c.method;
      s.axis = c.axis;
      if (c.location) s.Location = spot;
    });
    // Three frames rather than one, so that a message repeated per frame would make the log longer
    // than the expected list.
    Frames(3);
    EXPECT_EQ(log->Lines(), c.lines) << c.what;
    EXPECT_TRUE(t->sent.empty()) << c.what;
    // A refusal leaves the code at 0, so nothing is pending for a later frame to send.
    EXPECT_EQ(PendingOp(*t), 0) << c.what;
    EXPECT_EQ(tweener.CountOn(*g), 0u) << c.what;
    ExpectNear(g->transform().position(), {}, 0, c.what);
  }
}

// Update is the hard case here, since its step runs each frame. Two frames and two direct rebuilds
// must still add up to one line and no request.
TEST_F(ItwanaRefusals, AMissingLocationIsSaidOnceHoweverOftenItIsBuilt) {
  auto* t = Trigger(Spawn("Door"), [](itwana& s) {
    s.type = TT::Move;
    s.method = TM::Update;
    s.axis = TA::Gameobject;
  });
  Frames(2);
  Call(*t, "BuildAndRun");
  Call(*t, "BuildAndRun");
  EXPECT_EQ(log->Count("itwana: Location is not set"), 1u);
  EXPECT_TRUE(t->sent.empty());
}

TEST_F(ItwanaRefusals, ARefusedRebuildKeepsTheCodeAlreadyBuilt) {
  auto* t = Trigger(Spawn("Door"), [](itwana& s) {
    s.type = TT::Scale;
    s.method = TM::To;
    s.axis = TA::X;
    // With Onclick set, start builds the request but holds it back. That leaves code 1 in place
    // for the refused rebuilds to preserve.
    s.Onclick = true;
  });
  Frames(1);
  ASSERT_EQ(PendingOp(*t), 1);
  struct Case {
    const char* what;
    std::function<void(itwana&)> change;
    const char* line;  // "" for none
  };
  // The changes pile up on one component, so their order matters. The second case sets the method
  // back to To, so that only the axis is wrong, and the third still has axis None from it.
  const Case cases[] = {
      {"method None", [](itwana& s) { s.method = TM::None; }, "there is no method in TypeScale"},
      {"axis None",
       [](itwana& s) {
         s.method = TM::To;
         s.axis = TA::None;
       },
       ""},
      {"Audio By",
       [](itwana& s) {
         s.type = TT::Audio;
         s.method = TM::By;
       },
       "there is no method in Type Audio"},
  };
  for (const Case& c : cases) {
    log->Clear();
    c.change(*t);
    Call(*t, "BuildAndRun");
    EXPECT_EQ(PendingOp(*t), 1) << c.what;
    // An empty line string tests as a zero character and stands for an empty log.
    EXPECT_EQ(log->Lines(), *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
        << c.what;
  }
}

// Start builds the request in both cases, and Onclick decides only whether it is also sent. The
// tap then adds one request in both: 1 becomes 2 without Onclick, and 0 becomes 1 with it.
TEST_F(ItwanaTap, OnclickDecidesWhetherStartOrTheTapSendsAndTheTapSendsOnce) {
  struct Case {
    bool onclick;
    size_t sentAtStart;
    float scaleBeforeTap;
  };
  for (auto [onclick, sentAtStart, scaleBeforeTap] : {Case{false, 1, 2.0f}, Case{true, 0, 1.0f}}) {
    SCOPED_TRACE(onclick ? "Onclick true" : "Onclick false");
    log->Clear();
    GameObject* g = Spawn("Box");
    // The flag is captured through an initialiser because C++17 does not let a lambda capture a
    // structured binding directly.
    auto* t = Trigger(g, [&, onclick = onclick](itwana& s) {
      s.type = TT::Scale;
      s.method = TM::To;
      s.axis = TA::X;
      s.x = 2;
      s.time = 1;
      s.delay = 0;
      s.easeType = EaseKind::linear;
      s.loopType = LoopKind::none;
      s.Onclick = onclick;
    });
    Frames(1);
    EXPECT_EQ(t->sent.size(), sentAtStart);
    EXPECT_EQ(PendingOp(*t), 1);
    Advance(1.25);
    // Run past the one-second tween, the scale is 2 if start sent the request and still 1 if it is
    // waiting for the tap.
    EXPECT_NEAR(g->transform().localScale.x, scaleBeforeTap, 1e-4f);
    EXPECT_EQ(t->sent.size(), sentAtStart);

    Call(*t, "OnClickTwana");
    EXPECT_EQ(log->Lines(), std::vector<std::string>{"enter"});
    // The tap only raises this flag, and the next frame step does the sending. A test that looked
    // for the request straight after the call would not find it.
    EXPECT_TRUE(Get(*t, "clicked").get<bool>());
    EXPECT_EQ(t->sent.size(), sentAtStart);  // the tap itself sends nothing
    Frames(1);
    ASSERT_EQ(t->sent.size(), sentAtStart + 1);
    EXPECT_EQ(t->sent.back().op, "ScaleTo");
    EXPECT_EQ(t->sent.back().args.ToString(),
              "{delay: 0, EaseType: \"linear\", LoopType: \"none\", time: 1, x: 2}");
    // The code moves to 27 once the tap's request has gone out and stays there, which is how a
    // second tap is seen to change nothing.
    EXPECT_EQ(PendingOp(*t), 27);

    Advance(1.25);
    Call(*t, "OnClickTwana");  // a second tap changes nothing
    Frames(3);
    EXPECT_EQ(t->sent.size(), sentAtStart + 1);
    EXPECT_EQ(PendingOp(*t), 27);
    // Without Onclick the tap repeats a ScaleTo from 2 to 2, so both cases end at the same scale.
    EXPECT_NEAR(g->transform().localScale.x, 2.0f, 1e-4f);
  }
}

// Onclick does not hold back the Update methods: five frames send five requests either way. The
// frame after the tap sends a sixth, and the four after that send none.
TEST_F(ItwanaUpdate, UpdateMethodsSendEveryFrameUntilTheTapThenOnceMore) {
  struct Case {
    TT type;
    TM method;
    const char* op;
  };
  const Case ops[] = {{TT::Scale, TM::Update, "ScaleUpdate"},
                      {TT::Move, TM::Update, "MoveUpdate"},
                      {TT::Rotate, TM::Update, "RotateUpdate"},
                      {TT::Audio, TM::Update, "AudioUpdate"}};
  for (const Case& c : ops) {
    for (bool onclick : {true, false}) {
      SCOPED_TRACE(std::string(c.op) + (onclick ? ", Onclick true" : ", Onclick false"));
      GameObject* g = Spawn(c.op);
      g->AddComponent<AudioSource>()->playOnAwake = false;
      auto* t = Trigger(g, [&](itwana& s) {
        Common(s);
        s.type = c.type;
        s.method = c.method;
        // Audio is sent whatever the axis says, XYZ here and None in the table of builders above.
        s.axis = TA::XYZ;
        s.Onclick = onclick;
      });
      Frames(5);
      EXPECT_EQ(t->sent.size(), 5u);
      Call(*t, "OnClickTwana");
      Frames(5);
      EXPECT_EQ(t->sent.size(), 6u);
      for (const SentRequest& r : t->sent) EXPECT_EQ(r.op, c.op);
      EXPECT_EQ(PendingOp(*t), 27);
    }
  }
}

TEST_F(ItwanaUpdate, MoveUpdateStepsTowardItsTargetEachFrameAndStopsAfterTheTap) {
  GameObject* g = Spawn("Lift");
  auto* t = Trigger(g, [](itwana& s) {
    Common(s);
    s.type = TT::Move;
    s.method = TM::Update;
    s.axis = TA::XYZ;
    s.Onclick = true;
  });
  const Vec3 target{2, 3, -1};
  // The start is about 3.74 away, the root of 4 + 9 + 1. Each frame must shorten the distance,
  // though how fast is left open.
  float lastDistance = Distance(g->transform().position(), target);
  for (int frame = 0; frame < 10; ++frame) {
    Frames(1);
    const float d = Distance(g->transform().position(), target);
    EXPECT_LT(d, lastDistance) << "frame " << frame;
    lastDistance = d;
  }
  for (const SentRequest& r : t->sent)
    EXPECT_EQ(r.args.ToString(), "{delay: 0.25, time: 1.5, x: 2, y: 3, z: -1}");

  Call(*t, "OnClickTwana");
  Frames(1);  // the last step
  const Vec3 stopped = g->transform().position();
  // The frame that handles the tap still takes a step, so the resting place is nearer the target
  // than before, not the spot where the tap happened.
  EXPECT_LT(Distance(stopped, target), lastDistance);
  Frames(10);
  // Zero tolerance, because an Update request leaves no tween behind that could go on moving the
  // object.
  ExpectNear(g->transform().position(), stopped, 0, "after the tap");
}

class ItwanaRepeatTest : public WorldTest {
 protected:
  // Steps the engine until the condition holds or about one second of engine time has passed, and
  // returns the time used. A condition that already holds costs nothing. A timeout is a non-fatal
  // failure, so the caller goes on with a value near 1.0.
  double Until(const std::function<bool()>& done, double dt = 0.01) {
    double elapsed = 0;
    while (!done() && elapsed < 1.0) {
      engine.Step(dt);
      elapsed += dt;
    }
    EXPECT_TRUE(done());
    return elapsed;
  }
  // With steps of 0.01 this allows eleven of them, 0.11 in all. The last term absorbs the rounding
  // from adding 0.01 repeatedly.
  static constexpr double kWithinAWatch = 0.1 + 0.01 + 1e-6;  // the watch's period, plus one frame
};
using ItwanaRepeatWatch = ItwanaRepeatTest;

// The phase tells the watch's progress: 2 after start, 3 once the object has gone and its starting
// pose is restored, 4 once it is back and the request has been sent again.
TEST_F(ItwanaRepeatWatch, AwayItIsPutBackAndBackAgainItIsReplayedEachTime) {
  GameObject* g = Spawn("Door", {1, 0, 0});
  g->transform().SetLocalEulerAngles({0, 30, 0});
  auto* t = Trigger(g, [](itwana& s) {
    Common(s);
    s.type = TT::Move;
    s.method = TM::To;
    s.axis = TA::XYZ;
    s.time = 0.5f;
    s.delay = 0;
    s.loopType = LoopKind::none;
    s.repeat = true;
  });
  Frames(1);
  EXPECT_EQ(RepeatPhase(*t), 2);
  Advance(1);
  ExpectNear(g->transform().position(), {2, 3, -1}, 1e-4f, "moved");

  // The second round starts from phase 4 instead of 2, so it shows that the watch keeps working
  // after a replay.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Something else has turned and grown it too.
    g->transform().localScale = {2, 2, 2};
    g->transform().SetLocalEulerAngles({0, 90, 0});

    g->SetActive(false);
    // The phase changes while the object is inactive, so the watch has to go on running then. If
    // it stopped with its object, the absence would never be noticed.
    EXPECT_LE(Until([&] { return RepeatPhase(*t) == 3; }), kWithinAWatch);
    ExpectNear(g->transform().localPosition, {1, 0, 0}, 1e-4f, "position put back");
    ExpectNear(g->transform().localScale, {1, 1, 1}, 1e-4f, "scale put back");
    EXPECT_LT(AngleBetween(g->transform().localRotation, Quat::Euler({0, 30, 0})), 0.05f);
    Advance(0.5);  // staying away replays nothing
    // In round 1 the count is 1 while away and 2 after the return; in round 2 it is 2 and then 3.
    EXPECT_EQ(t->sent.size(), static_cast<size_t>(round));
    EXPECT_EQ(log->Count("active again"), static_cast<size_t>(round - 1));

    g->SetActive(true);
    EXPECT_LE(Until([&] { return RepeatPhase(*t) == 4; }), kWithinAWatch);
    EXPECT_EQ(log->Count("active again"), static_cast<size_t>(round));
    ASSERT_EQ(t->sent.size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(t->sent.back().op, "MoveTo");
    Advance(1);
    ExpectNear(g->transform().position(), {2, 3, -1}, 1e-4f, "moved again");
  }
}

// Going away and coming back must leave no trace without repeat: the phase stays at 2, the object
// stays where the tween put it, and the single request from start is not sent again.
TEST_F(ItwanaRepeatWatch, WithoutRepeatNothingWatches) {
  GameObject* g = Spawn("Door", {1, 0, 0});
  auto* t = Trigger(g, [](itwana& s) {
    Common(s);
    s.type = TT::Move;
    s.method = TM::To;
    s.axis = TA::X;
    s.time = 0.25f;
    s.delay = 0;
    s.loopType = LoopKind::none;
  });
  Frames(1);
  Advance(1);
  EXPECT_FALSE(t->IsInvoking("WatchReactivation"));
  g->SetActive(false);
  Advance(0.5);
  g->SetActive(true);
  Advance(0.5);
  EXPECT_EQ(RepeatPhase(*t), 2);
  EXPECT_EQ(g->transform().localPosition.x, 2.0f);
  EXPECT_EQ(t->sent.size(), 1u);
  EXPECT_EQ(log->Count("active again"), 0u);
}

// A looping tween never ends by itself, so the old one has to be gone before the replay. Otherwise
// two tweens would write the same scale.
TEST_F(ItwanaRepeatWatch, ALoopingTweenCutOffByDeactivationDoesNotComeBackOverTheReplay) {
  GameObject* g = Spawn("Pulse");
  auto* t = Trigger(g, [](itwana& s) {
    s.type = TT::Scale;
    s.method = TM::To;
    s.axis = TA::X;
    s.x = 3;
    s.time = 1;
    s.easeType = EaseKind::linear;
    s.loopType = LoopKind::loop;
    s.repeat = true;
  });
  Frames(1);
  Advance(0.5);
  // From 1 to 3 in one second is 2 per second, so about 2.0 is reached here. The check makes sure
  // that the tween had really moved before it is cut off.
  ASSERT_GT(g->transform().localScale.x, 1.8f);
  g->SetActive(false);
  Until([&] { return RepeatPhase(*t) == 3; });
  g->SetActive(true);
  Until([&] { return RepeatPhase(*t) == 4; });
  // The replay starts from the scale recorded at start; at 2 per second it
  // has come at most about 0.2 since.
  EXPECT_LT(g->transform().localScale.x, 1.25f);
  Advance(0.5);
  // Half a second at 2 per second adds 1 to the starting scale of 1.
  EXPECT_NEAR(g->transform().localScale.x, 2.0f, 0.1f);
}

TEST_F(ItwanaRepeatWatch, AnotherActiveObjectOfTheSameNameDoesNotHideThatThisOneWentAway) {
  // This namesake stays active throughout, so a watch that looked its object up by name could find
  // this one and miss the absence.
  Spawn("Door", {9, 9, 9});
  GameObject* g = Spawn("Door", {1, 0, 0});
  auto* t = Trigger(g, [](itwana& s) {
    Common(s);
    s.type = TT::Move;
    s.method = TM::To;
    s.axis = TA::X;
    // The shared delay of 0.25 still applies, so the move ends after about 0.5, well inside the
    // second that is stepped below.
    s.time = 0.25f;
    s.loopType = LoopKind::none;
    s.repeat = true;
  });
  Frames(1);
  Advance(1);
  g->SetActive(false);
  EXPECT_LE(Until([&] { return RepeatPhase(*t) == 3; }), kWithinAWatch);
  ExpectNear(g->transform().localPosition, {1, 0, 0}, 1e-4f, "put back");
  g->SetActive(true);
  EXPECT_LE(Until([&] { return RepeatPhase(*t) == 4; }), kWithinAWatch);
  EXPECT_EQ(t->sent.size(), 2u);
}

// Start sends nothing because of Onclick, the tap sends one request and the return one more. The
// three extra frames let the replay go out and would also reveal a duplicate.
TEST_F(ItwanaRepeatWatch, AfterTheTapEveryReplayAlsoRunsInTheNextFrame) {
  GameObject* g = Spawn("Door");
  auto* t = Trigger(g, [](itwana& s) {
    Common(s);
    s.type = TT::Rotate;
    s.method = TM::By;
    s.axis = TA::Y;
    s.Onclick = true;
    s.repeat = true;
  });
  Frames(1);
  Call(*t, "OnClickTwana");
  Frames(1);
  ASSERT_EQ(t->sent.size(), 1u);
  g->SetActive(false);
  Until([&] { return RepeatPhase(*t) == 3; });
  g->SetActive(true);
  Until([&] { return RepeatPhase(*t) == 4; });
  Frames(3);
  EXPECT_EQ(t->Ops(), (std::vector<std::string>{"RotateBy", "RotateBy"}));
  EXPECT_EQ(PendingOp(*t), 27);
}

TEST_F(ItwanaDriver, SettingsAreSetAndStateIsReadByName) {
  GameObject* g = Spawn("Speaker", {1, 2, 3});
  auto* t = g->AddComponent<itwana>();
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &engine;
  ctx.problems = &problems;
  // Enums arrive as plain numbers: type 4 must read back as Stab, ease 21 as linear and loop 2 as
  // pingPong.
  const Json settings = {{"type", 4},      {"method", 0},   {"axis", 0},          {"clip", "Bell"},
                         {"pitch", 1.5},   {"volume", 0.5}, {"Onclick", true},    {"repeat", false},
                         {"easeType", 21}, {"loopType", 2}, {"pathName", "none"}, {"time", 2}};
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const FieldInfo* f = t->Type().FindField(it.key());
    ASSERT_NE(f, nullptr) << it.key();
    f->set(*t, it.value(), ctx);
  }
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(t->type, TT::Stab);
  EXPECT_EQ(t->easeType, EaseKind::linear);
  EXPECT_EQ(t->loopType, LoopKind::pingPong);

  // Before the first frame the phase is 1. Start moves it to 2 even though repeat is false here.
  EXPECT_EQ(Get(*t, "repeatPhase"), 1);
  Frames(1);
  // The time set above does not appear, since a stab carries just the clip, pitch and volume.
  // Onclick holds back the sending, not the building, so the table and code 22 can be read before
  // the tap.
  EXPECT_EQ(Get(*t, "args"), (Json{{"Audioclip", "Bell"}, {"pitch", 1.5}, {"volume", 0.5}}));
  EXPECT_EQ(Get(*t, "pendingOp"), 22);
  EXPECT_EQ(Get(*t, "clicked"), false);
  EXPECT_EQ(Get(*t, "repeatPhase"), 2);
  // The pose recorded at start is what the reactivation watch puts back.
  EXPECT_EQ(Get(*t, "startLocalPosition"), (Json{1, 2, 3}));
  EXPECT_EQ(Get(*t, "startLocalScale"), (Json{1, 1, 1}));
  EXPECT_EQ(Get(*t, "startLocalEuler"), (Json{0, 0, 0}));

  // The table is the component's own.
  t->Type().FindField("args")->set(*t, Json::object(), ctx);
  // The write is turned down with one problem, and the three entries already built remain.
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(Get(*t, "args").size(), 3u);

  // These operations are reached by name, as the calls in this file do, so renaming one without
  // its registration would break its callers only at run time.
  for (const char* op : {"OnClickTwana", "WatchReactivation", "BuildAndRun"})
    EXPECT_NE(t->Type().FindMethod(op), nullptr) << op;
  Call(*t, "OnClickTwana");
  Frames(1);
  EXPECT_EQ(Get(*t, "pendingOp"), 27);
}

}  // namespace
}  // namespace morva::world_test
