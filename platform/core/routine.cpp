#include "platform/core/routine.h"

#include <algorithm>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"

namespace morva {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  RoutineScheduler& s = *h.promise().scheduler;
  s.gameTimers_.push({s.time_.timeAsDouble() + std::max(0.0f, seconds), s.seq_++, h.promise().id});
}

void WaitRealtime::await_suspend(Routine::Handle h) const {
  RoutineScheduler& s = *h.promise().scheduler;
  s.realTimers_.push({s.time_.realtimeAsDouble() + std::max(0.0f, seconds), s.seq_++, h.promise().id});
}

void NextFrame::await_suspend(Routine::Handle h) const {
  RoutineScheduler& s = *h.promise().scheduler;
  s.nextFrame_.push_back({h.promise().id, s.time_.frameCount()});
}

void Completion::Complete() {
  if (done_) return;
  done_ = true;
  if (scheduler_) scheduler_->Ready(waiter_);
  scheduler_ = nullptr;
}

void Completion::Awaiter::await_suspend(Routine::Handle h) {
  completion->scheduler_ = h.promise().scheduler;
  completion->waiter_ = h.promise().id;
}

bool Routine::ChildAwaiter::await_ready() noexcept { return !child; }

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  RoutineScheduler& s = *parent.promise().scheduler;
  RoutineScheduler::Entry* pe = s.Find(parent.promise().id);
  if (!pe || !pe->ownerRaw) {
    child.destroy();
    return false;
  }
  child.promise().parent = parent.promise().id;
  childId = s.Register(*pe->ownerRaw, child);
  s.Resume(childId);
  // A child that finished without waiting lets the parent carry on at once.
  return s.IsRunning(childId);
}

RoutineScheduler::~RoutineScheduler() {
  for (auto& e : entries_)
    if (e.handle) e.handle.destroy();
}

RoutineId RoutineScheduler::Register(Behaviour& owner, Routine::Handle h) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(entries_.size());
    entries_.push_back({});
  }
  Entry& e = entries_[index];
  e.handle = h;
  e.owner = &owner;
  e.ownerRaw = &owner;
  RoutineId id{index, e.generation};
  h.promise().scheduler = this;
  h.promise().id = id;
  owner.routines_.push_back(index);
  ++live_;
  return id;
}

RoutineScheduler::Entry* RoutineScheduler::Find(RoutineId id) {
  if (id.index >= entries_.size()) return nullptr;
  Entry& e = entries_[id.index];
  return (e.handle && e.generation == id.generation) ? &e : nullptr;
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
  return const_cast<RoutineScheduler*>(this)->Find(id) != nullptr;
}

RoutineId RoutineScheduler::Start(Behaviour& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  RoutineId id = Register(owner, h);
  Resume(id);
  return id;
}

void RoutineScheduler::Resume(RoutineId id) {
  Entry* e = Find(id);
  if (!e || e->running) return;
  if (!e->owner.Get()) {
    Finish(id);
    return;
  }
  Routine::Handle h = e->handle;
  e->running = true;
  h.resume();
  e = Find(id);
  if (!e) return;
  e->running = false;
  if (!h.done()) {
    if (!e->owner.Get()) Finish(id);  // stopped from inside its own body
    return;
  }
  if (auto err = h.promise().error) {
    Behaviour* owner = e->owner.Get();
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& ex) {
      log_.Write("Exception in " + (owner ? owner->Type().name : std::string("?")) +
                 " routine: " + ex.what());
    } catch (...) {
      log_.Write("Exception in " + (owner ? owner->Type().name : std::string("?")) + " routine: unknown");
    }
  }
  RoutineId parent = h.promise().parent;
  Finish(id);
  // A parent still inside its own step (the child ran to the end within
  // `co_await`) continues by itself; a suspended one is woken.
  if (Entry* p = parent.generation != 0 ? Find(parent) : nullptr; p && !p->running) Ready(parent);
}

void RoutineScheduler::Finish(RoutineId id) {
  Entry* e = Find(id);
  if (!e) return;
  Routine::Handle h = e->handle;
  if (Behaviour* owner = e->owner.Get()) {
    auto& list = owner->routines_;
    auto it = std::find(list.begin(), list.end(), id.index);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  e->handle = nullptr;
  e->owner = nullptr;
  e->ownerRaw = nullptr;
  e->running = false;
  ++e->generation;
  free_.push_back(id.index);
  --live_;
  h.destroy();
}

void RoutineScheduler::Stop(RoutineId id) {
  Entry* e = Find(id);
  if (!e) return;
  if (e->running) {
    // Stopping itself: the frame is freed once the body suspends; mark the
    // owner gone so it does not resume again. Unlink it from the owner now:
    // `Finish` cannot once the owner is unknown, and a stale index would let
    // the owner's teardown stop whatever routine reuses the slot.
    if (Behaviour* owner = e->owner.Get()) {
      auto& list = owner->routines_;
      auto it = std::find(list.begin(), list.end(), id.index);
      if (it != list.end()) {
        *it = list.back();
        list.pop_back();
      }
    }
    e->owner = nullptr;
    return;
  }
  Finish(id);
}

void RoutineScheduler::StopAll(Behaviour& owner) {
  std::vector<uint32_t> ids;
  ids.swap(owner.routines_);
  for (uint32_t index : ids) {
    Entry& e = entries_[index];
    if (!e.handle) continue;
    if (e.running) {
      e.owner = nullptr;  // freed once it suspends; it stays off the owner's list
      continue;
    }
    e.owner = nullptr;  // nothing to unlink: the list is gone
    Finish({index, e.generation});
  }
}

void RoutineScheduler::RunTimers(TimerHeap& heap, double now, uint64_t seqLimit) {
  while (!heap.empty()) {
    const Timer& t = heap.top();
    if (t.due > now || t.seq >= seqLimit) break;
    RoutineId id = t.id;
    heap.pop();
    Resume(id);
  }
}

void RoutineScheduler::ResumeReady() {
  const uint64_t limit = seq_;
  RunTimers(gameTimers_, time_.timeAsDouble(), limit);
  RunTimers(realTimers_, time_.realtimeAsDouble(), limit);
  // A frame wait that began in this frame (in a per-frame step, say) is
  // served in the next one.
  const uint64_t frame = time_.frameCount();
  size_t kept = 0;
  for (const FrameWait& w : nextFrame_) {
    if (w.frame < frame)
      nextFrameRunning_.push_back(w);
    else
      nextFrame_[kept++] = w;
  }
  nextFrame_.resize(kept);
  for (const FrameWait& w : nextFrameRunning_) Resume(w.id);
  nextFrameRunning_.clear();
  // Completed waits may complete others (a child ending wakes its parent).
  for (size_t guard = 0; !ready_.empty() && guard < 1000; ++guard) {
    std::vector<RoutineId> batch;
    batch.swap(ready_);
    for (RoutineId id : batch) Resume(id);
  }
}

}  // namespace morva
