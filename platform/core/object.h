#pragma once
// Game objects, components and behaviours, and the liveness-checked handles
// that refer to them across frames.
//
// Every object and component has a slot in its engine's object table. A
// handle (`Ref<T>`) is the slot's index and generation; it reads as null once
// the thing it names has been destroyed, so a reference never dangles.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assert.h"
#include "platform/core/math.h"
#include "platform/core/type.h"

namespace morva {

class Engine;
class GameObject;
class Component;
class Behaviour;
template <class T>
class TypeBuilder;
struct TypeAccess;

// The base of everything that lives in a scene and can be destroyed.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  Engine& engine() const { return *engine_; }
  uint32_t slot() const { return slot_; }
  uint32_t generation() const { return generation_; }
  // True from the `Destroy` call until the end of the frame removes it.
  bool destroyPending() const { return destroyPending_; }

 private:
  friend class Engine;
  friend class ObjectTable;
  friend class GameObject;
  Engine* engine_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
  bool destroyPending_ = false;
};

// Slot table behind the handles. Slots are reused with a new generation.
class ObjectTable {
 public:
  void Add(Object& object);
  void Remove(Object& object);
  Object* Get(uint32_t index, uint32_t generation) const {
    if (index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    return s.generation == generation ? s.object : nullptr;
  }
  size_t liveCount() const { return slots_.size() - free_.size(); }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

const ObjectTable& TableOf(const Object& o);

// A handle to an object or component that reads as null after it is
// destroyed. Cheap to copy; resolve it with `Get()` each time it is used.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit on purpose, like a pointer
    if (target) {
      table_ = &TableOf(*target);
      index_ = target->slot();
      generation_ = target->generation();
    }
  }
  T* Get() const {
    if (!table_) return nullptr;
    return static_cast<T*>(table_->Get(index_, generation_));
  }
  T* operator->() const {
    T* p = Get();
    MORVA_ASSERT(p != nullptr, "use of a reference to a destroyed or unset object");
    return p;
  }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  // True when the handle was given a target at some point (even if that
  // target is gone now).
  bool wasSet() const { return table_ != nullptr; }

 private:
  const ObjectTable* table_ = nullptr;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// Local position, rotation and scale of a game object, relative to its parent.
class Transform {
 public:
  Vec3 localPosition = Vec3::Zero();
  Quat localRotation = Quat::Identity();
  Vec3 localScale = Vec3::One();

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Quat rotation() const;
  void SetRotation(Quat world);
  Vec3 eulerAngles() const { return rotation().ToEuler(); }
  void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }
  Vec3 localEulerAngles() const { return localRotation.ToEuler(); }
  void SetLocalEulerAngles(Vec3 degrees) { localRotation = Quat::Euler(degrees); }
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * Vec3::Forward(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 up() const { return rotation() * Vec3::Up(); }

  // Moves by `delta`, in world axes or in the object's own axes.
  void Translate(Vec3 delta, bool selfSpace = true);
  void Rotate(Vec3 eulerDegrees, bool selfSpace = true);
  void LookAt(Vec3 worldTarget);

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }

  GameObject& gameObject() const { return *owner_; }

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* owner_ = nullptr;
};

class GameObject final : public Object {
 public:
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the creation, enable and disable hooks of this object and its
  // children as their activity in the hierarchy changes.
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  // Reparents under `parent` (null: a root of this object's scene). With
  // `worldPositionStays` the world pose is kept.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  GameObject* root();
  size_t childCount() const { return children_.size(); }
  // The child at `index`, or null when out of range.
  GameObject* GetChild(size_t index) const;
  std::span<const std::unique_ptr<GameObject>> children() const { return children_; }
  // Direct or nested child by a relative path "A/B" (active or not).
  GameObject* FindChild(std::string_view relativePath) const;
  // "/Root/Child" within its scene.
  std::string path() const;
  int sceneId() const { return sceneId_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Adds a component. On an object active in the hierarchy its creation hook
  // runs inside this call, then its enable hook.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(T::StaticType()));
  }
  Component* AddComponent(const TypeInfo& type);

  // The first component that is a T (or derives from it), or null.
  template <class T>
  T* GetComponent() const {
    return static_cast<T*>(GetComponent(T::StaticType()));
  }
  Component* GetComponent(const TypeInfo& type) const;
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (IsComponentA(*c, T::StaticType())) out.push_back(static_cast<T*>(c.get()));
    return out;
  }
  // Searches this object, then its children depth first; active ones only
  // unless `includeInactive`.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(GetComponentInChildren(T::StaticType(), includeInactive));
  }
  Component* GetComponentInChildren(const TypeInfo& type, bool includeInactive) const;
  std::span<const std::unique_ptr<Component>> components() const { return components_; }

 private:
  friend class Engine;
  friend class Component;
  static bool IsComponentA(const Component& c, const TypeInfo& type);
  void RefreshActivation();

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool everActive_ = false;
  int sceneId_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
};

// Declares the reflection table of a component type. Put it first in the
// class body; define the table in the .cpp with MORVA_DEFINE_COMPONENT and a
// `static void Describe(TypeBuilder<Class>&)`.
#define MORVA_COMPONENT(Class, Base)                                      \
 public:                                                                  \
  using Super = Base;                                                     \
  static constexpr const char* StaticTypeName() { return #Class; }        \
  static const ::morva::TypeInfo& StaticType();                           \
  const ::morva::TypeInfo& Type() const override { return StaticType(); } \
  static void Describe(::morva::TypeBuilder<Class>& type);                \
  friend struct ::morva::TypeAccess;                                      \
                                                                          \
 private:

// Something attached to a game object.
class Component : public Object {
 public:
  static constexpr const char* StaticTypeName() { return "Component"; }
  static const TypeInfo& StaticType();
  virtual const TypeInfo& Type() const { return StaticType(); }

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }
  const std::string& name() const { return gameObject_->name(); }
  bool CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }
  template <class T>
  T* GetComponent() const {
    return gameObject_->GetComponent<T>();
  }

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
};

}  // namespace morva
