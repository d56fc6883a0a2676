#pragma once
// The private side of PhysicsWorld, shared by the files that implement it:
// physics_world.cpp (the service), physics_bodies.cpp (Bullet bodies for
// colliders and rigidbodies, taking in what code changed, writing poses
// back), physics_contacts.cpp (touching pairs and their callbacks) and
// physics_queries.cpp (rays, sphere casts, overlaps).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace morva {

// How the world maps onto Bullet:
//
// - Every object with colliders in the world has one Entry.
// - The solid colliders of an object with an enabled, non-kinematic
//   Rigidbody form one simulated Bullet body (a compound shape when there are
//   several, or one off-centre); its frame is the object's transform.
// - Every other collider is a Bullet body of its own, posed at the object's
//   transform plus the collider's scaled centre: static when the object has
//   no rigidbody, kinematic when it has one. A static body that code moves
//   becomes kinematic, so that Bullet gives it the velocity of the move and
//   it pushes what it runs into instead of sinking into it.
// - A simulated body whose position code writes (its transform, or
//   MovePosition) is put there and then pushed out of the static and
//   kinematic colliders it overlaps (physics_keep_out.cpp); its velocity is
//   not touched, so where nothing is in the way it stands exactly where the
//   code put it.
// - Shapes are built at their final (scaled) size; a change of scale or of a
//   collider's fields rebuilds the entry.
struct PhysicsWorld::Impl {
  struct Entry;

  // Bit differences of float fields, or-ed together: 0 when every field
  // holds the same bits (so a NaN counts as unchanged). Read field by field
  // from where the values are, without copying them into a buffer first.
  static uint32_t BitDiff(float a, float b) {
    return std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(b);
  }
  static uint32_t BitDiff(const Vec3& a, const Vec3& b) {
    return BitDiff(a.x, b.x) | BitDiff(a.y, b.y) | BitDiff(a.z, b.z);
  }
  static uint32_t BitDiff(const Quat& a, const Quat& b) {
    return BitDiff(a.x, b.x) | BitDiff(a.y, b.y) | BitDiff(a.z, b.z) | BitDiff(a.w, b.w);
  }

  struct Part {
    Entry* entry = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCollisionShape> shape;  // the body's shape (a compound owns its children below)
    std::vector<std::unique_ptr<btCollisionShape>> children;
    std::vector<Ref<Collider>> colliders;  // compound children in order, else one
    // Compared bit for bit, so that a NaN field counts as unchanged.
    struct Built {
      ColliderGeometry geometry;
      float friction, bounciness;
      int32_t isTrigger;
      bool operator==(const Built& o) const {
        const ColliderGeometry &g = geometry, &h = o.geometry;
        return (BitDiff(g.center, h.center) | BitDiff(g.size, h.size) | BitDiff(g.radius, h.radius) |
                BitDiff(g.height, h.height) | BitDiff(friction, o.friction) |
                BitDiff(bounciness, o.bounciness)) == 0 &&
               g.kind == h.kind && g.direction == h.direction && isTrigger == o.isTrigger;
      }
    };
    static_assert(sizeof(ColliderGeometry) == 40 && sizeof(Built) == 52, "a new field needs its place in ==");
    std::vector<Built> built;  // the fields each collider had when built
    Vec3 offset;               // scaled centre (standalone parts)
    float minExtent = 0;       // half of the shape's thinnest size (simulated parts)
    btVector3 unitInertia{0, 0, 0};
    bool compound = false;
    bool simulated = false;
    bool trigger = false;
    bool kinematic = false;

    Collider* ColliderAt(int index) const {
      const size_t i = index >= 0 && static_cast<size_t>(index) < colliders.size() ? index : 0;
      return colliders.empty() ? nullptr : colliders[i].Get();
    }
  };

  struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    bool operator==(const Pose&) const = default;
  };

  struct Params {
    float mass, drag, angularDrag;
    bool useGravity;
    int constraints;
    bool operator==(const Params&) const = default;
  };

  struct Entry {
    // What a query's pass reads of an entry that did not move, together.
    uint64_t key = 0;
    Ref<GameObject> object;
    int32_t node = -1;         // the object's place in poseNodes
    bool settled = false;      // `pose` is its node's world pose as the last pass left it
    Ref<Rigidbody> rigidbody;  // enabled when built
    bool kinematicBody = false;
    std::vector<std::unique_ptr<Part>> parts;
    Part* simulated = nullptr;
    Pose pose;
    std::optional<Params> params;
    bool moveApplied = false;
    bool warnedPose = false;
  };

  // The local pose of an object as a pass last saw it, compared bit for bit.
  struct LocalPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    static LocalPose Of(const Transform& t) { return {t.localPosition, t.localRotation, t.localScale}; }
    // Whether `t` still holds this pose.
    bool Holds(const Transform& t) const {
      return (BitDiff(t.localPosition, position) | BitDiff(t.localRotation, rotation) |
              BitDiff(t.localScale, scale)) == 0;
    }
  };

  // The world poses of the entries' objects and of their parents, one node
  // per object, each parent before its children. A pass compares each
  // node's local pose with the one it last saw and works out the world pose
  // again only where that or a parent's changed, the way WorldPose does, so
  // the result is the same to the bit while a level's hundreds of walls
  // that stand still cost a comparison each. The nodes are laid out again
  // when the entries change, and when an object's parent or existence no
  // longer matches its node.
  struct PoseNode {
    Ref<GameObject> object;
    const GameObject* raw = nullptr;  // what `object` was when laid out
    int32_t parent = -1;              // index of the parent's node, -1 for a root
    LocalPose local;
    Pose world;
    bool moved = true;  // `world` worked out again in the last pass
  };

  // A pair of colliders touching after a step, the smaller key first.
  struct Contact {
    uint64_t ka, kb;
    bool trigger;
    Ref<Collider> a, b;
    Vec3 point, normal;  // normal from b toward a
    auto Order() const { return std::tie(ka, kb, trigger); }
  };

  // Which pairs Bullet should look at: contacts need a simulated body on one
  // side; trigger overlaps need a rigidbody on one side.
  struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const Part* a = PartOf(p0);
      const Part* b = PartOf(p1);
      if (!a || !b || a->entry == b->entry) return false;
      if (a->simulated || b->simulated) return true;
      return (a->trigger || b->trigger) && (a->entry->rigidbody.wasSet() || b->entry->rigidbody.wasSet());
    }
  };

  explicit Impl(Engine& e) : engine(e) {
    world->getPairCache()->setOverlapFilterCallback(&filter);
    world->setForceUpdateAllAabbs(false);  // static bodies' boxes change only when we move them
  }

  ~Impl() {
    for (auto& entry : entries) Teardown(*entry);
    entries.clear();
  }

  static Part* PartOf(const btCollisionObject* o) {
    return o ? static_cast<Part*>(o->getUserPointer()) : nullptr;
  }
  static Part* PartOf(const btBroadphaseProxy* p) {
    return p ? PartOf(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
  }

  Engine& engine;
  std::unique_ptr<btDefaultCollisionConfiguration> config =
      std::make_unique<btDefaultCollisionConfiguration>();
  std::unique_ptr<btCollisionDispatcher> dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  std::unique_ptr<btDbvtBroadphase> broadphase = std::make_unique<btDbvtBroadphase>();
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver =
      std::make_unique<btSequentialImpulseConstraintSolver>();
  std::unique_ptr<btDiscreteDynamicsWorld> world = std::make_unique<btDiscreteDynamicsWorld>(
      dispatcher.get(), broadphase.get(), solver.get(), config.get());
  PairFilter filter;
  std::vector<std::unique_ptr<Entry>> entries;  // contiguous: every query walks them all
  std::unordered_map<uint64_t, size_t> entryIndex;
  std::vector<std::pair<uint64_t, Ref<GameObject>>> changed;
  std::vector<Contact> contacts;  // touching after the last step, sorted
  std::vector<PoseNode> poseNodes;
  bool poseNodesStale = true;
  bool warnedQuery = false;

  // ---- Small conversions --------------------------------------------------
  static btVector3 Bt(Vec3 v) { return {v.x, v.y, v.z}; }
  static btQuaternion Bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
  static Vec3 Of(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
  static Quat Of(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
  static uint64_t KeyOf(const Object& o) { return (uint64_t{o.slot()} << 32) | o.generation(); }
  static bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
  static bool Finite(const Pose& p) {
    return Finite(p.position) && Finite(p.scale) && Finite(Vec3{p.rotation.x, p.rotation.y, p.rotation.z}) &&
           std::isfinite(p.rotation.w);
  }

  // The object's world pose in one walk up its parents.
  static Pose WorldPose(const GameObject& g) {
    const Transform& t = g.transform();
    if (!g.parent()) return {t.localPosition, t.localRotation, t.localScale};
    return Combine(WorldPose(*g.parent()), t);
  }
  // The pose of a child with local pose `t` under a parent at `p`.
  static Pose Combine(const Pose& p, const Transform& t) {
    return {p.position + p.rotation * Scale(p.scale, t.localPosition), p.rotation * t.localRotation,
            Scale(p.scale, t.localScale)};
  }

  // World poses within one pass over the colliders, when nothing moves:
  // siblings (a level's walls under one parent) share their parent's pose,
  // so it is worked out once for a run of them instead of once each.
  struct ParentPose {
    const GameObject* parent = nullptr;
    Pose pose;
  };
  static Pose WorldPose(const GameObject& g, ParentPose& cache) {
    const Transform& t = g.transform();
    const GameObject* parent = g.parent();
    if (!parent) return {t.localPosition, t.localRotation, t.localScale};
    if (parent != cache.parent) cache = {parent, WorldPose(*parent)};
    return Combine(cache.pose, t);
  }

  static btTransform PartTransform(const Pose& pose, Vec3 offset) {
    btQuaternion q = Bt(pose.rotation);
    q.normalize();
    return btTransform(q, Bt(pose.position + pose.rotation * offset));
  }

  // ---- Bodies (physics_bodies.cpp) -------------------------------------------
  static Part::Built BuiltOf(const Collider& c) {
    return {c.geometry(), c.friction, c.bounciness, c.isTrigger};
  }

  static float Usable(float v, float fallback, float lo) {
    return std::isfinite(v) ? std::max(v, lo) : fallback;
  }

  static void MakeKinematicFlags(btRigidBody& body) {
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
  }

  // What a sync takes in. Every one: colliders and rigidbodies that came or
  // went, and moved or rescaled transforms. Fields: changed collider and
  // rigidbody fields too (each one is read, which would double the cost of
  // a ray). Step: also rigidbody settings and pending moves.
  enum class SyncFor { Query, Fields, Step };

  static std::unique_ptr<btCollisionShape> MakeShape(const ColliderGeometry& g, Vec3 scale, Vec3& offset,
                                                     float& minExtent);
  void Rebuild(uint64_t key, GameObject* g);
  void AddSimulated(Entry& entry, Rigidbody& rb, const std::vector<Collider*>& solids);
  void AddStandalone(Entry& entry, Collider& c, bool kinematic);
  void Teardown(Entry& entry);
  void WakeAround(const btRigidBody& body);
  void ApplyParams(Entry& entry, Part& part, const Rigidbody& rb);
  void WarnPose(Entry& entry);
  bool Outdated(const Entry& entry) const;
  void Place(Part& part, const Pose& pose);
  struct KeepOutProbe;
  bool KeepOut(Entry& entry, Vec3 from);
  bool PushOutOnce(Part& part, Vec3 freeAxes);
  int32_t AddPoseNode(GameObject& g, std::unordered_map<const GameObject*, int32_t>& index);
  void LayOutPoseNodes();
  bool RefreshPoseNodes();
  void Sync(SyncFor what);
  void WriteBack();

  // ---- Contacts (physics_contacts.cpp) ---------------------------------------
  enum class Event { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

  std::vector<Contact> Touching() const;
  static bool InWorld(const Collider* c);
  void Tell(const Ref<Collider>& selfRef, const Ref<Collider>& otherRef, Event event, Vec3 point,
            Vec3 normal);
  void Notify();

  // ---- Queries (physics_queries.cpp) -----------------------------------------
  struct Filter {
    int mask;
    bool triggers;
    bool Accepts(const Part* p) const {
      if (!p || (p->trigger && !triggers)) return false;
      // Read from the object: every query takes in the world first, so it
      // is there, and its layer is the one it has now.
      const GameObject* g = p->entry->object.Get();
      const int layer = g && g->layer() >= 0 && g->layer() < 32 ? g->layer() : 0;
      return (static_cast<unsigned>(mask) >> layer) & 1u;
    }
  };
  struct RayCandidates;
  struct SweepCollector;
  struct OverlapCollector;

  static int ChildOf(const Part& p, const btCollisionWorld::LocalShapeInfo* info);
  static float SurfaceDistance(const Part& p, int child, const btVector3& point);
  RaycastHit MakeHit(const Part& p, int child, Vec3 origin, Vec3 dir, float distance,
                     const btVector3& normal);
  bool BadQuery(const char* what);
  bool UsableRay(Vec3 origin, Vec3& dir, float& length);
  static const btCollisionShape* ShapeAt(const Part& p, int child, btTransform& world);
  static bool EnterShape(const Part& p, int child, const btVector3& from, const btVector3& dir, float maxT,
                         float& t, btVector3& normal);
  std::vector<RaycastHit> Ray(Vec3 origin, Vec3 dir, float length, Filter filter, bool all);
  std::optional<RaycastHit> Sweep(Vec3 origin, float radius, Vec3 dir, float length, Filter filter);
  std::vector<Collider*> Overlap(Vec3 start, Vec3 end, float radius, Filter filter);
};

}  // namespace morva
