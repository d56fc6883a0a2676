#pragma once
// Reading a tween request: which operation a name stands for, and the
// request's named arguments read as the operation needs them. Each reader
// reports what is wrong with the request through the request's `problem`
// line writer and falls back as tweener.h describes; the Tweener runs what
// was read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_args.h"

namespace morva::tween {

// What an operation animates (Stab: a one-shot sound, which animates
// nothing) and how.
enum class Channel { Position, Rotation, Scale, Audio, Stab };
enum class Method { To, From, Add, Update, By, Punch, Shake, Stab };

struct OpInfo {
  std::string_view name;  // as the list in tweener.h spells it
  Channel channel;
  Method method;
};

// The operation named `name` (compared without regard to case), or null.
const OpInfo* FindOp(std::string_view name);

inline constexpr EaseKind kDefaultEase = EaseKind::easeOutExpo;
inline constexpr uint8_t kAllAxes = 7;  // x, y and z in an axis mask

inline float& Axis(Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// A request's timing: the tween's delay, and for all but a Stab its time,
// ease and loop.
struct Timing {
  float delay = 0;
  float duration = 1;
  EaseKind ease = kDefaultEase;
  LoopKind loop = LoopKind::none;
};

// One request being read. `problem` writes one line about it (the caller
// writes each line once).
class Request {
 public:
  Request(std::string_view op, const OpInfo* info, GameObject& target, const TweenArgs& args,
          std::function<void(std::string)> problem)
      : op(info ? info->name : op), info(info), target(target), args(args), problem_(std::move(problem)) {}

  const std::string_view op;  // the operation's own spelling when known
  const OpInfo* const info;   // null for an unknown operation
  GameObject& target;
  const TweenArgs& args;

  // "Tween MoveTo on /Door: <text>".
  void Problem(const std::string& text) const;
  // The value under `key` is not `wanted`.
  void WrongKind(std::string_view key, std::string_view wanted) const;

  // The number under `key`; nullopt when absent or (logged) not a number.
  std::optional<float> Number(std::string_view key) const;
  // A number of seconds, at least 0.
  float Seconds(std::string_view key, float fallback) const;
  bool Flag(std::string_view key, bool fallback) const;
  EaseKind Ease() const;
  LoopKind Loop() const;
  // "delay", then for all but a Stab "time", "easetype" and "looptype".
  Timing ReadTiming() const;
  // The values of "x", "y", "z" over those of `vectorKey`. False (logged)
  // when none is given.
  bool Axes(std::string_view vectorKey, Vec3& values, uint8_t& mask) const;
  // MoveTo's "path": a list of points or the name of a path, looked up with
  // `named`. False (logged) when it is neither or has no points.
  bool PathPoints(const std::function<std::vector<Vec3>(std::string_view)>& named,
                  std::vector<Vec3>& points) const;
  // Stab's "audioclip": a clip, or the name of one in `library`. Null
  // (logged) when missing or unknown.
  AudioClipPtr Clip(const AudioClipLibrary* library) const;
  // The sound operations' "volume" (x, mask bit 0) and "pitch" (y, bit 1).
  // False (logged) when neither is given.
  bool Sound(Vec3& values, uint8_t& mask) const;

 private:
  std::function<void(std::string)> problem_;
};

}  // namespace morva::tween
