/*
 * Keeps a body's velocity, forces and requested moves usable whether or not a Bullet body stands
 * behind them. Setters and AddForce first reject non-finite vectors, then act on body_ if there is
 * one; without it the result collects in velocity_, angularVelocity_ and pendingForce_.
 * MovePosition and MoveRotation branch on inWorld_ instead, and either write the transform or
 * store a request with its pending flag. Enabling and disabling report the object to the
 * PhysicsWorld service.
 */
#include "platform/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Rigidbody)

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
  // freezeRotation has no storage of its own: it reads and writes bits of constraints, so the two
  // entries change the same state.
  t.Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("constraints", &Rigidbody::constraints)
      .Property("freezeRotation", &Rigidbody::freezeRotation, &Rigidbody::SetFreezeRotation)
      .Property("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity)
      .Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::SetAngularVelocity)
      .Method("AddForce", &Rigidbody::AddForce)
      .Method("MovePosition", &Rigidbody::MovePosition)
      .Method("MoveRotation", &Rigidbody::MoveRotation);
}

namespace {

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void Rigidbody::SetFreezeRotation(bool freeze) {
  // Only the rotation bits change. With constraints at 4 (Y position frozen), freezing gives 4 |
  // 112 = 116 and unfreezing gives 4 again.
  constraints = freeze ? (constraints | kFreezeRotation) : (constraints & ~kFreezeRotation);
}

// One multiplier for each axis, 0 where frozen. For constraints 116 (4 + 16 + 32 + 64) this is {1,
// 0, 1}, and AngularFactor is {0, 0, 0}.
Vec3 Rigidbody::LinearFactor() const {
  return {constraints & kFreezePositionX ? 0.0f : 1.0f, constraints & kFreezePositionY ? 0.0f : 1.0f,
          constraints & kFreezePositionZ ? 0.0f : 1.0f};
}

Vec3 Rigidbody::AngularFactor() const {
  return {constraints & kFreezeRotationX ? 0.0f : 1.0f, constraints & kFreezeRotationY ? 0.0f : 1.0f,
          constraints & kFreezeRotationZ ? 0.0f : 1.0f};
}

bool Rigidbody::Usable(Vec3 v, const char* what) const {
  if (Finite(v)) return true;
  // One flag serves every kind of input, so after a bad force a bad velocity is ignored silently.
  if (!warnedInput_) {
    warnedInput_ = true;
    Log(std::string("Rigidbody ") + gameObject().path() + ": " + what + " is not a finite vector; ignored");
  }
  return false;
}

Vec3 Rigidbody::velocity() const { return body_ ? FromBt(body_->getLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(Vec3 v) {
  if (!Usable(v, "velocity")) return;
  velocity_ = Scale(v, LinearFactor());
  if (body_) {
    body_->setLinearVelocity(ToBt(velocity_));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the new
    // velocity would have no effect until something else woke it.
    body_->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  return body_ ? FromBt(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 v) {
  if (!Usable(v, "angular velocity")) return;
  angularVelocity_ = Scale(v, AngularFactor());
  if (body_) {
    body_->setAngularVelocity(ToBt(angularVelocity_));
    body_->activate(true);
  }
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (!Usable(force, "force") || isKinematic) return;
  // Written so that NaN, which fails every comparison, also takes the minimum; the division by m
  // below therefore never meets zero.
  const float m = mass >= 1e-3f ? mass : 1e-3f;
  if (body_) {
    body_->activate(true);
    switch (mode) {
      case ForceMode::Force:
        body_->applyCentralForce(ToBt(force));
        break;
      case ForceMode::Acceleration:
        // Bullet divides a force by the mass, so multiplying first cancels it: at mass 70 an
        // acceleration of 2 becomes a force of 140.
        body_->applyCentralForce(ToBt(force * m));
        break;
      case ForceMode::Impulse:
        body_->applyCentralImpulse(ToBt(force));
        break;
      case ForceMode::VelocityChange:
        // Setting a velocity bypasses Bullet's linear factor, so frozen axes must be masked here.
        body_->setLinearVelocity(body_->getLinearVelocity() + ToBt(Scale(force, LinearFactor())));
        break;
    }
    return;
  }
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      pendingForce_ += force * m;
      break;
    case ForceMode::Impulse:
      // With no body to apply the impulse, the division by mass is done here: an impulse of 140 at
      // mass 70 adds 2 to the velocity.
      velocity_ += Scale(force / m, LinearFactor());
      break;
    case ForceMode::VelocityChange:
      velocity_ += Scale(force, LinearFactor());
      break;
  }
}

void Rigidbody::MovePosition(Vec3 position) {
  if (!Usable(position, "position")) return;
  if (!inWorld_) {
    transform().SetPosition(position);
    return;
  }
  // A single request is held, so a second call before it is consumed replaces the first.
  movePending_ = true;
  movePosition_ = position;
}

void Rigidbody::MoveRotation(Quat rotation) {
  if (!Usable({rotation.x, rotation.y, rotation.z}, "rotation") || !std::isfinite(rotation.w)) return;
  rotation = rotation.Normalized();
  if (!inWorld_) {
    transform().SetRotation(rotation);
    return;
  }
  rotatePending_ = true;
  moveRotation_ = rotation;
}

void Rigidbody::MarkDirty() {
  // Without a physics world service there is nobody to tell, and the call does nothing.
  if (auto* world = engine().Service<PhysicsWorld>()) world->MarkChanged(gameObject());
}

void Rigidbody::OnEnable() { MarkDirty(); }
void Rigidbody::OnDisable() { MarkDirty(); }

}  // namespace morva
