#pragma once
// The record of calls into the SDK layer and of what the simulators did,
// read by the driver's `events` command and by tests. Entries are JSON
// objects `{"t": realtime, "sdk": ..., "event": ..., ...details}`.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morva {

class EventJournal {
 public:
  using Json = nlohmann::json;
  // Appends `{"t":t,"sdk":sdk,"event":event}` merged with `details`.
  void Record(float t, const std::string& sdk, const std::string& event, Json details = Json::object());
  const std::vector<Json>& entries() const { return entries_; }
  size_t Count(const std::string& sdk, const std::string& event) const;

 private:
  std::vector<Json> entries_;
};

}  // namespace morva
