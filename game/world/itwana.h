#pragma once
// itwana: the scripted tween trigger scene designers put on any object to
// move, rotate or scale it, send it along a named path, or drive its sound.
// It animates nothing itself: its settings become one request to the tween
// library (an operation name and a table of named arguments), made when the
// scene starts or on the first tap, and made again each time the object
// comes back after being deactivated (with `repeat`).
//
// What a request looks like, by `type`:
//   Scale, Move, Rotate   the operation of `method` (ScaleTo ... ShakeRotation),
//                         with "x"/"y"/"z" as `axis` picks them (or
//                         "position", the world position of `Location`, for
//                         Move To/From/Update with axis Gameobject), then
//                         "EaseType" and "LoopType" (not for Update, unless
//                         with Gameobject), "time" and "delay".
//   Stab                  Stab with "Audioclip", "pitch", "volume".
//   FollowPath            MoveTo with "path" (the points of the path named
//                         `pathName`), "EaseType", "LoopType", "time", "delay".
//   Audio                 AudioTo / AudioFrom / AudioUpdate with "time", "delay".
//
// When requests go out:
//   - at start, unless `Onclick` or the method is Update;
//   - Update methods: every frame until the first tap (`OnClickTwana`);
//   - the frame after the first tap: the built request once more (and, after
//     that tap, the frame after every rebuild).
//
// A wrong type or method logs one line ("Select Correct type of itween",
// "there is no method in Type<Type>", "there is no method in Type Audio");
// an axis that does not apply makes no request and no line. A missing
// `Location` for axis Gameobject logs "itwana: Location is not set" once and
// makes no request.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_args.h"

namespace morva {

// Scene settings of the trigger; the values are the stored numbers.
// (Easing and looping use the tween library's EaseKind and LoopKind.)
enum class TweenType { None, Scale, Move, Rotate, Stab, FollowPath, Audio };
enum class TweenMethod { None, To, From, Add, Update, By, Punch, Shake };
enum class TweenAxis { None, X, Y, Z, XY, XZ, YZ, XYZ, Gameobject };

// A request's argument table as the driver sees it: an object of the keys
// as given, with numbers, bools, text, vectors ([x, y, z]), point lists,
// object paths and clip names. It is built by the component and cannot be
// written from outside.
template <>
struct ValueTraits<TweenArgs> {
  static const char* Name() { return "TweenArgs"; }
  static Json ToJson(const TweenArgs& args);
  static bool FromJson(const Json& j, TweenArgs& out, const FieldContext& ctx);
};

class itwana : public Behaviour {
  MORVA_COMPONENT(itwana, Behaviour)
 public:
  // ---- Scene settings ----------------------------------------------------
  TweenType type = TweenType::None;
  TweenMethod method = TweenMethod::None;
  TweenAxis axis = TweenAxis::None;
  float x = 0, y = 0,
        z = 0;               // the chosen axes' values: target, offset or amount, as the operation reads them
  Ref<GameObject> Location;  // the target of Move To/From/Update with axis Gameobject
  EaseKind easeType = EaseKind::easeInQuad;
  float time = 1;   // seconds
  float delay = 0;  // seconds
  LoopKind loopType = LoopKind::none;
  bool Onclick = false;  // wait for the first tap instead of starting with the scene
  bool repeat = false;   // put the object back and replay each time it is re-activated
  AudioClipPtr clip;     // for Stab
  float pitch = 1, volume = 1;
  std::string pathName;  // for FollowPath

  // ---- Operations --------------------------------------------------------
  // The tap: logs "enter" and lets the built request run in the next frame.
  void OnClickTwana();
  // With `repeat`, every 0.1 s of game time from start, active or not: while
  // the object is inactive it is put back at the local position, scale and
  // angles it had at start (its running tweens end); when it is active
  // again, "active again" is logged and the request is built and run anew.
  void WatchReactivation();
  // Builds a fresh argument table from the settings as they are now and
  // makes the request unless it waits for a tap or is an Update method.
  void BuildAndRun();

 protected:
  void Start() override;
  // The pending-operation step (see "When requests go out").
  void Update() override;
  // Where every request leaves the component: the engine's tween service.
  virtual void RunTween(std::string_view op, const TweenArgs& request);

 private:
  void BuildTransform();
  void BuildStab();
  void BuildPath();
  void BuildAudio();
  void RunOperation(int code);
  void ReportOnce(const std::string& line);

  // ---- Run-time state (reachable by name through the driver) -------------
  TweenArgs args;     // the table of the current request
  int pendingOp = 0;  // 1..26: the built request's operation; 27: run by the tap; 0: none built
  bool clicked = false;
  int repeatPhase = 1;  // 1 constructed, 2 started, 3 away and reset, 4 replayed
  Vec3 startLocalPosition, startLocalScale, startLocalEuler;

  std::vector<std::string> reported_;
};

}  // namespace morva
