#include "platform/scene/registry.h"

namespace morva {

// Component types of the game flow (level controller, menus, player input).
void RegisterFlowComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace morva
