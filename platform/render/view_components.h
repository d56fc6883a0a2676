#pragma once
// What the 3D view shows, as scene data. These components are plain settings:
// headless runs keep them and never draw; the desktop renderer reads them
// every frame from the objects that are active in the hierarchy.
//
// Sizes are in world units before the object's own scale: a MeshRenderer's
// box of `size` (1,1,1) on an object scaled (2,3,0.1) is a 2×3×0.1 slab.
#include <string>

#include "platform/core/behaviour.h"

namespace morva {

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
class MeshRenderer : public Behaviour {
  MORVA_COMPONENT(MeshRenderer, Behaviour)
 public:
  std::string shape = "box";
  Vec3 size{1, 1, 1};
  Vec3 offset{0, 0, 0};  // centre of the shape in the object's local space
  Color color = Color::White();
  std::string material = "plain";
  float tiling = 0;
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
  std::string kind = "point";
  Color color = Color::White();
  float intensity = 1;
  float range = 8;
  float spotAngle = 50;
  bool extra = false;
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
