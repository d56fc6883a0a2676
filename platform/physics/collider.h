#pragma once
// Colliders: the shapes an object has in the physics world.
//
// Scene files set them like any component:
//   { "type": "BoxCollider", "fields": { "center": [0, 1, 0], "size": [2, 2, 0.2] } }
//   { "type": "CapsuleCollider", "fields": { "radius": 0.5, "height": 2, "direction": 1 } }
//   { "type": "BoxCollider", "fields": { "isTrigger": true } }
//
// A collider is in the world while it is enabled and its object is active
// in the hierarchy; disabling it (or its object) takes it out, enabling it
// puts it back. Its shape is measured in the object's own axes and scaled by
// the object's lossy scale: a box's size by each axis, a capsule's height by
// the scale along its direction and its radius by the larger of the other
// two. Fields may change at any time: the world rebuilds the shape before
// its next fixed step, or at once on PhysicsWorld::SyncTransforms (queries
// do not read every collider's fields, to stay cheap).
//
// An object with a Rigidbody moves by physics (see rigidbody.h). Colliders on
// objects without one are static: they stay where their transform puts
// them, and when code moves that transform (a door swung by its animation,
// an enemy walked by her behaviour) the world moves them along before its
// next step or query. Contacts need a rigidbody on at least one side.
//
// A trigger takes part in no contact response: things pass through it, and
// behaviours on both objects are told when they start and stop overlapping
// (see physics_listener.h).
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/reflect/builder.h"

namespace morva {

class Rigidbody;

// A collider's shape in its object's own axes, before scaling.
struct ColliderGeometry {
  enum class Kind { Box, Capsule };
  Kind kind = Kind::Box;
  Vec3 center = Vec3::Zero();
  Vec3 size = Vec3::One();  // box: edge lengths
  float radius = 0.5f;      // capsule
  float height = 2.0f;      // capsule: end to end, caps included
  int direction = 1;        // capsule: 0 along x, 1 along y, 2 along z
  constexpr bool operator==(const ColliderGeometry&) const = default;
};

class Collider : public Behaviour {
  MORVA_COMPONENT(Collider, Behaviour)
 public:
  bool isTrigger = false;
  Vec3 center = Vec3::Zero();  // offset of the shape from the object's origin
  // Surface response. Bullet multiplies the two sides' values together.
  float friction = 0.6f;
  float bounciness = 0.0f;

  // The shape as set, unscaled.
  virtual ColliderGeometry geometry() const = 0;
  // The same with unusable values replaced: NaN and infinite numbers by the
  // defaults, negative lengths by their size, lengths under 0.001 by 0.001,
  // a direction outside 0..2 by 1. The first replacement on a collider logs
  // one line naming it.
  ColliderGeometry UsableGeometry() const;
  // The enabled rigidbody on this collider's object, or null.
  Rigidbody* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  mutable bool warnedGeometry_ = false;
};

class BoxCollider final : public Collider {
  MORVA_COMPONENT(BoxCollider, Collider)
 public:
  Vec3 size = Vec3::One();
  ColliderGeometry geometry() const override;
};

class CapsuleCollider final : public Collider {
  MORVA_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end; under 2 x radius the capsule is a sphere
  int direction = 1;    // 0: x axis, 1: y axis, 2: z axis
  ColliderGeometry geometry() const override;
};

}  // namespace morva
