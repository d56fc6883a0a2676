/*
 * Sets a rigidbody's horizontal velocity from movement input in each fixed step. FixedUpdate first
 * probes for ground with a downward sphere cast, then, if the body is grounded or may steer in the
 * air, replaces x and z with DesiredVelocity and writes back the y it read. The warning flags keep
 * a missing part from logging on every step.
 */
#include "platform/fps/rigidbody_first_person_controller.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/fps/mouse_look.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace morva {

MORVA_DEFINE_COMPONENT(RigidbodyFirstPersonController)

void RigidbodyFirstPersonController::Describe(TypeBuilder<RigidbodyFirstPersonController>& t) {
  using C = RigidbodyFirstPersonController;
  t.Field("RunAxis", &C::RunAxis)
      .Field("cam", &C::cam)
      .Field("forwardSpeed", &C::forwardSpeed)
      .Field("backwardSpeed", &C::backwardSpeed)
      .Field("strafeSpeed", &C::strafeSpeed)
      .Field("airControl", &C::airControl)
      .Field("groundCheckDistance", &C::groundCheckDistance)
      .Field("shellOffset", &C::shellOffset)
      .Field("groundLayers", &C::groundLayers);
}

GameObject* RigidbodyFirstPersonController::camera() const {
  if (GameObject* c = cam.Get()) return c;
  return gameObject().GetChild(0);
}

MouseLook* RigidbodyFirstPersonController::mouseLook() const { return GetComponent<MouseLook>(); }

// Const, with mutable flags, because DesiredVelocity is const and warns too.
void RigidbodyFirstPersonController::WarnOnce(bool& flag, const std::string& what) const {
  if (flag) return;
  flag = true;
  Log("RigidbodyFirstPersonController " + gameObject().path() + ": " + what);
}

void RigidbodyFirstPersonController::Awake() {
  if (auto* body = GetComponent<Rigidbody>()) body->SetFreezeRotation(true);
}

Vec3 RigidbodyFirstPersonController::DesiredVelocity() const {
  Vec2 input = RunAxis;
  // A NaN or infinite input would otherwise end up in the rigidbody's velocity.
  if (!std::isfinite(input.x) || !std::isfinite(input.y)) return Vec3::Zero();
  const float length = input.Length();
  // Shorter input keeps its length, so a half push walks at half speed; (3, 4) has length 5 and
  // becomes (0.6, 0.8).
  if (length > 1.0f) input = input * (1.0f / length);

  // The camera's facing, flattened onto the horizontal plane; the body's
  // when there is no camera or it looks straight up or down.
  Vec3 forward = Vec3::Zero();
  if (GameObject* c = camera()) {
    const Vec3 f = c->transform().forward();
    forward = Vec3{f.x, 0, f.z}.Normalized();
    // Looking straight down, the camera's up vector points the way the walker faces; looking
    // straight up, it points behind, so it is negated.
    if (forward == Vec3::Zero()) {
      const Vec3 u = c->transform().up();
      forward = (f.y > 0 ? Vec3{-u.x, 0, -u.z} : Vec3{u.x, 0, u.z}).Normalized();
    }
  } else {
    WarnOnce(warnedCamera_, "no camera (cam unset and no child); walking along the body's facing");
  }
  if (forward == Vec3::Zero()) {
    const Vec3 f = transform().forward();
    forward = Vec3{f.x, 0, f.z}.Normalized();
  }
  const Vec3 right = Cross(Vec3::Up(), forward);  // left-handed, y up: +x for forward +z
  const float ahead = input.y * (input.y > 0 ? forwardSpeed : backwardSpeed);
  return forward * ahead + right * (input.x * strafeSpeed);
}

bool RigidbodyFirstPersonController::CheckGround(CapsuleCollider& capsule) {
  const ColliderGeometry g = capsule.UsableGeometry();
  const Vec3 scale = transform().lossyScale();
  const float sy = std::fabs(scale.y);
  const float sr = std::max(std::fabs(scale.x), std::fabs(scale.z));
  const float radius = g.radius * sr;
  const float half = std::max(g.height * sy * 0.5f, radius);
  const Vec3 centre = transform().TransformPoint(g.center);
  const float castRadius = radius * (1.0f - std::clamp(shellOffset, 0.0f, 0.9f));
  // Measured from the centre to where the sphere's own centre stops. With radius 0.4, height 1.8
  // and the default offsets at scale 1, half is 0.9 and castRadius 0.38, so distance is 0.62 and
  // the sphere's lowest point reaches 1.0 down, 0.1 below the capsule.
  const float distance = (half - castRadius) + std::max(groundCheckDistance, 0.0f);
  PhysicsWorld* world = engine().Service<PhysicsWorld>();
  if (!world) return false;
  return world->SphereCast(centre, castRadius, {0, -1, 0}, distance, groundLayers, TriggerQuery::Ignore)
      .has_value();
}

void RigidbodyFirstPersonController::FixedUpdate() {
  auto* body = GetComponent<Rigidbody>();
  if (!body) {
    WarnOnce(warnedBody_, "no Rigidbody on the object; not moving");
    return;
  }
  auto* capsule = GetComponent<CapsuleCollider>();
  if (!capsule) {
    WarnOnce(warnedCapsule_, "no CapsuleCollider on the object; not moving");
    return;
  }
  if (!body->freezeRotation()) body->SetFreezeRotation(true);

  // Stored before the airborne return below, so grounded() also turns false when the body leaves
  // the ground.
  grounded_ = CheckGround(*capsule);
  const Vec3 v = body->velocity();
  if (!grounded_ && !airControl) return;  // momentum carries on in the air
  const Vec3 want = DesiredVelocity();
  body->SetVelocity({want.x, v.y, want.z});
}

}  // namespace morva
