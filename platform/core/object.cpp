/*
 * Keeps the scene tree: handle slots, world poses, activation, reparenting and component lookup.
 * World poses are not cached; they are worked out from local values by walking up through the
 * parents. A change of activity runs down the other way, through an object's own behaviours and
 * then its children. Hooks called on that way may change the tree or the activity again, so the
 * code updates its flags before calling them and checks the state afterwards. Parents own their
 * children and objects own their components through unique pointers.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

namespace morva {

// ---- Object table ---------------------------------------------------------

void ObjectTable::Add(Object& object) {
  uint32_t index;
  // Freed slots are reused first, the latest one freed before the others. The slot keeps the
  // generation that Remove advanced, and the object copies it for handles to carry.
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].object = &object;
  object.slot_ = index;
  object.generation_ = slots_[index].generation;
}

void ObjectTable::Remove(Object& object) {
  Slot& s = slots_[object.slot_];
  // A second removal finds the slot empty or taken by another object and must leave it alone.
  if (s.object != &object) return;
  s.object = nullptr;
  // Makes old handles miss. A handle to slot 3, generation 1, reads null once the slot moves to
  // generation 2, even after a new object takes it.
  ++s.generation;
  free_.push_back(object.slot_);
}

const ObjectTable& TableOf(const Object& o) { return o.engine().objects(); }

// ---- Transform ------------------------------------------------------------

Vec3 Transform::position() const {
  GameObject* p = owner_->parent();
  // The parent's TransformPoint asks for its own position, so the walk recurses to the root. A
  // root's local position is its world position.
  return p ? p->transform().TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
  GameObject* p = owner_->parent();
  localPosition = p ? p->transform().InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
  GameObject* p = owner_->parent();
  return p ? p->transform().rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quat world) {
  GameObject* p = owner_->parent();
  // Solves parent * local = world for local. Normalizing stops rounding errors from building up
  // over repeated calls.
  localRotation = p ? (p->transform().rotation().Inverse() * world).Normalized() : world;
}

Vec3 Transform::lossyScale() const {
  GameObject* p = owner_->parent();
  // Multiplies scales axis by axis and ignores rotation, so a turned child under an unevenly
  // scaled parent gets an approximation.
  return p ? Scale(p->transform().lossyScale(), localScale) : localScale;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  return position() + rotation() * Scale(lossyScale(), local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  // Undoes TransformPoint in reverse order: position, rotation, then scale. With the object at x =
  // 10 and scale 2, world x = 12 gives local (12 - 10) / 2 = 1.
  Vec3 v = rotation().Inverse() * (world - position());
  Vec3 s = lossyScale();
  // An axis scaled to zero has no inverse, so it yields 0 instead of infinity or NaN.
  auto safe = [](float a, float b) { return std::fabs(b) > 1e-9f ? a / b : 0.0f; };
  return {safe(v.x, s.x), safe(v.y, s.y), safe(v.z, s.z)};
}

void Transform::Translate(Vec3 delta, bool selfSpace) {
  // Uses the rotation without the scale, so delta is a distance in world units in both modes.
  SetPosition(position() + (selfSpace ? rotation() * delta : delta));
}

void Transform::Rotate(Vec3 eulerDegrees, bool selfSpace) {
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (selfSpace)
    localRotation = (localRotation * Quat::Euler(eulerDegrees)).Normalized();
  else
    SetRotation((Quat::Euler(eulerDegrees) * rotation()).Normalized());
}

void Transform::LookAt(Vec3 worldTarget) {
  Vec3 d = worldTarget - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (d.Length() > 1e-6f) SetRotation(Quat::LookRotation(d));
}

// ---- Game object ----------------------------------------------------------

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActivation();
}

void GameObject::RefreshActivation() {
  Engine& e = engine();
  // While the engine's building count is above zero no hook runs, though SetActive has already
  // stored the flag.
  if (e.building_ > 0) return;
  bool want = activeSelf_ && (parent_ ? parent_->activeInHierarchy_ : true);
  // Unchanged activity ends the walk here, so children of an object that stays inactive are not
  // visited.
  if (want == activeInHierarchy_) return;
  activeInHierarchy_ = want;
  if (want) everActive_ = true;
  // Indexed because a hook may add components and reallocate the vector, which would break an
  // iterator.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!IsComponentA(*c, Behaviour::StaticType())) continue;
    auto* b = static_cast<Behaviour*>(c);
    if (b->tornDown_) continue;
    if (want && !b->awoken_) {
      // Set before the call so that a nested activation change from inside Awake cannot run it
      // twice.
      b->awoken_ = true;
      e.Guard(b, "Awake", [b] { b->Awake(); });
    }
    if (activeInHierarchy_ != want) return;  // a hook changed our state; that call finished the job
    e.RefreshBehaviour(*b);
    if (activeInHierarchy_ != want) return;
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActivation();
}

GameObject* GameObject::root() {
  GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g;
}

GameObject* GameObject::GetChild(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

GameObject* GameObject::FindChild(std::string_view relativePath) const {
  const GameObject* cur = this;
  // Empty parts are skipped, so "A//B" equals "A/B" and an empty path returns this object. Among
  // children of the same name the first is taken, with no return to try the others.
  while (!relativePath.empty()) {
    size_t slash = relativePath.find('/');
    std::string_view part = relativePath.substr(0, slash);
    relativePath = slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
    if (part.empty()) continue;
    const GameObject* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<GameObject*>(cur);
}

std::string GameObject::path() const {
  std::string p = "/" + name_;
  for (const GameObject* g = parent_; g; g = g->parent_) p = "/" + g->name_ + p;
  return p;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so parenting an object to itself is caught too. A
  // cycle would make the upward walks endless.
  for (GameObject* g = parent; g; g = g->parent_)
    MORVA_ASSERT(g != this, "an object cannot become its own descendant");
  Engine& e = engine();
  // The world pose must be read before parent_ changes, as it depends on the old chain.
  Vec3 pos = transform_.position();
  Quat rot = transform_.rotation();
  auto& from = e.SiblingsOf(*this);
  auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
  MORVA_ASSERT(it != from.end(), "object missing from its parent's children");
  // Holds ownership between the two lists; erasing the entry without this move would delete the
  // object and its subtree.
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  // The whole subtree takes the new parent's scene; an object that becomes a root keeps its own.
  int scene = parent ? parent->sceneId_ : sceneId_;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->sceneId_ = scene;
    for (auto& c : g->children_) stack.push_back(c.get());
  }
  e.SiblingsOf(*this).push_back(std::move(self));
  if (worldPositionStays) {
    // Restores position and rotation but leaves localScale alone, so the world scale can change.
    transform_.SetPosition(pos);
    transform_.SetRotation(rot);
  }
  // Comes last so hooks see the final parent, scene and pose.
  RefreshActivation();
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  MORVA_ASSERT(type.create != nullptr, "component type cannot be created");
  Engine& e = engine();
  std::unique_ptr<Component> c = type.create();
  c->gameObject_ = this;
  e.Register(*c);
  Component* raw = c.get();
  components_.push_back(std::move(c));
  // The component is already registered and stored here, so its Awake can find it through
  // GetComponent. On an inactive object Awake waits for RefreshActivation.
  if (activeInHierarchy_ && e.building_ == 0 && IsComponentA(*raw, Behaviour::StaticType())) {
    auto* b = static_cast<Behaviour*>(raw);
    b->awoken_ = true;
    e.Guard(b, "Awake", [b] { b->Awake(); });
    e.RefreshBehaviour(*b);
  }
  return raw;
}

bool GameObject::IsComponentA(const Component& c, const TypeInfo& type) { return c.Type().IsA(type); }

Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : components_)
    if (IsComponentA(*c, type)) return c.get();  // still there until the frame ends
  return nullptr;
}

Component* GameObject::GetComponentInChildren(const TypeInfo& type, bool includeInactive) const {
  // Skips the whole branch, since nothing below an inactive object is active in the hierarchy.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (Component* c = GetComponent(type)) return c;
  for (auto& child : children_)
    if (Component* c = child->GetComponentInChildren(type, includeInactive)) return c;
  return nullptr;
}

// ---- Component ------------------------------------------------------------

const TypeInfo& Component::StaticType() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = "Component";
    t.isAbstract = true;
    return t;
  }();
  return info;
}

}  // namespace morva
