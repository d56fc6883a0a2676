#pragma once
// The engagement layer's component types (rating prompt).
namespace morva {

class ComponentRegistry;

void RegisterEngagementComponents(ComponentRegistry& registry);

}  // namespace morva
