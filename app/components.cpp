#include "app/game_app.h"
#include "platform/ui/button.h"

namespace morva {

void RegisterComponents(ComponentRegistry& registry) {
  registry.Add<Button>();
}

}  // namespace morva
