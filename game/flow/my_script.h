#pragma once
// The player's input bridge: every frame hands the on-screen joystick's
// vector to the first-person controller on this object (RunAxis) and the
// look field's per-frame delta to its look component (LookAxis).
//
//   { "type": "MyScript", "fields": { "Joysticks": "Controls/Joystick", "Touch": "Controls/Look" } }
//
// A missing joystick, look field, controller or look component logs one
// line (once) and that copy is skipped.
#include "game/flow/fixed_touch_field.h"
#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"
#include "platform/ui/joystick.h"

namespace morva {

class MyScript : public Behaviour {
  MORVA_COMPONENT(MyScript, Behaviour)
 public:
  Ref<Joystick> Joysticks;
  Ref<FixedTouchField> Touch;

 protected:
  void Update() override;

 private:
  void WarnOnce(bool& flag, const char* what) const;
  mutable bool warnedJoystick_ = false, warnedTouch_ = false;
  mutable bool warnedController_ = false, warnedLook_ = false;
};

}  // namespace morva
