#pragma once
// The simulators' timeline: what each simulated SDK will do, and when, in
// real time. A happening scheduled for time T runs in the first frame whose
// real time is T or later, in the engine's BeforeRoutines phase, on the main
// thread; happenings due together run in the order they were scheduled.
// Happenings scheduled while the pump runs wait for the next frame, so an
// event never reaches the game inside the call that caused it, and an SDK
// call made from an event handler cannot keep one frame busy forever.
//
// Threaded mode stands in for SDKs that call back from their own threads:
// the due happenings are handed to a worker thread, which posts each one to
// the engine's main-thread queue. The pump waits until the worker has
// posted the batch, so the queue runs them in the same frame (right after
// BeforeRoutines) and a run stays repeatable. A build without threads
// (MORVA_NO_THREADS) has no worker: the pump posts the batch itself, with the
// same result.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morva {
class Engine;
}

namespace morva::sdk::sim {

class EventPump : public std::enable_shared_from_this<EventPump> {
 public:
  // Registers the pump's system with `engine`. The pump must be owned by a
  // shared_ptr (the system holds it weakly and does nothing once it is gone).
  static std::shared_ptr<EventPump> Create(Engine& engine, bool threaded);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Runs `fire` on the main thread at real time `due` (see above).
  void At(double due, std::function<void()> fire);
  // The real time of the current frame, which scheduling counts from.
  double now() const;
  size_t pending() const { return queue_.size(); }
  bool threaded() const { return threaded_; }
  // The thread that handed over the latest threaded batch (a test checks it
  // is not the main thread).
  std::thread::id lastProducer() const;

  // The pump's frame step; the engine runs it in BeforeRoutines.
  void Pump();

 private:
  EventPump(Engine& engine, bool threaded);

  struct Item {
    double due;
    uint64_t seq;
    std::function<void()> fire;
  };
  struct Later {
    bool operator()(const Item& a, const Item& b) const {
      return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
  };

  Engine& engine_;
  const bool threaded_;
  std::priority_queue<Item, std::vector<Item>, Later> queue_;
  uint64_t nextSeq_ = 0;

  mutable std::mutex mutex_;
  std::thread::id lastProducer_;
#ifndef MORVA_NO_THREADS
  // Threaded mode: the batch handed to the worker and its completion.
  void Work();
  std::condition_variable wake_, done_;
  std::vector<std::function<void()>> batch_;
  bool batchReady_ = false, stop_ = false;
  std::thread worker_;
#endif
};

}  // namespace morva::sdk::sim
