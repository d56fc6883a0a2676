#pragma once
// A watcher of one frame's steps, for the frame graph: the engine tells it
// when a frame begins and when each of its steps has ended, in the order of
// `Engine::Tick`. Without a probe (the default) a frame only tests one null
// pointer per step, so watching costs nothing while nobody looks.
#include <cstdint>

namespace morva {

// The steps of a frame as the graph shows them. `Update` is the start hooks
// and the per-frame steps; `Routines` is the systems before the routines,
// the main-thread queue and the routines themselves; `Late` is the late
// systems and the end of the frame (destroys, a scene load); `Draw` is the
// window's drawing, timed by the window (under the driver it draws after
// the engine's frame).
enum class FramePhase : uint8_t { Input, Update, FixedSteps, DelayedCalls, Routines, Late, Draw, kCount };

class FrameProbe {
 public:
  virtual ~FrameProbe() = default;
  // Called first in every frame, before the clock is read.
  virtual void FrameBegan() = 0;
  // Called after each step of the frame (never for Draw: the window times it).
  virtual void PhaseEnded(FramePhase phase) = 0;
};

}  // namespace morva
