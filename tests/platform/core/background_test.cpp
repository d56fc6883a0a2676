// Work run off the main thread and awaited by a routine: where the result
// arrives, what happens when the routine goes first, and shutting down with
// jobs still open. Jobs are held on a gate the test opens, so no case
// depends on how fast the workers are.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/core/background.h"
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

class Worker : public Behaviour {
  MORVA_COMPONENT(Worker, Behaviour)
};
MORVA_DEFINE_COMPONENT(Worker)
void Worker::Describe(TypeBuilder<Worker>&) {}

// Jobs wait on it until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void Pass() {
    std::unique_lock lock(m);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
  }
  void Open() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  // Until `n` jobs are held at the gate (a hang guard, not a timing).
  bool AwaitWaiting(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return waiting >= n; });
  }
};

struct Ran {
  std::atomic<int> count{0};
  std::atomic<bool> onMainThread{false};
};

Routine AwaitSquare(Engine* e, Trace* t, std::shared_ptr<Gate> gate, std::shared_ptr<Ran> ran, int x,
                    std::shared_ptr<bool> ended = nullptr) {
  ScopeFlag guard{std::move(ended)};
  const auto mainThread = std::this_thread::get_id();
  auto square = [gate, ran, x, mainThread] {
    ran->onMainThread = std::this_thread::get_id() == mainThread;
    gate->Pass();
    ++ran->count;
    return x * x;
  };
  int r = co_await RunOffMainThread(*e, std::move(square));
  t->Add("got " + std::to_string(r) + "@" + std::to_string(e->time().frameCount()) +
         (std::this_thread::get_id() == mainThread ? " on main" : " elsewhere"));
}

Routine AwaitThrow(Engine* e, Trace* t) {
  co_await RunOffMainThread(*e, []() -> int { throw std::runtime_error("worker broke"); });
  t->Add("never");
}

Routine AwaitMoveOnly(Engine* e, Trace* t) {
  auto read = [p = std::make_unique<std::string>("moved in")] { return *p; };
  std::string s = co_await RunOffMainThread(*e, std::move(read));
  // Values as arguments, the function capture-less.
  std::string joined = co_await RunOffMainThread(
      *e, [](std::unique_ptr<std::string>& a, const std::string& b) { return *a + b; },
      std::make_unique<std::string>(s), std::string(" and passed"));
  co_await RunOffMainThread(*e, [] {});
  t->Add(joined);
}

class CoreBackground : public CoreTest {
 protected:
  Worker* worker = Spawn<Worker>("Worker");
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<Ran> ran = std::make_shared<Ran>();

  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step(0.1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Holds every worker at a second gate, so that jobs submitted now queue up.
  std::shared_ptr<Gate> OccupyAllWorkers() {
    auto busy = std::make_shared<Gate>();
    const int n = BackgroundWorkers::Of(engine).threads();
    for (int i = 0; i < n; ++i)
      BackgroundWorkers::Of(engine).Submit([busy](bool run) {
        if (run) busy->Pass();
      });
    EXPECT_TRUE(busy->AwaitWaiting(n));
    return busy;
  }
};

TEST_F(CoreBackground, TheResultComesBackOnTheMainThreadAndCountsAsAJobUntilThen) {
  worker->StartRoutine(AwaitSquare(&engine, trace.get(), gate, ran, 7));
  ASSERT_TRUE(gate->AwaitWaiting(1));
  EXPECT_FALSE(ran->onMainThread);
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 1);
  engine.Step(0.1);
  engine.Step(0.1);
  EXPECT_EQ(trace->Take(), Lines{}) << "held at the gate: nothing resumes";
  gate->Open();
  ASSERT_TRUE(StepUntil([&] { return !trace->lines.empty(); }));
  EXPECT_EQ(trace->lines.size(), 1u);
  EXPECT_NE(trace->lines[0].find("got 49@"), std::string::npos) << trace->lines[0];
  EXPECT_NE(trace->lines[0].find(" on main"), std::string::npos);
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 0);
}

TEST_F(CoreBackground, DestroyingTheOwnerWhileTheJobRunsDropsTheResult) {
  auto ended = std::make_shared<bool>(false);
  worker->StartRoutine(AwaitSquare(&engine, trace.get(), gate, ran, 3, ended));
  ASSERT_TRUE(gate->AwaitWaiting(1));
  engine.Destroy(&worker->gameObject());
  engine.Step(0.1);
  EXPECT_TRUE(*ended) << "the routine's frame is freed while its job still runs";
  gate->Open();
  ASSERT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
  engine.Step(0.1);
  EXPECT_EQ(ran->count, 1);
  EXPECT_EQ(trace->Take(), Lines{});
}

