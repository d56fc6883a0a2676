// The easing curves against their closed forms, their end points, and the
// ease and loop names the tween requests use.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/tween/ease.h"

namespace morva {
namespace {

// Double precision like the closed forms that use it, so that rounding in the expected values
// stays far below the 2e-5 tolerance against the float results of Ease.
constexpr double kPiD = std::numbers::pi;

double PowerIn(double t, int n) { return std::pow(t, n); }
double PowerOut(double t, int n) { return 1 - std::pow(1 - t, n); }
// Two half-size power curves that meet at 0.5. The factor 2^(n-1) scales the first so that it
// arrives there: for n = 4 and t = 0.25 it gives 8 / 256 = 0.03125, and at t = 0.5 it gives 8 / 16
// = 0.5.
double PowerInOut(double t, int n) {
  return t < 0.5 ? std::pow(2, n - 1) * std::pow(t, n) : 1 - std::pow(-2 * t + 2, n) / 2;
}
// Four parabolas of equal steepness that touch 1 at t = 1/d, 2/d, 2.5/d and 1. Each later one dips
// less, to 0.75, 0.9375 and 0.984375. At t = 0.5 the second applies: 7.5625 * (0.5 - 0.54545)^2 +
// 0.75 = 0.765625. The tests of t must stay in rising order, since each relies on the ones before
// it having failed.
double BounceOut(double t) {
  const double k = 7.5625, d = 2.75;
  if (t < 1 / d) return k * t * t;
  if (t < 2 / d) return k * std::pow(t - 1.5 / d, 2) + 0.75;
  if (t < 2.5 / d) return k * std::pow(t - 2.25 / d, 2) + 0.9375;
  return k * std::pow(t - 2.625 / d, 2) + 0.984375;
}

struct Curve {
  EaseKind kind;
  std::function<double(double)> closedForm;  // on 0 < t < 1
};

// One row for each ease kind, in an order of its own: rows are found by their kind, not by their
// index. The in and in-out bounce rows are built from BounceOut by mirroring and halving it, so a
// change there moves all three.
std::vector<Curve> Curves() {
  // The overshoot of the back curves; the in-out form uses the larger r, about 2.595. With s,
  // easeInBack at t = 0.5 is 2.70158 * 0.125 - 1.70158 * 0.25 = -0.0876975, below its starting
  // value. The lambdas capture s and r by value because they outlive this call.
  const double s = 1.70158, r = s * 1.525;
  return {
      {EaseKind::linear, [](double t) { return t; }},
      {EaseKind::easeInQuad, [](double t) { return PowerIn(t, 2); }},
      {EaseKind::easeOutQuad, [](double t) { return PowerOut(t, 2); }},
      {EaseKind::easeInOutQuad, [](double t) { return PowerInOut(t, 2); }},
      {EaseKind::easeInCubic, [](double t) { return PowerIn(t, 3); }},
      {EaseKind::easeOutCubic, [](double t) { return PowerOut(t, 3); }},
      {EaseKind::easeInOutCubic, [](double t) { return PowerInOut(t, 3); }},
      {EaseKind::easeInQuart, [](double t) { return PowerIn(t, 4); }},
      {EaseKind::easeOutQuart, [](double t) { return PowerOut(t, 4); }},
      {EaseKind::easeInOutQuart, [](double t) { return PowerInOut(t, 4); }},
      {EaseKind::easeInQuint, [](double t) { return PowerIn(t, 5); }},
      {EaseKind::easeOutQuint, [](double t) { return PowerOut(t, 5); }},
      {EaseKind::easeInOutQuint, [](double t) { return PowerInOut(t, 5); }},
      {EaseKind::easeInSine, [](double t) { return 1 - std::cos(t * kPiD / 2); }},
      {EaseKind::easeOutSine, [](double t) { return std::sin(t * kPiD / 2); }},
      {EaseKind::easeInOutSine, [](double t) { return -(std::cos(kPiD * t) - 1) / 2; }},
      {EaseKind::easeInExpo, [](double t) { return std::pow(2, 10 * (t - 1)); }},
      {EaseKind::easeOutExpo, [](double t) { return 1 - std::pow(2, -10 * t); }},
      {EaseKind::easeInOutExpo,
       [](double t) { return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2; }},
      {EaseKind::easeInCirc, [](double t) { return 1 - std::sqrt(1 - t * t); }},
      {EaseKind::easeOutCirc, [](double t) { return std::sqrt(1 - std::pow(t - 1, 2)); }},
      {EaseKind::easeInOutCirc,
       [](double t) {
         return t < 0.5 ? (1 - std::sqrt(1 - std::pow(2 * t, 2))) / 2
                        : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
       }},
      {EaseKind::easeInBack, [s](double t) { return (s + 1) * t * t * t - s * t * t; }},
      {EaseKind::easeOutBack,
       [s](double t) { return 1 + (s + 1) * std::pow(t - 1, 3) + s * std::pow(t - 1, 2); }},
      {EaseKind::easeInOutBack,
       [r](double t) {
         // Both branches give 0.5 at t = 0.5, whatever r is: the first reduces to ((r + 1) - r) /
         // 2 and the second to (-(r + 1) + r + 2) / 2.
         return t < 0.5 ? std::pow(2 * t, 2) * ((r + 1) * 2 * t - r) / 2
                        : (std::pow(2 * t - 2, 2) * ((r + 1) * (t * 2 - 2) + r) + 2) / 2;
       }},
      {EaseKind::easeOutBounce, BounceOut},
      {EaseKind::easeInBounce, [](double t) { return 1 - BounceOut(1 - t); }},
      {EaseKind::easeInOutBounce,
       [](double t) { return t < 0.5 ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2; }},
      {EaseKind::easeInElastic,
       [](double t) { return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * (2 * kPiD / 3)); }},
      {EaseKind::easeOutElastic,
       [](double t) { return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPiD / 3)) + 1; }},
      {EaseKind::easeInOutElastic,
       [](double t) {
         // With this factor the sine's argument at t = 0.5 is -1.125 * c = -pi/2, so the sine is
         // -1 and both branches give 0.5.
         const double c = 2 * kPiD / 4.5;
         return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                        : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c)) / 2 + 1;
       }},
      {EaseKind::spring,
       [](double t) {
         // The wobble fades with (1 - t)^2.2 and the last factor falls from 2.2 to 1, so the
         // product is 0 at t = 0 and 1 at t = 1.
         return (std::sin(t * kPiD * (0.2 + 2.5 * t * t * t)) * std::pow(1 - t, 2.2) + t) *
                (1 + 1.2 * (1 - t));
       }},
      {EaseKind::punch, [](double t) { return std::pow(1 - t, 2) * std::sin(5 * kPiD * t); }},
  };
}

