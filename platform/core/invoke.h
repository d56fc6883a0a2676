#pragma once
// Delayed calls of a behaviour's own parameterless operations, by name.
//
// Calls wait in game time, so positive delays stand still while the game is
// frozen. Due calls run in due-time order, ties in scheduling order. A call
// scheduled while calls are being run (a zero delay included) waits for the
// next processing, so no call ever runs inside the call that scheduled it.
// Calls keep running while their object is inactive or their behaviour
// disabled and die with their object. Cancelling by name is O(1): each
// behaviour keeps an epoch per name, and entries of an older epoch are
// skipped when they come due.
#include <cstdint>
#include <queue>
#include <vector>

#include "platform/core/object.h"

namespace morva {

class Behaviour;
class Log;

class InvokeQueue {
 public:
  explicit InvokeQueue(Log& log) : log_(log) {}

  // `period` > 0 repeats the call every `period` seconds after the first.
  void Schedule(Behaviour& target, const MethodInfo& method, double due, float period);
  // Runs every call due at `now` that was scheduled before this call began.
  void RunDue(double now);
  // Live (not cancelled, owner alive) calls pending.
  size_t pendingCount() const { return heap_.size() - dead_; }
  // A behaviour's entries became dead (cancelled or destroyed).
  void MarkDead(size_t count);

 private:
  struct Entry {
    double due;
    uint64_t seq;
    Ref<Behaviour> target;
    const MethodInfo* method;
    float period;
    uint32_t epoch;
    bool operator>(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  bool IsLive(const Entry& e) const;
  void Compact();

  Log& log_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap_;
  uint64_t seq_ = 0;
  size_t dead_ = 0;
};

}  // namespace morva
