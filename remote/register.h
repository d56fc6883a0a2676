#pragma once
// The remote switches' component types (account policer, ads-state file,
// element toggles).
namespace morva {

class ComponentRegistry;

void RegisterRemoteComponents(ComponentRegistry& registry);

}  // namespace morva
