// Contacts after a step: which pairs of colliders touch, and the enter and
// exit callbacks for the pairs that started or stopped touching.
#include "platform/physics/physics_world_impl.h"

#include <algorithm>
#include <iterator>

#include "platform/physics/physics_listener.h"

namespace morva {

// Reduces each Bullet manifold to its deepest point, then returns one contact per pair, sorted.
// Notify depends on that order.
std::vector<PhysicsWorld::Impl::Contact> PhysicsWorld::Impl::Touching() const {
  constexpr float kTouch = 0.01f;  // resting contacts hover around 0
  std::vector<Contact> out;
  const int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const Part* a = PartOf(m->getBody0());
    const Part* b = PartOf(m->getBody1());
    if (!a || !b) continue;
    int best = -1;
    // Distances are negative when shapes overlap. Starting from 0.01, distances of 0.02, 0.004 and
    // -0.01 select the third point; a manifold with nothing at or below 0.01 is not touching.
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
    // The point's index picks the collider when several share one body.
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
    // Bullet may report a pair either way round. The lower key goes first, so keys 9 and 4 become
    // 4 and 9 and match the previous step's entry. Negating the normal keeps it pointing from b
    // toward a.
    if (c.ka > c.kb) {
      std::swap(c.ka, c.kb);
      std::swap(c.a, c.b);
      c.normal = -c.normal;
    }
    out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](const Contact& x, const Contact& y) { return x.Order() < y.Order(); });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Contact& x, const Contact& y) { return x.Order() == y.Order(); }),
            out.end());
  return out;
}

bool PhysicsWorld::Impl::InWorld(const Collider* c) {
  // Destruction can be pending while the collider still exists, so both it and its object are
  // checked.
  return c && c->isActiveAndEnabled() && !c->destroyPending() && !c->gameObject().destroyPending();
}

// Calls the listeners on `self`'s object about `other`.
void PhysicsWorld::Impl::Tell(const Ref<Collider>& selfRef, const Ref<Collider>& otherRef, Event event,
                              Vec3 point, Vec3 normal) {
  Collider* self = selfRef.Get();
  if (!InWorld(self) || !InWorld(otherRef.Get())) return;
  // Listeners are collected as references first, because a callback may add or destroy components
  // while the list is being walked.
  std::vector<Ref<Component>> listeners;
  for (const auto& c : self->gameObject().components())
    if (dynamic_cast<PhysicsListener*>(c.get())) listeners.push_back(c.get());
  // Indexed by the event's value, so the names must stay in the order of the Event enum.
  static constexpr const char* kStep[] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter",
                                          "OnCollisionExit"};
  for (const auto& ref : listeners) {
    // Looked up again for each listener: an earlier callback may have destroyed this one or the
    // other collider, or deactivated the object.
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

// Compares this step's contacts with the last step's. If AB and BC touched before and BC and CD
// touch now, AB ended and CD started; BC gets no call.
void PhysicsWorld::Impl::Notify() {
  std::vector<Contact> now = Touching();
  std::vector<Contact> before;
  before.swap(contacts);
  // Stored before any callback runs, while the loops below work on local lists.
  contacts = now;
  auto less = [](const Contact& x, const Contact& y) { return x.Order() < y.Order(); };
  std::vector<Contact> ended, started;
  // Both lists must be sorted by this same comparison for set_difference to work.
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(ended), less);
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started),
                      less);
  // Exits are told before enters, and both sides of a pair hear of it.
  for (const Contact& c : ended) {
    const Event e = c.trigger ? Event::TriggerExit : Event::CollisionExit;
    Tell(c.a, c.b, e, {}, {});
    Tell(c.b, c.a, e, {}, {});
  }
  for (const Contact& c : started) {
    const Event e = c.trigger ? Event::TriggerEnter : Event::CollisionEnter;
    Tell(c.a, c.b, e, c.point, c.normal);
    // The sign is turned for the second side, so each listener gets a normal pointing toward its
    // own collider.
    Tell(c.b, c.a, e, c.point, -c.normal);
  }
}

GameObject& Collision::gameObject() const { return collider->gameObject(); }
// Null when the other object has no enabled rigidbody, as with static scenery.
Rigidbody* Collision::rigidbody() const { return collider->attachedRigidbody(); }

}  // namespace morva
