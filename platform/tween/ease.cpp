/*
 * Maps a tween's elapsed fraction to its eased fraction, and converts ease and loop kinds to and
 * from text. `Ease` cleans its input once, so the helpers and formulas after it can rely on a
 * finite t in 0..1. The name functions use an enum's number as an index into a table, and the
 * reverse lookups cast the index back, so each table must keep its enum's order. No state is kept
 * between calls.
 */
#include "platform/tween/ease.h"

#include <array>
#include <cmath>

#include "platform/core/math.h"

namespace morva {
namespace {

// A name's position is its EaseKind number: "linear" stands at index 21, the value of
// EaseKind::linear. Too many names would not compile, but too few would leave empty views at the
// end, so change enum, count and table together.
constexpr std::array<std::string_view, kEaseKindCount> kEaseNames = {
    "easeInQuad",     "easeOutQuad",      "easeInOutQuad",  "easeInCubic", "easeOutCubic",  "easeInOutCubic",
    "easeInQuart",    "easeOutQuart",     "easeInOutQuart", "easeInQuint", "easeOutQuint",  "easeInOutQuint",
    "easeInSine",     "easeOutSine",      "easeInOutSine",  "easeInExpo",  "easeOutExpo",   "easeInOutExpo",
    "easeInCirc",     "easeOutCirc",      "easeInOutCirc",  "linear",      "spring",        "easeInBounce",
    "easeOutBounce",  "easeInOutBounce",  "easeInBack",     "easeOutBack", "easeInOutBack", "easeInElastic",
    "easeOutElastic", "easeInOutElastic", "punch",
};
constexpr std::array<std::string_view, kLoopKindCount> kLoopNames = {"none", "loop", "pingPong"};

// The length test comes first so that `b[i]` stays in range. Only A to Z are folded, whatever the
// locale.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

float Pow(float t, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}
float In(float t, int n) { return Pow(t, n); }
// The In curve turned half a circle: with n = 2, t = 0.5 gives 1 - 0.25 = 0.75, where In gives
// 0.25.
float Out(float t, int n) { return 1 - Pow(1 - t, n); }
float InOut(float t, int n) { return t < 0.5f ? Pow(2, n - 1) * Pow(t, n) : 1 - Pow(2 - 2 * t, n) / 2; }

// Four parabolas, each shifted so that its lowest point lies inside its own stretch. As k equals d
// squared, neighbours meet at height 1: at t = 2 / d the second gives 0.25 + 0.75. Changing one
// constant alone would open a jump.
float OutBounce(float t) {
  constexpr float k = 7.5625f, d = 2.75f;
  if (t < 1 / d) return k * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}

constexpr float kBack = 1.70158f;

}  // namespace

float Ease(EaseKind kind, float t) {
  // The finite test precedes the clamp, so NaN and both infinities give the start of the curve.
  // After this line the exact comparisons with 0 and 1 catch everything that was out of range.
  t = std::isfinite(t) ? Clamp01(t) : 0.0f;
  switch (kind) {
    case EaseKind::linear:
      return t;
    case EaseKind::easeInQuad:
      return In(t, 2);
    case EaseKind::easeOutQuad:
      return Out(t, 2);
    case EaseKind::easeInOutQuad:
      return InOut(t, 2);
    case EaseKind::easeInCubic:
      return In(t, 3);
    case EaseKind::easeOutCubic:
      return Out(t, 3);
    case EaseKind::easeInOutCubic:
      return InOut(t, 3);
    case EaseKind::easeInQuart:
      return In(t, 4);
    case EaseKind::easeOutQuart:
      return Out(t, 4);
    case EaseKind::easeInOutQuart:
      return InOut(t, 4);
    case EaseKind::easeInQuint:
      return In(t, 5);
    case EaseKind::easeOutQuint:
      return Out(t, 5);
    case EaseKind::easeInOutQuint:
      return InOut(t, 5);
    case EaseKind::easeInSine:
      return 1 - std::cos(t * kPi / 2);
    case EaseKind::easeOutSine:
      return std::sin(t * kPi / 2);
    case EaseKind::easeInOutSine:
      return (1 - std::cos(t * kPi)) / 2;
    case EaseKind::easeInExpo:
      // The bare formula gives 2^-10, about 0.001, at t = 0, so the start is pinned to avoid a
      // small jump.
      return t == 0 ? 0 : std::exp2(10 * (t - 1));
    case EaseKind::easeOutExpo:
      return t == 1 ? 1 : 1 - std::exp2(-10 * t);
    case EaseKind::easeInOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : 1 - std::exp2(10 - 20 * t) / 2;
    case EaseKind::easeInCirc:
      // The clamp keeps the operand of this root, and of those in the next two cases, from going
      // negative.
      return 1 - std::sqrt(1 - t * t);
    case EaseKind::easeOutCirc:
      return std::sqrt(1 - (1 - t) * (1 - t));
    case EaseKind::easeInOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (1 + std::sqrt(1 - (2 - 2 * t) * (2 - 2 * t))) / 2;
    case EaseKind::spring:
      // `std::pow` with a fractional exponent needs a base of at least 0, which the clamp ensures.
      // At t = 1 the sine term vanishes and both factors are 1.
      return (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
             (1 + 1.2f * (1 - t));
    case EaseKind::easeInBounce:
      return 1 - OutBounce(1 - t);
    case EaseKind::easeOutBounce:
      return OutBounce(t);
    case EaseKind::easeInOutBounce:
      return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    case EaseKind::easeInBack:
      // Runs below 0 until t reaches about 0.63: t = 0.5 gives about -0.088. Code using the result
      // must accept values outside 0..1.
      return t * t * ((kBack + 1) * t - kBack);
    case EaseKind::easeOutBack: {
      float u = t - 1;
      return 1 + u * u * ((kBack + 1) * u + kBack);
    }
    case EaseKind::easeInOutBack: {
      constexpr float r = kBack * 1.525f;
      float u = 2 * t;
      if (t < 0.5f) return u * u * ((r + 1) * u - r) / 2;
      // Moves u from 1..2 to -1..0, so the second half ends exactly at 1.
      u -= 2;
      return (u * u * ((r + 1) * u + r) + 2) / 2;
    }
    case EaseKind::easeInElastic:
      // Without this the formula would start at about -0.0005 instead of 0.
      if (t == 0 || t == 1) return t;
      return -std::exp2(10 * t - 10) * std::sin((10 * t - 10.75f) * (2 * kPi / 3));
    case EaseKind::easeOutElastic:
      if (t == 0 || t == 1) return t;
      return std::exp2(-10 * t) * std::sin((10 * t - 0.75f) * (2 * kPi / 3)) + 1;
    case EaseKind::easeInOutElastic: {
      if (t == 0 || t == 1) return t;
      constexpr float c = 2 * kPi / 4.5f;
      return t < 0.5f ? -std::exp2(20 * t - 10) * std::sin((20 * t - 11.125f) * c) / 2
                      : std::exp2(10 - 20 * t) * std::sin((20 * t - 11.125f) * c) / 2 + 1;
    }
    case EaseKind::punch:
      if (t == 1) return 0;
      // The squared factor shrinks each swing: t = 0.1 gives 0.81 and t = 0.3 gives -0.49.
      return (1 - t) * (1 - t) * std::sin(5 * kPi * t);
  }
  // Reached only when `kind` holds a number outside the enum, which then eases as linear.
  return t;
}

std::string_view EaseName(EaseKind kind) {
  auto i = static_cast<int>(kind);
  // The range test runs on the signed value, because a negative number cast to size_t would become
  // a huge index.
  return i >= 0 && i < kEaseKindCount ? kEaseNames[static_cast<size_t>(i)] : std::string_view{};
}

std::optional<EaseKind> EaseFromName(std::string_view name) {
  for (size_t i = 0; i < kEaseNames.size(); ++i)
    if (SameIgnoringCase(kEaseNames[i], name)) return static_cast<EaseKind>(i);
  return std::nullopt;
}

std::string_view LoopName(LoopKind kind) {
  auto i = static_cast<int>(kind);
  return i >= 0 && i < kLoopKindCount ? kLoopNames[static_cast<size_t>(i)] : std::string_view{};
}

std::optional<LoopKind> LoopFromName(std::string_view name) {
  for (size_t i = 0; i < kLoopNames.size(); ++i)
    if (SameIgnoringCase(kLoopNames[i], name)) return static_cast<LoopKind>(i);
  return std::nullopt;
}

}  // namespace morva
