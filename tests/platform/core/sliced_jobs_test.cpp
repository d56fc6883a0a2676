// The main-thread runner's slicing rule, on a clock that moves only by what
// each job says it cost: which jobs a slice runs, in what order, and that a
// job is never split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/sliced_jobs.h"

namespace morva {
namespace {

constexpr double kMs = 0.001;

struct Runner {
  ManualClock* clock = nullptr;
  SlicedJobs jobs;
  std::vector<int> ran;

  explicit Runner(double budget) : jobs(budget, Own(clock)) {}
  static std::unique_ptr<Clock> Own(ManualClock*& out) {
    auto made = std::make_unique<ManualClock>();
    out = made.get();
    return made;
  }
  // A job that notes its number and takes `cost` seconds of the clock.
  void Add(int id, double cost) {
    jobs.Add([this, id, cost] {
      ran.push_back(id);
      clock->Advance(cost);
    });
  }
};

TEST(SlicedJobs, ASliceStartsJobsWhileItIsUnderBudgetAndRunsEachWhole) {
  struct Case {
    const char* what;
    std::vector<double> costsMs;
    size_t firstSlice;
  };
  const Case cases[] = {
      {"small jobs fill the budget, the one that reaches it ends the slice", {1, 1, 1, 1, 1, 1}, 4},
      {"a job longer than the budget still runs, alone", {10, 1}, 1},
      {"a job starts when a little budget is left, however long it is", {3.9, 0.05, 20, 1}, 3},
      {"a job that ends exactly at the budget ends the slice", {2, 2, 1}, 2},
      {"free jobs all run", {0, 0, 0, 0}, 4},
      {"nothing waiting: nothing runs", {}, 0},
  };
  for (const Case& c : cases) {
    Runner r(4 * kMs);
    for (size_t i = 0; i < c.costsMs.size(); ++i) r.Add(static_cast<int>(i), c.costsMs[i] * kMs);
    EXPECT_EQ(r.jobs.RunSlice(), c.firstSlice) << c.what;
    EXPECT_EQ(r.ran.size(), c.firstSlice) << c.what;
    EXPECT_EQ(r.jobs.pending(), c.costsMs.size() - c.firstSlice) << c.what;
  }
}

TEST(SlicedJobs, JobsRunInTheOrderTheyCameAcrossSlicesAndJobsAddedWhileRunningQueueBehind) {
  Runner r(3 * kMs);
  for (int id = 0; id < 5; ++id) r.Add(id, 1 * kMs);
  // Job 5 adds job 10 as it runs; 10 waits behind nothing but is still last.
  r.jobs.Add([&r] {
    r.ran.push_back(5);
    r.Add(10, 0);
  });
  std::vector<size_t> slices;
  while (r.jobs.pending() > 0) slices.push_back(r.jobs.RunSlice());
  EXPECT_EQ(r.ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 10}));
  EXPECT_EQ(slices, (std::vector<size_t>{3, 4})) << "the second slice: 3, 4, then 5 and 10 cost nothing";
}

TEST(SlicedJobs, TakeAllEmptiesTheQueueWithoutRunningAnything) {
  Runner r(4 * kMs);
  r.Add(0, 0);
  r.Add(1, 0);
  EXPECT_EQ(r.jobs.TakeAll().size(), 2u);
  EXPECT_EQ(r.jobs.RunSlice(), 0u);
  EXPECT_TRUE(r.ran.empty());
}

}  // namespace
}  // namespace morva
