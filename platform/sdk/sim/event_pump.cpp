/*
 * Collects callbacks in a queue ordered by due time and releases the due ones once per engine
 * frame. Unthreaded, Pump calls them itself under Engine::Guard; threaded, Pump and Work swap one
 * batch at a time under mutex_, with batchReady_ marking whose turn it is. The queue itself has no
 * lock, so At and Pump belong on one thread.
 */
#include "platform/sdk/sim/event_pump.h"

#include "platform/core/engine.h"

namespace morva::sdk::sim {

std::shared_ptr<EventPump> EventPump::Create(Engine& engine, bool threaded) {
  std::shared_ptr<EventPump> pump(new EventPump(engine, threaded));
  // A shared_ptr captured here would let the engine's system keep the pump alive.
  std::weak_ptr<EventPump> weak = pump;
  engine.AddSystem(Phase::BeforeRoutines, [weak] {
    if (auto p = weak.lock()) p->Pump();
  });
  return pump;
}

EventPump::EventPump(Engine& engine, bool threaded) : engine_(engine), threaded_(threaded) {
#ifndef MORVA_NO_THREADS
  if (threaded_) worker_ = std::thread([this] { Work(); });
#endif
}

EventPump::~EventPump() {
#ifndef MORVA_NO_THREADS
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, or the worker could test its condition, miss the notification and sleep
    // on, leaving join() waiting.
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
#endif
}

double EventPump::now() const { return engine_.time().realtimeAsDouble(); }

void EventPump::At(double due, std::function<void()> fire) {
  queue_.push({due, nextSeq_++, std::move(fire)});
}

std::thread::id EventPump::lastProducer() const {
  std::lock_guard lock(mutex_);
  return lastProducer_;
}

void EventPump::Pump() {
  const double t = now();
  // The due callbacks leave the queue before the first one runs, so At may be called from inside
  // them.
  std::vector<std::function<void()>> due;
  while (!queue_.empty() && queue_.top().due <= t) {
    // The queue's top is const; its function is moved out just before the pop.
    due.push_back(std::move(const_cast<Item&>(queue_.top()).fire));
    queue_.pop();
  }
  if (due.empty()) return;
  if (!threaded_) {
    for (auto& fire : due) engine_.Guard(nullptr, "SDK simulator event", fire);
    return;
  }
#ifdef MORVA_NO_THREADS
  // No worker to hand the batch to: the pump posts it itself, as the worker
  // would, so the queue runs it in this frame right after BeforeRoutines.
  for (auto& fire : due) engine_.mainThread().Post(std::move(fire));
  std::lock_guard lock(mutex_);
  lastProducer_ = std::this_thread::get_id();
#else
  std::unique_lock lock(mutex_);
  batch_ = std::move(due);
  batchReady_ = true;
  wake_.notify_all();
  // Waiting releases the mutex, which the worker needs to take the batch.
  done_.wait(lock, [this] { return !batchReady_; });
#endif
}

#ifndef MORVA_NO_THREADS
void EventPump::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return batchReady_ || stop_; });
    if (stop_) return;
    for (auto& fire : batch_) engine_.mainThread().Post(std::move(fire));
    batch_.clear();
    lastProducer_ = std::this_thread::get_id();
    batchReady_ = false;
    done_.notify_all();
  }
}

#endif

}  // namespace morva::sdk::sim
