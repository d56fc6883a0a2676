#pragma once
// What the 3D view shows, as scene data. These components are plain settings:
// headless runs keep them and never draw; the desktop renderer reads them
// every frame from the objects that are active in the hierarchy. The settings
// given by name (a shape, a material, a lamp's kind) are resolved when they
// are set, so a frame reads what they stand for and compares no names.
//
// Sizes are in world units before the object's own scale: a MeshRenderer's
// box of `size` (1,1,1) on an object scaled (2,3,0.1) is a 2×3×0.1 slab.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/core/behaviour.h"

namespace morva {

// The shapes a MeshRenderer may name; unknown names are boxes.
enum class MeshShape : uint8_t { Box, Cylinder, Sphere, Quad };
MeshShape MeshShapeNamed(std::string_view name);

// The materials a MeshRenderer may name, in the order of kMaterialNames;
// unknown names are Plain.
enum class MeshMaterial : uint8_t { Plain, Floor, Wall, Ceiling, Door, Bed, Wood, Metal, Figure, Glow };
inline constexpr std::string_view kMaterialNames[] = {"plain", "floor", "wall",  "ceiling", "door",
                                                      "bed",   "wood",  "metal", "figure",  "glow"};
inline constexpr size_t kMaterialCount = std::size(kMaterialNames);
MeshMaterial MeshMaterialNamed(std::string_view name);

// The kinds of lamp; unknown names are point lamps.
enum class LightKind : uint8_t { Point, Spot };
LightKind LightKindNamed(std::string_view name);

// A solid shape drawn at its object's transform.
//   shape:    "box", "cylinder" (axis along local y), "sphere", "quad" (a
//             flat square in the local x/y plane, seen from both sides)
//   material: what the surface looks like; the renderer makes each texture
//             itself: "plain", "floor" (hospital tiles), "wall" (painted
//             plaster with a dado stripe), "ceiling", "door" (painted wood with
//             a window strip), "bed" (sheets over a metal frame), "wood",
//             "metal", "figure" (Morva's skin), "glow" (unlit, for lamps and
//             signs)
//   tiling:   texture repeats per world unit (0: once across the face)
//   label:    a sign's words: drawn in white capitals on a plate of `color`
//             across each face, in place of the material's texture (a
//             "quad" reads the right way round from its -z side, so a sign
//             on a wall has its +z axis into the wall); a "<" before the
//             words or a ">" after them adds an arrow to the left or right,
//             a "^" before them an arrow straight ahead. The plate is
//             (4 x characters + 4) : 11 wide to tall, an arrow counting as
//             two characters (SignCells), so a face of that shape shows the
//             letters undistorted
class MeshRenderer : public Behaviour {
  MORVA_COMPONENT(MeshRenderer, Behaviour)
 public:
  const std::string& shape() const { return shape_; }
  void SetShape(const std::string& name);
  MeshShape shapeKind() const { return shapeKind_; }
  Vec3 size{1, 1, 1};
  Vec3 offset{0, 0, 0};  // centre of the shape in the object's local space
  Color color = Color::White();
  const std::string& material() const { return material_; }
  void SetMaterial(const std::string& name);
  MeshMaterial materialKind() const { return materialKind_; }
  float tiling = 0;
  std::string label;

 private:
  std::string shape_ = "box";
  MeshShape shapeKind_ = MeshShape::Box;
  std::string material_ = "plain";
  MeshMaterial materialKind_ = MeshMaterial::Plain;
};

// The view the player sees. The enabled camera that is active in the
// hierarchy with the highest `depth` is the one drawn (ties: the first in
// scene order); with none, the screen is cleared and only the UI is drawn.
class Camera : public Behaviour {
  MORVA_COMPONENT(Camera, Behaviour)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.05f;
  float farClip = 60;
  int depth = 0;
  Color background{0.01f, 0.01f, 0.015f, 1};
};

// A lamp. "point" lights all around within `range`; "spot" lights along the
// object's forward axis within `spotAngle` (full cone, degrees) and `range`
// — the player's torch is a spot on the camera object. A base lamp (the
// default) is one the player needs to find the way: the nearest base lamps
// shade at every quality level. An `extra` lamp only adds to the look; the
// quality level decides how many of the nearest extra lamps shade.
class Light : public Behaviour {
  MORVA_COMPONENT(Light, Behaviour)
 public:
  const std::string& kind() const { return kind_; }
  void SetKind(const std::string& name);
  LightKind lightKind() const { return lightKind_; }
  Color color = Color::White();
  float intensity = 1;
  float range = 8;
  float spotAngle = 50;
  bool extra = false;

 private:
  std::string kind_ = "point";
  LightKind lightKind_ = LightKind::Point;
};

// Scene-wide look of the 3D view: ambient light and fog. One per scene is
// read (the first active one); without one the renderer's defaults apply.
class Environment : public Behaviour {
  MORVA_COMPONENT(Environment, Behaviour)
 public:
  Color ambient{0.06f, 0.06f, 0.07f, 1};
  Color fogColor{0.01f, 0.01f, 0.015f, 1};
  float fogDistance = 14;  // where the fog is complete (the same at every quality level)
};

}  // namespace morva
