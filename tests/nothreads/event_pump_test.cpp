// The simulated SDKs' threaded event mode where the build has no threads:
// the pump posts each due batch itself, and the events reach the game as the
// worker's would: in the frame they are due, in scheduling order, through the
// main-thread queue right after BeforeRoutines.
#include <thread>

#include "platform/sdk/sim/event_pump.h"
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;
using NoThreadsEventPump = CoreTest;

TEST_F(NoThreadsEventPump, ThreadedEventsComeInTheirFrameInOrderThroughTheQueue) {
  auto pump = sdk::sim::EventPump::Create(engine, true);
  EXPECT_TRUE(pump->threaded());
  auto note = [this](std::string what) {
    return [this, what] { trace->Add(what + "@" + std::to_string(engine.time().frameCount())); };
  };
  engine.AddSystem(Phase::BeforeRoutines, note("before routines"));
  engine.AddSystem(Phase::Late, note("late"));
  pump->At(0.25, note("second"));
  pump->At(0.15, note("first"));
  pump->At(0.25, note("third"));
  engine.Step(0.1);
  engine.Step(0.1);
  engine.Step(0.1);
  EXPECT_EQ(trace->Take(), (Lines{"before routines@1", "late@1", "before routines@2", "first@2", "late@2",
                                  "before routines@3", "second@3", "third@3", "late@3"}));
  EXPECT_EQ(pump->pending(), 0u);
  EXPECT_EQ(pump->lastProducer(), std::this_thread::get_id()) << "no other thread to hand them over";
}

}  // namespace
}  // namespace morva::core_test
