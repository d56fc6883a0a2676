/*
 * Holds the arithmetic and the scene-file format of clips. In playback, elapsed time goes through
 * WrapTime to a position in the clip, Evaluate interpolates the keys there, and SampleCurve writes
 * the value to the target. Reading goes from clip list to clip to curve to key, reports problems
 * through the context and drops a bad item at the lowest level it can. Evaluate depends on keys in
 * ascending time order, which the reader enforces but a curve built in code must bring itself.
 */
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "platform/ui/graphic.h"

namespace morva {

namespace {

// The position in this array is cast to and from AnimProperty, so the order must match the
// enumerators.
constexpr std::array<std::string_view, 5> kPropertyNames = {"localPosition", "localEulerAngles", "localScale",
                                                            "active", "fillAmount"};
// Indexed by WrapMode in the same way; a reordering would change which mode a scene file's word
// selects.
constexpr std::array<std::string_view, 3> kWrapNames = {"once", "loop", "pingPong"};

bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A key's value for `property`, or nullopt (with a problem line) when it has
// the wrong shape.
std::optional<Vec3> KeyValue(const Json& j, AnimProperty property, const FieldContext& ctx,
                             const std::string& where) {
  if (property == AnimProperty::active) {
    // On/off is kept in x as 1 or 0, so that all properties share one key type. Any nonzero number
    // counts as on: 0.5 becomes 1.
    if (j.is_boolean()) return Vec3{j.get<bool>() ? 1.0f : 0.0f, 0, 0};
    if (j.is_number()) return Vec3{j.get<double>() != 0 ? 1.0f : 0.0f, 0, 0};
    ctx.Problem(where + ": expected true or false, got " + j.dump());
    return std::nullopt;
  }
  if (property == AnimProperty::fillAmount) {
    if (j.is_number() && std::isfinite(j.get<double>())) return Vec3{j.get<float>(), 0, 0};
    ctx.Problem(where + ": expected a number, got " + j.dump());
    return std::nullopt;
  }
  std::vector<std::string> problems;
  FieldContext local = ctx;
  // The vector reader's own messages go to a list that is thrown away, so a bad value gives one
  // line naming the key instead of several.
  local.problems = &problems;
  Vec3 v = Vec3::Zero();
  if (!ValueTraits<Vec3>::FromJson(j, v, local) || !IsFinite(v)) {
    ctx.Problem(where + ": expected [x, y, z], got " + j.dump());
    return std::nullopt;
  }
  return v;
}

}  // namespace

std::string_view AnimPropertyName(AnimProperty p) {
  auto i = static_cast<size_t>(p);
  // A value outside the table gives an empty name instead of reading past the array.
  return i < kPropertyNames.size() ? kPropertyNames[i] : std::string_view{};
}

std::optional<AnimProperty> AnimPropertyFromName(std::string_view name) {
  for (size_t i = 0; i < kPropertyNames.size(); ++i)
    if (kPropertyNames[i] == name) return static_cast<AnimProperty>(i);
  return std::nullopt;
}

std::string_view WrapModeName(WrapMode w) {
  auto i = static_cast<size_t>(w);
  return i < kWrapNames.size() ? kWrapNames[i] : std::string_view{};
}

std::optional<WrapMode> WrapModeFromName(std::string_view name) {
  for (size_t i = 0; i < kWrapNames.size(); ++i)
    if (kWrapNames[i] == name) return static_cast<WrapMode>(i);
  return std::nullopt;
}

// ---- Sampling ---------------------------------------------------------------

Vec3 AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return Vec3::Zero();
  // These two checks hold the end values outside the keyed range. They also leave `time` strictly
  // between the first and last key, so the search below finds neither begin() nor end(), and both
  // `next` and the key before it exist.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // The first key after `time`; the one before it is at or before `time`.
  auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  // Holds the earlier key until the next one's time. At exactly that time the search has already
  // moved on, so the new value applies at once.
  if (stepped()) return a.value;
  const float span = b.time - a.time;
  if (span <= 0) return b.value;
  // With keys at 0, 1 and 3 and time 2, a is the key at 1 and b the one at 3, so the fraction is
  // (2 - 1) / 2 = 0.5.
  return Lerp(a.value, b.value, (time - a.time) / span);
}

float AnimationClip::Duration() const {
  // A positive finite length wins even when the keys end earlier or later. Otherwise the latest
  // key decides: curves ending at 1.5 and 2 give 2.
  if (length > 0 && std::isfinite(length)) return length;
  float last = 0;
  for (const AnimationCurve& c : curves)
    if (!c.keys.empty()) last = std::max(last, c.keys.back().time);
  return last;
}

