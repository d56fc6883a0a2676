#pragma once
// Work off the main thread, awaited by a routine.
//
//   Routine Cache::Store(RgbaImage image) {
//     EncodedPng png = co_await RunOffMainThread(engine(), EncodePng, std::move(image));
//     ...                                  // back on the main thread
//   }
//
//   auto write = [path, png = std::move(png)] { return WriteFileAtomically(path, png.bytes); };
//   bool ok = co_await RunOffMainThread(engine(), std::move(write));
//
// A lambda that captures anything by value must be named before the
// co_await, as above, or its values passed as arguments: GCC 12 destroys the
// captures of a closure written inside a co_await expression twice (a
// compiler fault; plain values and capture-less lambdas are not affected).
//
// The function runs on one of the engine's background workers (a small pool,
// made on first use, threads started as the jobs come: one fewer than the
// cores the process may use, at least 2 (two beside a window's frames), at
// the lowest priority, so that the frame's threads always come first); its
// result is handed back through the
// engine's main-thread queue, and the routine resumes on the main thread in
// the routine phase of a later frame. The job counts in the queue's jobs in
// flight until its result has been posted, so the driver's `settle` waits
// for it.
//
// The function must own what it works on (capture by value or move) and touch
// nothing of the main thread's: it may still be running after the routine
// that asked for it is gone. Destroying the awaitable (its routine's object
// was destroyed, the routine was stopped) abandons the job: one that has not
// started never runs, one that has runs to its end and its result is dropped;
// nothing resumes. An exception escaping the function is rethrown in the
// routine, which logs it like any other.
//
// Shutting down (the engine destroying its services) lets running jobs end
// and drops those that have not started.
//
// A build without threads (MORVA_NO_THREADS: the page for a browser without
// cross-origin isolation) has no workers: the jobs wait on the main thread
// and run there in slices (sliced_jobs.h), in the order they came, one slice
// in the engine's Idle phase at the end of each frame (RunBackgroundSlice).
// Everything above holds the same: the result still comes back through the
// queue, in the routine phase of a later frame, never inside the call that
// asked for it.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/sliced_jobs.h"

namespace morva {

// The pool the jobs run on; one per engine, as its service.
class BackgroundWorkers {
 public:
  // `run(true)` runs a job; `run(false)` tells it it was dropped at shutdown.
  using Job = std::function<void(bool run)>;

  explicit BackgroundWorkers(int threads = DefaultThreads());
  ~BackgroundWorkers();
  BackgroundWorkers(const BackgroundWorkers&) = delete;
  BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;

  void Submit(Job job);
  // The pool's size: the workers it starts at most (each once a job finds
  // none idle).
  int threads() const {
#ifndef MORVA_NO_THREADS
    std::lock_guard lock(mutex_);
#endif
    return most_;
  }
  // From now on the pool starts at most `most` workers (at least 1) when
  // that is fewer than its size; workers already started stay. A window
  // that draws asks for kBesideFrames.
  void LimitThreads(int most);

  // One fewer than the cores this process may use, at least 2 and at most
  // kMostThreads: ThreadsFor(the usable cores).
  static int DefaultThreads();
  static int ThreadsFor(int cores);
  static constexpr int kMostThreads = 64;
  // The pool beside a window's frames. Drawing a frame wants every core at
  // once (a software renderer rasterizes on a thread per core and the frame
  // waits for the last of them); each worker busy at that moment holds one
  // back, whatever its priority. Two still let one long job leave the rest
  // going.
  static constexpr int kBesideFrames = 2;
  // The engine's pool, made on first use (on the main thread). `Shared` also
  // lets a service that submits from its own thread keep the pool alive for
  // as long as it does.
  static BackgroundWorkers& Of(Engine& engine) { return *Shared(engine); }
  static std::shared_ptr<BackgroundWorkers> Shared(Engine& engine);

  // Without threads: runs a slice of the waiting jobs on the caller's (the
  // main) thread and returns how many ran. With threads the workers run
  // them and this does nothing.
  size_t RunSlice();

 private:
  int most_;
#ifdef MORVA_NO_THREADS
  SlicedJobs slices_;
  bool stopping_ = false;
#else
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  size_t idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> threads_;
#endif
};

// Runs a slice of the engine's background jobs where the build has no
// threads (see the top of this file); returns how many ran (0 with threads,
// or when the engine has no pool yet). The engine's Idle phase calls it each
// frame; a caller that waits for the jobs between frames (the driver's
// `settle`, the page's) calls it too.
size_t RunBackgroundSlice(Engine& engine);

// What RunOffMainThread returns; `co_await` it inside a routine.
template <class T>
class [[nodiscard]] BackgroundJob {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  struct State {
    std::atomic<bool> abandoned{false};
    std::optional<Stored> value;
    std::exception_ptr error;
    Completion completion;
  };

  explicit BackgroundJob(std::shared_ptr<State> state) : state_(std::move(state)) {}
  BackgroundJob(BackgroundJob&&) noexcept = default;
  BackgroundJob& operator=(BackgroundJob&&) = delete;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  ~BackgroundJob() {
    if (state_ && !state_->completion.done()) state_->abandoned.store(true, std::memory_order_relaxed);
  }

  bool done() const { return state_->completion.done(); }

  bool await_ready() const noexcept { return state_->completion.done(); }
  void await_suspend(Routine::Handle h) { Completion::Awaiter{&state_->completion}.await_suspend(h); }
  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  std::shared_ptr<State> state_;
};

// Runs `fn(args...)` on a background worker (the arguments are moved or
// copied in); see the top of this file.
template <class Fn, class... Args>
auto RunOffMainThread(Engine& engine, Fn&& fn, Args&&... args)
    -> BackgroundJob<std::invoke_result_t<std::decay_t<Fn>&, std::decay_t<Args>&...>> {
  using T = std::invoke_result_t<std::decay_t<Fn>&, std::decay_t<Args>&...>;
  using State = typename BackgroundJob<T>::State;
  auto state = std::make_shared<State>();
  MainThreadQueue& queue = engine.mainThread();
  queue.BeginJob();
  const uint64_t tag = queue.NewTag();  // its result's place in a recorded session
  // std::function wants a copyable target; the function and its arguments may be move-only.
  auto owned = std::make_shared<std::tuple<std::decay_t<Fn>, std::decay_t<Args>...>>(
      std::forward<Fn>(fn), std::forward<Args>(args)...);
  BackgroundWorkers::Of(engine).Submit([state, owned, &queue, tag](bool run) {
    if (run && !state->abandoned.load(std::memory_order_relaxed)) {
      try {
        if constexpr (std::is_void_v<T>) {
          std::apply([](auto& f, auto&... a) { std::invoke(f, a...); }, *owned);
          state->value.emplace();
        } else {
          state->value.emplace(std::apply([](auto& f, auto&... a) { return std::invoke(f, a...); }, *owned));
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      queue.Post(tag, [state] {
        if (!state->abandoned.load(std::memory_order_relaxed)) state->completion.Complete();
      });
    }
    queue.EndJob();
  });
  return BackgroundJob<T>(std::move(state));
}

}  // namespace morva
