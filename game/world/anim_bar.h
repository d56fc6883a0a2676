#pragma once
// ANimBAr: the countdown bar of the gameplay scene's reward dialogue. It sits
// on a UI Image whose fill amount an Animator on the same object runs down;
// when the fill is exactly 0 the dialogue's time is up: the dialogue closes
// and the level fails. A control on the dialogue can end it at once through
// `DialoguesOff`.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"

namespace morva {

class ANimBAr : public Behaviour {
  MORVA_COMPONENT(ANimBAr, Behaviour)
 public:
  Ref<GameObject> RewardDialogue;  // the reward dialogue panel to close

  // Time scale 1, the dialogue hidden, the level failed (which freezes time
  // again and shows the level-failed panel), then the bar's animator and this
  // component disabled, so it happens once. A missing dialogue or animator is
  // a scene configuration error: one line "ANimBAr: ..." and the step stops
  // there.
  void DialoguesOff();

 protected:
  // Closes the dialogue when the bar's fill is exactly 0.
  void Update() override;

 private:
  void ReportOnce(const std::string& line);

  std::vector<std::string> reported_;
};

}  // namespace morva
