#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <tuple>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_listener.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/registry.h"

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
// - Shapes are built at their final (scaled) size; a change of scale or of a
//   collider's fields rebuilds the entry.
struct PhysicsWorld::Impl {
  struct Entry;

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
      bool operator==(const Built& o) const { return std::memcmp(this, &o, sizeof(Built)) == 0; }
    };
    static_assert(sizeof(ColliderGeometry) == 40 && sizeof(Built) == 52, "no padding in what is compared");
    std::vector<Built> built;  // the fields each collider had when built
    Vec3 offset;               // scaled centre (standalone parts)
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
    uint64_t key = 0;
    Ref<GameObject> object;
    Ref<Rigidbody> rigidbody;  // enabled when built
    bool kinematicBody = false;
    std::vector<std::unique_ptr<Part>> parts;
    Part* simulated = nullptr;
    Pose pose;
    int layer = 0;
    std::optional<Params> params;
    bool moveApplied = false;
    bool warnedPose = false;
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
    Pose p = WorldPose(*g.parent());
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
    const Pose& p = cache.pose;
    return {p.position + p.rotation * Scale(p.scale, t.localPosition), p.rotation * t.localRotation,
            Scale(p.scale, t.localScale)};
  }

  static btTransform PartTransform(const Pose& pose, Vec3 offset) {
    btQuaternion q = Bt(pose.rotation);
    q.normalize();
    return btTransform(q, Bt(pose.position + pose.rotation * offset));
  }

  // ---- Building ------------------------------------------------------------
  static std::unique_ptr<btCollisionShape> MakeShape(const ColliderGeometry& g, Vec3 scale, Vec3& offset,
                                                     float& minExtent) {
    constexpr float kMinHalf = 5e-4f;
    const Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    offset = Scale(g.center, scale);
    if (g.kind == ColliderGeometry::Kind::Box) {
      Vec3 half = Scale(g.size, s) * 0.5f;
      half = {std::max(half.x, kMinHalf), std::max(half.y, kMinHalf), std::max(half.z, kMinHalf)};
      minExtent = std::min({half.x, half.y, half.z});
      return std::make_unique<btBoxShape>(Bt(half));
    }
    const float axis[3] = {s.x, s.y, s.z};
    const float along = axis[g.direction];
    const float across = std::max(axis[(g.direction + 1) % 3], axis[(g.direction + 2) % 3]);
    const float r = std::max(g.radius * across, kMinHalf);
    const float cylinder = std::max(0.0f, g.height * along - 2 * r);
    minExtent = r;
    switch (g.direction) {
      case 0:
        return std::make_unique<btCapsuleShapeX>(r, cylinder);
      case 2:
        return std::make_unique<btCapsuleShapeZ>(r, cylinder);
      default:
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
  }

  static Part::Built BuiltOf(const Collider& c) {
    return {c.geometry(), c.friction, c.bounciness, c.isTrigger};
  }

  static float Usable(float v, float fallback, float lo) {
    return std::isfinite(v) ? std::max(v, lo) : fallback;
  }

  void Rebuild(uint64_t key, GameObject* g) {
    if (auto it = entryIndex.find(key); it != entryIndex.end()) {
      const size_t i = it->second;
      Teardown(*entries[i]);
      entryIndex.erase(it);
      if (i + 1 != entries.size()) {
        entries[i] = std::move(entries.back());
        entryIndex[entries[i]->key] = i;
      }
      entries.pop_back();
    }
    if (!g || !g->activeInHierarchy()) return;

    std::vector<Collider*> colliders;
    Rigidbody* rb = nullptr;
    for (const auto& c : g->components()) {
      if (c->Type().IsA(Collider::StaticType())) {
        auto* collider = static_cast<Collider*>(c.get());
        if (collider->isActiveAndEnabled()) colliders.push_back(collider);
      } else if (!rb && c->Type().IsA(Rigidbody::StaticType())) {
        auto* body = static_cast<Rigidbody*>(c.get());
        if (body->isActiveAndEnabled()) rb = body;
      }
    }
    const bool dynamic = rb && !rb->isKinematic;
    std::vector<Collider*> solids, others;
    for (Collider* c : colliders) (dynamic && !c->isTrigger ? solids : others).push_back(c);
    if (dynamic && solids.empty() && !rb->warnedNoCollider_) {
      rb->warnedNoCollider_ = true;
      engine.log().Write("Rigidbody " + g->path() + ": no solid collider on its object; it is not simulated");
    }
    if (colliders.empty()) return;

    auto entry = std::make_unique<Entry>();
    entry->key = key;
    entry->object = g;
    entry->rigidbody = rb;
    entry->kinematicBody = rb && rb->isKinematic;
    entry->layer = g->layer();
    entry->pose = WorldPose(*g);
    if (!Finite(entry->pose)) {
      WarnPose(*entry);
      entry->pose = {Vec3::Zero(), Quat::Identity(), Vec3::One()};
    }
    if (rb) rb->inWorld_ = true;
    if (!solids.empty()) AddSimulated(*entry, *rb, solids);
    for (Collider* c : others) AddStandalone(*entry, *c, rb != nullptr);
    entryIndex[key] = entries.size();
    entries.push_back(std::move(entry));
  }

  void AddSimulated(Entry& entry, Rigidbody& rb, const std::vector<Collider*>& solids) {
    auto part = std::make_unique<Part>();
    part->entry = &entry;
    part->simulated = true;
    float minExtent = std::numeric_limits<float>::max();
    std::unique_ptr<btCompoundShape> compound;
    for (Collider* c : solids) {
      Vec3 offset;
      float extent = 0;
      auto shape = MakeShape(c->UsableGeometry(), entry.pose.scale, offset, extent);
      minExtent = std::min(minExtent, extent);
      part->colliders.push_back(c);
      part->built.push_back(BuiltOf(*c));
      if (solids.size() == 1 && offset == Vec3::Zero()) {
        part->shape = std::move(shape);  // one centred shape: no compound, so Bullet's CCD applies
        break;
      }
      if (!compound) compound = std::make_unique<btCompoundShape>(solids.size() > 1);
      compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(offset)), shape.get());
      part->children.push_back(std::move(shape));
    }
    if (compound) {
      part->compound = true;
      part->shape = std::move(compound);
    }
    part->shape->calculateLocalInertia(1, part->unitInertia);
    const float mass = Usable(rb.mass, 1, 1e-3f);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, part->shape.get(), part->unitInertia * mass);
    info.m_startWorldTransform = PartTransform(entry.pose, Vec3::Zero());
    info.m_friction = Usable(solids.front()->friction, 0.6f, 0);
    info.m_restitution = Usable(solids.front()->bounciness, 0, 0);
    part->body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *part->body;
    body.setUserPointer(part.get());
    // Continuous collision for fast bodies, with a sphere well inside the shape.
    body.setCcdMotionThreshold(minExtent);
    body.setCcdSweptSphereRadius(minExtent * 0.5f);
    ApplyParams(entry, *part, rb);
    body.setLinearVelocity(Bt(Scale(rb.velocity_, rb.LinearFactor())));
    body.setAngularVelocity(Bt(Scale(rb.angularVelocity_, rb.AngularFactor())));
    body.applyCentralForce(Bt(rb.pendingForce_));
    rb.pendingForce_ = Vec3::Zero();
    world->addRigidBody(&body);
    rb.body_ = &body;
    entry.simulated = part.get();
    entry.parts.push_back(std::move(part));
  }

  void AddStandalone(Entry& entry, Collider& c, bool kinematic) {
    auto part = std::make_unique<Part>();
    part->entry = &entry;
    part->trigger = c.isTrigger;
    part->kinematic = kinematic;
    float extent = 0;
    part->shape = MakeShape(c.UsableGeometry(), entry.pose.scale, part->offset, extent);
    part->colliders.push_back(&c);
    part->built.push_back(BuiltOf(c));
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, part->shape.get(), btVector3(0, 0, 0));
    info.m_startWorldTransform = PartTransform(entry.pose, part->offset);
    info.m_friction = Usable(c.friction, 0.6f, 0);
    info.m_restitution = Usable(c.bounciness, 0, 0);
    part->body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *part->body;
    body.setUserPointer(part.get());
    if (part->trigger)
      body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (kinematic) MakeKinematicFlags(body);
    world->addRigidBody(&body);
    if (kinematic) body.setActivationState(DISABLE_DEACTIVATION);
    WakeAround(body);
    entry.parts.push_back(std::move(part));
  }

  static void MakeKinematicFlags(btRigidBody& body) {
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
  }

  void Teardown(Entry& entry) {
    if (Rigidbody* rb = entry.rigidbody.Get()) rb->inWorld_ = false;
    for (auto& part : entry.parts) {
      WakeAround(*part->body);
      world->removeRigidBody(part->body.get());
      if (!part->simulated) continue;
      if (Rigidbody* rb = entry.rigidbody.Get()) {
        rb->velocity_ = Of(part->body->getLinearVelocity());
        rb->angularVelocity_ = Of(part->body->getAngularVelocity());
        if (rb->body_ == part->body.get()) rb->body_ = nullptr;
      }
    }
    entry.parts.clear();
    entry.simulated = nullptr;
  }

  // Sleeping bodies near `body` wake up, so that they notice it came, moved
  // or went.
  void WakeAround(const btRigidBody& body) {
    struct Waker final : btBroadphaseAabbCallback {
      bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o->isStaticOrKinematicObject()) o->activate(true);
        return true;
      }
    } waker;
    btVector3 lo, hi;
    body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
    broadphase->aabbTest(lo, hi, waker);
  }

  void ApplyParams(Entry& entry, Part& part, const Rigidbody& rb) {
    const Params now{rb.mass, rb.drag, rb.angularDrag, rb.useGravity, rb.constraints};
    if (entry.params && *entry.params == now) return;
    entry.params = now;
    btRigidBody& body = *part.body;
    const float mass = Usable(rb.mass, 1, 1e-3f);
    body.setMassProps(mass, part.unitInertia * mass);
    body.updateInertiaTensor();
    body.setDamping(1 - std::exp(-Usable(rb.drag, 0, 0)), 1 - std::exp(-Usable(rb.angularDrag, 0.05f, 0)));
    const btVector3 linear = Bt(rb.LinearFactor()), angular = Bt(rb.AngularFactor());
    body.setLinearFactor(linear);
    body.setAngularFactor(angular);
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    if (rb.useGravity) {
      body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body.setGravity(world->getGravity());
    } else {
      body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body.setGravity(btVector3(0, 0, 0));
    }
    body.activate(true);
  }

  void WarnPose(Entry& entry) {
    if (entry.warnedPose) return;
    entry.warnedPose = true;
    GameObject* g = entry.object.Get();
    engine.log().Write("Physics: " + (g ? g->path() : std::string("an object")) +
                       " has a non-finite position, rotation or scale; its colliders stay where they were");
  }

  // ---- Taking in what code changed --------------------------------------------
  bool Outdated(const Entry& entry) const {
    for (const auto& part : entry.parts)
      for (size_t i = 0; i < part->colliders.size(); ++i) {
        const Collider* c = part->colliders[i].Get();
        if (!c || !(BuiltOf(*c) == part->built[i])) return true;
      }
    if (entry.rigidbody.wasSet()) {
      const Rigidbody* rb = entry.rigidbody.Get();
      if (!rb || rb->isKinematic != entry.kinematicBody) return true;
    }
    return false;
  }

  // Puts a part where `pose` says. Bodies the simulation moves keep their
  // velocity; a static body becomes kinematic.
  void Place(Part& part, const Pose& pose) {
    btRigidBody& body = *part.body;
    const btTransform t = PartTransform(pose, part.simulated ? Vec3::Zero() : part.offset);
    if (part.simulated) {
      body.setWorldTransform(t);
      body.setInterpolationWorldTransform(t);
      body.activate(true);
    } else {
      if (!part.kinematic) {
        world->removeRigidBody(&body);
        MakeKinematicFlags(body);
        world->addRigidBody(&body);
        body.setActivationState(DISABLE_DEACTIVATION);
        part.kinematic = true;
      }
      body.setWorldTransform(t);
    }
    world->updateSingleAabb(&body);
    WakeAround(body);
  }

  // What a sync takes in. Every one: colliders and rigidbodies that came or
  // went, and moved or rescaled transforms. Fields: changed collider and
  // rigidbody fields too (each one is read, which would double the cost of
  // a ray). Step: also rigidbody settings and pending moves.
  enum class SyncFor { Query, Fields, Step };

  void Sync(SyncFor what) {
    const bool fields = what != SyncFor::Query, beforeStep = what == SyncFor::Step;
    if (!changed.empty()) {
      std::vector<std::pair<uint64_t, Ref<GameObject>>> batch;
      batch.swap(changed);
      std::sort(batch.begin(), batch.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      batch.erase(std::unique(batch.begin(), batch.end(),
                              [](const auto& x, const auto& y) { return x.first == y.first; }),
                  batch.end());
      for (auto& [key, ref] : batch) Rebuild(key, ref.Get());
    }
    std::vector<std::pair<uint64_t, GameObject*>> rebuild;
    ParentPose parentPose;  // transforms do not change during this pass
    for (auto& e : entries) {
      Entry& entry = *e;
      GameObject* g = entry.object.Get();
      if (!g || (fields && Outdated(entry))) {
        rebuild.emplace_back(entry.key, g);
        continue;
      }
      entry.layer = g->layer();
      Pose pose = WorldPose(*g, parentPose);
      if (pose.scale != entry.pose.scale && Finite(pose)) {
        rebuild.emplace_back(entry.key, g);
        continue;
      }
      Rigidbody* rb = entry.rigidbody.Get();
      if (beforeStep && rb) {
        if (entry.simulated) ApplyParams(entry, *entry.simulated, *rb);
        if (rb->movePending_) pose.position = rb->movePosition_;
        if (rb->rotatePending_) pose.rotation = rb->moveRotation_;
        entry.moveApplied = rb->movePending_ || rb->rotatePending_;
        rb->movePending_ = rb->rotatePending_ = false;
      }
      if (pose == entry.pose) continue;
      if (!Finite(pose)) {
        WarnPose(entry);
        continue;
      }
      entry.pose = pose;
      for (auto& part : entry.parts) Place(*part, pose);
    }
    for (auto [key, g] : rebuild) Rebuild(key, g);
  }

  // ---- After a step ---------------------------------------------------------
  void WriteBack() {
    for (auto& e : entries) {
      Entry& entry = *e;
      if (!entry.simulated && !entry.moveApplied) continue;
      GameObject* g = entry.object.Get();
      if (!g) continue;
      Transform& t = g->transform();
      if (entry.simulated) {
        const btTransform& w = entry.simulated->body->getWorldTransform();
        t.SetPosition(Of(w.getOrigin()));
        t.SetRotation(Of(w.getRotation()));
      } else {
        t.SetPosition(entry.pose.position);
        t.SetRotation(entry.pose.rotation);
      }
      entry.moveApplied = false;
      const Pose pose = WorldPose(*g);
      if (!Finite(pose)) continue;
      entry.pose = pose;
      for (auto& part : entry.parts)
        if (!part->simulated) Place(*part, pose);  // triggers ride along
    }
  }

  std::vector<Contact> Touching() const {
    constexpr float kTouch = 0.01f;  // resting contacts hover around 0
    std::vector<Contact> out;
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      const Part* a = PartOf(m->getBody0());
      const Part* b = PartOf(m->getBody1());
      if (!a || !b) continue;
      int best = -1;
      float depth = kTouch;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const float d = m->getContactPoint(j).getDistance();
        if (d <= depth) {
          depth = d;
          best = j;
        }
      }
      if (best < 0) continue;
      const btManifoldPoint& pt = m->getContactPoint(best);
      Collider* ca = a->ColliderAt(pt.m_index0);
      Collider* cb = b->ColliderAt(pt.m_index1);
      if (!ca || !cb) continue;
      Contact c{KeyOf(*ca),
                KeyOf(*cb),
                a->trigger || b->trigger,
                ca,
                cb,
                Of((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                Of(pt.m_normalWorldOnB)};
      if (c.ka > c.kb) {
        std::swap(c.ka, c.kb);
        std::swap(c.a, c.b);
        c.normal = -c.normal;
      }
      out.push_back(std::move(c));
    }
    std::sort(out.begin(), out.end(),
              [](const Contact& x, const Contact& y) { return x.Order() < y.Order(); });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Contact& x, const Contact& y) { return x.Order() == y.Order(); }),
              out.end());
    return out;
  }

  static bool InWorld(const Collider* c) {
    return c && c->isActiveAndEnabled() && !c->destroyPending() && !c->gameObject().destroyPending();
  }

  enum class Event { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

  // Calls the listeners on `self`'s object about `other`.
  void Tell(const Ref<Collider>& selfRef, const Ref<Collider>& otherRef, Event event, Vec3 point,
            Vec3 normal) {
    Collider* self = selfRef.Get();
    if (!InWorld(self) || !InWorld(otherRef.Get())) return;
    std::vector<Ref<Component>> listeners;
    for (const auto& c : self->gameObject().components())
      if (dynamic_cast<PhysicsListener*>(c.get())) listeners.push_back(c.get());
    static constexpr const char* kStep[] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter",
                                            "OnCollisionExit"};
    for (const auto& ref : listeners) {
      Component* c = ref.Get();
      Collider* other = otherRef.Get();
      if (!c || !other || !c->gameObject().activeInHierarchy()) continue;
      auto* listener = dynamic_cast<PhysicsListener*>(c);
      engine.Guard(c, kStep[static_cast<int>(event)], [&] {
        switch (event) {
          case Event::TriggerEnter:
            listener->OnTriggerEnter(*other);
            break;
          case Event::TriggerExit:
            listener->OnTriggerExit(*other);
            break;
          case Event::CollisionEnter:
            listener->OnCollisionEnter(Collision{other, point, normal});
            break;
          case Event::CollisionExit:
            listener->OnCollisionExit(Collision{other, {}, {}});
            break;
        }
      });
    }
  }

  void Notify() {
    std::vector<Contact> now = Touching();
    std::vector<Contact> before;
    before.swap(contacts);
    contacts = now;
    auto less = [](const Contact& x, const Contact& y) { return x.Order() < y.Order(); };
    std::vector<Contact> ended, started;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(ended),
                        less);
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started),
                        less);
    for (const Contact& c : ended) {
      const Event e = c.trigger ? Event::TriggerExit : Event::CollisionExit;
      Tell(c.a, c.b, e, {}, {});
      Tell(c.b, c.a, e, {}, {});
    }
    for (const Contact& c : started) {
      const Event e = c.trigger ? Event::TriggerEnter : Event::CollisionEnter;
      Tell(c.a, c.b, e, c.point, c.normal);
      Tell(c.b, c.a, e, c.point, -c.normal);
    }
  }

  // ---- Queries --------------------------------------------------------------
  struct Filter {
    int mask;
    bool triggers;
    bool Accepts(const Part* p) const {
      if (!p || (p->trigger && !triggers)) return false;
      const int layer = p->entry->layer >= 0 && p->entry->layer < 32 ? p->entry->layer : 0;
      return (static_cast<unsigned>(mask) >> layer) & 1u;
    }
  };

  static int ChildOf(const Part& p, const btCollisionWorld::LocalShapeInfo* info) {
    return p.compound && info ? info->m_triangleIndex : 0;
  }

  // Signed distance from `point` to the surface of one shape of `p`:
  // negative inside.
  static float SurfaceDistance(const Part& p, int child, const btVector3& point) {
    btTransform t;
    const btCollisionShape* shape = ShapeAt(p, child, t);
    const btVector3 local = t.invXform(point);
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      const btVector3 q = local.absolute() - half;
      const btVector3 outside(std::max(q.x(), btScalar(0)), std::max(q.y(), btScalar(0)),
                              std::max(q.z(), btScalar(0)));
      return outside.length() + std::min(std::max({q.x(), q.y(), q.z()}), btScalar(0));
    }
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    const int up = capsule->getUpAxis();
    btVector3 axisPoint(0, 0, 0);
    axisPoint[up] = std::clamp(local[up], -capsule->getHalfHeight(), capsule->getHalfHeight());
    return (local - axisPoint).length() - capsule->getRadius();
  }

  RaycastHit MakeHit(const Part& p, int child, Vec3 origin, Vec3 dir, float distance,
                     const btVector3& normal) {
    RaycastHit hit;
    hit.collider = p.ColliderAt(child);
    hit.distance = distance;
    hit.point = origin + dir * distance;
    hit.normal = Of(normal.length2() > 0 ? normal.normalized() : normal);
    return hit;
  }

  bool BadQuery(const char* what) {
    if (!warnedQuery) {
      warnedQuery = true;
      engine.log().Write(std::string("Physics: ") + what + "; the query finds nothing");
    }
    return true;
  }

  // Checks a ray; false when it can find nothing. `dir` comes back unit
  // length and `length` cut to kMaxQueryDistance.
  bool UsableRay(Vec3 origin, Vec3& dir, float& length) {
    if (!Finite(origin) || !Finite(dir) || std::isnan(length))
      return !BadQuery("a query got a non-finite number");
    if (dir.Length() < 1e-6f) return !BadQuery("a query got a zero direction");
    if (length < 0) return !BadQuery("a query got a negative distance");
    dir = dir.Normalized();
    length = std::min(length, kMaxQueryDistance);
    return length > 0;
  }

  // The world transform and shape of one collider of `p`.
  static const btCollisionShape* ShapeAt(const Part& p, int child, btTransform& world) {
    world = p.body->getWorldTransform();
    if (!p.compound) return p.shape.get();
    const auto* compound = static_cast<const btCompoundShape*>(p.shape.get());
    if (child < 0 || child >= compound->getNumChildShapes()) child = 0;
    world = world * compound->getChildTransform(child);
    return compound->getChildShape(child);
  }

  // Where a ray from outside one collider first enters it: Bullet's own ray
  // test stops short by up to a centimetre on boxes, too much for a probe
  // one unit long, and both our shapes have exact answers. False when the
  // ray misses, starts inside, or enters beyond `maxT`.
  static bool EnterShape(const Part& p, int child, const btVector3& from, const btVector3& dir, float maxT,
                         float& t, btVector3& normal) {
    btTransform world;
    const btCollisionShape* shape = ShapeAt(p, child, world);
    const btVector3 o = world.invXform(from);
    const btVector3 d = world.getBasis().transpose() * dir;
    btVector3 n(0, 0, 0);
    float best = maxT;
    bool found = false;
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      float enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
      int axis = -1;
      float side = 0;
      for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
          if (o[i] < -h[i] || o[i] > h[i]) return false;
          continue;
        }
        float t0 = (-h[i] - o[i]) / d[i], t1 = (h[i] - o[i]) / d[i];
        float s = -1;  // going up the axis, the ray enters through the lower face
        if (t0 > t1) {
          std::swap(t0, t1);
          s = 1;
        }
        if (t0 > enter) {
          enter = t0;
          axis = i;
          side = s;
        }
        exit = std::min(exit, t1);
      }
      if (axis < 0 || enter > exit || enter < 0 || enter > best) return false;
      best = enter;
      n[axis] = side;
      found = true;
    } else {
      const auto* capsule = static_cast<const btCapsuleShape*>(shape);
      const int up = capsule->getUpAxis();
      const float hh = capsule->getHalfHeight(), r = capsule->getRadius();
      btVector3 onAxis(0, 0, 0);
      onAxis[up] = std::clamp(o[up], -hh, hh);
      if ((o - onAxis).length2() < r * r) return false;  // starts inside
      // The side of the cylinder between the two caps.
      btVector3 o2 = o, d2 = d;
      o2[up] = d2[up] = 0;
      const float a = d2.dot(d2), b = o2.dot(d2), c = o2.dot(o2) - r * r;
      if (a > 1e-12f && b * b - a * c >= 0) {
        const float tc = (-b - std::sqrt(b * b - a * c)) / a;
        const float y = o[up] + tc * d[up];
        if (tc >= 0 && tc <= best && std::fabs(y) <= hh) {
          best = tc;
          n = (o2 + d2 * tc) / r;
          found = true;
        }
      }
      // The two caps.
      for (const float end : {-hh, hh}) {
        btVector3 center(0, 0, 0);
        center[up] = end;
        const btVector3 oc = o - center;
        const float bs = oc.dot(d), cs = oc.dot(oc) - r * r;
        if (bs * bs - cs < 0) continue;
        const float ts = -bs - std::sqrt(bs * bs - cs);
        if (ts >= 0 && ts <= best) {
          best = ts;
          n = (oc + d * ts) / r;
          found = true;
        }
      }
    }
    if (!found) return false;
    t = best;
    normal = world.getBasis() * n;
    return true;
  }

  struct RayCandidates final : btBroadphaseRayCallback {
    std::vector<const btBroadphaseProxy*> proxies;
    bool process(const btBroadphaseProxy* proxy) override {
      proxies.push_back(proxy);
      return true;
    }
  };

  std::vector<RaycastHit> Ray(Vec3 origin, Vec3 dir, float length, Filter filter, bool all) {
    std::vector<RaycastHit> hits;
    if (!UsableRay(origin, dir, length)) return hits;
    Sync(SyncFor::Query);
    const btVector3 from = Bt(origin), d = Bt(dir), to = Bt(origin + dir * length);
    RayCandidates candidates;
    for (int i = 0; i < 3; ++i) {
      candidates.m_rayDirectionInverse[i] = d[i] == 0 ? BT_LARGE_FLOAT : 1 / d[i];
      candidates.m_signs[i] = candidates.m_rayDirectionInverse[i] < 0;
    }
    candidates.m_lambda_max = d.dot(to - from);
    broadphase->rayTest(from, to, candidates);
    float nearest = length;
    for (const btBroadphaseProxy* proxy : candidates.proxies) {
      const Part* p = PartOf(proxy);
      if (!filter.Accepts(p)) continue;
      const int shapes = p->compound ? static_cast<int>(p->children.size()) : 1;
      for (int child = 0; child < shapes; ++child) {
        float t;
        btVector3 normal;
        if (!EnterShape(*p, child, from, d, all ? length : nearest, t, normal)) continue;
        if (!all) {
          nearest = t;
          hits.clear();
        }
        hits.push_back(MakeHit(*p, child, origin, dir, t, normal));
      }
    }
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
    return hits;
  }

  struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
    Filter filter;
    btVector3 from;
    float radius;
    const Part* part = nullptr;
    int child = 0;
    btVector3 normal;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(PartOf(proxy)); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
      const Part* p = PartOf(r.m_hitCollisionObject);
      const int c = ChildOf(*p, r.m_localShapeInfo);
      if (SurfaceDistance(*p, c, from) < radius) return m_closestHitFraction;  // overlapped at the start
      part = p;
      child = c;
      normal = normalInWorldSpace
                   ? r.m_hitNormalLocal
                   : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      m_closestHitFraction = r.m_hitFraction;
      return r.m_hitFraction;
    }
  };

  std::optional<RaycastHit> Sweep(Vec3 origin, float radius, Vec3 dir, float length, Filter filter) {
    if (!std::isfinite(radius) || radius <= 0) {
      BadQuery("a sphere cast got a radius that is not a positive number");
      return std::nullopt;
    }
    if (!UsableRay(origin, dir, length)) return std::nullopt;
    Sync(SyncFor::Query);
    btSphereShape sphere(radius);
    SweepCollector cb;
    cb.filter = filter;
    cb.from = Bt(origin);
    cb.radius = radius;
    const btTransform from(btQuaternion::getIdentity(), cb.from);
    const btTransform to(btQuaternion::getIdentity(), Bt(origin + dir * length));
    world->convexSweepTest(&sphere, from, to, cb);
    if (!cb.part) return std::nullopt;
    const float distance = cb.m_closestHitFraction * length;
    RaycastHit hit = MakeHit(*cb.part, cb.child, origin, dir, distance, cb.normal);
    hit.point = hit.point - hit.normal * radius;  // where the sphere touches, not its centre
    return hit;
  }

  struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
    Filter filter;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(PartOf(proxy)); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      if (cp.getDistance() > 0) return 0;
      const bool probeFirst = w0->getCollisionObject() == probe;
      const Part* p = PartOf(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject());
      if (!p) return 0;
      Collider* c = p->ColliderAt(probeFirst ? index1 : index0);
      if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      return 0;
    }
  };

  std::vector<Collider*> Overlap(Vec3 start, Vec3 end, float radius, Filter filter) {
    if (!Finite(start) || !Finite(end) || !std::isfinite(radius) || radius < 0) {
      BadQuery("an overlap test got a non-finite number or a negative radius");
      return {};
    }
    Sync(SyncFor::Query);
    const Vec3 axis = end - start;
    const float length = axis.Length();
    std::unique_ptr<btConvexShape> shape;
    btQuaternion turn = btQuaternion::getIdentity();
    if (length < 1e-6f) {
      shape = std::make_unique<btSphereShape>(radius);
    } else {
      shape = std::make_unique<btCapsuleShape>(radius, length);
      turn = shortestArcQuat(btVector3(0, 1, 0), Bt(axis / length));
    }
    btCollisionObject probe;
    probe.setCollisionShape(shape.get());
    probe.setWorldTransform(btTransform(turn, Bt((start + end) * 0.5f)));
    OverlapCollector cb;
    cb.filter = filter;
    cb.probe = &probe;
    world->contactTest(&probe, cb);
    return cb.found;
  }
};

