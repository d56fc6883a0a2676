#include "platform/image/picture_budget.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace morva {

struct PictureBudget::State {
  std::mutex mutex;
  int limit = 1;
  int inUse = 0;
  int peak = 0;
  std::deque<std::function<void(PicturePermit)>> waiting;
  // A thread is handing freed permits to the line; others leave it to it.
  // Outside a hand-out, either the line is empty or every permit is out.
  bool dispatching = false;
};

struct PicturePermit::Token {
  std::shared_ptr<PictureBudget::State> state;
  ~Token() { PictureBudget::GiveBack(state); }
};

PictureBudget::PictureBudget(int pictures) : state_(std::make_shared<State>()) {
  state_->limit = std::max(1, pictures);
}

PicturePermit PictureBudget::Take(const std::shared_ptr<State>& s) {
  ++s->inUse;
  s->peak = std::max(s->peak, s->inUse);
  auto token = std::make_shared<PicturePermit::Token>();
  token->state = s;
  return PicturePermit(std::move(token));
}

void PictureBudget::Acquire(std::function<void(PicturePermit)> start) const {
  PicturePermit permit;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->inUse >= state_->limit || !state_->waiting.empty()) {
      state_->waiting.push_back(std::move(start));
      return;
    }
    permit = Take(state_);
  }
  start(std::move(permit));
}

// Runs the line on this thread while permits are free. A start that lets its
// permit go at once comes back here as a nested give-back, which only counts
// it: the loop below hands it on, so the stack never grows with the line.
void PictureBudget::GiveBack(const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->mutex);
  --s->inUse;
  if (s->dispatching) return;
  s->dispatching = true;
  while (s->inUse < s->limit && !s->waiting.empty()) {
    std::function<void(PicturePermit)> next = std::move(s->waiting.front());
    s->waiting.pop_front();
    PicturePermit permit = Take(s);
    lock.unlock();
    next(std::move(permit));
    next = nullptr;  // what it captured goes before the lock is taken again
    lock.lock();
  }
  s->dispatching = false;
}

int PictureBudget::limit() const { return state_ ? state_->limit : 0; }

int PictureBudget::inUse() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->inUse;
}

int PictureBudget::peak() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->peak;
}

size_t PictureBudget::waiting() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->waiting.size();
}

}  // namespace morva
