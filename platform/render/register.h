#pragma once
// The view component types the scenes carry (camera, lights, meshes, environment).
namespace morva {

class ComponentRegistry;

void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace morva
