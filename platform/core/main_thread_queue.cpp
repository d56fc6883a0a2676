/*
 * Collects tasks under a lock and runs them outside it, so a task may post again without deadlock;
 * such a task waits for a later drain.
 */
#include "platform/core/main_thread_queue.h"

#include <chrono>

namespace morva {

void MainThreadQueue::Post(uint64_t tag, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({tag, std::move(task)});
  }
  posted_.notify_all();
}

size_t MainThreadQueue::Drain(const std::function<void(std::exception_ptr)>& onError) {
  {
    std::unique_lock lock(mutex_);
    if (!sequencer_) {
      if (tasks_.empty()) return 0;
      running_.swap(tasks_);
    } else {
      // Ending a job does not signal the condition, so the timed wait makes this loop look at the
      // job count again.
      while (!sequencer_->Arrange(tasks_, running_, jobsInFlight() == 0))
        posted_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  size_t n = running_.size();
  for (auto& t : running_) {
    try {
      t.task();
    } catch (...) {
      if (onError) onError(std::current_exception());
    }
  }
  running_.clear();
  return n;
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty();
}

}  // namespace morva
