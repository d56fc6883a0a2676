#pragma once
// Animation clips: named lists of curves that move an object and its
// children over time.
//
// A curve drives one property of one target, the animated object itself
// (target "") or a child by relative path ("Frame/LeftLeaf"):
//   localPosition     Vec3, linear between keys
//   localEulerAngles  Vec3 in degrees, linear per axis (0 -> 90 turns a
//                     quarter, 0 -> 360 a full turn), written as a rotation
//   localScale        Vec3, linear between keys
//   active            on/off; always stepped (a key holds until the next)
//   fillAmount        a number, linear between keys, written (clamped to
//                     0..1) to the target's UI Image: bars that run down
// A curve with `step` set holds each key's value until the next key for any
// property. Before its first key a curve reads its first value, after its
// last key its last value. Only properties that have a curve are written.
//
// A clip has a length in seconds (0 or less: the time of its last key) and
// a wrap mode, which maps the seconds since Play to the time sampled:
//   once      runs to the length, samples the last frame and stops there,
//             leaving the object as that frame set it;
//   loop      starts over at the length, forever;
//   pingPong  runs to the length and back to 0, forever.
//
// In scene files a clip is a JSON object:
//   { "name": "R1_Left", "length": 1, "wrap": "once",
//     "curves": [ { "target": "Leaf", "property": "localEulerAngles",
//                   "keys": [ { "time": 0, "value": [0, 0, 0] },
//                             { "time": 1, "value": [0, 90, 0] } ] },
//                 { "target": "Glow", "property": "active",
//                   "keys": [ { "time": 0, "value": false },
//                             { "time": 0.5, "value": true } ] } ] }
// "target", "length", "wrap" (default "once") and "step" (default false)
// may be left out. An "active" key's value is true/false (or a number, non
// zero meaning on). Bad pieces are reported as one line each and left out,
// the rest of the clip still loads: a key whose time is not a number, is
// negative or not after the previous key's, or whose value has the wrong
// shape; a curve with an unknown property or no usable key; a clip with no
// name, or with the name of a clip listed before it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/reflect/builder.h"

namespace morva {

class GameObject;

enum class AnimProperty { localPosition, localEulerAngles, localScale, active, fillAmount };
enum class WrapMode { once, loop, pingPong };

std::string_view AnimPropertyName(AnimProperty p);
std::optional<AnimProperty> AnimPropertyFromName(std::string_view name);
std::string_view WrapModeName(WrapMode w);
std::optional<WrapMode> WrapModeFromName(std::string_view name);

struct Keyframe {
  float time = 0;
  Vec3 value = Vec3::Zero();  // "active" curves use x: non zero is on
};

struct AnimationCurve {
  std::string target;  // "" for the animated object, else a relative child path
  AnimProperty property = AnimProperty::localPosition;
  bool step = false;
  std::vector<Keyframe> keys;  // in increasing time order

  bool stepped() const { return step || property == AnimProperty::active; }
  // The curve's value at `time` (keys must be in time order; no keys: zero).
  Vec3 Evaluate(float time) const;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds; 0 or less: the last key's time
  WrapMode wrap = WrapMode::once;
  std::vector<AnimationCurve> curves;

  // The length in use: `length`, or the last key's time when that is 0 or less.
  float Duration() const;
  // The time sampled `elapsed` seconds after Play, by the wrap mode.
  float WrapTime(double elapsed) const;
  // True once a `once` clip has run its length (other modes never finish).
  bool Finished(double elapsed) const;
};

// Writes every curve of `clip` at clip time `time` onto `root` and its
// children. A target path that names no child is skipped; `onMissingTarget`
// (when set) hears its path.
template <class F>
void SampleClip(const AnimationClip& clip, float time, GameObject& root, F&& onMissingTarget);
void SampleCurve(const AnimationCurve& curve, float time, GameObject& target);

template <>
struct ValueTraits<AnimationCurve> {
  static const char* Name() { return "AnimationCurve"; }
  static Json ToJson(const AnimationCurve& curve);
  // Returns false only when nothing usable is left (the curve is then dropped).
  static bool FromJson(const Json& j, AnimationCurve& out, const FieldContext& ctx);
};

template <>
struct ValueTraits<AnimationClip> {
  static const char* Name() { return "AnimationClip"; }
  static Json ToJson(const AnimationClip& clip);
  // Returns false when the value is not a clip at all (no object, no name).
  static bool FromJson(const Json& j, AnimationClip& out, const FieldContext& ctx);
};

// A clip list keeps its good clips when some are bad (each bad one is
// reported and left out), so one typo does not empty a door's clips.
template <>
struct ValueTraits<std::vector<AnimationClip>> {
  static const char* Name() { return "vector<AnimationClip>"; }
  static Json ToJson(const std::vector<AnimationClip>& clips);
  static bool FromJson(const Json& j, std::vector<AnimationClip>& out, const FieldContext& ctx);
};

}  // namespace morva

#include "platform/core/object.h"

namespace morva {

template <class F>
void SampleClip(const AnimationClip& clip, float time, GameObject& root, F&& onMissingTarget) {
  for (const AnimationCurve& curve : clip.curves) {
    GameObject* target = curve.target.empty() ? &root : root.FindChild(curve.target);
    if (!target) {
      onMissingTarget(curve.target);
      continue;
    }
    SampleCurve(curve, time, *target);
  }
}

}  // namespace morva
