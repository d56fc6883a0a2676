#include "platform/scene/registry.h"

namespace morva {

// Component types of the player world.
void RegisterWorldComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace morva
