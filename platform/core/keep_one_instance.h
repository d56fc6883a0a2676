#pragma once
// The rule every long-lived controller (ads, rating prompt, remote
// switches, catalogue, social start-up) follows when it is created:
//
//   void RatingControllerBasedOnTime::Awake() {
//     if (!KeepOneInstance(*this, engine().ClassWide<RatingClassWide>().instance)) return;
//     ...
//   }
//
// When `instance` is empty, or its object is gone, `self` becomes the
// instance and its (root) object moves to the kept-alive scene, so it
// survives scene loads. Otherwise `self`'s object is destroyed at the end of
// the frame and the result is false; whether the rest of the creation step
// still runs is the caller's decision (some controllers stop there, others
// go on). Calling it again on the instance itself is harmless.
#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace morva {

template <class T>
bool KeepOneInstance(T& self, Ref<T>& instance) {
  Engine& engine = self.engine();
  if (T* live = instance.Get(); live && live != &self) {
    engine.Destroy(&self.gameObject());
    return false;
  }
  instance = &self;
  engine.KeepAlive(&self.gameObject());
  return true;
}

}  // namespace morva
