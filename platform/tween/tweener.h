#pragma once
// The tween library: animations of an object's position, rotation, scale and
// sound, asked for by operation name with a table of named arguments.
//
//   Tweener::Install(engine);
//   engine.Service<Tweener>()->Run("MoveTo", *door,
//       {{"x", 2.0f}, {"time", 1.5f}, {"easetype", "easeInOutSine"}});
//
// ---- Operations -------------------------------------------------------------
// Scale works on the local scale, Move on the world position (the local one
// with "islocal" true), Rotate on the world Euler angles in degrees (local
// ones with "islocal").
//
//   ScaleTo  MoveTo  RotateTo        animate from the current value to the
//                                    given one. Rotation takes the short way
//                                    round on each axis.
//   ScaleFrom MoveFrom RotateFrom    jump to the given value at once and
//                                    animate back to the value it had.
//   ScaleAdd MoveAdd RotateAdd       animate by an offset: added to the scale,
//                                    to the position (in world axes, parent
//                                    axes with "islocal"), to the angles in
//                                    degrees (720 is two full turns).
//   ScaleBy                          multiply the scale per axis (2 doubles it;
//                                    an axis not given stays).
//   MoveBy                           move by an offset in the object's own
//                                    axes (x right, y up, z forward).
//   RotateBy                         turn by an amount in full turns (0.5 is
//                                    half a turn, 180 degrees).
//   ScaleUpdate MoveUpdate RotateUpdate
//                                    for calling every frame: move a step
//                                    toward the given value at once, with
//                                    "time" as the smoothing time (about 95%
//                                    of the way after "time" seconds of
//                                    calls). No tween is made; "delay",
//                                    "easetype" and "looptype" are ignored;
//                                    steps follow game time, so at time scale
//                                    0 nothing moves.
//   PunchScale PunchPosition PunchRotation
//                                    swing out by the given amount and back,
//                                    a few times, each swing smaller, ending
//                                    where it started (the "punch" curve: the
//                                    first swing is about 80% of the amount).
//   ShakeScale ShakePosition ShakeRotation
//                                    jitter at random up to the given amount
//                                    on each axis, fading to nothing, ending
//                                    where it started (the engine's random
//                                    source).
//   MoveTo with "path"               follow a smooth curve from the current
//                                    position through each point in turn, at
//                                    an even speed, over "time".
//   Stab                             play "audioclip" once on the object's
//                                    AudioSource after "delay", first setting
//                                    the source's "volume" and "pitch"
//                                    (default 1 each). An object without a
//                                    source is given one (not playing on
//                                    awake).
//   AudioTo AudioFrom AudioUpdate    like the To, From and Update operations,
//                                    on the "volume" and "pitch" of the
//                                    object's AudioSource. Needs a source.
//
// ---- Arguments (keys compare without regard to case) -----------------------
//   "x" "y" "z"      per axis: the target (To, From, Update), offset (Add, By
//                    for Move), factor (ScaleBy), turns (RotateBy) or amount
//                    (Punch, Shake). Axes not given keep their value.
//   "position"       Move To/From/Update: the whole target, a vector or an
//                    object (its world position). "x"/"y"/"z" override it.
//   "scale" "rotation"   the same for the Scale and Rotate operations.
//   "amount"         Add, By, Punch, Shake: all three axes as one vector.
//   "time"           seconds of game time the tween takes; default 1.
//   "delay"          seconds of game time before it starts; default 0.
//   "easetype"       curve name (see ease.h); default "easeOutExpo". An
//                    unknown name is logged and linear is used. Punch and
//                    Shake have their own curves and ignore it.
//   "looptype"       "none" (default: the tween ends), "loop" (starts over
//                    from the start value), "pingPong" (back and forth).
//   "islocal"        Move, Rotate: local instead of world values; default false.
//   "path"           MoveTo: a list of points, or the name of a TweenPath.
//   "orienttopath"   MoveTo with "path": face the way it moves; default false.
//   "audioclip"      Stab: a clip, or the name of one in the clip library.
//   "volume" "pitch" Stab, AudioTo/From/Update: the values to play at or to
//                    animate to (or from).
//
// ---- Timing -----------------------------------------------------------------
// Tweens run in the engine's Late phase, in game time: they stand still at
// time scale 0 and while their object is inactive in the hierarchy. A tween
// asked for during a frame starts moving in the next one. Start values are
// read when the tween starts: at the request, or when its delay has passed.
// A "time" of 0 puts the end value on at the next step, whatever the loop.
// The Update operations act inside the call, in the caller's frame.
// A tween ends quietly when its object (or, for sound, its source) is
// destroyed.
//
// A new tween replaces the running (or waiting) tween of the same kind on the
// same object at the time of the request. The kinds are position (Move*,
// PunchPosition, ShakePosition, paths), rotation, scale and sound volume and
// pitch (AudioTo, AudioFrom). A Stab replaces nothing. So repeated requests
// never pile up, and the newest one wins.
//
// ---- Bad requests -------------------------------------------------------------
// An unknown operation, a missing required argument, a value of the wrong
// kind, a path with no points or an object without an AudioSource logs one
// line ("Tween MoveTo on /Door: ...") and the request does nothing; the same
// line is written only once. An unknown ease or loop name is logged the same
// way and the tween runs linear, or without looping.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_args.h"

namespace morva {

class Engine;
namespace tween {
class Request;
}

class Tweener {
 public:
  // Makes the tween service of `engine`: provides it as the Tweener service
  // and adds its step to the Late phase. Installing twice returns the first.
  static Tweener& Install(Engine& engine);

  explicit Tweener(Engine& engine);
  ~Tweener();
  Tweener(const Tweener&) = delete;
  Tweener& operator=(const Tweener&) = delete;

  // Runs operation `op` (a name from the list above, compared without regard
  // to case) on `target`. Returns false when the request was refused (and
  // logged).
  bool Run(std::string_view op, GameObject& target, const TweenArgs& args);

  // Ends every tween of `target` where it is now.
  void Stop(const GameObject& target);
  void StopAll();
  // Running or waiting tweens (pending Stabs included).
  size_t count() const;
  size_t CountOn(const GameObject& target) const;

  // ---- Paths ----------------------------------------------------------------
  // A path given by code, in world points; replaces one of the same name.
  void AddPath(std::string name, std::vector<Vec3> points);
  // The points of the path `name`: one added by code, else the first active
  // and enabled TweenPath of that name in the scene. Empty when there is
  // none (names compare without regard to case).
  std::vector<Vec3> Path(std::string_view name) const;

  // The Late-phase step: moves every tween on by the frame's game time.
  void Advance();

 private:
  struct Tween;

  // Running a request read by tween::Request (tween_request.h).
  bool RunTransform(tween::Request& r);
  bool RunPath(tween::Request& r, const std::vector<Vec3>& points);
  bool RunStab(tween::Request& r);
  bool RunAudio(tween::Request& r);
  std::unique_ptr<Tween> NewTween(const tween::Request& r) const;
  void Replace(const GameObject& target, int channel);
  void Begin(Tween& tween);
  void Apply(Tween& tween, float t);
  void LogOnce(std::string line);

  Engine& engine_;
  std::vector<std::unique_ptr<Tween>> tweens_;
  std::vector<std::pair<std::string, std::vector<Vec3>>> paths_;  // lowercase name, points
  std::unordered_set<std::string> logged_;
};

}  // namespace morva
