#include "platform/scene/registry.h"

namespace morva {

// Component types of the engagement layer.
void RegisterEngagementComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace morva
