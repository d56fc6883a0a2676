/*
 * Registers the recording tween trigger, describing no fields for it, and extracts operation names
 * from its stored requests.
 */
#include "tests/game/world/world_test_support.h"

namespace morva::world_test {

MORVA_DEFINE_COMPONENT(RecordingItwana)
void RecordingItwana::Describe(TypeBuilder<RecordingItwana>&) {}

std::vector<std::string> RecordingItwana::Ops() const {
  std::vector<std::string> ops;
  for (const SentRequest& r : sent) ops.push_back(r.op);
  return ops;
}

}  // namespace morva::world_test
