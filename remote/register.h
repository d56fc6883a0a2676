#pragma once
// The remote switches' component types (account policer, element toggles).
namespace morva {

class ComponentRegistry;

void RegisterRemoteComponents(ComponentRegistry& registry);

}  // namespace morva
