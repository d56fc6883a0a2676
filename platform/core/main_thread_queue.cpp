#include "platform/core/main_thread_queue.h"

namespace morva {

void MainThreadQueue::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

size_t MainThreadQueue::Drain(const std::function<void(std::exception_ptr)>& onError) {
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return 0;
    running_.swap(tasks_);
  }
  size_t n = running_.size();
  for (auto& t : running_) {
    try {
      t();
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
