#include "platform/core/invoke.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

namespace morva {

void InvokeQueue::Schedule(Behaviour& target, const MethodInfo& method, double due, float period) {
  auto& count = target.CountFor(&method);
  ++count.pending;
  ++calls_;
  // The last entry due at the same time: if it is this very call, the new
  // call runs right after it in either form, so it becomes one more run.
  auto next = entries_.upper_bound(Key{due, std::numeric_limits<uint64_t>::max()});
  if (next != entries_.begin()) {
    auto last = std::prev(next);
    Entry& e = last->second;
    if (last->first.first == due && last->first.second >= mergeFloor_ && e.target.Get() == &target &&
        e.method == &method && e.period == period && e.epoch == count.epoch) {
      ++e.count;
      ++seq_;
      return;
    }
  }
  entries_.emplace(Key{due, seq_++}, Entry{Ref<Behaviour>(&target), &method, period, count.epoch, 1});
}

bool InvokeQueue::IsLive(const Entry& e) const {
  Behaviour* b = e.target.Get();
  if (!b || b->tornDown_) return false;
  for (auto& c : b->invokes_)
    if (c.method == e.method) return c.epoch == e.epoch;
  return false;
}

void InvokeQueue::MarkDead(size_t count) {
  dead_ += count;
  if (dead_ > 4096 && dead_ * 2 > calls_) Compact();
}

void InvokeQueue::Compact() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (IsLive(it->second)) {
      ++it;
      continue;
    }
    calls_ -= std::min<size_t>(calls_, it->second.count);
    it = entries_.erase(it);
  }
  dead_ = 0;
}

void InvokeQueue::RunDue(double now) {
  const uint64_t limit = seq_;
  const uint64_t outerFloor = mergeFloor_;
  mergeFloor_ = limit;
  // Calls scheduled during this pass wait for the next one, but they must
  // not hold back older calls that are due: a repeating call whose period is
  // shorter than the frame is due again at once, and sorts first. They are
  // set aside and put back after the pass.
  std::vector<std::pair<Key, Entry>> later;
  while (!entries_.empty()) {
    auto top = entries_.begin();
    if (top->first.first > now) break;
    if (top->first.second >= limit) {
      later.emplace_back(top->first, top->second);
      entries_.erase(top);
      continue;
    }
    const double due = top->first.first;
    Entry e = top->second;
    entries_.erase(top);
    // Each run checks again: an earlier run may have cancelled the rest.
    for (uint64_t left = e.count; left > 0; --left) {
      if (!IsLive(e)) {
        calls_ -= std::min<size_t>(calls_, left);
        dead_ -= std::min<size_t>(dead_, left);
        break;
      }
      --calls_;
      Behaviour* b = e.target.Get();
      if (e.period > 0) {
        Schedule(*b, *e.method, due + e.period, e.period);
        --b->CountFor(e.method).pending;  // the repeat stands in for this call
      } else {
        --b->CountFor(e.method).pending;
      }
      b->engine().Guard(b, e.method->name.c_str(), [&] { e.method->call0(*b); });
    }
  }
  for (const auto& [key, entry] : later) entries_.emplace(key, entry);
  mergeFloor_ = outerFloor;
}

}  // namespace morva
