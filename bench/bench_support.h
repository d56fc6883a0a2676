#pragma once
// What several benchmark files share: the frame length they step with, an
// engine on a manual clock (time moves only when a benchmark steps it), and
// stepping frames until the HTTP client's transfers have ended.
#include <chrono>
#include <memory>
#include <thread>

#include "platform/core/engine.h"
#include "platform/net/http.h"

namespace morva::bench {

inline constexpr double kFrame = 1.0 / 60.0;

inline Engine::Options ManualOptions() { return Engine::Options{std::make_unique<ManualClock>()}; }

// Steps frames until no transfer and no background job (an image's decoding)
// is open, then one more, which takes in what the last ones handed back.
inline void StepUntilTransfersEnd(Engine& engine, const Http& http) {
  while (http.inFlight() > 0 || engine.mainThread().jobsInFlight() > 0) {
    engine.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  engine.Step(kFrame);
}

}  // namespace morva::bench
