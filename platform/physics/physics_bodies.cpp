// Bullet bodies for the colliders and rigidbodies of the scene: building and
// tearing them down, taking in what code changed before a step or a query,
// and writing the simulated poses back to the transforms after a step.
#include "platform/physics/physics_world_impl.h"

#include <algorithm>
#include <limits>
#include <string>

namespace morva {

// ---- Building ------------------------------------------------------------

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::MakeShape(const ColliderGeometry& g, Vec3 scale,
                                                                Vec3& offset, float& minExtent) {
  constexpr float kMinHalf = 5e-4f;
  // Lengths take the scale without its sign, since half extents and radii must be positive. The
  // offset keeps the sign, so a mirrored object has its shape on the mirrored side.
  const Vec3 s{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  offset = Scale(g.center, scale);
  if (g.kind == ColliderGeometry::Kind::Box) {
    Vec3 half = Scale(g.size, s) * 0.5f;
    half = {std::max(half.x, kMinHalf), std::max(half.y, kMinHalf), std::max(half.z, kMinHalf)};
    minExtent = std::min({half.x, half.y, half.z});
    return std::make_unique<btBoxShape>(Bt(half));
  }
  // Bullet's capsule takes the length between the cap centres, not the end-to-end height. Radius
  // 0.5, height 2, direction 1 and scale (1, 3, 2) give along 3, across 2, r 1 and a cylinder of 6
  // - 2 = 4. When the caps use up the whole height, the cylinder is 0 and the shape is a sphere.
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

// Drops the object's entry, if it has one, and builds a new one from its present components. A
// null or inactive object, or one without enabled colliders, ends up with no entry.
void PhysicsWorld::Impl::Rebuild(uint64_t key, GameObject* g) {
  poseNodesStale = true;
  if (auto it = entryIndex.find(key); it != entryIndex.end()) {
    const size_t i = it->second;
    Teardown(*entries[i]);
    entryIndex.erase(it);
    // The last entry fills the gap, so removal does not shift the others; its index must follow
    // it. With three entries, removing number 0 puts number 2 in its place.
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
  // Solid colliders of a dynamic rigidbody share one simulated body. Its triggers, and all
  // colliders of kinematic or static objects, get a body each.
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
  entry->pose = WorldPose(*g);
  // A NaN handed to Bullet would spread through its broadphase and solver, so the bodies start at
  // the origin with unit scale until a finite pose arrives.
  if (!Finite(entry->pose)) {
    WarnPose(*entry);
    entry->pose = {Vec3::Zero(), Quat::Identity(), Vec3::One()};
  }
  if (rb) rb->inWorld_ = true;
  if (!solids.empty()) AddSimulated(*entry, *rb, solids);
  for (Collider* c : others) AddStandalone(*entry, *c, rb != nullptr);
  // The index is the size before the push, which is where the entry lands.
  entryIndex[key] = entries.size();
  entries.push_back(std::move(entry));
}

// Builds the one body that Bullet moves for this object. Velocities come from the component, where
// Teardown saved them, so a rebuild in mid-flight does not stop the body.
void PhysicsWorld::Impl::AddSimulated(Entry& entry, Rigidbody& rb, const std::vector<Collider*>& solids) {
  auto part = std::make_unique<Part>();
  part->entry = &entry;
  part->simulated = true;
  float minExtent = std::numeric_limits<float>::max();
  std::unique_ptr<btCompoundShape> compound;
  for (Collider* c : solids) {
    Vec3 offset;
    float extent = 0;
    auto shape = MakeShape(c->UsableGeometry(), entry.pose.scale, offset, extent);
    // The thinnest extent of all the shapes sets the limits for continuous collision and the step
    // length in KeepOut.
    minExtent = std::min(minExtent, extent);
    part->colliders.push_back(c);
    part->built.push_back(BuiltOf(*c));
    if (solids.size() == 1 && offset == Vec3::Zero()) {
      part->shape = std::move(shape);  // one centred shape: no compound, so Bullet's CCD applies
      break;
    }
    // A compound does not own its child shapes, so the part keeps them alive. Children are added
    // in the same order as part->colliders, so a child's index matches its collider's. The tree
    // for finding children is asked for when there are several.
    if (!compound) compound = std::make_unique<btCompoundShape>(solids.size() > 1);
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(offset)), shape.get());
    part->children.push_back(std::move(shape));
  }
  if (compound) {
    part->compound = true;
    part->shape = std::move(compound);
  }
  part->minExtent = minExtent;
  // Inertia grows in proportion to mass, so it is worked out once for mass 1 and multiplied: a
  // mass of 3 gives three times the unit inertia.
  part->shape->calculateLocalInertia(1, part->unitInertia);
  const float mass = Usable(rb.mass, 1, 1e-3f);
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, part->shape.get(), part->unitInertia * mass);
  info.m_startWorldTransform = PartTransform(entry.pose, Vec3::Zero());
  // A Bullet body has a single friction and restitution, so the first solid collider speaks for
  // all of them.
  info.m_friction = Usable(solids.front()->friction, 0.6f, 0);
  info.m_restitution = Usable(solids.front()->bounciness, 0, 0);
  part->body = std::make_unique<btRigidBody>(info);
  btRigidBody& body = *part->body;
  body.setUserPointer(part.get());
  // Continuous collision for fast bodies, with a sphere well inside the shape.
  body.setCcdMotionThreshold(minExtent);
  body.setCcdSweptSphereRadius(minExtent * 0.5f);
  // The entry has no stored params yet, so this sets everything. It comes before addRigidBody,
  // which gives a body the world's gravity unless the flag set in here forbids it.
  ApplyParams(entry, *part, rb);
  body.setLinearVelocity(Bt(Scale(rb.velocity_, rb.LinearFactor())));
  body.setAngularVelocity(Bt(Scale(rb.angularVelocity_, rb.AngularFactor())));
  // Force asked for while there was no body is applied once and then cleared, or the next rebuild
  // would add it again.
  body.applyCentralForce(Bt(rb.pendingForce_));
  rb.pendingForce_ = Vec3::Zero();
  world->addRigidBody(&body);
  rb.body_ = &body;
  entry.simulated = part.get();
  entry.parts.push_back(std::move(part));
}

// Builds a body of its own for one collider. Zero mass means that Bullet never moves it; the
// collider's offset goes into the body's transform, not into a compound.
void PhysicsWorld::Impl::AddStandalone(Entry& entry, Collider& c, bool kinematic) {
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
  // Bullet still records contacts for such a body, which is how Touching finds trigger overlaps.
  if (part->trigger)
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // The flags have to be set before the body is added, because Bullet sorts bodies into static and
  // other ones at that point. The activation state is set after it, so that the body does not fall
  // asleep and miss later moves.
  if (kinematic) MakeKinematicFlags(body);
  world->addRigidBody(&body);
  if (kinematic) body.setActivationState(DISABLE_DEACTIVATION);
  WakeAround(body);
  entry.parts.push_back(std::move(part));
}

// Takes the entry's bodies out of the world and leaves the rigidbody component ready for a
// rebuild. Bodies must leave the world before parts.clear() destroys them.
void PhysicsWorld::Impl::Teardown(Entry& entry) {
  if (Rigidbody* rb = entry.rigidbody.Get()) rb->inWorld_ = false;
  for (auto& part : entry.parts) {
    WakeAround(*part->body);
    world->removeRigidBody(part->body.get());
    if (!part->simulated) continue;
    if (Rigidbody* rb = entry.rigidbody.Get()) {
      // The component keeps the motion while no body exists; AddSimulated reads it back.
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
void PhysicsWorld::Impl::WakeAround(const btRigidBody& body) {
  struct Waker final : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (!o->isStaticOrKinematicObject()) o->activate(true);
      return true;
    }
  } waker;
  btVector3 lo, hi;
  // The test compares bounding boxes, so it can also wake a body that is near without touching.
  body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
  broadphase->aabbTest(lo, hi, waker);
}

void PhysicsWorld::Impl::ApplyParams(Entry& entry, Part& part, const Rigidbody& rb) {
  const Params now{rb.mass, rb.drag, rb.angularDrag, rb.useGravity, rb.constraints};
  // Unchanged settings must return here: the activate at the end would otherwise run before each
  // step, and the body could never sleep.
  if (entry.params && *entry.params == now) return;
  entry.params = now;
  btRigidBody& body = *part.body;
  const float mass = Usable(rb.mass, 1, 1e-3f);
  body.setMassProps(mass, part.unitInertia * mass);
  body.updateInertiaTensor();
  // Bullet multiplies velocity by (1 - damping) to the power of the time step, so this form yields
  // exp(-drag * t) whatever the step length. A drag of 1 gives a damping of about 0.63 and leaves
  // about 37% of the speed after one second.
  body.setDamping(1 - std::exp(-Usable(rb.drag, 0, 0)), 1 - std::exp(-Usable(rb.angularDrag, 0.05f, 0)));
  const btVector3 linear = Bt(rb.LinearFactor()), angular = Bt(rb.AngularFactor());
  body.setLinearFactor(linear);
  body.setAngularFactor(angular);
  // The factors limit what is added from now on; multiplying the present velocity as well stops
  // motion along an axis whose factor is 0.
  body.setLinearVelocity(body.getLinearVelocity() * linear);
  body.setAngularVelocity(body.getAngularVelocity() * angular);
  if (rb.useGravity) {
    // The flag and the gravity value go together: the flag keeps Bullet from putting the world's
    // gravity back when the body is added.
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(world->getGravity());
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  body.activate(true);
}

void PhysicsWorld::Impl::WarnPose(Entry& entry) {
  if (entry.warnedPose) return;
  entry.warnedPose = true;
  GameObject* g = entry.object.Get();
  engine.log().Write("Physics: " + (g ? g->path() : std::string("an object")) +
                     " has a non-finite position, rotation or scale; its colliders stay where they were");
}

// ---- Taking in what code changed --------------------------------------------

bool PhysicsWorld::Impl::Outdated(const Entry& entry) const {
  // True when the bodies no longer match the components they were built from: a collider is gone
  // or differs from its snapshot, or the rigidbody is gone or switched between kinematic and
  // dynamic.
  for (const auto& part : entry.parts)
    for (size_t i = 0; i < part->colliders.size(); ++i) {
      const Collider* c = part->colliders[i].Get();
      if (!c || !(BuiltOf(*c) == part->built[i])) return true;
    }
  // An entry built without a rigidbody must not be taken for one that lost it.
  if (entry.rigidbody.wasSet()) {
    const Rigidbody* rb = entry.rigidbody.Get();
    if (!rb || rb->isKinematic != entry.kinematicBody) return true;
  }
  return false;
}

// Puts a part where `pose` says. Bodies the simulation moves keep their
// velocity; a static body becomes kinematic.
void PhysicsWorld::Impl::Place(Part& part, const Pose& pose) {
  btRigidBody& body = *part.body;
  // The simulated body sits at the object's origin, its offsets being inside the compound. A
  // standalone body carries its offset itself.
  const btTransform t = PartTransform(pose, part.simulated ? Vec3::Zero() : part.offset);
  if (part.simulated) {
    body.setWorldTransform(t);
    body.setInterpolationWorldTransform(t);
    body.activate(true);
  } else {
    // Removing and adding again makes Bullet file the body anew under its changed flags. It
    // happens once per part, on its first move.
    if (!part.kinematic) {
      world->removeRigidBody(&body);
      MakeKinematicFlags(body);
      world->addRigidBody(&body);
      body.setActivationState(DISABLE_DEACTIVATION);
      part.kinematic = true;
    }
    // The interpolation transform stays behind on purpose of the step: Bullet derives a kinematic
    // body's velocity from the difference between the two.
    body.setWorldTransform(t);
  }
  // Without this, a query before the next step would look for the body at its old place.
  world->updateSingleAabb(&body);
  WakeAround(body);
}

// Adds an object after its parents and returns its index. Parents therefore come first in the
// list, which lets RefreshPoseNodes finish in one forward pass: a door under a house becomes node
// 1 with parent 0. Shared parents are found in `index` and added once. Links are indices because
// the vector may move its elements as it grows.
int32_t PhysicsWorld::Impl::AddPoseNode(GameObject& g,
                                        std::unordered_map<const GameObject*, int32_t>& index) {
  if (auto it = index.find(&g); it != index.end()) return it->second;
  const int32_t parent = g.parent() ? AddPoseNode(*g.parent(), index) : -1;
  PoseNode n;
  n.object = &g;
  n.raw = &g;
  n.parent = parent;
  n.local = LocalPose::Of(g.transform());
  n.world = parent >= 0 ? Combine(poseNodes[static_cast<size_t>(parent)].world, g.transform())
                        : Pose{n.local.position, n.local.rotation, n.local.scale};
  const auto at = static_cast<int32_t>(poseNodes.size());
  poseNodes.push_back(n);
  index.emplace(&g, at);
  return at;
}

void PhysicsWorld::Impl::LayOutPoseNodes() {
  poseNodes.clear();
  std::unordered_map<const GameObject*, int32_t> index;
  for (auto& e : entries) {
    GameObject* g = e->object.Get();
    e->node = g ? AddPoseNode(*g, index) : -1;
    e->settled = false;  // the nodes are new: nothing is known to match them
  }
  poseNodesStale = false;
}

// Brings every node's world pose up to date; false when the nodes no
// longer match the objects (one went, or has another parent), and they
// have to be laid out again.
bool PhysicsWorld::Impl::RefreshPoseNodes() {
  for (PoseNode& n : poseNodes) {
    const GameObject* g = n.object.Get();
    const PoseNode* parent = n.parent >= 0 ? &poseNodes[static_cast<size_t>(n.parent)] : nullptr;
    // The raw pointer is never null, so a lost object fails the first test before g is used.
    if (g != n.raw || g->parent() != (parent ? parent->raw : nullptr)) return false;
    const Transform& t = g->transform();
    // The parent was handled earlier in this pass, so its moved flag is current and a change at
    // the top reaches all descendants.
    if (n.local.Holds(t) && !(parent && parent->moved)) {
      n.moved = false;
      continue;
    }
    n.local = LocalPose::Of(t);
    n.world = parent ? Combine(parent->world, t) : Pose{t.localPosition, t.localRotation, t.localScale};
    n.moved = true;
  }
  return true;
}

// Brings the bodies in line with the scene: first the marked objects are rebuilt, then the pose
// nodes refreshed, then each entry compared with its object. A query looks at poses alone; the
// other passes also compare fields, and a step takes in parameters and requested moves as well.
void PhysicsWorld::Impl::Sync(SyncFor what) {
  const bool fields = what != SyncFor::Query, beforeStep = what == SyncFor::Step;
  if (!changed.empty()) {
    std::vector<std::pair<uint64_t, Ref<GameObject>>> batch;
    batch.swap(changed);
    // Equal keys must be neighbours for unique to merge them: marks for 7, 3, 7 become rebuilds of
    // 3 and 7, in that order.
    std::sort(batch.begin(), batch.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    batch.erase(std::unique(batch.begin(), batch.end(),
                            [](const auto& x, const auto& y) { return x.first == y.first; }),
                batch.end());
    for (auto& [key, ref] : batch) Rebuild(key, ref.Get());
  }
  // This follows the rebuilds, since each of them makes the nodes stale.
  if (poseNodesStale || !RefreshPoseNodes()) {
    LayOutPoseNodes();
    RefreshPoseNodes();  // just laid out from the objects as they are: it matches
  }
  // Rebuild moves and removes elements of `entries`, so it has to wait until the loop over them is
  // done.
  std::vector<std::pair<uint64_t, GameObject*>> rebuild;
  // Transforms do not change during this pass until a body is pushed out
  // of a wall; from then on poses are worked out from the objects again.
  bool nodesHold = true;
  ParentPose parentPose;
  for (auto& e : entries) {
    Entry& entry = *e;
    const PoseNode* node =
        nodesHold && entry.node >= 0 ? &poseNodes[static_cast<size_t>(entry.node)] : nullptr;
    // A query's pass has nothing to do for an entry whose pose is its
    // node's and whose node did not move.
    if (!fields && node && !node->moved && entry.settled && entry.object.Get()) continue;
    entry.settled = false;
    GameObject* g = entry.object.Get();
    if (!g || (fields && Outdated(entry))) {
      rebuild.emplace_back(entry.key, g);
      continue;
    }
    Pose pose = node ? node->world : WorldPose(*g, parentPose);
    // Scale is built into the shapes, so a new scale needs new shapes and not just a new place. A
    // non-finite pose goes on to the warning below.
    if (pose.scale != entry.pose.scale && Finite(pose)) {
      rebuild.emplace_back(entry.key, g);
      continue;
    }
    Rigidbody* rb = entry.rigidbody.Get();
    if (beforeStep && rb) {
      if (entry.simulated) ApplyParams(entry, *entry.simulated, *rb);
      // A requested move overrides the transform's pose for this step. The request is used up
      // here, and moveApplied makes WriteBack copy the result to the transform.
      if (rb->movePending_) pose.position = rb->movePosition_;
      if (rb->rotatePending_) pose.rotation = rb->moveRotation_;
      entry.moveApplied = rb->movePending_ || rb->rotatePending_;
      rb->movePending_ = rb->rotatePending_ = false;
    }
    if (pose == entry.pose) {
      // A pose that came from a requested move differs from its node, so such an entry is not
      // settled and gets looked at again.
      entry.settled = node && pose == node->world;
      continue;
    }
    if (!Finite(pose)) {
      WarnPose(entry);
      continue;
    }
    // Kept before the pose is overwritten, because KeepOut walks the body from here to the new
    // place.
    const Vec3 from = entry.pose.position;
    entry.pose = pose;
    for (auto& part : entry.parts) Place(*part, pose);
    if (entry.simulated && pose.position != from && KeepOut(entry, from)) {
      // KeepOut has written the transform, so poses cached for this object and its children are
      // out of date.
      parentPose = {};
      nodesHold = false;
    } else {
      entry.settled = node && pose == node->world;
    }
  }
  for (auto [key, g] : rebuild) Rebuild(key, g);
}

// ---- After a step ---------------------------------------------------------

void PhysicsWorld::Impl::WriteBack() {
  // Copies simulated poses to the transforms, and requested moves of bodies that Bullet does not
  // simulate. Other entries are skipped, as their transforms are already the source of their pose.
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
    // Read back from the transform, since going through the parents can round the numbers. Storing
    // exactly what Sync will read keeps it from taking the step's own result for a move made by
    // code.
    const Pose pose = WorldPose(*g);
    if (!Finite(pose)) continue;
    entry.pose = pose;
    entry.settled = false;
    for (auto& part : entry.parts)
      if (!part->simulated) Place(*part, pose);  // triggers ride along
  }
}

}  // namespace morva
