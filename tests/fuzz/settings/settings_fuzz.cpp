// Fuzzes the settings files: the bytes are read as the game reads a settings
// file (one JSON object), then given to both readers, the deployment
// settings' DeploymentSettings::FromJson and the SDK simulator's
// ParseSimSettings, as the game gives them deployment.json and sdk-sim.json.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/deployment_settings.h"
#include "platform/core/log.h"
#include "platform/sdk/sim/sim_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(data, data + size);
  } catch (const nlohmann::json::exception&) {
    return 0;  // not JSON: the game stops with one message
  }
  if (!document.is_object()) return 0;  // the same
  std::vector<std::string> problems;
  (void)morva::DeploymentSettings::FromJson(document, problems);
  morva::Log log;
  (void)morva::sdk::sim::ParseSimSettings(document, log);
  return 0;
}