TEST(EaseCurves, FollowTheirClosedForms) {
  auto curves = Curves();
  // Stops the test when kEaseKindCount and the table differ in size, for example after a kind is
  // added without its closed form.
  ASSERT_EQ(curves.size(), static_cast<size_t>(kEaseKindCount));
  // The sample times fall in every piece of the bounce (0.3, 0.5, 0.75 and 0.97 each land in a
  // different one) and on both sides of the 0.5 where the in-out curves change branch. The end
  // points are left out: easeInExpo's closed form gives 2^-10 at 0, while Ease must give exactly
  // 0.
  for (const Curve& c : curves)
    for (double t : {0.05, 0.1, 0.25, 0.3, 0.45, 0.5, 0.55, 0.7, 0.75, 0.9, 0.97})
      EXPECT_NEAR(Ease(c.kind, static_cast<float>(t)), c.closedForm(t), 2e-5)
          << EaseName(c.kind) << " at t=" << t;
}

TEST(EaseCurves, KnownValues) {
  struct Case {
    EaseKind kind;
    float t, value;
  };
  // Literal results, so an error in the helper formulas above cannot hide one in Ease. For punch
  // at 0.1 the sine is at its peak, leaving 0.9^2 = 0.81. The first row names its type so that the
  // loop can deduce the element type for the others.
  for (auto [kind, t, value] : {Case{EaseKind::easeInQuad, 0.5f, 0.25f},
                                {EaseKind::easeOutCubic, 0.5f, 0.875f},
                                {EaseKind::easeInOutQuart, 0.25f, 0.03125f},
                                {EaseKind::easeOutBounce, 0.5f, 0.765625f},
                                {EaseKind::easeInExpo, 0.5f, 0.03125f},
                                {EaseKind::easeInBack, 0.5f, -0.0876975f},
                                {EaseKind::punch, 0.1f, 0.81f}})
    EXPECT_NEAR(Ease(kind, t), value, 1e-5) << EaseName(kind);
}

