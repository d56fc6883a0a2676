#include "platform/core/background.h"

#include <algorithm>

namespace morva {

BackgroundWorkers::BackgroundWorkers(int threads) {
  threads = std::max(1, threads);
  threads_.reserve(threads);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

BackgroundWorkers::~BackgroundWorkers() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (Job& job : dropped) job(false);
}

int BackgroundWorkers::DefaultThreads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 2, 8);
}

namespace {
// The engine's services hold raw pointers for lookup; this keeps a shared one.
struct BackgroundWorkersHandle {
  std::shared_ptr<BackgroundWorkers> pool;
};
}  // namespace

std::shared_ptr<BackgroundWorkers> BackgroundWorkers::Shared(Engine& engine) {
  if (auto* handle = engine.Service<BackgroundWorkersHandle>()) return handle->pool;
  auto made = std::make_shared<BackgroundWorkers>();
  engine.Provide<BackgroundWorkers>(made);
  engine.Provide(std::make_shared<BackgroundWorkersHandle>(BackgroundWorkersHandle{made}));
  return made;
}

void BackgroundWorkers::Submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      job = nullptr;
    }
  }
  if (job) {
    job(false);
    return;
  }
  wake_.notify_one();
}

void BackgroundWorkers::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(true);
  }
}

}  // namespace morva
