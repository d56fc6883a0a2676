#pragma once
// The animation system: steps every Animator and Animation of an engine in
// the Late phase of each frame.
//
//   AnimationSystem::Install(engine);
//
// Each Late phase it first lets every animator take its transition (so a
// clip an animator plays is sampled in the same frame), then advances every
// playing clip by the frame's game time and writes its curves. Components
// that are disabled, or whose object is not active in the hierarchy, are
// skipped (their clips wait). Components join when their object is first
// active (or when a clip is played on them) and leave when destroyed; the
// system holds them by Ref, never by pointer.
#include <cstddef>
#include <vector>

#include "platform/core/object.h"

namespace morva {

class Animation;
class Animator;
class Engine;

class AnimationSystem {
 public:
  // Provides the system as a service and adds its step to the Late phase.
  // Installing twice returns the system already there.
  static AnimationSystem& Install(Engine& engine);

  explicit AnimationSystem(Engine& engine) : engine_(engine) {}
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void Add(Animation& animation);
  void Add(Animator& animator);
  // Components still tracked (destroyed ones leave at the next step).
  size_t animationCount() const { return animations_.size(); }
  size_t animatorCount() const { return animators_.size(); }

  // The Late-phase step (see the top of this file).
  void Advance();

 private:
  Engine& engine_;
  std::vector<Ref<Animation>> animations_;
  std::vector<Ref<Animator>> animators_;
};

}  // namespace morva
