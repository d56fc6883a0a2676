#pragma once
// Hands results from other threads (transfers, decoders, SDK callbacks) to
// the main thread. `Post` may be called from any thread; the engine drains the
// queue once per frame, in the routine phase, so game code never takes a lock.
// It also counts background jobs in flight so a caller can wait for quiet.
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace morva {

class MainThreadQueue {
 public:
  void Post(std::function<void()> task);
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
  std::vector<std::function<void()>> tasks_;
  std::vector<std::function<void()>> running_;
  std::atomic<int> jobs_{0};
};

}  // namespace morva
