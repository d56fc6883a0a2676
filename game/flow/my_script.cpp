/*
 * Copies two on-screen inputs into the first-person controller each frame, looking the controller
 * up first because the look component is reached through it.
 */
#include "game/flow/my_script.h"

#include "platform/fps/mouse_look.h"
#include "platform/fps/rigidbody_first_person_controller.h"

namespace morva {

MORVA_DEFINE_COMPONENT(MyScript)

void MyScript::Describe(TypeBuilder<MyScript>& t) {
  t.Field("Joysticks", &MyScript::Joysticks).Field("Touch", &MyScript::Touch);
}

// Each gap has its own flag, passed by reference, so one warning does not silence another. The
// flags are mutable because this method is const.
void MyScript::WarnOnce(bool& flag, const char* what) const {
  if (flag) return;
  flag = true;
  Log(std::string("MyScript ") + gameObject().path() + ": " + what);
}

void MyScript::Update() {
  auto* controller = GetComponent<RigidbodyFirstPersonController>();
  if (!controller) {
    WarnOnce(warnedController_, "no RigidbodyFirstPersonController on the object; input not passed on");
    return;
  }
  // A missing joystick skips only this copy; the look input below is still passed on.
  if (Joystick* joystick = Joysticks.Get()) {
    controller->RunAxis = joystick->Direction();
  } else {
    WarnOnce(warnedJoystick_, "Joysticks is not set; movement input skipped");
  }
  MouseLook* look = controller->mouseLook();
  if (!look) {
    WarnOnce(warnedLook_, "no MouseLook on the object; look input skipped");
    return;
  }
  if (FixedTouchField* touch = Touch.Get()) {
    look->LookAxis = touch->TouchDist;
  } else {
    WarnOnce(warnedTouch_, "Touch is not set; look input skipped");
  }
}

}  // namespace morva
