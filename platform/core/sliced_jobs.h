#pragma once
// Jobs run on the main thread in slices, between frames, where the build has
// no threads to run them on (the page for a browser without cross-origin
// isolation). Each job runs whole, in the order the jobs came; a slice starts
// one job after another while it has taken less than its budget by the
// monotonic clock, so the first job of a slice always runs (the work never
// stalls) and a job that overruns the budget ends the slice after it. A job
// is never split: a long one makes its frame long, and only that frame.
//
//   SlicedJobs jobs;                       // the default budget, a steady clock
//   jobs.Add([] { EncodePng(...); });
//   jobs.RunSlice();                       // at the end of each frame
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "platform/core/time.h"

namespace morva {

class SlicedJobs {
 public:
  using Job = std::function<void()>;
  // A few milliseconds of a 60 Hz frame's 16.7, after the frame's own work.
  static constexpr double kDefaultBudget = 0.004;

  // `clock` measures the slices (a steady one by default; a test's moves
  // only as its jobs say).
  explicit SlicedJobs(double budgetSeconds = kDefaultBudget, std::unique_ptr<Clock> clock = nullptr);

  // Queues `job` behind the others; a job may add more while it runs (they
  // run in this slice if its budget is not spent).
  void Add(Job job) { jobs_.push_back(std::move(job)); }
  // Runs jobs as above; returns how many ran.
  size_t RunSlice();
  // The jobs still waiting, taken out (a pool shutting down drops them).
  std::deque<Job> TakeAll();
  size_t pending() const { return jobs_.size(); }
  double budget() const { return budget_; }

 private:
  const double budget_;
  std::unique_ptr<Clock> clock_;
  std::deque<Job> jobs_;
};

}  // namespace morva
