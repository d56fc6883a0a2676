#pragma once
// The game world's component types (interaction ray, enemy, tweens, reward bar).
namespace morva {

class ComponentRegistry;

void RegisterWorldComponents(ComponentRegistry& registry);

}  // namespace morva
