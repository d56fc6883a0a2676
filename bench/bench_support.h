#pragma once
// What several benchmark files share: the frame length they step with and
// an engine on a manual clock (time moves only when a benchmark steps it).
#include <memory>

#include "platform/core/engine.h"

namespace morva::bench {

inline constexpr double kFrame = 1.0 / 60.0;

inline Engine::Options ManualOptions() { return Engine::Options{std::make_unique<ManualClock>()}; }

}  // namespace morva::bench
