#pragma once
// Hands results from other threads (transfers, decoders, SDK callbacks) to
// the main thread. `Post` may be called from any thread; the engine drains the
// queue once per frame, in the routine phase, so game code never takes a lock.
// It also counts background jobs in flight so a caller can wait for quiet.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace morva {

class MainThreadQueue {
 public:
  // A posted task and what it stands for: a tag the main thread took from
  // `NewTag` when it asked for the work (a transfer, a background job), or 0.
  struct Entry {
    uint64_t tag = 0;
    std::function<void()> task;
  };
  // Decides at each drain which waiting tasks run and in what order; a
  // session's recorder notes the order, its replay imposes it again.
  class Sequencer {
   public:
    virtual ~Sequencer() = default;
    // Moves the tasks to run now from `waiting` (in posting order) to `run`,
    // in the order they are to run; what stays waits for a later drain.
    // Returns false when a task it needs has not been posted yet: the queue
    // waits for the next post and asks again. `quiet` is true when no job is
    // in flight, so nothing more can come.
    virtual bool Arrange(std::vector<Entry>& waiting, std::vector<Entry>& run, bool quiet) = 0;
  };

  void Post(std::function<void()> task) { Post(0, std::move(task)); }
  void Post(uint64_t tag, std::function<void()> task);
  // A fresh tag. Taken on the main thread, as work is asked for, a run hands
  // them out in its own order every time.
  uint64_t NewTag() { return lastTag_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Null: every task posted before a drain runs in it, in posting order.
  void SetSequencer(Sequencer* sequencer) { sequencer_ = sequencer; }
  // Runs every task posted before the call, in posting order, on the caller's
  // thread. A task that throws is reported to `onError` (if given) and the
  // rest still run. Returns how many ran.
  size_t Drain(const std::function<void(std::exception_ptr)>& onError = {});
  bool empty() const;

  // Background work that will post a result later. `settle` waits for zero.
  void BeginJob() { jobs_.fetch_add(1, std::memory_order_relaxed); }
  void EndJob() { jobs_.fetch_sub(1, std::memory_order_relaxed); }
  int jobsInFlight() const { return jobs_.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<Entry> tasks_;
  std::vector<Entry> running_;
  std::atomic<uint64_t> lastTag_{0};
  Sequencer* sequencer_ = nullptr;
  std::atomic<int> jobs_{0};
};

}  // namespace morva
