/*
 * Plays one named clip at a time on an object. Play only records the name, the frame and a zero
 * time; Advance later moves the time on and samples the pose. Registration with the animation
 * system goes through System(), tried at Awake and again at each successful Play, so the system
 * may be installed late.
 */
#include "platform/anim/animation.h"

#include <algorithm>

#include "platform/anim/animation_system.h"
#include "platform/core/engine.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Animation)

void Animation::Describe(TypeBuilder<Animation>& t) {
  t.Field("clips", &Animation::clips)
      .Field("clip", &Animation::clip)
      .Field("playAutomatically", &Animation::playAutomatically)
      .Property("enabled", static_cast<bool (Animation::*)() const>(&Behaviour::enabled),
                static_cast<void (Animation::*)(bool)>(&Behaviour::SetEnabled))
      .Method("Play", &Animation::PlayOperation)
      .Method("Stop", &Animation::StopOperation)
      .Method("IsPlaying", &Animation::IsPlayingOperation)
      .Method("isPlaying", &Animation::IsPlayingAnyOperation);
}

AnimationSystem* Animation::System() {
  AnimationSystem* system = engine().Service<AnimationSystem>();
  if (!system) {
    if (!warnedNoSystem_) {
      warnedNoSystem_ = true;
      Log("Animation " + gameObject().path() + ": no animation system installed; clips do not move");
    }
    return nullptr;
  }
  if (!registered_) {
    registered_ = true;
    system->Add(*this);
  }
  return system;
}

void Animation::Awake() {
  // Checked first so that waking without a system logs nothing; the one-time warning is kept for
  // an actual Play.
  if (engine().Service<AnimationSystem>()) System();
}

const AnimationClip* Animation::FindClip(std::string_view name) const {
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

// Replacing keeps the clip's place in the list, while appending may reallocate it, so pointers
// from FindClip do not outlast this call.
void Animation::AddClip(AnimationClip added) {
  for (AnimationClip& c : clips)
    if (c.name == added.name) {
      c = std::move(added);
      return;
    }
  clips.push_back(std::move(added));
}

bool Animation::Play(std::string_view name) {
  if (!FindClip(name)) {
    Log("Animation " + gameObject().path() + ": no clip named '" + std::string(name) + "'");
    return false;
  }
  System();
  // The new string is built before the assignment, so a `name` that views current_ itself, as from
  // currentClip(), is read intact.
  current_ = std::string(name);
  elapsed_ = 0;
  playing_ = true;
  autoChecked_ = true;  // a clip asked for by name wins over the default one
  startFrame_ = engine().time().frameCount();
  ++plays_;
  return true;
}

bool Animation::Play() {
  if (clip.empty()) {
    Log("Animation " + gameObject().path() + ": Play without a default clip");
    return false;
  }
  return Play(clip);
}

void Animation::Stop() { playing_ = false; }

bool Animation::IsPlaying(std::string_view name) const { return playing_ && current_ == name; }

void Animation::Advance(float dt, uint64_t frame) {
  if (!autoChecked_) {
    autoChecked_ = true;
    if (playAutomatically && !clip.empty()) Play(clip);
  }
  if (!playing_) return;
  // Looked up by name on each step because `clips` is public and can change between frames.
  const AnimationClip* c = FindClip(current_);
  if (!c) {  // the clip list changed under it
    playing_ = false;
    return;
  }
  // The starting frame adds nothing, so the first pose is shown: steps of 0.02 sample 0, 0.02,
  // 0.04.
  if (frame != startFrame_) elapsed_ += dt;
  const float at = c->WrapTime(elapsed_);
  const bool finished = c->Finished(elapsed_);
  // If a hook run by the sampling calls Play, plays_ grows, and the old clip's finish below does
  // not stop the new one.
  const uint64_t plays = plays_;
  // The name is captured by value because a hook may replace the clip. Clip and path form the key,
  // so each pair is logged once.
  auto onMissing = [this, name = c->name](const std::string& path) {
    if (warnedTargets_.insert(name + "\n" + path).second)
      Log("Animation " + gameObject().path() + ": clip '" + name + "' animates '" + path +
          "', which is not a child; that curve is skipped");
  };
  // Switching an object on or off runs its hooks, which may change this
  // component's clips: such clips are sampled from a copy.
  const bool runsHooks = std::any_of(c->curves.begin(), c->curves.end(), [](const AnimationCurve& k) {
    return k.property == AnimProperty::active;
  });
  if (runsHooks) {
    const AnimationClip copy = *c;
    SampleClip(copy, at, gameObject(), onMissing);
  } else {
    SampleClip(*c, at, gameObject(), onMissing);
  }
  if (finished && plays == plays_) playing_ = false;
}

}  // namespace morva
