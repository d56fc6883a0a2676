// Keeping a simulated body out of the static world when code moves it.
//
// Code that writes a dynamic body's transform (a walking enemy stepped by
// her behaviour) puts the body where it says; the world then pushes it out
// of the static and kinematic colliders it overlaps, the shortest way, along
// the axes its constraints leave free, and writes the result back to the
// transform. Velocity is not touched: on open floor the body stands exactly
// where the code put it. Other simulated bodies and triggers are left to
// the step's contact response as usual.
//
// A short move (no longer than twice the body's thinnest size) is walked in
// steps of a quarter of that size, each pushed out, so that the body cannot slip
// through a thin panel such as a door leaf; a longer move is a teleport and
// is pushed out only where it lands.
#include "platform/physics/physics_world_impl.h"

namespace morva {

// The deepest overlap of one body with the static and kinematic world.
struct PhysicsWorld::Impl::KeepOutProbe final : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self = nullptr;
  btVector3 push{0, 0, 0};  // how far, and which way, the deepest overlap pushes `self`
  btScalar depth = 0;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const Part* part = PartOf(other);
    return other != self && part && !part->simulated && !part->trigger;
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar d = cp.getDistance();
    if (d >= -depth) return 0;
    // The normal points from B toward A: along it when we are A.
    const btVector3 out = a->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    depth = -d;
    push = out * depth;
    return 0;
  }
};

namespace {

constexpr btScalar kKeepOutSlop = 1e-4f;  // overlaps shallower than this are resting contact
constexpr int kKeepOutRounds = 6;         // corners need one round per wall

}  // namespace

bool PhysicsWorld::Impl::PushOutOnce(Part& part, Vec3 freeAxes) {
  btRigidBody& body = *part.body;
  KeepOutProbe probe;
  probe.self = &body;
  world->contactTest(&body, probe);
  if (probe.depth <= kKeepOutSlop) return false;
  const btVector3 push = probe.push * Bt(freeAxes);
  if (push.length2() < kKeepOutSlop * kKeepOutSlop) return false;  // only a frozen axis would help
  btTransform t = body.getWorldTransform();
  t.setOrigin(t.getOrigin() + push);
  body.setWorldTransform(t);
  body.setInterpolationWorldTransform(t);
  world->updateSingleAabb(&body);
  return true;
}

bool PhysicsWorld::Impl::KeepOut(Entry& entry, Vec3 from) {
  Part& part = *entry.simulated;
  Rigidbody* rb = entry.rigidbody.Get();
  const Vec3 free = rb ? rb->LinearFactor() : Vec3::One();
  btRigidBody& body = *part.body;
  const btTransform target = body.getWorldTransform();
  const Vec3 to = Of(target.getOrigin());
  const float thin = std::max(part.minExtent, 1e-3f);
  const Vec3 move = to - from;
  const float length = move.Length();
  const int steps = length <= 4 * thin ? std::max(1, static_cast<int>(std::ceil(length / (0.5f * thin)))) : 1;

  bool pushed = false;
  btVector3 at = steps > 1 ? Bt(from) : target.getOrigin();
  for (int i = 1; i <= steps; ++i) {
    if (steps > 1) {
      at += Bt(move * (1.0f / static_cast<float>(steps)));
      btTransform t = target;
      t.setOrigin(at);
      body.setWorldTransform(t);
      world->updateSingleAabb(&body);
    }
    for (int round = 0; round < kKeepOutRounds && PushOutOnce(part, free); ++round) pushed = true;
    at = body.getWorldTransform().getOrigin();
  }
  if (!pushed) {
    if (steps > 1) {  // walked the whole way without a push: back to exactly where code put it
      body.setWorldTransform(target);
      world->updateSingleAabb(&body);
    }
    body.setInterpolationWorldTransform(target);
    return false;
  }
  body.setInterpolationWorldTransform(body.getWorldTransform());
  WakeAround(body);
  GameObject* g = entry.object.Get();
  if (!g) return true;
  g->transform().SetPosition(Of(body.getWorldTransform().getOrigin()));
  entry.pose = WorldPose(*g);
  entry.settled = false;
  return true;
}

}  // namespace morva
