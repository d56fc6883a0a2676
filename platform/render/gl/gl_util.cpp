/*
 * Compiles and links shader programs, asks for GL extensions, and does the matrix and culling
 * maths for drawing. Matrices are column-major, element (row, c) at m[c * 4 + row], and act on
 * column vectors. Multiplying Perspective by ViewOf gives the view-projection matrix that
 * FrustumOf cuts into planes, against which SphereVisible tests bounding spheres. The GL functions
 * need a current context; the maths does not.
 */
#include "platform/render/gl/gl_util.h"

#include <cmath>
#include <cstring>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace morva::gl {

namespace {

GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  // The header goes first because GLSL wants #version ahead of any other code.
  const char* parts[2] = {kShaderHeader, source};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed char, so an empty log still reads as a terminated string.
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)));
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + text.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

bool HasGlExtension(const char* name) {
#ifdef __EMSCRIPTEN__
  // WebGL names its extensions without the "GL_" of OpenGL's.
  const char* webName = std::strncmp(name, "GL_", 3) == 0 ? name + 3 : name;
  return emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(), webName);
#else
  return epoxy_has_gl_extension(name);
#endif
}

// Returns a program the caller must delete, or 0 with `error` set; failure paths free what was
// created.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Attached shaders are only marked here; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(std::max(length, 1)));
    glGetProgramInfoLog(program, length, nullptr, text.data());
    error = std::string("link: ") + text.data();
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The right operand acts first: (a * b) applied to a point is a applied to b's result.
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

// Takes w as 1 and drops the resulting w, so it suits affine matrices, not a projection.
Vec3 Mat4::TransformPoint(Vec3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void RotationMatrix(Quat q, float out[9]) {
  Vec3 x = q * Vec3::Right(), y = q * Vec3::Up(), z = q * Vec3::Forward();
  // Each column is a rotated unit axis.
  const float cols[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  for (int i = 0; i < 9; ++i) out[i] = cols[i];
}

// Scales first, then rotates, then translates. The bottom row stays as a default Mat4 has it.
Mat4 Compose(Vec3 position, Quat rotation, Vec3 scale) {
  float r[9];
  RotationMatrix(rotation, r);
  Mat4 out;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) out.m[c * 4 + row] = r[c * 3 + row] * s[c];
  out.m[12] = position.x;
  out.m[13] = position.y;
  out.m[14] = position.z;
  return out;
}

Mat4 ViewOf(Vec3 position, Quat rotation) {
  // The inverse of a rotation is its transpose; the translation follows.
  float r[9];
  RotationMatrix(rotation, r);
  Mat4 out;
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) out.m[c * 4 + row] = r[row * 3 + c];
  for (int row = 0; row < 3; ++row)
    out.m[12 + row] = -(out.m[row] * position.x + out.m[4 + row] * position.y + out.m[8 + row] * position.z);
  return out;
}

Mat4 Perspective(float verticalFovDegrees, float aspect, float nearClip, float farClip) {
  float f = 1.0f / std::tan(verticalFovDegrees * kDeg2Rad * 0.5f);
  Mat4 p;
  for (float& v : p.m) v = 0;
  p.m[0] = f / aspect;
  p.m[5] = f;
  // Maps view z from near..far to -1..1 after the divide by w, which m[11] sets to z. With near 1
  // and far 3, m[10] is 2 and m[14] is -3: z 1 gives -1/1, z 3 gives 3/3. The clips must differ.
  p.m[10] = (farClip + nearClip) / (farClip - nearClip);
  p.m[11] = 1;
  p.m[14] = -2 * farClip * nearClip / (farClip - nearClip);
  return p;
}

Frustum FrustumOf(const Mat4& viewProj) {
  // Rows of the column-major matrix: clip = row_i · (x, y, z, 1).
  auto row = [&](int i, int k) { return viewProj.m[k * 4 + i]; };
  Frustum f;
  const int axis[6] = {0, 0, 1, 1, 2, 2};
  const float sign[6] = {1, -1, 1, -1, 1, -1};
  for (int p = 0; p < 6; ++p) {
    float len = 0;
    // Inside means -w <= x, y, z <= w, so w + x >= 0 and w - x >= 0 give one pair of planes facing
    // inwards.
    for (int k = 0; k < 4; ++k) f.planes[p][k] = row(3, k) + sign[p] * row(axis[p], k);
    for (int k = 0; k < 3; ++k) len += f.planes[p][k] * f.planes[p][k];
    // Unit normals make plane values true distances, comparable with a radius.
    len = std::sqrt(len);
    if (len > 0)
      for (float& v : f.planes[p]) v /= len;
  }
  return f;
}

// Conservative: radius 2 at distance -1.5 stays, at -2.5 it goes, but a sphere just outside a
// corner may still pass.
bool SphereVisible(const Frustum& f, Vec3 c, float radius) {
  for (const auto& p : f.planes)
    if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
  return true;
}

}  // namespace morva::gl
