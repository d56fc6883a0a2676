/*
 * Install ties one system to an engine, which from then on calls Advance in its Late phase; Add
 * fills the two lists that Advance walks. Animators are stepped before animations because they
 * choose the clips. Entries whose component is gone are passed over during the walk and swept out
 * after it.
 */
#include "platform/anim/animation_system.h"

#include <algorithm>

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/core/engine.h"

namespace morva {

AnimationSystem& AnimationSystem::Install(Engine& engine) {
  if (AnimationSystem* existing = engine.Service<AnimationSystem>()) return *existing;
  auto system = std::make_shared<AnimationSystem>(engine);
  // The move below empties system, so the pointer for the phase step is taken first.
  AnimationSystem* raw = system.get();
  engine.Provide<AnimationSystem>(std::move(system));
  engine.AddSystem(Phase::Late, [raw] { raw->Advance(); });
  return *raw;
}

void AnimationSystem::Add(Animation& animation) { animations_.emplace_back(&animation); }

void AnimationSystem::Add(Animator& animator) {
  // An animator listed twice could take two transitions in one frame.
  if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end())
    animators_.emplace_back(&animator);
}

void AnimationSystem::Advance() {
  const float dt = engine_.time().deltaTime();
  const uint64_t frame = engine_.time().frameCount();
  // By index over the lists as they stand: hooks run by "active" keys may
  // add components, which then wait for the next frame.
  const size_t animatorCount = animators_.size();
  for (size_t i = 0; i < animatorCount; ++i) {
    Animator* a = animators_[i].Get();
    if (a && a->isActiveAndEnabled()) engine_.Guard(a, "animator step", [a] { a->Advance(); });
  }
  const size_t animationCount = animations_.size();
  for (size_t i = 0; i < animationCount; ++i) {
    Animation* a = animations_[i].Get();
    if (a && a->isActiveAndEnabled())
      engine_.Guard(a, "animation step", [a, dt, frame] { a->Advance(dt, frame); });
  }
  // Erasing waits until both loops are done, since it shifts the indices they use.
  std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
  std::erase_if(animations_, [](const Ref<Animation>& r) { return !r; });
}

}  // namespace morva
