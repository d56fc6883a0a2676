#pragma once
// The frame graph (F3 in the window): the last 240 frames as bars against
// the 16.7 ms and 33 ms lines, each bar stacked from the frame's steps
// (input, update, fixed steps, delayed calls, routines, late, draw), and
// counters: transfers in flight, background jobs, draw calls, objects alive.
//
// The graph is the engine's frame probe (platform/core/frame_probe.h) only
// while it is shown: hidden, it is not attached and the frame pays one null
// test per step. The window times its own drawing (`DrawBegan`/`DrawEnded`)
// and hands the counters over once a frame.
#include <array>
#include <chrono>
#include <cstddef>

#include "platform/core/frame_probe.h"
#include "platform/render/draw_list.h"

namespace morva {

class FrameGraph final : public FrameProbe {
 public:
  static constexpr size_t kFrames = 240;
  static constexpr size_t kPhases = static_cast<size_t>(FramePhase::kCount);

  struct Sample {
    std::array<float, kPhases> ms{};  // milliseconds per step
    float total() const;
  };
  struct Counters {
    int transfers = 0;       // HTTP transfers in flight
    int backgroundJobs = 0;  // work handed to other threads and not yet back
    int drawCalls = 0;       // of the last frame drawn
    size_t objects = 0;      // objects and components alive
  };

  void FrameBegan() override;
  void PhaseEnded(FramePhase phase) override;
  void DrawBegan();
  void DrawEnded();
  void SetCounters(const Counters& counters) { counters_ = counters; }
  // Forgets every frame (the graph starts again when it is shown again).
  void Clear();

  // Frames recorded (at most kFrames) and the i-th of them, oldest first.
  size_t size() const { return count_; }
  const Sample& at(size_t i) const { return ring_[(next_ + kFrames - count_ + i) % kFrames]; }
  const Counters& counters() const { return counters_; }

  // The graph in the bottom-right corner of a screen of `screen` pixels.
  void Build(DrawList& list, Vec2 screen) const;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point mark_{}, drawStart_{};
  Sample current_;
  bool inFrame_ = false;
  std::array<Sample, kFrames> ring_{};
  size_t next_ = 0, count_ = 0;
  Counters counters_;
};

}  // namespace morva
