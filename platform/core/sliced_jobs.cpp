/*
 * Runs queued jobs in order until a slice's time is spent.
 */
#include "platform/core/sliced_jobs.h"

namespace morva {

SlicedJobs::SlicedJobs(double budgetSeconds, std::unique_ptr<Clock> clock)
    : budget_(budgetSeconds), clock_(clock ? std::move(clock) : std::make_unique<SteadyClock>()) {}

size_t SlicedJobs::RunSlice() {
  const double start = clock_->Now();
  size_t ran = 0;
  // With a 4 ms budget and 3 ms jobs, the second starts at 3 ms and no third follows.
  while (!jobs_.empty() && (ran == 0 || clock_->Now() - start < budget_)) {
    Job job = std::move(jobs_.front());
    // Off the queue before it runs, so a job that throws is not run again.
    jobs_.pop_front();
    ++ran;
    job();
  }
  return ran;
}

std::deque<SlicedJobs::Job> SlicedJobs::TakeAll() {
  std::deque<Job> taken;
  taken.swap(jobs_);
  return taken;
}

}  // namespace morva
