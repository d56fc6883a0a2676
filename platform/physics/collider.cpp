/*
 * Copies a collider's authored fields into plain shape values, repairs values that cannot be
 * simulated, and tells the physics world when a collider switches on or off. Box and capsule each
 * fill a ColliderGeometry in geometry(); UsableGeometry() calls that virtual and repairs the
 * returned copy, so the fields themselves keep what was set. Enabling and disabling build nothing
 * here: they mark the object in PhysicsWorld, which rebuilds its bodies when it next syncs.
 */
#include "platform/physics/collider.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Collider)
MORVA_DEFINE_COMPONENT(BoxCollider)
MORVA_DEFINE_COMPONENT(CapsuleCollider)

void Collider::Describe(TypeBuilder<Collider>& t) {
  t.Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center)
      .Field("friction", &Collider::friction)
      .Field("bounciness", &Collider::bounciness);
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) { t.Field("size", &BoxCollider::size); }

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  t.Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
}

ColliderGeometry BoxCollider::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::Box;
  g.center = center;
  g.size = size;
  return g;
}

ColliderGeometry CapsuleCollider::geometry() const {
  ColliderGeometry g;
  g.kind = ColliderGeometry::Kind::Capsule;
  g.center = center;
  g.radius = radius;
  g.height = height;
  g.direction = direction;
  return g;
}

namespace {

constexpr float kMinLength = 1e-3f;

// A length: finite, positive, not tiny. Returns false when it had to change
// more than the sign.
bool UsableLength(float& v, float fallback) {
  if (!std::isfinite(v)) {
    v = fallback;
    return false;
  }
  bool ok = v >= 0;
  v = std::fabs(v);
  // 0.0004 becomes 0.001 and counts as unusable; 0 becomes 0.001 too but passes.
  if (v < kMinLength) {
    ok = ok && v == 0;  // an exact 0 (a flat box) is a choice, not a mistake
    v = kMinLength;
  }
  return ok;
}

bool UsableOffset(float& v) {
  if (std::isfinite(v)) return true;
  v = 0;
  return false;
}

}  // namespace

ColliderGeometry Collider::UsableGeometry() const {
  ColliderGeometry g = geometry();
  // Carries the struct's own initialisers: edges of 1, radius 0.5, height 2, direction 1.
  const ColliderGeometry defaults{.kind = g.kind};
  // Every field is checked (and repaired) before the results are combined.
  const bool x = UsableOffset(g.center.x), y = UsableOffset(g.center.y), z = UsableOffset(g.center.z);
  bool ok = x && y && z;
  if (g.kind == ColliderGeometry::Kind::Box) {
    const bool sx = UsableLength(g.size.x, defaults.size.x), sy = UsableLength(g.size.y, defaults.size.y),
               sz = UsableLength(g.size.z, defaults.size.z);
    ok = ok && sx && sy && sz;
  } else {
    const bool radius = UsableLength(g.radius, defaults.radius),
               height = UsableLength(g.height, defaults.height);
    ok = ok && radius && height;
    // MakeShape indexes a three-element array with the direction, so nothing outside 0..2 may
    // leave here.
    if (g.direction < 0 || g.direction > 2) {
      g.direction = defaults.direction;
      ok = false;
    }
  }
  if (!ok && !warnedGeometry_) {
    // The flag is mutable because this method is const; without it, each rebuild of the shape
    // would log again.
    warnedGeometry_ = true;
    Log(Type().name + " " + gameObject().path() + ": unusable shape values replaced by usable ones");
  }
  return g;
}

Rigidbody* Collider::attachedRigidbody() const {
  auto* body = GetComponent<Rigidbody>();
  // A disabled rigidbody counts as none, as it does when the world builds bodies.
  return body && body->isActiveAndEnabled() ? body : nullptr;
}

void Collider::OnEnable() {
  // The service can be absent, and then there is nothing to mark.
  if (auto* world = engine().Service<PhysicsWorld>()) world->MarkChanged(gameObject());
}

void Collider::OnDisable() {
  if (auto* world = engine().Service<PhysicsWorld>()) world->MarkChanged(gameObject());
}

}  // namespace morva
