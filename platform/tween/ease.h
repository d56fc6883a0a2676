#pragma once
// Easing curves and loop kinds of the tween library, with their names.
//
// `Ease(kind, t)` maps the fraction of a tween's time that has passed
// (0..1) to the fraction of the way it has come. The curves, with
// s = 1.70158 for the "back" family:
//
//   linear          t
//   easeInQuad      t^2              easeOutQuad     1 - (1-t)^2
//   easeInCubic     t^3              easeOutCubic    1 - (1-t)^3
//   easeInQuart     t^4              easeOutQuart    1 - (1-t)^4
//   easeInQuint     t^5              easeOutQuint    1 - (1-t)^5
//   easeInOutQuad/Cubic/Quart/Quint (power n):
//                   t < 1/2: 2^(n-1) t^n,  else 1 - (2-2t)^n / 2
//   easeInSine      1 - cos(t pi/2)  easeOutSine     sin(t pi/2)
//   easeInOutSine   (1 - cos(t pi)) / 2
//   easeInExpo      2^(10(t-1)), 0 at t = 0
//   easeOutExpo     1 - 2^(-10t), 1 at t = 1
//   easeInOutExpo   t < 1/2: 2^(20t-10) / 2,  else 1 - 2^(10-20t) / 2  (0 at 0, 1 at 1)
//   easeInCirc      1 - sqrt(1-t^2)  easeOutCirc     sqrt(1-(1-t)^2)
//   easeInOutCirc   t < 1/2: (1 - sqrt(1-4t^2)) / 2,  else (1 + sqrt(1-(2-2t)^2)) / 2
//   easeInBack      t^2 ((s+1)t - s)
//   easeOutBack     1 + u^2 ((s+1)u + s), u = t-1
//   easeInOutBack   with r = 1.525 s:  t < 1/2: (2t)^2 ((r+1)2t - r) / 2,
//                   else ((2t-2)^2 ((r+1)(2t-2) + r) + 2) / 2
//   easeOutBounce   with k = 7.5625, d = 2.75:
//                   t < 1/d:    k t^2
//                   t < 2/d:    k (t - 1.5/d)^2 + 0.75
//                   t < 2.5/d:  k (t - 2.25/d)^2 + 0.9375
//                   else        k (t - 2.625/d)^2 + 0.984375
//   easeInBounce    1 - easeOutBounce(1-t)
//   easeInOutBounce t < 1/2: easeInBounce(2t) / 2,  else (1 + easeOutBounce(2t-1)) / 2
//   easeInElastic   -2^(10t-10) sin((10t - 10.75) 2pi/3)        (0 at 0, 1 at 1)
//   easeOutElastic  2^(-10t) sin((10t - 0.75) 2pi/3) + 1         (0 at 0, 1 at 1)
//   easeInOutElastic with c = 2pi/4.5:  t < 1/2: -2^(20t-10) sin((20t - 11.125) c) / 2,
//                   else 2^(10-20t) sin((20t - 11.125) c) / 2 + 1  (0 at 0, 1 at 1)
//   spring          (sin(t pi (0.2 + 2.5 t^3)) (1-t)^2.2 + t) (1 + 1.2 (1-t))
//                   overshoots and settles at 1
//   punch           (1-t)^2 sin(5 pi t): swings out and back, 0 at both ends
//
// Every curve but punch goes from 0 at t = 0 to 1 at t = 1. t outside 0..1
// is clamped.
#include <optional>
#include <string_view>

namespace morva {

// In this order; the values are the stored numbers of scene settings.
enum class EaseKind {
  easeInQuad,
  easeOutQuad,
  easeInOutQuad,
  easeInCubic,
  easeOutCubic,
  easeInOutCubic,
  easeInQuart,
  easeOutQuart,
  easeInOutQuart,
  easeInQuint,
  easeOutQuint,
  easeInOutQuint,
  easeInSine,
  easeOutSine,
  easeInOutSine,
  easeInExpo,
  easeOutExpo,
  easeInOutExpo,
  easeInCirc,
  easeOutCirc,
  easeInOutCirc,
  linear,
  spring,
  easeInBounce,
  easeOutBounce,
  easeInOutBounce,
  easeInBack,
  easeOutBack,
  easeInOutBack,
  easeInElastic,
  easeOutElastic,
  easeInOutElastic,
  punch,
};
inline constexpr int kEaseKindCount = 33;

// What a tween does when its time is up: none ends it, loop starts it over
// from its start value, pingPong runs it back to the start and forth again.
enum class LoopKind { none, loop, pingPong };
inline constexpr int kLoopKindCount = 3;

float Ease(EaseKind kind, float t);

// "easeInQuad" ... "punch"; the name of a value out of range is "".
std::string_view EaseName(EaseKind kind);
// Names compare without regard to case; an unknown name gives nullopt.
std::optional<EaseKind> EaseFromName(std::string_view name);

std::string_view LoopName(LoopKind kind);  // "none", "loop", "pingPong"
std::optional<LoopKind> LoopFromName(std::string_view name);

}  // namespace morva
