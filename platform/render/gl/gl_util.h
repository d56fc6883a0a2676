#pragma once
// Small GL helpers: shader programs, column-major matrices for uniforms.
#include "platform/render/gl/gl_api.h"

#include <string>

#include "platform/core/math.h"

namespace morva::gl {

// A linked program, or 0 with `error` set (the compiler's own message).
// The sources start after the version line: kShaderHeader goes first.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

// 4x4 matrix, column-major as GL takes it: m[column * 4 + row].
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Mat4 operator*(const Mat4& o) const;
  Vec3 TransformPoint(Vec3 p) const;
};

// The six planes (a, b, c, d with a·x + b·y + c·z + d >= 0 inside) of the
// view volume of a view-projection matrix, and whether a sphere reaches into
// it. Used to skip objects the camera cannot see.
struct Frustum {
  float planes[6][4];
};
Frustum FrustumOf(const Mat4& viewProj);
bool SphereVisible(const Frustum& f, Vec3 centre, float radius);

// Translation, then rotation, then scale, applied to a point in that
// reverse order (scale first): the usual object-to-world matrix.
Mat4 Compose(Vec3 position, Quat rotation, Vec3 scale);
// The world-to-view matrix of an eye at `position` turned by `rotation`
// (the view looks along the eye's +z, as every object's forward).
Mat4 ViewOf(Vec3 position, Quat rotation);
// Perspective for a view that looks along +z; depth maps near..far to -1..1.
Mat4 Perspective(float verticalFovDegrees, float aspect, float nearClip, float farClip);
// Rotation part of a quaternion as a column-major 3x3.
void RotationMatrix(Quat q, float out[9]);

}  // namespace morva::gl