// ---- The service ------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Install(Engine& engine, Options options) {
  if (PhysicsWorld* existing = engine.Service<PhysicsWorld>()) return *existing;
  auto world = std::make_shared<PhysicsWorld>(engine, options);
  PhysicsWorld* raw = world.get();
  engine.Provide<PhysicsWorld>(world);
  engine.AddSystem(Phase::FixedStep, [raw, &engine] { raw->Step(engine.time().fixedDeltaTime()); });
  for (Component* c : engine.FindComponents(Collider::StaticType(), false)) raw->MarkChanged(c->gameObject());
  return *raw;
}

PhysicsWorld& PhysicsWorld::Install(Engine& engine) { return Install(engine, Options{}); }

PhysicsWorld::PhysicsWorld(Engine& engine, Options options) : impl_(std::make_unique<Impl>(engine)) {
  SetGravity(options.gravity);
}

PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::gravity() const { return Impl::Of(impl_->world->getGravity()); }

void PhysicsWorld::SetGravity(Vec3 gravity) {
  if (!Impl::Finite(gravity)) {
    impl_->engine.log().Write("Physics: gravity must be a finite vector; kept as it was");
    return;
  }
  impl_->world->setGravity(Impl::Bt(gravity));
  for (auto& entry : impl_->entries) {
    if (!entry->simulated || (entry->params && !entry->params->useGravity)) continue;
    entry->simulated->body->setGravity(Impl::Bt(gravity));
    entry->simulated->body->activate(true);
  }
}

