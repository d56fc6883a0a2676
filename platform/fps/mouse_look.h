#pragma once
// The look component of the first-person body: a separate component on the
// same object as RigidbodyFirstPersonController.
//
// Every frame, from `LookAxis` (for touch: the look field's pixel delta):
//   - the body (this object) turns about the world's vertical axis by
//     LookAxis.x x XSensitivity degrees, positive to the right;
//   - the camera (`cam`, unset: the first child) tilts about its local x
//     axis by LookAxis.y x YSensitivity degrees, positive upwards, kept
//     within MinimumX..MaximumX (degrees up from level) while
//     `clampVerticalRotation` is set.
// The camera's local rotation is rewritten as a pure tilt; its tilt at
// start is taken as the starting pitch. With `smooth` the body and camera
// move toward their targets at `smoothTime` per second instead of at once
// (off by default). Without a camera only the body turns (one log line).
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/reflect/builder.h"

namespace morva {

class MouseLook : public Behaviour {
  MORVA_COMPONENT(MouseLook, Behaviour)
 public:
  Vec2 LookAxis;              // look input: x turns right, y looks up
  Ref<GameObject> cam;        // the camera object; unset: the first child
  float XSensitivity = 2.0f;  // degrees per unit of LookAxis.x
  float YSensitivity = 2.0f;  // degrees per unit of LookAxis.y
  bool clampVerticalRotation = true;
  float MinimumX = -90.0f;  // lowest pitch (looking down), degrees
  float MaximumX = 90.0f;   // highest pitch (looking up), degrees
  bool smooth = false;
  float smoothTime = 5.0f;

  // The camera's target pitch in degrees, positive up.
  float pitch() const { return pitch_; }
  GameObject* camera() const;

 protected:
  void Start() override;
  void Update() override;

 private:
  void ReadPitch();
  bool pitchRead_ = false;
  float pitch_ = 0;
  Quat bodyTarget_ = Quat::Identity();
  bool bodyTargetSet_ = false;
  bool warnedCamera_ = false;
};

}  // namespace morva
