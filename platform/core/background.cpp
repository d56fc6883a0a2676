#include "platform/core/background.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace morva {

BackgroundWorkers::BackgroundWorkers(int threads) : most_(std::max(1, threads)) {
  threads_.reserve(static_cast<size_t>(most_));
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
  if (std::getenv("MORVA_WORKERS_IDLE")) {
    sched_param p{};
    (void)sched_setscheduler(0, SCHED_IDLE, &p);
    return;
  }
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}
}  // namespace

int BackgroundWorkers::DefaultThreads() {
  if (const char* n = std::getenv("MORVA_WORKERS")) return std::atoi(n);
  return std::clamp(UsableCores() - 1, 2, 8);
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

// A worker is started when a job finds none idle to take it, up to the
// pool's size: a pool made on a launch's first image request costs nothing
// until the work comes, and a launch with little work never starts all.
void BackgroundWorkers::Submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      jobs_.push_back(std::move(job));
      job = nullptr;
      if (jobs_.size() > idle_ && static_cast<int>(threads_.size()) < most_)
        threads_.emplace_back([this] { Work(); });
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
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(true);
  }
}

}  // namespace morva
