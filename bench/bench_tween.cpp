// Frame costs of the tween library and the audio system: many running
// tweens, a request per frame that replaces the running one (as a trigger
// replayed on every tap does), and a one-shot per frame against the voice
// cap (as the enemy's pursuit does). Worlds are built outside the timed loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

namespace {

using morva::bench::kFrame;
using morva::bench::ManualOptions;

using morva::AudioSource;
using morva::AudioSystem;
using morva::Engine;
using morva::GameObject;
using morva::ManualClock;
using morva::TweenArgs;
using morva::Tweener;
using morva::Vec3;

// Frames with `n` objects each running a looping MoveTo.
void BM_FrameWithRunningTweens(benchmark::State& state) {
  Engine engine(ManualOptions());
  Tweener& tweener = Tweener::Install(engine);
  const TweenArgs args{
      {"position", Vec3{5, 0, 5}}, {"time", 2}, {"easetype", "easeInOutSine"}, {"looptype", "pingPong"}};
  for (int i = 0; i < state.range(0); ++i)
    tweener.Run("MoveTo", *engine.CreateObject("T" + std::to_string(i)), args);
  for (auto _ : state) engine.Step(kFrame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithRunningTweens)->Arg(10)->Arg(100)->Arg(1000);

// One request per frame on the same object: the running tween is replaced,
// so the list stays one long.
void BM_RequestEveryFrame(benchmark::State& state) {
  Engine engine(ManualOptions());
  Tweener& tweener = Tweener::Install(engine);
  GameObject* door = engine.CreateObject("Door");
  const TweenArgs args{{"x", 2}, {"time", 1}, {"easetype", "linear"}};
  for (auto _ : state) {
    tweener.Run("MoveTo", *door, args);
    engine.Step(kFrame);
  }
  if (tweener.count() != 1) state.SkipWithError("requests piled up");
}
BENCHMARK(BM_RequestEveryFrame);

// A path-following request: building the curve's length table, then frames.
void BM_PathRequest(benchmark::State& state) {
  Engine engine(ManualOptions());
  Tweener& tweener = Tweener::Install(engine);
  GameObject* walker = engine.CreateObject("Walker");
  std::vector<Vec3> points;
  for (int i = 0; i < state.range(0); ++i)
    points.push_back({static_cast<float>(i), 0, static_cast<float>(i % 2)});
  const TweenArgs args{{"path", points}, {"time", 5}, {"orienttopath", true}};
  for (auto _ : state) {
    tweener.Run("MoveTo", *walker, args);
    engine.Step(kFrame);
  }
}
BENCHMARK(BM_PathRequest)->Arg(4)->Arg(64);

// A one-shot every frame with the voices full: each steals the oldest.
void BM_OneShotEveryFrameAtTheCap(benchmark::State& state) {
  Engine engine(ManualOptions());
  AudioSystem& audio = AudioSystem::Install(engine);
  auto growl = audio.clips().Add("Growl", 60.0f);
  auto* source = engine.CreateObject("Enemy")->AddComponent<AudioSource>();
  for (int i = 0; i < AudioSystem::kDefaultMaxVoices; ++i) source->PlayOneShot(growl);
  for (auto _ : state) {
    source->PlayOneShot(growl);
    engine.Step(kFrame);
  }
  if (audio.voiceCount() != static_cast<size_t>(AudioSystem::kDefaultMaxVoices))
    state.SkipWithError("voices grew");
}
BENCHMARK(BM_OneShotEveryFrameAtTheCap);

}  // namespace
