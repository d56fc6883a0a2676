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
//
// A call identical to the last one scheduled for the same due time (same
// behaviour, operation, period and epoch) is stored as one more run of that
// entry, not as a new entry: while the game is frozen a per-frame step that
// schedules the same calls every frame keeps the queue at a few entries,
// and every call still runs, in scheduling order, once time moves on.
#include <cstdint>
#include <map>
#include <utility>

#include "platform/core/object.h"

namespace morva {

class Behaviour;

class InvokeQueue {
 public:
  // `period` > 0 repeats the call every `period` seconds after the first.
  void Schedule(Behaviour& target, const MethodInfo& method, double due, float period);
  // Runs every call due at `now` that was scheduled before this call began.
  void RunDue(double now);
  // Live (not cancelled, owner alive) calls pending.
  size_t pendingCount() const { return calls_ - dead_; }
  // Stored entries; a run of identical calls due together is one entry.
  size_t entryCount() const { return entries_.size(); }
  // A behaviour's entries became dead (cancelled or destroyed).
  void MarkDead(size_t count);

 private:
  // Ordered by due time, then by the scheduling order of the entry's first call.
  using Key = std::pair<double, uint64_t>;
  struct Entry {
    Ref<Behaviour> target;
    const MethodInfo* method;
    float period;
    uint32_t epoch;
    uint64_t count;  // identical calls this entry stands for, run one after another
  };
  bool IsLive(const Entry& e) const;
  void Compact();

  std::map<Key, Entry> entries_;
  uint64_t seq_ = 0;
  // Entries keyed below this take no more runs: RunDue is working through them.
  uint64_t mergeFloor_ = 0;
  size_t calls_ = 0;  // calls stored, live or dead
  size_t dead_ = 0;
};

}  // namespace morva