float AnimationClip::WrapTime(double elapsed) const {
  const double len = Duration();
  // Also catches a clip without duration, which would make fmod divide by zero.
  if (elapsed <= 0 || len <= 0) return 0;
  switch (wrap) {
    case WrapMode::loop:
      // With length 2, 2.5 gives 0.5 and exactly 2 gives 0, so a full round lands on the first
      // pose, not the last.
      return static_cast<float>(std::fmod(elapsed, len));
    case WrapMode::pingPong: {
      // One period is there and back. With length 2, elapsed 3 is one second into the return and
      // gives 4 - 3 = 1; elapsed 5 has begun again and also gives 1.
      const double phase = std::fmod(elapsed, 2 * len);
      return static_cast<float>(phase <= len ? phase : 2 * len - phase);
    }
    case WrapMode::once:
    default:
      return static_cast<float>(std::min(elapsed, len));
  }
}

bool AnimationClip::Finished(double elapsed) const {
  // Expects the unwrapped time. A `once` clip of zero duration is finished at elapsed 0, so it is
  // sampled a single time and then stops.
  return wrap == WrapMode::once && elapsed >= static_cast<double>(Duration());
}

void SampleCurve(const AnimationCurve& curve, float time, GameObject& target) {
  // Evaluate returns zero for a curve without keys, which would move the target to its parent's
  // origin or shrink it to nothing.
  if (curve.keys.empty()) return;
  const Vec3 v = curve.Evaluate(time);
  Transform& t = target.transform();
  switch (curve.property) {
    case AnimProperty::localPosition:
      t.localPosition = v;
      break;
    case AnimProperty::localEulerAngles:
      t.SetLocalEulerAngles(v);
      break;
    case AnimProperty::localScale:
      t.localScale = v;
      break;
    case AnimProperty::active: {
      const bool on = v.x != 0;
      // Called only on a change, so a held value does not set the same state again on each sample.
      if (target.activeSelf() != on) target.SetActive(on);
      break;
    }
    case AnimProperty::fillAmount:
      // A target without an Image is passed over silently. The clamp is needed because the reader
      // accepts any finite number.
      if (Image* image = target.GetComponent<Image>()) image->fillAmount = std::clamp(v.x, 0.0f, 1.0f);
      break;
  }
}

// ---- JSON -------------------------------------------------------------------

Json ValueTraits<AnimationCurve>::ToJson(const AnimationCurve& curve) {
  Json keys = Json::array();
  for (const Keyframe& k : curve.keys) {
    // Writes the shape KeyValue reads back for the property: a boolean, a number or a vector.
    Json value = curve.property == AnimProperty::active       ? Json(k.value.x != 0)
                 : curve.property == AnimProperty::fillAmount ? Json(k.value.x)
                                                              : ValueTraits<Vec3>::ToJson(k.value);
    keys.push_back({{"time", k.time}, {"value", std::move(value)}});
  }
  Json out = {
      {"target", curve.target}, {"property", std::string(AnimPropertyName(curve.property))}, {"keys", keys}};
  if (curve.step) out["step"] = true;
  return out;
}

bool ValueTraits<AnimationCurve>::FromJson(const Json& j, AnimationCurve& out, const FieldContext& ctx) {
  if (!j.is_object()) {
    ctx.Problem("curve: expected an object, got " + j.dump());
    return false;
  }
  // Filled locally and moved to `out` only at the end, so a refused curve leaves the caller's
  // value untouched.
  AnimationCurve curve;
  if (auto it = j.find("target"); it != j.end()) {
    if (!it->is_string()) {
      ctx.Problem("curve: \"target\" must be a child path, got " + it->dump());
      return false;
    }
    curve.target = it->get<std::string>();
  }
  const std::string label = "curve '" + curve.target + "'";
  auto prop = j.find("property");
  std::optional<AnimProperty> property;
  if (prop != j.end() && prop->is_string()) property = AnimPropertyFromName(prop->get<std::string>());
  if (!property) {
    ctx.Problem(label + ": unknown property " + (prop == j.end() ? std::string("(none)") : prop->dump()) +
                " (localPosition, localEulerAngles, localScale, active or fillAmount)");
    return false;
  }
  curve.property = *property;
  const std::string where = label + " " + std::string(AnimPropertyName(curve.property));
  // A malformed flag is reported but does not cost the curve, unlike a bad target or property,
  // without which there is nothing definite to animate.
  if (auto it = j.find("step"); it != j.end()) {
    if (it->is_boolean())
      curve.step = it->get<bool>();
    else
      ctx.Problem(where + ": \"step\" must be true or false, got " + it->dump());
  }
  auto keys = j.find("keys");
  if (keys == j.end() || !keys->is_array()) {
    ctx.Problem(where + ": expected \"keys\": [ {\"time\": ..., \"value\": ...}, ... ]");
    return false;
  }
  for (size_t i = 0; i < keys->size(); ++i) {
    const Json& k = (*keys)[i];
    const std::string keyWhere = where + " key " + std::to_string(i);
    if (!k.is_object() || !k.contains("time") || !k.contains("value") || !k["time"].is_number()) {
      ctx.Problem(keyWhere + ": expected {\"time\": seconds, \"value\": ...}, got " + k.dump());
      continue;
    }
    const double time = k["time"].get<double>();
    if (!std::isfinite(time) || time < 0) {
      ctx.Problem(keyWhere + ": time must be 0 or more, got " + k["time"].dump());
      continue;
    }
    // Compared as float because that is how times are stored: 1.0 and 1.00000001 round to the same
    // value, so the second is refused. The comparison is with the last key kept, so times 0, 2, 1,
    // 3 leave 0, 2, 3.
    if (!curve.keys.empty() && static_cast<float>(time) <= curve.keys.back().time) {
      ctx.Problem(keyWhere + ": time " + k["time"].dump() + " is not after the previous key's");
      continue;
    }
    std::optional<Vec3> value = KeyValue(k["value"], curve.property, ctx, keyWhere);
    // KeyValue has already reported the problem; only this key is lost.
    if (!value) continue;
    curve.keys.push_back({static_cast<float>(time), *value});
  }
  if (curve.keys.empty()) {
    ctx.Problem(where + ": no usable key; the curve is left out");
    return false;
  }
  out = std::move(curve);
  return true;
}

