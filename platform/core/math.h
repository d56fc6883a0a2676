/*
 * Supplies the vector, quaternion, colour and rectangle arithmetic that transforms build on.
 * Values are copied and operations return new ones, apart from the compound assignments on Vec3,
 * so nothing here shares state. The short operations are defined inline, while the longer
 * quaternion work is declared here and defined in math.cpp.
 */
#pragma once
// Small value types for positions, rotations and colours. Angles given in
// degrees follow the usual game convention: Euler angles applied Z, then X,
// then Y, in a left-handed, Y-up world (forward is +Z).
#include <cmath>

namespace morva {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // Compares components exactly, without a tolerance, so two results that differ by rounding are
  // unequal. The other value types compare the same way.
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  constexpr bool operator==(const Vec3&) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 Normalized() const {
    float l = Length();
    // A vector too short to have a reliable direction becomes zero instead of being divided by
    // almost nothing. Callers such as LookRotation test for that zero length.
    return l > 1e-6f ? *this / l : Vec3{};
  }
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Operand order sets the sign: Cross(Up, Forward) is Right, and swapping the two gives the
// opposite direction.
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
// t is not clamped, so values outside 0 to 1 extrapolate beyond a or b.
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Quat {
  // The default is the identity rotation, with w at 1; four zeros would not be a rotation.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr bool operator==(const Quat&) const = default;
  static constexpr Quat Identity() { return {0, 0, 0, 1}; }
  static Quat AngleAxis(float degrees, Vec3 axis);
  // Rotation by Euler angles in degrees (Z first, then X, then Y).
  static Quat Euler(Vec3 degrees);
  // Euler angles in degrees, each in [0, 360).
  Vec3 ToEuler() const;
  // Negating the vector part inverts a unit quaternion only. For another length the result must
  // also be divided by the squared length, so normalize first.
  Quat Inverse() const { return {-x, -y, -z, w}; }
  // A length below 1e-9 yields the identity rather than a division by almost zero.
  Quat Normalized() const;
  static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
  // Takes the shorter way between a and b, and does not clamp t.
  static Quat Slerp(Quat a, Quat b, float t);
};
Quat operator*(Quat a, Quat b);
Vec3 operator*(Quat q, Vec3 v);
float AngleBetween(Quat a, Quat b);  // degrees

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  // The left and top-of-range tests differ: x and y themselves are inside, x + width and y +
  // height are not. Rectangles that share an edge therefore do not both claim a point on it, and a
  // zero width or height contains nothing.
  constexpr bool Contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  constexpr bool operator==(const Rect&) const = default;
};

// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Also unclamped: LerpF(10, 20, 1.5) is 25. Pass t through Clamp01 first where overshoot is
// unwanted.
inline float LerpF(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace morva
