// Queries: rays, sphere casts and overlap tests against the world as the
// transforms are now.
#include "platform/physics/physics_world_impl.h"

#include <algorithm>
#include <string>

namespace morva {

// While sweeping against a compound, Bullet reports the child's index in m_triangleIndex. A lone
// shape is always child 0, and so is a hit that comes without shape info.
int PhysicsWorld::Impl::ChildOf(const Part& p, const btCollisionWorld::LocalShapeInfo* info) {
  return p.compound && info ? info->m_triangleIndex : 0;
}

// Signed distance from `point` to the surface of one shape of `p`:
// negative inside.
float PhysicsWorld::Impl::SurfaceDistance(const Part& p, int child, const btVector3& point) {
  btTransform t;
  const btCollisionShape* shape = ShapeAt(p, child, t);
  const btVector3 local = t.invXform(point);
  if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    // `q` says how far the point lies past the box's faces on each axis. Outside, the positive
    // parts form the distance; inside, all are negative and the largest one is the nearest face.
    // With half extents of 1, the point (3, 0, 0) gives q = (2, -1, -1) and distance 2, while
    // (0.5, 0, 0) gives -0.5.
    const btVector3 q = local.absolute() - half;
    const btVector3 outside(std::max(q.x(), btScalar(0)), std::max(q.y(), btScalar(0)),
                            std::max(q.z(), btScalar(0)));
    return outside.length() + std::min(std::max({q.x(), q.y(), q.z()}), btScalar(0));
  }
  // Whatever is not a box is taken for a capsule without a check, here and in EnterShape, so a new
  // kind of shape needs its own branch in both.
  const auto* capsule = static_cast<const btCapsuleShape*>(shape);
  const int up = capsule->getUpAxis();
  btVector3 axisPoint(0, 0, 0);
  // The nearest point of the segment between the cap centres; the half height leaves out the caps,
  // so the radius covers them.
  axisPoint[up] = std::clamp(local[up], -capsule->getHalfHeight(), capsule->getHalfHeight());
  return (local - axisPoint).length() - capsule->getRadius();
}

RaycastHit PhysicsWorld::Impl::MakeHit(const Part& p, int child, Vec3 origin, Vec3 dir, float distance,
                                       const btVector3& normal) {
  RaycastHit hit;
  hit.collider = p.ColliderAt(child);
  hit.distance = distance;
  // `distance` is in world units only because UsableRay has made `dir` unit length.
  hit.point = origin + dir * distance;
  // A zero normal is passed on as it is, since normalizing it would divide by zero.
  hit.normal = Of(normal.length2() > 0 ? normal.normalized() : normal);
  return hit;
}

bool PhysicsWorld::Impl::BadQuery(const char* what) {
  // One flag serves every kind of query of this world, so a bad ray also silences a later bad
  // overlap. The result is always true, which lets a caller return `!BadQuery(...)` as its own
  // failure.
  if (!warnedQuery) {
    warnedQuery = true;
    engine.log().Write(std::string("Physics: ") + what + "; the query finds nothing");
  }
  return true;
}

// Checks a ray; false when it can find nothing. `dir` comes back unit
// length and `length` cut to kMaxQueryDistance.
bool PhysicsWorld::Impl::UsableRay(Vec3 origin, Vec3& dir, float& length) {
  // Infinity is let through for the length, and only there, because it is the default distance of
  // the public queries; the cut below turns it into kMaxQueryDistance.
  if (!Finite(origin) || !Finite(dir) || std::isnan(length))
    return !BadQuery("a query got a non-finite number");
  if (dir.Length() < 1e-6f) return !BadQuery("a query got a zero direction");
  if (length < 0) return !BadQuery("a query got a negative distance");
  dir = dir.Normalized();
  length = std::min(length, kMaxQueryDistance);
  // A length of exactly zero finds nothing but is no mistake, so it logs nothing.
  return length > 0;
}

// The world transform and shape of one collider of `p`.
const btCollisionShape* PhysicsWorld::Impl::ShapeAt(const Part& p, int child, btTransform& world) {
  world = p.body->getWorldTransform();
  if (!p.compound) return p.shape.get();
  const auto* compound = static_cast<const btCompoundShape*>(p.shape.get());
  // An index out of range falls back to the first child, as Part::ColliderAt does, so the shape
  // and the collider reported for a hit stay in step.
  if (child < 0 || child >= compound->getNumChildShapes()) child = 0;
  world = world * compound->getChildTransform(child);
  return compound->getChildShape(child);
}

