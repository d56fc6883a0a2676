/*
 * Times each frame step by step and draws the kept frames as stacked bars. `FrameBegan` files the
 * frame before it and opens a new one; each `PhaseEnded` then charges the time since the last mark
 * to its step, so the calls must follow the order in which the steps run. Drawing is timed from a
 * start of its own and added to the same open frame. `Build` reads filed frames only, so the one
 * in progress is not shown.
 */
#include "app/frame_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace morva {

namespace {

float Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<float, std::milli>(d).count();
}

// The steps' colours and names, in FramePhase order (stacked bottom up).
constexpr std::array<Color, FrameGraph::kPhases> kPhaseColors{{
    {0.55f, 0.55f, 0.6f, 1},   // input
    {0.3f, 0.6f, 1, 1},        // update
    {0.35f, 0.85f, 0.45f, 1},  // fixed steps
    {0.95f, 0.85f, 0.3f, 1},   // delayed calls
    {1, 0.55f, 0.2f, 1},       // routines
    {0.8f, 0.4f, 0.9f, 1},     // late
    {0.95f, 0.35f, 0.35f, 1},  // draw
}};
// Indexed by FramePhase like the colours: a phase added without a name still compiles and leaves a
// null pointer here.
constexpr std::array<const char*, FrameGraph::kPhases> kPhaseNames{"input",    "update", "fixed", "delayed",
                                                                   "routines", "late",   "draw"};
constexpr float kScaleMs = 50;  // the graph's height

}  // namespace

float FrameGraph::Sample::total() const {
  float sum = 0;
  for (float v : ms) sum += v;
  return sum;
}

// Filing waits for the next frame's start so that draw time added after the last step still
// counts. The first call after `Clear` has no frame to file.
void FrameGraph::FrameBegan() {
  const auto now = Clock::now();
  if (inFrame_) {
    ring_[next_] = current_;
    next_ = (next_ + 1) % kFrames;
    count_ = std::min(count_ + 1, kFrames);
  }
  current_ = {};
  inFrame_ = true;
  mark_ = now;
}

void FrameGraph::PhaseEnded(FramePhase phase) {
  const auto now = Clock::now();
  // Added, not assigned: a step that ends more than once in a frame shows its sum.
  current_.ms[static_cast<size_t>(phase)] += Ms(now - mark_);
  mark_ = now;
}

void FrameGraph::DrawBegan() { drawStart_ = Clock::now(); }

void FrameGraph::DrawEnded() {
  current_.ms[static_cast<size_t>(FramePhase::Draw)] += Ms(Clock::now() - drawStart_);
}

// The ring keeps its old samples; a zero `count_` hides them. Dropping `inFrame_` keeps a
// half-timed frame from being filed later.
void FrameGraph::Clear() {
  inFrame_ = false;
  next_ = count_ = 0;
  current_ = {};
}

void FrameGraph::Build(DrawList& list, Vec2 screen) const {
  const float text = std::max(10.0f, std::round(screen.y / 60));
  // Whole pixels per bar: a width of 1920 gives 3.6, so 3, and a graph 720 wide.
  const float barWidth = std::max(1.0f, std::floor(screen.x * 0.45f / kFrames));
  const float width = barWidth * kFrames, height = std::round(screen.y * 0.25f);
  const float margin = text;
  const float x0 = screen.x - width - margin, y0 = margin + text * 1.6f;  // the graph's bottom left
  const float perMs = height / kScaleMs;
  // The panel: the legend and counters above, the bars below.
  list.Add(DrawRect{{x0 - margin / 2, margin / 2, width + margin, height + text * 4.6f + margin},
                    {0.04f, 0.05f, 0.07f, 0.86f}});
  for (size_t i = 0; i < count_; ++i) {
    const Sample& s = at(i);
    float y = y0;
    // Bars sit against the right edge: with 10 frames filed, the oldest takes slot 230 and the
    // newest 239.
    const float x = x0 + barWidth * static_cast<float>(kFrames - count_ + i);
    for (size_t p = 0; p < kPhases; ++p) {
      // A step that took any time at all shows at least one pixel, so a fast
      // machine's short steps are still there to see.
      if (s.ms[p] <= 0) continue;
      // The stack stops at the graph's top: a 70 ms frame is cut at 50 ms, and steps left over get
      // no height.
      const float h = std::min(std::max(1.0f, s.ms[p] * perMs), y0 + height - y);
      if (h <= 0) continue;
      list.Add(DrawRect{{x, y, barWidth, h}, kPhaseColors[p]});
      y += h;
    }
  }
  for (const auto& [ms, label] : {std::pair<float, const char*>{16.7f, "16.7 ms"}, {33.3f, "33 ms"}}) {
    const float y = y0 + ms * perMs;
    list.Add(DrawRect{{x0, y, width, 1}, {1, 1, 1, 0.7f}});
    list.Add(DrawText{{x0 + 2, y, width, text * 1.2f}, label, text * 0.85f, {1, 1, 1, 0.9f}, "left"});
  }
  // The latest frame's steps and total.
  float latest = 0;
  char line[160];
  if (count_ > 0) latest = at(count_ - 1).total();
  std::snprintf(line, sizeof line,
                "frame %.2f ms   transfers %d   background jobs %d   draw calls %d   objects %zu",
                static_cast<double>(latest), counters_.transfers, counters_.backgroundJobs,
                counters_.drawCalls, counters_.objects);
  list.Add(DrawText{{x0, y0 + height + text * 0.4f, width, text * 1.4f}, line, text, {1, 1, 1, 1}, "left"});
  const float legendY = y0 + height + text * 2;
  const float step = width / static_cast<float>(kPhases);
  for (size_t p = 0; p < kPhases; ++p) {
    const float x = x0 + step * static_cast<float>(p);
    list.Add(DrawRect{{x, legendY + text * 0.35f, text * 0.8f, text * 0.8f}, kPhaseColors[p]});
    list.Add(DrawText{
        {x + text, legendY, step - text, text * 1.4f}, kPhaseNames[p], text * 0.9f, kPhaseColors[p], "left"});
  }
  list.Add(DrawText{
      {x0, margin / 2, width, text * 1.4f}, "last 240 frames", text * 0.85f, {0.7f, 0.7f, 0.75f, 1}, "left"});
}

}  // namespace morva
