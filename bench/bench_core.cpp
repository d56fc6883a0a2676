// Frame costs of the engine core: the empty frame, per-frame steps, delayed
// calls and routines. Every benchmark builds its world once per run, outside
// the timed loop, and then times whole frames (`Engine::Step`).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace {

using morva::bench::kFrame;
using morva::bench::ManualOptions;

using morva::Behaviour;
using morva::Engine;
using morva::GameObject;
using morva::ManualClock;
using morva::NextFrame;
using morva::Routine;
using morva::TypeBuilder;

// A behaviour whose per-frame step does nothing. The step is defined out of
// line and reached through the engine's virtual call, so it cannot be elided.
class BenchUpdater : public Behaviour {
  MORVA_COMPONENT(BenchUpdater, Behaviour)

 protected:
  void Update() override;
};

MORVA_DEFINE_COMPONENT(BenchUpdater)
void BenchUpdater::Describe(TypeBuilder<BenchUpdater>&) {}
void BenchUpdater::Update() {}

// A behaviour with one reflected operation for delayed calls; it has no
// per-frame step, so it costs nothing in the update phase.
class BenchFirer : public Behaviour {
  MORVA_COMPONENT(BenchFirer, Behaviour)

 public:
  void Fire();
  int64_t fired = 0;
};

MORVA_DEFINE_COMPONENT(BenchFirer)
void BenchFirer::Describe(TypeBuilder<BenchFirer>& t) { t.Method("Fire", &BenchFirer::Fire); }
void BenchFirer::Fire() { ++fired; }

// A behaviour that only owns routines.
class BenchRoutineOwner : public Behaviour {
  MORVA_COMPONENT(BenchRoutineOwner, Behaviour)
};

MORVA_DEFINE_COMPONENT(BenchRoutineOwner)
void BenchRoutineOwner::Describe(TypeBuilder<BenchRoutineOwner>&) {}

Routine EveryFrame() {
  for (;;) co_await NextFrame();
}

// Varied delays in [0, 1) seconds, in a scrambled order.
float VariedDelay(int64_t i) { return static_cast<float>((i * 7919) % 1000) * 0.001f; }

// ---------------------------------------------------------------------------

void BM_EmptyFrame(benchmark::State& state) {
  Engine engine(ManualOptions());
  engine.Step(kFrame);
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame);

void BM_Frame10kBehaviours(benchmark::State& state) {
  constexpr int64_t n = 10000;
  Engine engine(ManualOptions());
  for (int64_t i = 0; i < n; ++i) engine.CreateObject("Updater")->AddComponent<BenchUpdater>();
  engine.Step(kFrame);  // start hooks run here; the steps run from now on
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Frame10kBehaviours)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame100kInvokes(benchmark::State& state) {
  constexpr int64_t n = 100000;
  constexpr int64_t kOwners = 100;
  Engine engine(ManualOptions());
  std::vector<BenchFirer*> firers;
  for (int64_t i = 0; i < kOwners; ++i)
    firers.push_back(engine.CreateObject("Firer")->AddComponent<BenchFirer>());
  engine.Step(kFrame);
  // Far in the future: none comes due however many frames the run takes.
  for (int64_t i = 0; i < n; ++i)
    firers[i % kOwners]->Invoke(&BenchFirer::Fire, 1e6f + static_cast<float>(i % 1000));
  if (engine.invokes().pendingCount() != static_cast<size_t>(n)) {
    state.SkipWithError("delayed calls were not all scheduled");
    return;
  }
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::ClobberMemory();
  }
  if (engine.invokes().pendingCount() != static_cast<size_t>(n)) state.SkipWithError("a delayed call fired");
}
BENCHMARK(BM_IdleFrame100kInvokes);

// Schedules N calls with varied delays (typed form: by member pointer, or by
// name), then steps frames until all have fired. Items are calls, so
// items_per_second is the inverse of schedule + fire per call.
template <bool kByName>
void InvokeScheduleAndFire(benchmark::State& state) {
  constexpr int64_t n = 100000;
  constexpr int64_t kOwners = 100;
  Engine engine(ManualOptions());
  std::vector<BenchFirer*> firers;
  for (int64_t i = 0; i < kOwners; ++i)
    firers.push_back(engine.CreateObject("Firer")->AddComponent<BenchFirer>());
  engine.Step(kFrame);
  int64_t expected = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      BenchFirer* f = firers[i % kOwners];
      if constexpr (kByName)
        f->Invoke("Fire", VariedDelay(i));
      else
        f->Invoke(&BenchFirer::Fire, VariedDelay(i));
    }
    expected += n;
    for (;;) {
      engine.Step(kFrame);
      ++frames;
      int64_t fired = 0;
      for (BenchFirer* f : firers) fired += f->fired;
      if (fired >= expected) break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  if (state.iterations() > 0)
    state.counters["frames_per_batch"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_InvokeScheduleAndFire(benchmark::State& state) { InvokeScheduleAndFire<false>(state); }
BENCHMARK(BM_InvokeScheduleAndFire)->Unit(benchmark::kMillisecond);

void BM_InvokeScheduleAndFireByName(benchmark::State& state) { InvokeScheduleAndFire<true>(state); }
BENCHMARK(BM_InvokeScheduleAndFireByName)->Unit(benchmark::kMillisecond);

void BM_RoutineResume(benchmark::State& state) {
  constexpr int64_t n = 10000;
  Engine engine(ManualOptions());
  // The owner lives as long as the engine: nothing destroys it.
  auto* owner = engine.CreateObject("Routines")->AddComponent<BenchRoutineOwner>();
  for (int64_t i = 0; i < n; ++i) owner->StartRoutine(EveryFrame());
  engine.Step(kFrame);
  if (engine.routines().liveCount() != static_cast<size_t>(n)) {
    state.SkipWithError("routines did not all start");
    return;
  }
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::ClobberMemory();
  }
  if (engine.routines().liveCount() != static_cast<size_t>(n)) state.SkipWithError("a routine ended");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

}  // namespace
