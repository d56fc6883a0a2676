/*
 * Tells the registry which component types the game flow provides, one Add per type, so the caller
 * need not know the classes.
 */
#include "game/flow/register.h"

#include "game/flow/captions.h"
#include "game/flow/fixed_touch_field.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_selection.h"
#include "game/flow/level_text.h"
#include "game/flow/main_menu.h"
#include "game/flow/my_script.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterFlowComponents(ComponentRegistry& registry) {
  // A new flow component needs its header above and a line here.
  registry.Add<GameManager>();
  registry.Add<MainMenu>();
  registry.Add<LevelSelection>();
  registry.Add<FixedTouchField>();
  registry.Add<MyScript>();
  registry.Add<Captions>();
  registry.Add<SoundCaption>();
  registry.Add<CaptionSetting>();
  registry.Add<LevelText>();
}

}  // namespace morva
