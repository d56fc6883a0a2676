#pragma once
// Behaviours: components with hooks, delayed calls and routines.
//
// Hooks, in the order the engine calls them:
//   Awake      once, the first time the object is active in the hierarchy
//              (inside AddComponent when it already is), enabled or not;
//   OnEnable   each time the behaviour becomes active and enabled;
//   Start      once, before its first Update, in the next frame's start phase;
//   Update     every frame while active and enabled;
//   FixedUpdate every fixed step (game time) while active and enabled;
//   OnDisable  each time it stops being active and enabled (and before
//              OnDestroy when it is destroyed while enabled);
//   OnDestroy  when the object or the component is destroyed, if Awake ran.
// An exception escaping a hook is logged as one line naming the component
// and the hook; that hook ends, the game goes on.
#include <cstring>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace morva {

class Behaviour : public Component {
 public:
  static constexpr const char* StaticTypeName() { return "Behaviour"; }
  static const TypeInfo& StaticType();
  const TypeInfo& Type() const override { return StaticType(); }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return activeAndEnabled_; }

  // Delayed calls of this behaviour's own reflected operations.
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float period);
  template <class T>
  void Invoke(void (T::*method)(), float delay) {
    InvokeMethod(MethodByPointer(method), delay, 0);
  }
  template <class T>
  void InvokeRepeating(void (T::*method)(), float delay, float period) {
    InvokeMethod(MethodByPointer(method), delay, period);
  }
  void CancelInvoke(std::string_view method);
  template <class T>
  void CancelInvoke(void (T::*method)()) {
    CancelInvoke(MethodByPointer(method)->name);
  }
  void CancelInvoke();  // every pending call of this behaviour
  bool IsInvoking(std::string_view method) const;
  bool IsInvoking() const;

  // Routines owned by this behaviour (see routine.h).
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // Writes one line to the engine log.
  void Log(std::string_view line) const;

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class Engine;
  friend class GameObject;
  friend class InvokeQueue;
  friend class RoutineScheduler;
  friend struct TypeAccess;

  template <class T>
  const MethodInfo* MethodByPointer(void (T::*method)()) const {
    char key[sizeof(method)];
    std::memcpy(key, &method, sizeof(method));
    const MethodInfo* m = Type().FindMethodByPointer(std::string_view(key, sizeof(key)));
    MORVA_ASSERT(m != nullptr, "delayed call of an operation missing from the type's table");
    return m;
  }
  void InvokeMethod(const MethodInfo* method, float delay, float period);

  // Pending delayed calls per operation, with the epoch that cancels them.
  struct InvokeCount {
    const MethodInfo* method;
    uint32_t pending;
    uint32_t epoch;
  };
  InvokeCount& CountFor(const MethodInfo* method);
  const InvokeCount* FindCount(std::string_view name) const;

  bool enabled_ = true;
  bool activeAndEnabled_ = false;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool tornDown_ = false;
  int32_t updateIndex_ = -1;
  int32_t fixedIndex_ = -1;
  std::vector<InvokeCount> invokes_;
  std::vector<uint32_t> routines_;
};

}  // namespace morva
