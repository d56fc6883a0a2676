/*
 * Appends entries in call order and counts those whose sdk and event both match by scanning the
 * whole list.
 */
#include "platform/sdk/event_journal.h"

#include <algorithm>

namespace morva {

void EventJournal::Record(float t, const std::string& sdk, const std::string& event, Json details) {
  Json e = {{"t", t}, {"sdk", sdk}, {"event", event}};
  // Details go in last, so a detail keyed "t" would replace the time.
  if (details.is_object())
    for (auto it = details.begin(); it != details.end(); ++it) e[it.key()] = it.value();
  entries_.push_back(std::move(e));
}

size_t EventJournal::Count(const std::string& sdk, const std::string& event) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Json& e) {
    return e["sdk"] == sdk && e["event"] == event;
  }));
}

}  // namespace morva
