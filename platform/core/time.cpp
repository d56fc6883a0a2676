/*
 * Advances real and game time once per frame, and reads a steady clock from its own construction.
 */
#include "platform/core/time.h"

#include <algorithm>
#include <chrono>

namespace morva {

void Time::BeginFrame(double realNow) {
  // A reading that went backwards counts as a frame of length 0.
  double raw = std::max(0.0, realNow - realTime_);
  realTime_ = std::max(realTime_, realNow);
  // Only the delta is capped: after a 2 s stall real time moves 2 s, game time 1/3 s at scale 1.
  unscaledDelta_ = static_cast<float>(std::min(raw, static_cast<double>(kMaxFrameDelta)));
  deltaTime_ = unscaledDelta_ * timeScale_;
  gameTime_ += deltaTime_;
  fixedAccumulator_ += deltaTime_;
  ++frame_;
}

static int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SteadyClock::SteadyClock() : start_(SteadyNanos()) {}

double SteadyClock::Now() { return static_cast<double>(SteadyNanos() - start_) * 1e-9; }

}  // namespace morva
