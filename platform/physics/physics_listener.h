#pragma once
// Contact and trigger callbacks. A behaviour that wants them also derives
// from PhysicsListener:
//
//   class ExitZone : public Behaviour, public PhysicsListener {
//     MORVA_COMPONENT(ExitZone, Behaviour)
//    public:
//     void OnTriggerEnter(Collider& other) override {
//       if (other.CompareTag("Player")) ...;
//     }
//   };
//
// After each fixed step the world compares the pairs of colliders that touch
// with those of the step before and calls every listener on both objects:
// Enter once when a pair starts touching, Exit once when it stops. Calls
// run on the main thread after the step, never inside Bullet, in a fixed
// order (exits, then entries). Listeners are called even while disabled, as
// long as their object is active, so a disabled behaviour can wake on a
// contact. An exception escaping a callback is logged as one line and the
// remaining calls go on.
//
// Trigger calls come for a pair where at least one collider is a trigger
// and at least one object has a rigidbody. Collision calls come for a pair
// of solid colliders where at least one is simulated by a non-kinematic
// rigidbody. A pair that ends because a collider left the world (disabled,
// deactivated, destroyed) ends quietly: no Exit is called for it.
#include "platform/core/math.h"

namespace morva {

class Collider;
class GameObject;
class Rigidbody;

// The other side of a collision, valid during the call.
struct Collision {
  Collider* collider = nullptr;  // the other collider
  Vec3 point;                    // where the two touch (Enter only)
  Vec3 normal;                   // pointing from the other collider toward this one (Enter only)
  GameObject& gameObject() const;
  Rigidbody* rigidbody() const;  // the other collider's rigidbody, or null
};

class PhysicsListener {
 public:
  virtual ~PhysicsListener() = default;
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
};

}  // namespace morva
