#pragma once
// Routines: C++20 coroutines owned by a behaviour.
//
//   Routine Door::OpenSlowly() {
//     co_await WaitSeconds(1.0f);        // game time: stands still while frozen
//     co_await WaitRealtime(0.5f);       // real time: runs on while frozen
//     co_await NextFrame();
//     co_await request;                  // anything built on Completion
//   }
//   StartRoutine(OpenSlowly());
//
// A started routine runs at once up to its first wait, inside StartRoutine.
// After that it resumes on the main thread in the routine phase of a frame.
// It ends when its body returns, when it is stopped, or when its owner's
// object is destroyed (the frame is freed then, running its destructors).
// An exception escaping the body is logged as one line and ends the routine.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <queue>
#include <vector>

#include "platform/core/object.h"

namespace morva {

class RoutineScheduler;
class Behaviour;
class Log;
class Time;

// Names one started routine; reads as finished once it has ended.
struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const RoutineId&) const = default;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle) const noexcept {}
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    RoutineId id;
    RoutineId parent;  // a routine waiting for this one to end
    std::exception_ptr error;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(handle_); }

  // `co_await child()` inside a routine starts the child for the same owner
  // and resumes the parent when the child has ended.
  struct ChildAwaiter {
    Handle child;
    RoutineId childId;
    bool await_ready() noexcept;
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{Release(), {}}; }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_ = nullptr;
};

// Resumes after `seconds` of game time.
struct WaitSeconds {
  float seconds;
  explicit WaitSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes after `seconds` of real time.
struct WaitRealtime {
  float seconds;
  explicit WaitRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes in the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// A one-shot event that one routine at a time can wait for. The net and SDK
// layers complete one (on the main thread) when a result is in; the waiting
// routine then resumes in the same routine phase. Awaiting a completed one
// does not suspend.
class Completion {
 public:
  bool done() const { return done_; }
  void Complete();

  struct Awaiter {
    Completion* completion;
    bool await_ready() const noexcept { return completion->done_; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() { return Awaiter{this}; }

 private:
  bool done_ = false;
  RoutineScheduler* scheduler_ = nullptr;
  RoutineId waiter_;
};

class RoutineScheduler {
 public:
  RoutineScheduler(const Time& time, Log& log) : time_(time), log_(log) {}
  ~RoutineScheduler();

  // Takes ownership of `routine` for `owner` and runs it to its first wait.
  RoutineId Start(Behaviour& owner, Routine routine);
  bool IsRunning(RoutineId id) const;
  void Stop(RoutineId id);
  void StopAll(Behaviour& owner);
  // Resumes what is due: game and real time waits, frame waits and completed
  // waits, in that order. Waits that begin during this call are served at
  // the next call at the earliest.
  void ResumeReady();
  size_t liveCount() const { return live_; }

 private:
  friend struct WaitSeconds;
  friend struct WaitRealtime;
  friend struct NextFrame;
  friend class Completion;
  friend class Routine;

  struct Entry {
    Routine::Handle handle = nullptr;
    Ref<Behaviour> owner;
    Behaviour* ownerRaw = nullptr;
    uint32_t generation = 1;
    bool running = false;
  };
  struct Timer {
    double due;
    uint64_t seq;
    RoutineId id;
    bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  using TimerHeap = std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>>;

  RoutineId Register(Behaviour& owner, Routine::Handle h);
  Entry* Find(RoutineId id);
  void Resume(RoutineId id);
  void Finish(RoutineId id);
  void Ready(RoutineId id) { ready_.push_back(id); }
  void RunTimers(TimerHeap& heap, double now, uint64_t seqLimit);

  const Time& time_;
  Log& log_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  TimerHeap gameTimers_, realTimers_;
  struct FrameWait {
    RoutineId id;
    uint64_t frame;  // the frame the wait began in
  };
  std::vector<FrameWait> nextFrame_, nextFrameRunning_;
  std::vector<RoutineId> ready_;
  uint64_t seq_ = 0;
};

}  // namespace morva
