#pragma once
// The game flow's component types (level controller, menus, player input).
namespace morva {

class ComponentRegistry;

void RegisterFlowComponents(ComponentRegistry& registry);

}  // namespace morva
