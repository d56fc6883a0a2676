#pragma once
// The four shapes a MeshRenderer names, each one vertex array made once.
// Unit sizes: the box spans -0.5 .. 0.5 on each axis, the cylinder has
// radius 0.5 and height 1 along y, the sphere radius 0.5, the quad is the
// unit square in the x/y plane. Vertices carry position, normal and a
// texture coordinate; triangles wind so that the outward normal is
// (b - a) x (c - a).
#include "platform/render/gl/gl_api.h"

#include <string_view>
#include <vector>

#include "platform/render/view_components.h"

namespace morva::gl {

struct Vertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
};

using Shape = MeshShape;

// The shape a name stands for; unknown names are boxes.
inline Shape ShapeNamed(std::string_view name) { return MeshShapeNamed(name); }

// CPU-side geometry (tested headless).
std::vector<Vertex> BuildShape(Shape shape);

class ShapeMeshes {
 public:
  ShapeMeshes();
  ~ShapeMeshes();
  ShapeMeshes(const ShapeMeshes&) = delete;
  ShapeMeshes& operator=(const ShapeMeshes&) = delete;
  // Binds the shape's vertex array and returns its vertex count.
  GLsizei Bind(Shape shape) const;

 private:
  GLuint vao_[4] = {}, vbo_[4] = {};
  GLsizei count_[4] = {};
};

}  // namespace morva::gl
