/*
 * Admits, evicts and forgets connections, keeping perAddress_ equal to the number of entries_ per
 * address; Admit and Remove are where both maps change together.
 */
#include "tools/switchboard/connection_limits.h"

namespace morva::switchboard {

ConnectionLimits::Admission ConnectionLimits::Admit(Id id, const std::string& address, double now) {
  Admission admission;
  bool addressFull = From(address) >= caps_.perAddress;
  if (addressFull || entries_.size() >= caps_.total) {
    std::optional<Id> longest;
    double longestSince = 0;
    for (const auto& [other, entry] : entries_) {
      if (!entry.waiting || now - entry.since < caps_.evictAfter) continue;
      // When the address is full, only its own connections will do: evicting another's would leave
      // it full. An own one frees a place under both caps.
      if (addressFull && entry.address != address) continue;
      if (!longest || entry.since < longestSince) longest = other, longestSince = entry.since;
    }
    if (!longest) return admission;
    Remove(*longest);
    admission.evicted = longest;
  }
  entries_[id] = Entry{address, true, now};
  ++perAddress_[address];
  admission.admitted = true;
  return admission;
}

void ConnectionLimits::Waiting(Id id, double now) {
  if (auto it = entries_.find(id); it != entries_.end()) it->second.waiting = true, it->second.since = now;
}

void ConnectionLimits::Busy(Id id) {
  if (auto it = entries_.find(id); it != entries_.end()) it->second.waiting = false;
}

void ConnectionLimits::Remove(Id id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto count = perAddress_.find(it->second.address);
  // Every kept entry was counted by Admit, so the lookup succeeds; dropping zero counts keeps
  // perAddress_ from growing with past addresses.
  if (--count->second == 0) perAddress_.erase(count);
  entries_.erase(it);
}

size_t ConnectionLimits::From(const std::string& address) const {
  auto it = perAddress_.find(address);
  return it == perAddress_.end() ? 0 : it->second;
}

}  // namespace morva::switchboard
