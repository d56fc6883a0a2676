/*
 * Swaps the scene's wording for the level's own once, at Awake; a level out of range, an empty
 * entry or a missing Text leaves the scene's wording alone.
 */
#include "game/flow/level_text.h"

#include "game/flow/flow_support.h"
#include "game/flow/game_prefs.h"
#include "platform/reflect/builder.h"
#include "platform/ui/graphic.h"

namespace morva {

MORVA_DEFINE_COMPONENT(LevelText)

void LevelText::Describe(TypeBuilder<LevelText>& t) { t.Field("texts", &LevelText::texts); }

void LevelText::Awake() {
  const int level = flow::GetPref(*this, flow::kPrefLevelNo);
  // With four texts, level 4 reads index 3, while 0 and 5 return here.
  if (level < 1 || level > static_cast<int>(texts.size())) return;
  const std::string& mine = texts[static_cast<size_t>(level - 1)];
  if (mine.empty()) return;
  if (auto* text = GetComponent<Text>())
    text->text = mine;
  else
    Log("LevelText " + gameObject().path() + ": no Text on the object");
}

}  // namespace morva
