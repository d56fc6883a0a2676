#include "platform/core/background.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

namespace {
// The cores this process may run on (a CPU set or a container limits them),
// not the machine's count.
int UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

// Workers decode, encode and write while frames are drawn: they yield to the
// main thread and the renderer when cores are short, so a busy pool costs
// throughput, never a frame. (On Linux a thread's nice value is its own.)
void LowerThisThreadsPriority() {
#if defined(__linux__)
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}
}  // namespace

int BackgroundWorkers::DefaultThreads() { return std::clamp(UsableCores() - 1, 2, 8); }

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
  LowerThisThreadsPriority();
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