TEST_F(CoreBackground, AJobAbandonedBeforeItStartsNeverRuns) {
  auto busy = OccupyAllWorkers();
  worker->StartRoutine(AwaitSquare(&engine, trace.get(), gate, ran, 5));
  gate->Open();
  engine.Destroy(&worker->gameObject());
  engine.Step(0.1);
  busy->Open();
  ASSERT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
  EXPECT_EQ(ran->count, 0);
  EXPECT_EQ(trace->Take(), Lines{});
}

TEST_F(CoreBackground, AnExceptionInTheJobIsRaisedInTheRoutineAndLogged) {
  worker->StartRoutine(AwaitThrow(&engine, trace.get()));
  ASSERT_TRUE(StepUntil([&] { return log->Contains("worker broke"); }));
  EXPECT_EQ(trace->Take(), Lines{});
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 0);
}

TEST_F(CoreBackground, MoveOnlyFunctionsAndJobsWithNoResultAreAwaited) {
  worker->StartRoutine(AwaitMoveOnly(&engine, trace.get()));
  ASSERT_TRUE(StepUntil([&] { return !trace->lines.empty(); }));
  EXPECT_EQ(trace->Take(), Lines{"moved in and passed"});
}

TEST(CoreBackgroundShutdown, DestroyingTheEngineWithJobsOpenLetsRunningOnesEndAndDropsTheRest) {
  auto trace = std::make_shared<Trace>();
  auto ran = std::make_shared<Ran>();
  auto held = std::make_shared<Gate>();
  std::unique_ptr<Engine> engine = NewEngine(trace);
  Worker* w = engine->CreateObject("W")->AddComponent<Worker>();
  const int threads = BackgroundWorkers::Of(*engine).threads();
  for (int i = 0; i < threads + 3; ++i) w->StartRoutine(AwaitSquare(engine.get(), trace.get(), held, ran, i));
  ASSERT_TRUE(held->AwaitWaiting(threads));
  std::thread opener([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held->Open();
  });
  engine.reset();  // joins the workers once the held jobs pass the gate
  opener.join();
  EXPECT_EQ(ran->count, threads) << "the queued jobs were dropped, not run";
  EXPECT_EQ(trace->Take(), Lines{});
}

// A worker for each core but the main thread's, on small machines and big.
TEST(CoreBackgroundPool, TheWorkersAreOneFewerThanTheCoresAndAtLeastTwo) {
  const int table[][2] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {9, 8}, {15, 14}, {64, 63}, {1000, 64}};
  for (const auto& [cores, workers] : table)
    EXPECT_EQ(BackgroundWorkers::ThreadsFor(cores), workers) << cores << " cores";
}

// A limited pool (a window's) runs its jobs on no more workers than the
// limit, however many jobs wait at once; the limit never raises the size.
TEST(CoreBackgroundPool, ALimitedPoolStartsNoWorkerPastItsLimit) {
  const int table[][3] = {{8, 2, 2}, {2, 5, 2}, {8, 0, 1}};  // size, limit, workers at most
  for (const auto& [size, limit, most] : table) {
    BackgroundWorkers pool(size);
    pool.LimitThreads(limit);
    EXPECT_EQ(pool.threads(), most) << size << " limited to " << limit;
  }

  BackgroundWorkers pool(8);
  pool.LimitThreads(BackgroundWorkers::kBesideFrames);
  auto held = std::make_shared<Gate>();
  auto finished = std::make_shared<Gate>();
  finished->Open();
  std::mutex m;
  std::set<std::thread::id> workers;
  const int jobs = 6;
  for (int i = 0; i < jobs; ++i)
    pool.Submit([&, held, finished](bool run) {
      if (!run) return;
      {
        std::lock_guard lock(m);
        workers.insert(std::this_thread::get_id());
      }
      held->Pass();
      finished->Pass();
    });
  ASSERT_TRUE(held->AwaitWaiting(BackgroundWorkers::kBesideFrames));
  held->Open();
  ASSERT_TRUE(finished->AwaitWaiting(jobs));
  std::lock_guard lock(m);
  EXPECT_EQ(static_cast<int>(workers.size()), BackgroundWorkers::kBesideFrames);
}

}  // namespace
}  // namespace morva::core_test
