/*
 * Builds four unit shapes as plain triangle lists and keeps each in its own vertex array on the
 * GPU. BuildShape needs no GL, while ShapeMeshes uploads its results once and later only binds
 * them. The shape's enum value is the index into the arrays, both when they are filled and when
 * Bind reads them. A GL context must be current when a ShapeMeshes is made, used and destroyed.
 */
#include "platform/render/gl/meshes.h"

#include <cmath>
#include <cstddef>

#include "platform/core/math.h"

namespace morva::gl {

namespace {

void Push(std::vector<Vertex>& out, Vec3 p, Vec3 n, float u, float v) {
  out.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
}

// Two triangles a-b-c and a-c-d of a face whose corners run so that
// (b - a) x (c - a) points along the face's outward normal.
void Face(std::vector<Vertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  // Corners a and c are stored twice because the lists have no index buffer.
  Push(out, a, n, 0, 0);
  Push(out, b, n, 1, 0);
  Push(out, c, n, 1, 1);
  Push(out, a, n, 0, 0);
  Push(out, c, n, 1, 1);
  Push(out, d, n, 0, 1);
}

// Gives 36 vertices. Corners are not shared between faces, since each face needs its own flat
// normal. The texture's direction differs from face to face here; the scene shader works out its
// own coordinates for boxes.
std::vector<Vertex> Box() {
  std::vector<Vertex> v;
  const float h = 0.5f;
  // Each face: corners counter-clockwise seen from outside in a
  // right-handed reading of the axes, which is what Face() wants.
  Face(v, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
  Face(v, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
  Face(v, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
  Face(v, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
  Face(v, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
  Face(v, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
  return v;
}

std::vector<Vertex> Cylinder() {
  std::vector<Vertex> v;
  const int n = 24;
  const float r = 0.5f, h = 0.5f;
  for (int i = 0; i < n; ++i) {
    // Both ends of the slice are computed from i, so the last one ends at u = 1; wrapping it back
    // to 0 would squeeze the whole texture backwards into that slice.
    float a0 = 2 * kPi * static_cast<float>(i) / n, a1 = 2 * kPi * static_cast<float>(i + 1) / n;
    Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
    Vec3 p0 = d0 * r, p1 = d1 * r;
    float u0 = static_cast<float>(i) / n, u1 = static_cast<float>(i + 1) / n;
    Vec3 b0 = p0 + Vec3{0, -h, 0}, b1 = p1 + Vec3{0, -h, 0}, t0 = p0 + Vec3{0, h, 0}, t1 = p1 + Vec3{0, h, 0};
    // Side: outward is d; (t0 - b0) x (b1 - b0) = up x tangent points out.
    Push(v, b0, d0, u0, 0);
    Push(v, t0, d0, u0, 1);
    Push(v, t1, d1, u1, 1);
    Push(v, b0, d0, u0, 0);
    Push(v, t1, d1, u1, 1);
    Push(v, b1, d1, u1, 0);
    // Caps.
    Vec3 top{0, h, 0}, bottom{0, -h, 0};
    // The two caps list the rim in opposite orders, t1 before t0 and b0 before b1, so that both
    // wind outward. Their texture is a disc cut from the middle of the picture.
    Push(v, top, {0, 1, 0}, 0.5f, 0.5f);
    Push(v, t1, {0, 1, 0}, 0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f);
    Push(v, t0, {0, 1, 0}, 0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f);
    Push(v, bottom, {0, -1, 0}, 0.5f, 0.5f);
    Push(v, b0, {0, -1, 0}, 0.5f + d0.x * 0.5f, 0.5f + d0.z * 0.5f);
    Push(v, b1, {0, -1, 0}, 0.5f + d1.x * 0.5f, 0.5f + d1.z * 0.5f);
  }
  return v;
}

std::vector<Vertex> Sphere() {
  std::vector<Vertex> v;
  const int rings = 12, segments = 20;
  auto at = [&](int ring, int seg) {
    // Ring 0 is the bottom pole and ring 12 the top, so v grows upwards. At the poles one triangle
    // of each patch shrinks to practically nothing and draws nothing.
    float t = kPi * static_cast<float>(ring) / rings, p = 2 * kPi * static_cast<float>(seg) / segments;
    Vec3 d{std::sin(t) * std::cos(p), -std::cos(t), std::sin(t) * std::sin(p)};
    return Vertex{d.x * 0.5f,
                  d.y * 0.5f,
                  d.z * 0.5f,
                  d.x,
                  d.y,
                  d.z,
                  static_cast<float>(seg) / segments,
                  static_cast<float>(ring) / rings};
  };
  for (int ring = 0; ring < rings; ++ring)
    for (int seg = 0; seg < segments; ++seg) {
      Vertex a = at(ring, seg), b = at(ring + 1, seg), c = at(ring + 1, seg + 1), d = at(ring, seg + 1);
      // From the bottom pole up: a (low) -> b (high) -> c is outward with
      // the segment angle growing towards +z.
      for (const Vertex& x : {a, b, c, a, c, d}) v.push_back(x);
    }
  return v;
}

std::vector<Vertex> Quad() {
  std::vector<Vertex> v;
  const float h = 0.5f;
  // Faces -z, towards an eye that looks along +z.
  Face(v, {h, -h, 0}, {-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {0, 0, -1});
  return v;
}

}  // namespace

std::vector<Vertex> BuildShape(Shape shape) {
  // Without a default label a compiler can warn when a shape is added; a value outside the enum
  // falls through to the box.
  switch (shape) {
    case Shape::Box:
      return Box();
    case Shape::Cylinder:
      return Cylinder();
    case Shape::Sphere:
      return Sphere();
    case Shape::Quad:
      return Quad();
  }
  return Box();
}

ShapeMeshes::ShapeMeshes() {
  glGenVertexArrays(4, vao_);
  glGenBuffers(4, vbo_);
  for (int i = 0; i < 4; ++i) {
    // Relies on the enumerators being 0 to 3. A new shape needs larger arrays and a higher count
    // here and in the destructor.
    std::vector<Vertex> verts = BuildShape(static_cast<Shape>(i));
    count_[i] = static_cast<GLsizei>(verts.size());
    glBindVertexArray(vao_[i]);
    // Must be bound before the attribute pointers are set, because each pointer call records the
    // current buffer in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[i]);
    // GL copies the data, so the vector may die at the end of the pass.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    // Locations 0, 1 and 2 must match the layout numbers in the scene's vertex shader.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
  }
  // Unbound so that later attribute calls cannot alter the last shape.
  glBindVertexArray(0);
}

ShapeMeshes::~ShapeMeshes() {
  glDeleteBuffers(4, vbo_);
  glDeleteVertexArrays(4, vao_);
}

GLsizei ShapeMeshes::Bind(Shape shape) const {
  int i = static_cast<int>(shape);
  // Leaves the array bound for the caller's draw call. The index is not range-checked.
  glBindVertexArray(vao_[i]);
  return count_[i];
}

}  // namespace morva::gl
