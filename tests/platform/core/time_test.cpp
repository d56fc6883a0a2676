// The two clocks: real time as the clock reports it, game time as capped
// real time times the time scale.
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using CoreTime = CoreTest;

TEST_F(CoreTime, GameTimeIsCappedRealTimeTimesTheScale) {
  constexpr double kThird = 1.0 / 3.0;
  struct Case {
    const char* name;
    float scale;
    std::vector<double> frames;
    double game, real, delta, unscaled;  // totals, then the last frame's deltas
    float scaleRead;
  };
  // The cap of 1/3 s applies before the scale: a 0.5 s frame at double speed becomes 1/3 and then
  // 2/3, while real time gains the full 0.5. The unscaled delta is capped too but ignores the
  // scale, so the frozen case still reads 1/3 after its 0.5 s frame.
  for (const auto& c : {
           Case{"plain", 1, {0.1, 0.2}, 0.3, 0.3, 0.2, 0.2, 1},
           Case{"long frame is capped", 1, {1.0}, kThird, 1.0, kThird, kThird, 1},
           Case{"half speed", 0.5f, {0.1, 0.1}, 0.1, 0.2, 0.05, 0.1, 0.5f},
           Case{"double speed after the cap", 2, {0.5}, 2 * kThird, 0.5, 2 * kThird, kThird, 2},
           Case{"frozen", 0, {0.1, 0.5}, 0, 0.6, 0, kThird, 0},
           Case{"negative scale reads as frozen", -1, {0.1}, 0, 0.1, 0, 0.1, 0},
       }) {
    auto e = NewEngine(nullptr);
    e->time().SetTimeScale(c.scale);
    for (double dt : c.frames) e->Step(dt);
    const Time& t = e->time();
    EXPECT_FLOAT_EQ(t.timeScale(), c.scaleRead) << c.name;
    EXPECT_NEAR(t.timeAsDouble(), c.game, 1e-6) << c.name;
    EXPECT_NEAR(t.realtimeAsDouble(), c.real, 1e-6) << c.name;
    EXPECT_NEAR(t.deltaTime(), c.delta, 1e-6) << c.name;
    EXPECT_NEAR(t.unscaledDeltaTime(), c.unscaled, 1e-6) << c.name;
    EXPECT_EQ(t.frameCount(), c.frames.size()) << c.name;
  }
}

TEST_F(CoreTime, RealTimeIsTheClockReading) {
  auto clock = std::make_unique<ManualClock>();
  // The engine takes ownership of the clock, so this pointer is kept to move it and is valid only
  // while e lives.
  ManualClock* hand = clock.get();
  Engine e{Engine::Options{std::move(clock)}};
  hand->Advance(2.5);
  // Tick takes its time from the clock, where Step is given it. The 2.5 s jump counts in full as
  // real time but as 1/3 s of game time.
  e.Tick();
  EXPECT_DOUBLE_EQ(e.time().realtimeAsDouble(), 2.5);
  EXPECT_NEAR(e.time().timeAsDouble(), 1.0 / 3.0, 1e-6);
  e.Tick();  // the clock did not move
  EXPECT_DOUBLE_EQ(e.time().realtimeAsDouble(), 2.5);
  EXPECT_EQ(e.time().deltaTime(), 0.0f);
}

TEST_F(CoreTime, FrozenGameTimeHoldsFixedStepsAndPositiveDelays) {
  Recorder* r = Spawn<Recorder>("A");
  engine.time().SetTimeScale(0);
  // A positive delay is counted in game time and can't run out while frozen; the zero delay below
  // needs no time to pass.
  r->Invoke("Ping", 0.1f);
  r->Invoke("Pong", 0);
  for (int i = 0; i < 5; ++i) engine.Step(0.1);
  auto frozen = trace->Take();
  EXPECT_EQ(Matching(frozen, "FixedUpdate"), std::vector<std::string>{});
  EXPECT_EQ(Matching(frozen, "Ping"), std::vector<std::string>{});
  EXPECT_EQ(Matching(frozen, "Pong"), std::vector<std::string>{"A.Pong"}) << "a zero delay still runs";
  EXPECT_EQ(Matching(frozen, ".Update").size(), 5u) << "frames go on";
  EXPECT_NEAR(engine.time().realtimeAsDouble(), 0.5, 1e-9);
  EXPECT_EQ(engine.time().timeAsDouble(), 0.0);

  engine.time().SetTimeScale(1);
  engine.Step(0.15);
  auto thawed = trace->Take();
  EXPECT_EQ(Matching(thawed, "Ping"), std::vector<std::string>{"A.Ping"});
  // Seven steps fit in this frame's 0.15 s of game time. The 0.5 s of real time spent frozen is
  // not made up for, or there would be many more.
  EXPECT_EQ(Matching(thawed, "FixedUpdate").size(), 7u);
}

}  // namespace
}  // namespace morva::core_test
