#include "app/game_app.h"
#include "platform/audio/audio_source.h"
#include "platform/tween/tween_path.h"
#include "platform/ui/button.h"

namespace morva {

void RegisterComponents(ComponentRegistry& registry) {
  registry.Add<AudioSource>();
  registry.Add<Button>();
  registry.Add<TweenPath>();
}

}  // namespace morva
