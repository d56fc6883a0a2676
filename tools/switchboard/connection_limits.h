#pragma once
// Which connections the switchboard's server keeps: at most `perAddress`
// from one client address and `total` in all. A kept connection is either
// waiting for a request head (from its accept, or from the end of its last
// answer) or busy being answered.
//
//   ConnectionLimits limits({.perAddress = 64, .total = 256, .evictAfter = 1.0});
//   ConnectionLimits::Admission a = limits.Admit(id, "127.0.0.1", now);
//   if (a.evicted) Close(*a.evicted);   // it made room for this one
//   if (!a.admitted) Close(id);         // no room
//
// A new connection that finds no room takes the place of the connection that
// has waited longest for its head, provided that one has waited at least
// `evictAfter` seconds: among the connections of its own address when that
// address is full, else among all. So slow or silent clients cannot keep out
// one that sends its request at once, while a burst of prompt clients is not
// cut short. Busy connections are never evicted. Times are seconds on one
// steady clock, as the caller reads it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace morva::switchboard {

class ConnectionLimits {
 public:
  struct Caps {
    size_t perAddress = 64;
    size_t total = 256;
    double evictAfter = 1.0;
  };
  using Id = uint64_t;
  struct Admission {
    bool admitted = false;
    std::optional<Id> evicted;  // removed here; the caller closes it
  };

  explicit ConnectionLimits(Caps caps) : caps_(caps) {}

  // A new connection `id` from `address`; when admitted it waits for its head
  // from `now`. `id` must not be kept already.
  Admission Admit(Id id, const std::string& address, double now);
  // `id` waits for its next request head from `now`.
  void Waiting(Id id, double now);
  // `id` is being answered: it cannot be evicted until it waits again.
  void Busy(Id id);
  // `id` is closed; unknown ids are ignored.
  void Remove(Id id);

  size_t Total() const { return entries_.size(); }
  size_t From(const std::string& address) const;

 private:
  struct Entry {
    std::string address;
    bool waiting = true;
    double since = 0;
  };
  Caps caps_;
  std::map<Id, Entry> entries_;
  std::map<std::string, size_t> perAddress_;
};

}  // namespace morva::switchboard
