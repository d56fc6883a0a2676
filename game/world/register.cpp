#include "game/world/anim_bar.h"
#include "game/world/itwana.h"
#include "platform/scene/registry.h"

namespace morva {

// Component types of the player world.
void RegisterWorldComponents(ComponentRegistry& registry) {
  registry.Add<itwana>();
  registry.Add<ANimBAr>();
}

}  // namespace morva
