#pragma once
// The engine layer's scene component types (animation, sound, UI, input, physics, player controller, tween
// paths).
namespace morva {

class ComponentRegistry;

void RegisterPlatformComponents(ComponentRegistry& registry);

}  // namespace morva
