#pragma once
// A rigidbody: makes its object move by physics.
//
//   { "type": "Rigidbody", "fields": { "mass": 70, "freezeRotation": true } }
//
// The body is made of the non-trigger colliders on the same object; its
// frame is the object's transform (the centre of mass sits at the object's
// origin). Each fixed step the world moves it and writes its position and
// rotation back to the transform. Writing the transform from code moves
// the body there (its velocity is kept); when the new position overlaps a
// static or kinematic collider, the world pushes the body out of it along
// its free axes and writes that back to the transform (see
// physics_keep_out.cpp). So a figure that its behaviour walks by the
// transform, with gravity off and y and rotation frozen:
//
//   { "type": "Rigidbody", "fields": { "useGravity": false, "constraints": 116, "drag": 1000 } }
//
// goes exactly where it is walked on open floor and is held by walls and
// closed doors. A rigidbody without a non-trigger collider on its object is
// not simulated (one log line).
//
// With `isKinematic` the body is moved only by code (the transform or
// MovePosition) and pushes dynamic bodies out of its way; forces and
// gravity do not act on it. A disabled rigidbody counts as absent: its
// colliders are then static.
//
// Velocity, forces and moves may be used at any time, also before the body
// first joins the world; they take effect at its first step.
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/reflect/builder.h"

class btRigidBody;

namespace morva {

// How AddForce treats its vector. Numbered as scene files know them.
enum class ForceMode {
  Force = 0,           // mass x distance / time^2, spread over the next step
  Impulse = 1,         // mass x distance / time, at once
  VelocityChange = 2,  // distance / time, at once, whatever the mass
  Acceleration = 5,    // distance / time^2 over the next step, whatever the mass
};

class Rigidbody final : public Behaviour {
  MORVA_COMPONENT(Rigidbody, Behaviour)
 public:
  // Bits of `constraints`.
  static constexpr int kFreezePositionX = 2;
  static constexpr int kFreezePositionY = 4;
  static constexpr int kFreezePositionZ = 8;
  static constexpr int kFreezeRotationX = 16;
  static constexpr int kFreezeRotationY = 32;
  static constexpr int kFreezeRotationZ = 64;
  static constexpr int kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ;
  static constexpr int kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ;

  float mass = 1;  // kilograms; values under 0.001 (or NaN) count as 0.001
  float drag = 0;  // linear damping per second; 0 keeps the speed
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = 0;  // kFreeze* bits: axes (in world axes) the body cannot move or turn about

  // All three rotation axes frozen: what a walking character wants, so that
  // contacts never tip it over.
  bool freezeRotation() const { return (constraints & kFreezeRotation) == kFreezeRotation; }
  void SetFreezeRotation(bool freeze);

  // World-space velocity in units per second. A non-finite value logs one
  // line and is ignored. Frozen axes read and stay 0.
  Vec3 velocity() const;
  void SetVelocity(Vec3 velocity);
  // Radians per second about each world axis.
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 velocity);

  // Pushes the body through its centre of mass (see ForceMode). Kinematic
  // bodies ignore forces. A non-finite vector logs one line and is ignored.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  // Moves the body to `position` (rotation to `rotation`) at the next fixed
  // step; a kinematic body gets the velocity of that move and pushes what is
  // in its way. The transform follows after the step. While the body is in
  // no world (none installed, or it has not joined yet), the transform is
  // set at once.
  void MovePosition(Vec3 position);
  void MoveRotation(Quat rotation);

  // True while the body is in a world and simulated by it.
  bool simulated() const { return body_ != nullptr; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  bool Usable(Vec3 v, const char* what) const;
  Vec3 LinearFactor() const;
  Vec3 AngularFactor() const;
  void MarkDirty();

  btRigidBody* body_ = nullptr;  // set and cleared by the world, while simulated
  bool inWorld_ = false;         // set and cleared by the world, while its colliders are in it
  Vec3 velocity_ = Vec3::Zero();
  Vec3 angularVelocity_ = Vec3::Zero();
  Vec3 pendingForce_ = Vec3::Zero();  // forces given before the body joined
  bool movePending_ = false, rotatePending_ = false;
  Vec3 movePosition_ = Vec3::Zero();
  Quat moveRotation_ = Quat::Identity();
  mutable bool warnedInput_ = false;
  bool warnedNoCollider_ = false;
};

}  // namespace morva
