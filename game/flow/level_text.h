#pragma once
// A text that says something of its own on some levels: the level-complete
// dialog's title tells the player they escaped after the last level. At
// creation it reads "LevelNo" and, when `texts` has a non-empty entry for
// that level (index level - 1), puts it in the Text on its object; other
// levels keep the text the scene gives.
//
//   { "type": "LevelText", "fields": { "texts": ["", "", "", "You escaped!"] } }
#include <string>
#include <vector>

#include "platform/core/behaviour.h"

namespace morva {

class LevelText : public Behaviour {
  MORVA_COMPONENT(LevelText, Behaviour)
 public:
  std::vector<std::string> texts;

 protected:
  void Awake() override;
};

}  // namespace morva
