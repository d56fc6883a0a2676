#include "game/world/register.h"

#include "game/world/anim_bar.h"
#include "game/world/enemy.h"
#include "game/world/itwana.h"
#include "game/world/ray_cast.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterWorldComponents(ComponentRegistry& registry) {
  registry.Add<itwana>();
  registry.Add<ANimBAr>();
  registry.Add<Enemy>();
  registry.Add<RayCast>();
}

}  // namespace morva
