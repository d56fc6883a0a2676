#pragma once
// The physics world of one engine, on Bullet.
//
//   PhysicsWorld& physics = PhysicsWorld::Install(engine);
//   if (auto hit = physics.Raycast(eye.position(), eye.forward(), 1.0f)) {
//     if (hit->tag() == "Complete") ...;
//   }
//
// Stepping. The world steps once per engine fixed step, after that step's
// FixedUpdate hooks, by the fixed delta in game time; at time scale 0 the
// engine runs no fixed steps, so nothing moves. Before each step it takes
// in what code changed since the last one (colliders and rigidbodies
// enabled or disabled, objects activated, deactivated or destroyed, moved
// transforms, changed fields); after it, it writes the simulated bodies'
// poses back to their transforms and then calls the contact and trigger
// listeners (physics_listener.h). Gravity is -9.81 on y unless set. Once a
// frame, after the fixed steps and delayed calls, it also takes in moved
// transforms as a query does (a dynamic body that code walked into a wall
// is pushed back out there; see rigidbody.h).
//
// Queries see the world as the transforms are now: each one first takes in
// colliders and rigidbodies that came or went and every moved or rescaled
// transform (without stepping), so a door that code just swung is hit where
// it now stands. Changed collider fields (a size, a trigger flag) wait for
// the next step or SyncTransforms(). A ray whose origin is inside a collider
// does not hit that collider (the eye inside the player's capsule sees past
// it), and a sphere cast ignores the colliders its sphere overlaps where it
// starts. Layer masks have one bit per object layer (0..31; other layers
// count as 0). Bad numbers (NaN, a zero direction, a negative radius or
// distance) give no hit; the first such query logs one line.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace morva {

class Collider;
class Engine;
class GameObject;
class Rigidbody;
class Transform;

inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kAllLayers = ~0;
inline constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
// Longer queries are cut to this length.
inline constexpr float kMaxQueryDistance = 1.0e5f;

// Whether a query sees triggers: as the world's `queriesHitTriggers` says, or
// never, or always.
enum class TriggerQuery { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Collider* collider = nullptr;  // valid this frame; hold a Ref<Collider> to keep it
  Vec3 point;
  Vec3 normal;         // the surface normal at `point`, facing the query
  float distance = 0;  // from the origin (a sphere cast: how far the sphere moved)
  GameObject& gameObject() const;
  Transform& transform() const;
  const std::string& tag() const;
  Rigidbody* rigidbody() const;  // the hit collider's rigidbody, or null
};

class PhysicsWorld {
 public:
  struct Options {
    Vec3 gravity{0, -9.81f, 0};
  };

  // Makes the physics world of `engine`: provides it as a service and adds
  // its step to the FixedStep phase. Colliders already in the scene join at
  // the next step or query. Installing a second time returns the world
  // already there and ignores `options`.
  static PhysicsWorld& Install(Engine& engine, Options options);
  static PhysicsWorld& Install(Engine& engine);

  PhysicsWorld(Engine& engine, Options options);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Vec3 gravity() const;
  void SetGravity(Vec3 gravity);
  // What TriggerQuery::UseGlobal means; true at start.
  bool queriesHitTriggers() const { return queriesHitTriggers_; }
  void SetQueriesHitTriggers(bool hit) { queriesHitTriggers_ = hit; }

  // ---- Queries (see the top of this file) ------------------------------
  // The nearest collider along the ray within `maxDistance`, or nullopt.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    int layerMask = kDefaultRaycastLayers,
                                    TriggerQuery triggers = TriggerQuery::UseGlobal);
  // Every collider along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction,
                                     float maxDistance = std::numeric_limits<float>::infinity(),
                                     int layerMask = kDefaultRaycastLayers,
                                     TriggerQuery triggers = TriggerQuery::UseGlobal);
  // The first collider that a sphere of `radius`, swept from `origin` along
  // `direction`, touches within `maxDistance` (a grounded test: cast down
  // from inside the character's capsule).
  std::optional<RaycastHit> SphereCast(Vec3 origin, float radius, Vec3 direction,
                                       float maxDistance = std::numeric_limits<float>::infinity(),
                                       int layerMask = kDefaultRaycastLayers,
                                       TriggerQuery triggers = TriggerQuery::UseGlobal);
  // Whether any collider overlaps the sphere, or the capsule around the
  // segment from `start` to `end`; and which colliders overlap the sphere.
  bool CheckSphere(Vec3 center, float radius, int layerMask = kDefaultRaycastLayers,
                   TriggerQuery triggers = TriggerQuery::UseGlobal);
  bool CheckCapsule(Vec3 start, Vec3 end, float radius, int layerMask = kDefaultRaycastLayers,
                    TriggerQuery triggers = TriggerQuery::UseGlobal);
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                       TriggerQuery triggers = TriggerQuery::UseGlobal);

  // Takes in everything code changed, collider fields included (steps do
  // this themselves; queries take in all but the fields).
  void SyncTransforms();
  // Bullet bodies in the world right now (one per static or kinematic
  // collider, one per simulated rigidbody).
  size_t bodyCount() const;

  // ---- For colliders and rigidbodies -------------------------------------
  // Something about `object`'s colliders or rigidbody changed (enabled,
  // disabled, added, going); its bodies are rebuilt before the next step or
  // query.
  void MarkChanged(GameObject& object);

 private:
  struct Impl;
  void Step(float dt);

  std::unique_ptr<Impl> impl_;
  bool queriesHitTriggers_ = true;
};

// Adds the physics components to a registry, for scene files.
class ComponentRegistry;
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace morva
