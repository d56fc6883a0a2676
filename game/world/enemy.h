#pragma once
// Enemy: the pursuing figure, Morva. She walks a loop of waypoints, turns on
// the player and chases whenever the player is nearer than 7.0 units (3D),
// and attacks once she is within 1.5 units of the player horizontally. An
// attack cannot be undone: 1.0 s of game time later `HitPlayer` plays the
// hit sound and shows the blood overlay, 1.5 s later `FailLevel` fails the
// level through the level controller.
//
// Per frame (Update), in this order:
//   1. Patrol (only with at least one waypoint, also while pursuing):
//      "isIdle" false, "isWalking" true; the waypoint counts as reached
//      below `waypointRadius` (then the next one, looping); a turn towards it
//      by the fraction `rotspeed` x frame time; `speed` x frame time forward.
//   2. Player at 7.0 or farther: "isWalking" true, "isAttacking" false,
//      `state` "petrol"; the frame ends.
//   3. Pursuit: `state` "pursuing", `Enemysound` as a one-shot on her own
//      audio source, facing the player at once (height ignored); beyond 1.5
//      horizontally 0.03 forward ("isWalking" true, "isAttacking" false),
//      otherwise an attack ("isAttacking" true, "isWalking" false) that
//      schedules one `HitPlayer` and one `FailLevel`.
// Pursuit steps, facing and one-shots do not depend on frame time, so they
// go on while the game is frozen; patrol and the delayed calls stop.
//
// Bounded while frozen: at time scale 0 game time stands still, so every
// attack frame would add another pair of calls due at the very same instant
// and the queue would grow for as long as the freeze lasts. One pair is
// scheduled per instant of game time: a frame whose game time equals that
// of the last attack frame schedules nothing more (the pair already pending
// runs at that same moment with the same effect). While time runs, every
// attack frame schedules its own pair.
//
// The first attack frame also marks her as having struck (`struck`, which
// the level-failed dialog reads to say why the level failed) and activates
// `strike` when it is set: what the player sees of the blow until the
// level fails (StrikeView, which turns the view to her).
//
// A missing scene reference logs "Enemy: <field> is not set" once per field
// and the frame step stops at the point that needs it.
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"

namespace morva {

class AudioSource;

class Enemy : public Behaviour {
  MORVA_COMPONENT(Enemy, Behaviour)
 public:
  static constexpr float kPursuitDistance = 7.0f;  // 3D
  static constexpr float kAttackDistance = 1.5f;   // horizontal
  static constexpr float kPursuitStep = 0.03f;     // units per frame
  static constexpr float kHitDelay = 1.0f;         // seconds of game time
  static constexpr float kFailDelay = 1.5f;        // seconds of game time

  // ---- Scene references and settings -------------------------------------
  Ref<GameObject> player;                 // its transform is the target of pursuit
  std::vector<Ref<GameObject>> waypoint;  // patrol points, in order, looping
  float speed = 1.5f;                     // patrol units per second along her forward axis
  float rotspeed = 0.2f;                  // patrol turn fraction per second
  AudioClipPtr hitSound;                  // on `soundenemy` when an attack lands
  AudioClipPtr Enemysound;                // on her own audio source, every pursuit frame
  Ref<AudioSource> soundenemy;
  Ref<GameObject> bloodimg;      // activated when an attack lands
  std::string state = "petrol";  // "petrol" or "pursuing"
  Ref<GameObject> strike;        // optional: activated on her first attack frame

  // Whether she has attacked in this run (her first attack frame is past).
  bool struck() const { return struck_; }

  // ---- Operations (delayed calls by name) --------------------------------
  void HitPlayer();
  void FailLevel();

 protected:
  void Start() override;
  void Update() override;

 private:
  // Returns false (after one log line per field) when `present` is false.
  bool Need(bool present, const char* field);
  bool Patrol(Animator& anim, float dt);
  bool StruckOperation() { return struck_; }

  Ref<Animator> animator;  // fetched from her own object when first enabled
  int waypointIndex = 0;
  float waypointRadius = 5.0f;  // not a scene setting

  std::vector<std::string> reported_;
  bool struck_ = false;
};

}  // namespace morva
