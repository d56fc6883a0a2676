#pragma once
// The advertising layer's component types, for the scene registry.
namespace morva {

class ComponentRegistry;

void RegisterAdsComponents(ComponentRegistry& registry);

}  // namespace morva
