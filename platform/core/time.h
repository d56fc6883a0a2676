#pragma once
// The two clocks. Real time is seconds since start as the engine's clock
// reports them and runs on while the game is frozen. Game time advances by
// each frame's real time, capped at `kMaxFrameDelta`, times the time scale;
// at time scale 0 it stands still.
#include <cstdint>

namespace morva {

class Time {
 public:
  static constexpr float kMaxFrameDelta = 1.0f / 3.0f;
  static constexpr float kDefaultFixedDelta = 0.02f;

  // Seconds of game time since start, and of the current frame.
  float time() const { return static_cast<float>(gameTime_); }
  double timeAsDouble() const { return gameTime_; }
  float deltaTime() const { return deltaTime_; }
  // Real time (seconds since start) and the real length of this frame (capped).
  float realtimeSinceStartup() const { return static_cast<float>(realTime_); }
  double realtimeAsDouble() const { return realTime_; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  float timeScale() const { return timeScale_; }
  // Negative scales are taken as 0.
  void SetTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0; }
  float fixedDeltaTime() const { return fixedDelta_; }
  void SetFixedDeltaTime(float dt) { fixedDelta_ = dt > 1e-4f ? dt : 1e-4f; }
  uint64_t frameCount() const { return frame_; }
  // True while the engine runs fixed steps (deltaTime reads fixedDeltaTime then).
  bool inFixedStep() const { return inFixedStep_; }

 private:
  friend class Engine;
  // Starts a frame: `realNow` is the clock's reading in seconds.
  void BeginFrame(double realNow);

  double gameTime_ = 0;
  double realTime_ = 0;
  float deltaTime_ = 0;
  float unscaledDelta_ = 0;
  float timeScale_ = 1;
  float fixedDelta_ = kDefaultFixedDelta;
  double fixedAccumulator_ = 0;
  uint64_t frame_ = 0;
  bool inFixedStep_ = false;
};

// The source of real time. Play uses a steady clock; tests and the driver use
// a manual one that moves only when told.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;  // seconds, non-decreasing
  // A clock that notes another's readings (a session's recorder) names it,
  // so a manual clock under it is still moved by Engine::Step.
  virtual Clock* wrapped() { return nullptr; }
};

class SteadyClock final : public Clock {
 public:
  SteadyClock();
  double Now() override;

 private:
  int64_t start_;
};

class ManualClock final : public Clock {
 public:
  double Now() override { return now_; }
  void Advance(double seconds) {
    if (seconds > 0) now_ += seconds;
  }

 private:
  double now_ = 0;
};

}  // namespace morva