TEST(EaseCurves, StartAtZeroAndEndAtOne) {
  for (int i = 0; i < kEaseKindCount; ++i) {
    auto kind = static_cast<EaseKind>(i);
    // The start must be exact, while the end is allowed a small rounding error.
    EXPECT_EQ(Ease(kind, 0), 0.0f) << EaseName(kind);
    const float end = kind == EaseKind::punch ? 0.0f : 1.0f;  // punch swings back to where it began
    EXPECT_NEAR(Ease(kind, 1), end, 1e-6) << EaseName(kind);
    // Outside 0..1 the fraction is clamped.
    EXPECT_EQ(Ease(kind, -0.5f), Ease(kind, 0)) << EaseName(kind);
    EXPECT_EQ(Ease(kind, 1.5f), Ease(kind, 1)) << EaseName(kind);
  }
}

TEST(EaseNames, AreTheStoredOrderAndIgnoreCase) {
  // The position in this list is the enum's numeric value, which the loop below casts back, so
  // reordering either one alone fails the test.
  const char* names[] = {
      "easeInQuad",      "easeOutQuad",      "easeInOutQuad", "easeInCubic",    "easeOutCubic",
      "easeInOutCubic",  "easeInQuart",      "easeOutQuart",  "easeInOutQuart", "easeInQuint",
      "easeOutQuint",    "easeInOutQuint",   "easeInSine",    "easeOutSine",    "easeInOutSine",
      "easeInExpo",      "easeOutExpo",      "easeInOutExpo", "easeInCirc",     "easeOutCirc",
      "easeInOutCirc",   "linear",           "spring",        "easeInBounce",   "easeOutBounce",
      "easeInOutBounce", "easeInBack",       "easeOutBack",   "easeInOutBack",  "easeInElastic",
      "easeOutElastic",  "easeInOutElastic", "punch"};
  static_assert(std::size(names) == kEaseKindCount);
  for (int i = 0; i < kEaseKindCount; ++i) {
    EXPECT_EQ(EaseName(static_cast<EaseKind>(i)), names[i]);
    EXPECT_EQ(EaseFromName(names[i]), static_cast<EaseKind>(i)) << names[i];
  }
  EXPECT_EQ(EaseFromName("EASEOUTEXPO"), EaseKind::easeOutExpo);
  // Only a whole name matches: a trailing space is not trimmed, and a known name with something
  // after it is refused.
  for (const char* bad : {"", "easeInWobble", "easeInQuad ", "linear2"})
    EXPECT_EQ(EaseFromName(bad), std::nullopt) << '"' << bad << '"';

  struct Loop {
    const char* name;
    std::optional<LoopKind> kind;
  };
  for (auto [name, kind] : {Loop{"none", LoopKind::none},
                            {"loop", LoopKind::loop},
                            {"pingPong", LoopKind::pingPong},
                            {"PINGPONG", LoopKind::pingPong},
                            {"ping-pong", std::nullopt},
                            {"", std::nullopt}})
    EXPECT_EQ(LoopFromName(name), kind) << '"' << name << '"';
  EXPECT_EQ(LoopName(LoopKind::pingPong), "pingPong");
}

}  // namespace
}  // namespace morva
