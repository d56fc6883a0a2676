#include "platform/image/picture_budget.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace morva {

struct PictureBudget::State {
  struct Waiting {
    int64_t units;
    std::function<void(PicturePermit)> start;
  };
  std::mutex mutex;
  int64_t limit = 1;
  int64_t inUse = 0;
  int64_t peak = 0;
  int held = 0;
  std::deque<Waiting> waiting;
  // A thread is handing freed units to the line; others leave it to it.
  // Outside a hand-out, either the line is empty or its head does not fit.
  bool dispatching = false;

  bool Fits(int64_t units) const { return held == 0 || inUse + units <= limit; }
};

struct PicturePermit::Token {
  std::shared_ptr<PictureBudget::State> state;
  int64_t units = 1;
  ~Token() { PictureBudget::GiveBack(state, units); }
};

PictureBudget::PictureBudget(int64_t units) : state_(std::make_shared<State>()) {
  state_->limit = std::max<int64_t>(1, units);
}

PicturePermit PictureBudget::Take(const std::shared_ptr<State>& s, int64_t units) {
  s->inUse += units;
  ++s->held;
  s->peak = std::max(s->peak, s->inUse);
  auto token = std::make_shared<PicturePermit::Token>();
  token->state = s;
  token->units = units;
  return PicturePermit(std::move(token));
}

void PictureBudget::Acquire(int64_t units, std::function<void(PicturePermit)> start) const {
  units = std::max<int64_t>(1, units);
  PicturePermit permit;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->Fits(units) || !state_->waiting.empty()) {
      state_->waiting.push_back({units, std::move(start)});
      return;
    }
    permit = Take(state_, units);
  }
  start(std::move(permit));
}

// Runs the line on this thread while its head fits. A start that lets its
// permit go at once comes back here as a nested give-back, which only counts
// it: the loop below hands it on, so the stack never grows with the line.
void PictureBudget::GiveBack(const std::shared_ptr<State>& s, int64_t units) {
  std::unique_lock lock(s->mutex);
  s->inUse -= units;
  --s->held;
  if (s->dispatching) return;
  s->dispatching = true;
  while (!s->waiting.empty() && s->Fits(s->waiting.front().units)) {
    State::Waiting next = std::move(s->waiting.front());
    s->waiting.pop_front();
    PicturePermit permit = Take(s, next.units);
    lock.unlock();
    next.start(std::move(permit));
    next.start = nullptr;  // what it captured goes before the lock is taken again
    lock.lock();
  }
  s->dispatching = false;
}

int64_t PictureBudget::limit() const { return state_ ? state_->limit : 0; }

int64_t PictureBudget::inUse() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->inUse;
}

int64_t PictureBudget::peak() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

int PictureBudget::held() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

size_t PictureBudget::waiting() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->waiting.size();
}

}  // namespace morva
