/*
 * Adds the world components to the registry passed in; a new component type needs its header
 * included here and its own Add line.
 */
#include "game/world/register.h"

#include "game/world/anim_bar.h"
#include "game/world/enemy.h"
#include "game/world/itwana.h"
#include "game/world/ray_cast.h"
#include "game/world/strike_view.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterWorldComponents(ComponentRegistry& registry) {
  registry.Add<itwana>();
  registry.Add<ANimBAr>();
  registry.Add<Enemy>();
  registry.Add<RayCast>();
  registry.Add<StrikeView>();
  registry.Add<FailReason>();
}

}  // namespace morva
