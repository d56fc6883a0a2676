#include "platform/core/background.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace morva {

#ifdef MORVA_NO_THREADS
BackgroundWorkers::BackgroundWorkers(int threads) : most_(std::max(1, threads)) {}

BackgroundWorkers::~BackgroundWorkers() {
  stopping_ = true;
  // A job that has not started is told it was dropped, as the workers' pool does.
  for (SlicedJobs::Job& job : slices_.TakeAll()) job();
}

void BackgroundWorkers::Submit(Job job) {
  if (stopping_) {
    job(false);
    return;
  }
  // While the pool shuts down, a job still queued is dropped, never run.
  slices_.Add([this, job = std::move(job)] { job(!stopping_); });
}

size_t BackgroundWorkers::RunSlice() { return slices_.RunSlice(); }
#else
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

size_t BackgroundWorkers::RunSlice() { return 0; }
#endif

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

#ifndef MORVA_NO_THREADS
// Workers decode, encode and write while frames are drawn, and none of that
// is worth a frame: they run at the lowest priority, nice 19, where a waking
// thread of the frame (the main thread, the renderer's, the audio's) takes
// their core at once and a busy core gives them about 1/70 of its time. The
// idle scheduling class would yield no faster, but all but stops them while
// any other program keeps the cores busy (a cache fill then waits on it);
// nice 10 would give them a tenth of a contended core. (On Linux a thread's
// nice value is its own.) No priority frees the cores a frame's drawing
// wants all at once, so beside a window the pool is kept small
// (kBesideFrames); the idle class did not draw those frames any sooner.
void LowerThisThreadsPriority() {
#if defined(__linux__)
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#endif
}
#endif
}  // namespace

// One core is left to the main thread and the renderer: the workers would
// give it back at once anyway, but a thread that never has to take its core
// back keeps its caches warm. Two at least, so that one long job never holds
// up the rest. A big machine gets a worker for each of its other cores: a
// cache fill's decodes and encodes are independent pictures, and each worker
// more takes its share off the fill's time (workers start only as jobs come,
// so a small launch never starts them all).
int BackgroundWorkers::ThreadsFor(int cores) { return std::clamp(cores - 1, 2, kMostThreads); }

int BackgroundWorkers::DefaultThreads() { return ThreadsFor(UsableCores()); }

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
#ifdef MORVA_NO_THREADS
  // The jobs run in what is left of each frame, after the frame's own work.
  std::weak_ptr<BackgroundWorkers> weak = made;
  engine.AddSystem(Phase::Idle, [weak] {
    if (auto pool = weak.lock()) pool->RunSlice();
  });
#endif
  return made;
}

size_t RunBackgroundSlice(Engine& engine) {
  auto* handle = engine.Service<BackgroundWorkersHandle>();
  return handle ? handle->pool->RunSlice() : 0;
}

void BackgroundWorkers::LimitThreads(int most) {
#ifndef MORVA_NO_THREADS
  std::lock_guard lock(mutex_);
#endif
  most_ = std::min(most_, std::max(1, most));
}

#ifndef MORVA_NO_THREADS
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

#endif

}  // namespace morva