// Where a ray from outside one collider first enters it: Bullet's own ray
// test stops short by up to a centimetre on boxes, too much for a probe
// one unit long, and both our shapes have exact answers. False when the
// ray misses, starts inside, or enters beyond `maxT`.
bool PhysicsWorld::Impl::EnterShape(const Part& p, int child, const btVector3& from, const btVector3& dir,
                                    float maxT, float& t, btVector3& normal) {
  btTransform world;
  const btCollisionShape* shape = ShapeAt(p, child, world);
  const btVector3 o = world.invXform(from);
  // A direction takes only the inverse rotation, which for a rotation matrix is its transpose.
  // Nothing is scaled, so `t` means the same distance in the shape's frame as in the world.
  const btVector3 d = world.getBasis().transpose() * dir;
  btVector3 n(0, 0, 0);
  float best = maxT;
  bool found = false;
  if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    // The ray is inside the box while it is between both faces on every axis: from the latest
    // entry to the earliest exit. With half extents of 1, a ray from (-3, 0, 0) along +x gets t0 =
    // 2 and t1 = 4 on x, enters at 2, and its normal is (-1, 0, 0).
    float enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
      // A ray parallel to these faces would divide by almost zero. It either misses altogether or
      // is between them all the way, and then this axis sets no limit.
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
    // A negative entry means that the ray starts inside or that the box is behind it. Starting
    // exactly on a face, heading in, counts as a hit at 0.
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
    // Without this check a ray from inside the cylinder could hit a cap's sphere within the
    // capsule: from the centre straight up, with half height 1 and radius 0.5, it would report a
    // hit at 0.5.
    if ((o - onAxis).length2() < r * r) return false;  // starts inside
    // The side of the cylinder between the two caps.
    btVector3 o2 = o, d2 = d;
    o2[up] = d2[up] = 0;
    // With the part along the axis removed, this is a circle test: a*t*t + 2*b*t + c = 0, whose
    // smaller root is the entry. When `a` is near zero the ray runs along the axis and can enter
    // only through a cap.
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
      // The direction is unit length, so this quadratic needs no `a`. Each cap is tested as a
      // whole sphere: a ray from outside reaches the half hidden in the cylinder only after
      // crossing the capsule's surface, and that nearer hit keeps or takes `best`.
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

// Gathers every body whose bounding box the broadphase finds along the ray. These are only
// candidates, in no order of distance; the filter and the exact shape tests come afterwards in
// Ray.
struct PhysicsWorld::Impl::RayCandidates final : btBroadphaseRayCallback {
  std::vector<const btBroadphaseProxy*> proxies;
  bool process(const btBroadphaseProxy* proxy) override {
    proxies.push_back(proxy);
    return true;
  }
};

std::vector<RaycastHit> PhysicsWorld::Impl::Ray(Vec3 origin, Vec3 dir, float length, Filter filter,
                                                bool all) {
  std::vector<RaycastHit> hits;
  if (!UsableRay(origin, dir, length)) return hits;
  // Must come before the broadphase test, which would otherwise search boxes left where the
  // objects used to be. Rejected rays return before paying for it.
  Sync(SyncFor::Query);
  const btVector3 from = Bt(origin), d = Bt(dir), to = Bt(origin + dir * length);
  RayCandidates candidates;
  for (int i = 0; i < 3; ++i) {
    // The broadphase's box test reads these three members, and the callback's creator has to fill
    // them in. `d` is unit length, so m_lambda_max comes out as the ray's length.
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
      // For a single hit, each one found becomes the limit for the next test. With a length of 10
      // and shapes at 6, 8 and 4, the limit drops to 6, the one at 8 is refused, and the one at 4
      // replaces the first, so `hits` never holds more than one.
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

// Keeps the nearest hit of a sphere sweep. Bullet reports only hits closer than
// m_closestHitFraction, so the last one stored is the nearest.
struct PhysicsWorld::Impl::SweepCollector final : btCollisionWorld::ConvexResultCallback {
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
    // Returning the fraction unchanged drops this collider without shortening the sweep, so one
    // farther along can still be found.
    if (SurfaceDistance(*p, c, from) < radius) return m_closestHitFraction;  // overlapped at the start
    part = p;
    child = c;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
};

std::optional<RaycastHit> PhysicsWorld::Impl::Sweep(Vec3 origin, float radius, Vec3 dir, float length,
                                                    Filter filter) {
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
  // The fraction is of the length after UsableRay cut it. A sphere of radius 0.5 cast 3 units down
  // from y = 2 onto a floor at y = 0 stops at fraction 0.5, distance 1.5, with its centre at y =
  // 0.5; taking the radius off along the normal puts the point at y = 0.
  const float distance = cb.m_closestHitFraction * length;
  RaycastHit hit = MakeHit(*cb.part, cb.child, origin, dir, distance, cb.normal);
  hit.point = hit.point - hit.normal * radius;  // where the sphere touches, not its centre
  return hit;
}

struct PhysicsWorld::Impl::OverlapCollector final : btCollisionWorld::ContactResultCallback {
  Filter filter;
  const btCollisionObject* probe;
  std::vector<Collider*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(PartOf(proxy)); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet may also report points that are close but still apart; a distance of zero, just
    // touching, counts as overlap.
    if (cp.getDistance() > 0) return 0;
    // The probe can come as either of the two objects, and each index belongs to the wrapper of
    // the same number. An index that names no child ends up as the first collider in ColliderAt.
    const bool probeFirst = w0->getCollisionObject() == probe;
    const Part* p = PartOf(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject());
    if (!p) return 0;
    Collider* c = p->ColliderAt(probeFirst ? index1 : index0);
    // One pair can yield several contact points, so a collider already found is not added again.
    if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

std::vector<Collider*> PhysicsWorld::Impl::Overlap(Vec3 start, Vec3 end, float radius, Filter filter) {
  if (!Finite(start) || !Finite(end) || !std::isfinite(radius) || radius < 0) {
    BadQuery("an overlap test got a non-finite number or a negative radius");
    return {};
  }
  Sync(SyncFor::Query);
  const Vec3 axis = end - start;
  const float length = axis.Length();
  std::unique_ptr<btConvexShape> shape;
  btQuaternion turn = btQuaternion::getIdentity();
  // CheckSphere and OverlapSphere pass the same point twice and end up here; a segment this short
  // has no direction to turn a capsule to.
  if (length < 1e-6f) {
    shape = std::make_unique<btSphereShape>(radius);
  } else {
    // Bullet's capsule stands along y and its height runs between the cap centres, so the
    // segment's length fits as it is. From (0, 0, 0) to (0, 0, 2) it is 2 long, turned from y to z
    // and centred at (0, 0, 1).
    shape = std::make_unique<btCapsuleShape>(radius, length);
    turn = shortestArcQuat(btVector3(0, 1, 0), Bt(axis / length));
  }
  // The probe is never added to the world and has no Part. It only borrows `shape`, which
  // therefore has to live until contactTest returns.
  btCollisionObject probe;
  probe.setCollisionShape(shape.get());
  probe.setWorldTransform(btTransform(turn, Bt((start + end) * 0.5f)));
  OverlapCollector cb;
  cb.filter = filter;
  cb.probe = &probe;
  world->contactTest(&probe, cb);
  return cb.found;
}

// ---- The public queries ------------------------------------------------------

static bool HitsTriggers(TriggerQuery q, bool global) {
  // Ignore matches neither case, so it leaves triggers out whatever the world's setting.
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
  // Each collider comes once, in no promised order. The default mask here is kAllLayers, so an
  // object on kIgnoreRaycastLayer is listed although CheckSphere with its own default passes it
  // over.
  return impl_->Overlap(center, center, radius, {layerMask, HitsTriggers(triggers, queriesHitTriggers_)});
}

// ---- Hits ---------------------------------------------------------------------

GameObject& RaycastHit::gameObject() const { return collider->gameObject(); }
// These accessors go through `collider` at the time of the call, so they need a hit that a query
// filled in and a collider that still exists.
Transform& RaycastHit::transform() const { return collider->transform(); }
const std::string& RaycastHit::tag() const { return collider->gameObject().tag(); }
Rigidbody* RaycastHit::rigidbody() const { return collider->attachedRigidbody(); }

}  // namespace morva
