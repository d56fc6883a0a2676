#include "platform/core/invoke.h"

#include <limits>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

namespace morva {

void InvokeQueue::Schedule(Behaviour& target, const MethodInfo& method, double due, float period) {
  auto& count = target.CountFor(&method);
  ++count.pending;
  heap_.push(Entry{due, seq_++, Ref<Behaviour>(&target), &method, period, count.epoch});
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
  if (dead_ > 4096 && dead_ * 2 > heap_.size()) Compact();
}

void InvokeQueue::Compact() {
  std::vector<Entry> keep;
  keep.reserve(heap_.size() - std::min(dead_, heap_.size()));
  while (!heap_.empty()) {
    if (IsLive(heap_.top())) keep.push_back(heap_.top());
    heap_.pop();
  }
  heap_ = decltype(heap_)(std::greater<Entry>(), std::move(keep));
  dead_ = 0;
}

void InvokeQueue::RunDue(double now) {
  const uint64_t limit = seq_;
  // Calls scheduled during this pass wait for the next one, but they must
  // not hold back older calls that are due: a repeating call whose period is
  // shorter than the frame is due again at once, and sorts first.
  std::vector<Entry> later;
  while (!heap_.empty()) {
    const Entry& top = heap_.top();
    if (top.due > now) break;
    if (top.seq >= limit) {
      later.push_back(top);
      heap_.pop();
      continue;
    }
    Entry e = top;
    heap_.pop();
    if (!IsLive(e)) {
      if (dead_ > 0) --dead_;
      continue;
    }
    Behaviour* b = e.target.Get();
    auto& count = b->CountFor(e.method);
    if (e.period > 0) {
      heap_.push(Entry{e.due + e.period, seq_++, e.target, e.method, e.period, e.epoch});
    } else {
      --count.pending;
    }
    b->engine().Guard(b, e.method->name.c_str(), [&] { e.method->call0(*b); });
  }
  for (Entry& e : later) heap_.push(std::move(e));
}

}  // namespace morva