void PhysicsWorld::MarkChanged(GameObject& object) {
  impl_->changed.emplace_back(Impl::KeyOf(object), &object);
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(Impl::SyncFor::Fields); }

size_t PhysicsWorld::bodyCount() const {
  impl_->Sync(Impl::SyncFor::Query);
  return static_cast<size_t>(impl_->world->getNumCollisionObjects());
}

void PhysicsWorld::Step(float dt) {
  impl_->Sync(Impl::SyncFor::Step);
  impl_->world->stepSimulation(dt, 0, dt);
  impl_->WriteBack();
  impl_->Notify();
}

static bool HitsTriggers(TriggerQuery q, bool global) {
  return q == TriggerQuery::Collide || (q == TriggerQuery::UseGlobal && global);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                                TriggerQuery triggers) {
  auto hits = impl_->Ray(origin, direction, maxDistance,
                         {layerMask, HitsTriggers(triggers, queriesHitTriggers_)}, false);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                 int layerMask, TriggerQuery triggers) {
  return impl_->Ray(origin, direction, maxDistance, {layerMask, HitsTriggers(triggers, queriesHitTriggers_)},
                    true);
}

std::optional<RaycastHit> PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction,
                                                   float maxDistance, int layerMask, TriggerQuery triggers) {
  return impl_->Sweep(origin, radius, direction, maxDistance,
                      {layerMask, HitsTriggers(triggers, queriesHitTriggers_)});
}

