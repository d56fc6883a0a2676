// What the frame graph costs. Hidden, it is not attached: a frame is the
// empty frame of bench_core.cpp (BM_EmptyFrame), whose steps each test a null
// probe. Shown, every frame reports its seven steps to it (two clock reads
// each) and every drawn frame builds its 240 bars into the 2D layer.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/frame_graph.h"
#include "bench/bench_support.h"

namespace {

using morva::DrawList;
using morva::Engine;
using morva::FrameGraph;
using morva::bench::kFrame;
using morva::bench::ManualOptions;

// An empty frame with the graph attached, as while it is shown.
void BM_EmptyFrameGraphShown(benchmark::State& state) {
  Engine engine(ManualOptions());
  FrameGraph graph;
  engine.SetFrameProbe(&graph);
  engine.Step(kFrame);
  for (auto _ : state) {
    engine.Step(kFrame);
    benchmark::ClobberMemory();
  }
  engine.SetFrameProbe(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrameGraphShown);

// The graph's drawing for one drawn frame: 240 frames of bars, the lines,
// the counters and the legend, into a 1280 x 720 window's 2D layer.
void BM_FrameGraphBuild(benchmark::State& state) {
  // Every step of every frame lasts about 0.3 ms, so each bar has all its
  // seven segments (an empty frame's would be too short to draw).
  FrameGraph graph;
  for (size_t i = 0; i <= FrameGraph::kFrames; ++i) {
    graph.FrameBegan();
    for (size_t p = 0; p < FrameGraph::kPhases; ++p) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
      while (std::chrono::steady_clock::now() < until) {
      }
      if (p + 1 == FrameGraph::kPhases) {
        graph.DrawBegan();
        graph.DrawEnded();
      } else {
        graph.PhaseEnded(static_cast<morva::FramePhase>(p));
      }
    }
  }
  for (auto _ : state) {
    DrawList list;
    list.items.reserve(2048);
    graph.Build(list, {1280, 720});
    benchmark::DoNotOptimize(list.items.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameGraphBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
