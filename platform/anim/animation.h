#pragma once
// The clip animation component: named clips (see animation_clip.h) played
// one at a time on its object and the object's children.
//
//   AnimationSystem::Install(engine);   // once per engine
//   auto* anim = door->AddComponent<Animation>();
//   anim->AddClip(openClip);           // or "clips" in the scene file
//   anim->Play("R1_Left");             // restarts it from 0
//
// Scene files list the clips as JSON in the component's fields:
//   { "type": "Animation",
//     "fields": { "clip": "", "playAutomatically": false,
//                 "clips": [ { "name": "R1_Left", "length": 1, "wrap": "once",
//                              "curves": [ ... ] } ] } }
//
// Timing. Clips run in game time: they stand still at time scale 0 and go
// on when it comes back. The AnimationSystem samples every playing clip in
// the Late phase of each frame. A clip played during a frame (from an
// Update, a delayed call or a routine) is sampled at its time 0 in that
// frame's Late phase; one played between frames starts with the next frame.
// A `once` clip samples its last frame, then stops (isPlaying turns false,
// the object stays posed); `loop` and `pingPong` clips play until Stop or
// another Play.
//
// Inactive objects. A clip is only advanced and sampled while the component
// is enabled and its object active in the hierarchy. Play on an inactive
// object (or a disabled component) is accepted and remembered: the clip
// starts from 0 once the object is active, and a playing clip pauses where
// it is while its object is inactive, going on when it is active again.
//
// With `playAutomatically` the default clip (`clip`) starts the first time
// the component is updated while active and enabled, unless a clip was
// played before that.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_clip.h"
#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"

namespace morva {

class AnimationSystem;

class Animation : public Behaviour {
  MORVA_COMPONENT(Animation, Behaviour)
 public:
  std::vector<AnimationClip> clips;  // names are unique (the first one wins)
  std::string clip;                  // the default clip, for Play() and playAutomatically
  bool playAutomatically = true;

  // Starts the clip called `name` from its beginning, in place of the one
  // playing. An unknown name logs one line and returns false (what plays
  // goes on).
  bool Play(std::string_view name);
  // Plays the default clip; false (with one line) when there is none.
  bool Play();
  // Stops the playing clip where it is; the object keeps its pose.
  void Stop();
  // True while the clip called `name` plays (waiting on an inactive object
  // counts as playing).
  bool IsPlaying(std::string_view name) const;
  bool isPlaying() const { return playing_; }
  // The clip playing or played last ("" before any), and its seconds since
  // Play (before wrapping).
  const std::string& currentClip() const { return current_; }
  double time() const { return elapsed_; }

  const AnimationClip* FindClip(std::string_view name) const;
  // Adds a clip, or replaces the one of the same name.
  void AddClip(AnimationClip clip);

  // ---- For AnimationSystem ----------------------------------------------
  // One Late-phase step: `dt` seconds of game time in frame `frame`.
  void Advance(float dt, uint64_t frame);

 protected:
  void Awake() override;

 private:
  AnimationSystem* System();
  bool PlayOperation(std::string name) { return Play(name); }
  bool IsPlayingOperation(std::string name) { return IsPlaying(name); }
  bool IsPlayingAnyOperation() { return isPlaying(); }
  void StopOperation() { Stop(); }

  std::string current_;
  double elapsed_ = 0;
  bool playing_ = false;
  bool autoChecked_ = false;
  bool registered_ = false;
  bool warnedNoSystem_ = false;
  uint64_t startFrame_ = 0;
  uint64_t plays_ = 0;
  std::set<std::string, std::less<>> warnedTargets_;
};

}  // namespace morva