bool PhysicsWorld::CheckSphere(Vec3 center, float radius, int layerMask, TriggerQuery triggers) {
  return !impl_->Overlap(center, center, radius, {layerMask, HitsTriggers(triggers, queriesHitTriggers_)})
              .empty();
}

bool PhysicsWorld::CheckCapsule(Vec3 start, Vec3 end, float radius, int layerMask, TriggerQuery triggers) {
  return !impl_->Overlap(start, end, radius, {layerMask, HitsTriggers(triggers, queriesHitTriggers_)})
              .empty();
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, int layerMask,
                                                   TriggerQuery triggers) {
  return impl_->Overlap(center, center, radius, {layerMask, HitsTriggers(triggers, queriesHitTriggers_)});
}

// ---- Hits and collisions ------------------------------------------------------

GameObject& RaycastHit::gameObject() const { return collider->gameObject(); }
Transform& RaycastHit::transform() const { return collider->transform(); }
const std::string& RaycastHit::tag() const { return collider->gameObject().tag(); }
Rigidbody* RaycastHit::rigidbody() const { return collider->attachedRigidbody(); }

GameObject& Collision::gameObject() const { return collider->gameObject(); }
Rigidbody* Collision::rigidbody() const { return collider->attachedRigidbody(); }

void RegisterPhysicsComponents(ComponentRegistry& registry) {
  registry.Add<BoxCollider>();
  registry.Add<CapsuleCollider>();
  registry.Add<Rigidbody>();
}

}  // namespace morva
