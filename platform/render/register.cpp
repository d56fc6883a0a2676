/*
 * Adds the four view component types to the registry the caller passes in.
 */
#include "platform/render/register.h"

#include "platform/render/view_components.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterRenderComponents(ComponentRegistry& registry) {
  registry.Add<Camera>();
  registry.Add<Environment>();
  registry.Add<Light>();
  registry.Add<MeshRenderer>();
}

}  // namespace morva