Json ValueTraits<AnimationClip>::ToJson(const AnimationClip& clip) {
  Json curves = Json::array();
  for (const AnimationCurve& c : clip.curves) curves.push_back(ValueTraits<AnimationCurve>::ToJson(c));
  return {{"name", clip.name},
          {"length", clip.length},
          {"wrap", std::string(WrapModeName(clip.wrap))},
          {"curves", std::move(curves)}};
}

bool ValueTraits<AnimationClip>::FromJson(const Json& j, AnimationClip& out, const FieldContext& ctx) {
  // A name is required because clips are found and played by it. The excerpt in the message is cut
  // to 120 characters, as a clip's JSON can be long.
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string() ||
      j["name"].get<std::string>().empty()) {
    ctx.Problem("clip: expected an object with a \"name\", got " + j.dump().substr(0, 120));
    return false;
  }
  AnimationClip clip;
  clip.name = j["name"].get<std::string>();
  // Copied so the clip's name can be added to the location passed on to its curves, without
  // altering the caller's context.
  FieldContext local = ctx;
  local.where = ctx.where.empty() ? "clip '" + clip.name + "'" : ctx.where + ": clip '" + clip.name + "'";
  if (auto it = j.find("length"); it != j.end()) {
    if (it->is_number() && std::isfinite(it->get<double>()))
      clip.length = it->get<float>();
    else
      local.Problem("\"length\" must be a number of seconds, got " + it->dump());
  }
  if (auto it = j.find("wrap"); it != j.end()) {
    std::optional<WrapMode> wrap;
    if (it->is_string()) wrap = WrapModeFromName(it->get<std::string>());
    if (wrap)
      clip.wrap = *wrap;
    else
      local.Problem("unknown wrap mode " + it->dump() + " (once, loop or pingPong); once is used");
  }
  if (auto it = j.find("curves"); it != j.end()) {
    if (!it->is_array()) {
      local.Problem("\"curves\" must be an array, got " + it->dump().substr(0, 120));
    } else {
      for (const Json& c : *it) {
        AnimationCurve curve;
        // A refused curve is left out and the rest are kept; the clip is accepted even when none
        // remain.
        if (ValueTraits<AnimationCurve>::FromJson(c, curve, local)) clip.curves.push_back(std::move(curve));
      }
    }
  }
  out = std::move(clip);
  return true;
}

Json ValueTraits<std::vector<AnimationClip>>::ToJson(const std::vector<AnimationClip>& clips) {
  Json a = Json::array();
  for (const AnimationClip& c : clips) a.push_back(ValueTraits<AnimationClip>::ToJson(c));
  return a;
}

bool ValueTraits<std::vector<AnimationClip>>::FromJson(const Json& j, std::vector<AnimationClip>& out,
                                                       const FieldContext& ctx) {
  if (!j.is_array()) {
    ctx.Problem("expected an array of clips, got " + j.dump().substr(0, 120));
    return false;
  }
  std::vector<AnimationClip> result;
  std::set<std::string, std::less<>> names;
  for (const Json& c : j) {
    AnimationClip clip;
    if (!ValueTraits<AnimationClip>::FromJson(c, clip, ctx)) continue;
    // Names are recorded only after a clip has been read successfully, so a refused entry does not
    // block a later good one of the same name.
    if (!names.insert(clip.name).second) {
      ctx.Problem("clip '" + clip.name + "' is listed twice; the second one is left out");
      continue;
    }
    result.push_back(std::move(clip));
  }
  // Replaces the caller's list as a whole. An array whose clips were all refused still succeeds
  // and gives an empty list, while a value that is not an array leaves `out` as it was.
  out = std::move(result);
  return true;
}

}  // namespace morva
