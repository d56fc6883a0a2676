/*
 * Polls the fill of the Image beside it and, at zero, runs the closing routine that is also
 * registered as a method; that routine finishes by disabling the component, which ends the
 * polling.
 */
#include "game/world/anim_bar.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/ui/graphic.h"

namespace morva {

MORVA_DEFINE_COMPONENT(ANimBAr)

void ANimBAr::Describe(TypeBuilder<ANimBAr>& t) {
  t.Field("RewardDialogue", &ANimBAr::RewardDialogue).Method("DialoguesOff", &ANimBAr::DialoguesOff);
}

void ANimBAr::Update() {
  const Image* bar = GetComponent<Image>();
  if (!bar) {
    ReportOnce("there is no Image on " + gameObject().path());
    return;
  }
  if (bar->fillAmount == 0.0f) DialoguesOff();
}

void ANimBAr::DialoguesOff() {
  // Has to come before LevelFail: set afterwards, it would undo the freeze that the failed level
  // puts on time.
  engine().time().SetTimeScale(1);
  GameObject* dialogue = RewardDialogue.Get();
  if (!dialogue) {
    ReportOnce("RewardDialogue is not set");
    return;
  }
  dialogue->SetActive(false);
  GameManager::instance(engine())->LevelFail();
  auto* animator = GetComponent<Animator>();
  if (!animator) {
    ReportOnce("there is no Animator on " + gameObject().path());
    return;
  }
  animator->SetEnabled(false);
  SetEnabled(false);
}

// Update can come here every frame while something is missing, so a line already logged is
// recognised by its exact text.
void ANimBAr::ReportOnce(const std::string& line) {
  if (std::find(reported_.begin(), reported_.end(), line) != reported_.end()) return;
  reported_.push_back(line);
  Log("ANimBAr: " + line);
}

}  // namespace morva
