#pragma once
// A first-person body driven by physics: an upright capsule whose velocity
// is set every fixed step from a 2-D movement input.
//
//   { "type": "Rigidbody", "fields": { "mass": 70, "freezeRotation": true } },
//   { "type": "CapsuleCollider", "fields": { "radius": 0.4, "height": 1.8, "friction": 0 } },
//   { "type": "RigidbodyFirstPersonController", "fields": { "cam": "Player/Camera" } },
//   { "type": "MouseLook", "fields": { "XSensitivity": 0.2, "YSensitivity": 0.2 } }
//
// The object needs a Rigidbody and a CapsuleCollider (friction 0 is best:
// the body then never drags along the floor). The controller freezes the
// body's rotation so that contacts never tip it over; the look component
// (MouseLook, a separate component on the same object) turns it instead.
//
// Every fixed step: `RunAxis` (x right, y forward; a longer vector is cut to
// length 1) becomes a horizontal velocity along the camera's yaw:
// y > 0 at `forwardSpeed`, y < 0 at `backwardSpeed`, x at `strafeSpeed`.
// While grounded the horizontal velocity is exactly that (zero input stops
// the body at once); the vertical velocity is left to gravity. In the air
// the horizontal velocity is kept unless `airControl` is set. Walls stop
// the body: the physics world resolves the contacts.
//
// Grounding: a sphere slightly smaller than the capsule is cast down from
// the capsule's centre; the body is grounded when it touches something
// within `groundCheckDistance` below the capsule's bottom.
//
// Missing parts (rigidbody, capsule, camera) log one line each, once, and
// the step is skipped (without a camera the body's own yaw is used).
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/builder.h"

namespace morva {

class MouseLook;
class Rigidbody;
class CapsuleCollider;

class RigidbodyFirstPersonController : public Behaviour {
  MORVA_COMPONENT(RigidbodyFirstPersonController, Behaviour)
 public:
  Vec2 RunAxis;               // movement input: x right, y forward
  Ref<GameObject> cam;        // the camera object; unset: the first child
  float forwardSpeed = 4.0f;  // units per second
  float backwardSpeed = 2.5f;
  float strafeSpeed = 3.0f;
  bool airControl = false;           // steer while airborne
  float groundCheckDistance = 0.1f;  // below the capsule's bottom
  float shellOffset = 0.05f;         // how much smaller the cast sphere is than the capsule
  int groundLayers = kDefaultRaycastLayers;

  // Whether the last fixed step found ground under the body.
  bool grounded() const { return grounded_; }
  // The camera object (the `cam` field, else the first child), or null.
  GameObject* camera() const;
  // The look component on this object, or null.
  MouseLook* mouseLook() const;
  // The horizontal velocity `RunAxis` asks for now, in world axes.
  Vec3 DesiredVelocity() const;

 protected:
  void Awake() override;
  void FixedUpdate() override;

 private:
  bool CheckGround(CapsuleCollider& capsule);
  void WarnOnce(bool& flag, const std::string& what) const;

  bool grounded_ = false;
  mutable bool warnedBody_ = false, warnedCapsule_ = false, warnedCamera_ = false;
};

}  // namespace morva
