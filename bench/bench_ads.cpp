// The ad gate on its immediate path: ads are off (the start hook has not
// run), so every call runs its callback inside the call. This is the cost a
// scene change pays before any network has started.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "ads/plexo_admb_ads_controller.h"
#include "platform/core/engine.h"

namespace {

void BM_AdGateImmediate(benchmark::State& state) {
  morva::Engine engine{morva::Engine::Options{std::make_unique<morva::ManualClock>()}};
  auto* ads = engine.CreateObject("Ads")->AddComponent<morva::PlexoAdmbAdsController>();
  int64_t ran = 0;
  for (auto _ : state) {
    ads->ShowInterstitialsAdsNEW([&ran] { ++ran; });
    benchmark::DoNotOptimize(ran);
  }
  if (ran != state.iterations()) state.SkipWithError("the callback did not run once per call");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdGateImmediate);

}  // namespace
