#pragma once
// What a graphics quality level means to the renderer, and which scene
// objects a frame is drawn with. Pure: no GL here, so the rules are tested
// headless and the GL side only applies them.
//
// The levels (0 .. Device::kQualityLevels - 1; the menu offers 0 low, 3
// medium and 5 high) trade sharpness and cost: render scale, multisampling,
// texture filtering and how many extra lamps (Light.extra, the ones that only
// add to the look) light a surface. What decides whether the way out can be
// seen is the same at every level: the ambient light, the fog and the base
// lamps (the torch and the nearest kBaseLights lamps that are not extra).
// No level draws shadows: the corridors are lit by the torch and a few lamps,
// and shadow maps would cost more than the rest of the frame. Anisotropic
// filtering is available but no level uses it: on a software renderer it
// costs as much as the rest of a high-quality frame.
#include <vector>

#include "platform/core/math.h"
#include "platform/device/device.h"

namespace morva {

class Engine;
class Camera;
class Light;

// From the cheapest to the smoothest.
enum class TextureFiltering { Nearest, Bilinear, Trilinear, Anisotropic };

// Base lamps that shade a frame at every level, nearest first (the torch on
// the camera is one of them).
inline constexpr int kBaseLights = 5;

struct QualitySettings {
  float renderScale = 1;  // the 3D view is drawn at this fraction of the window, then stretched
  int msaaSamples = 0;    // 0: no multisampling
  int extraLights = 0;    // nearest extra lamps that shade a frame besides the base ones
  TextureFiltering filtering = TextureFiltering::Trilinear;
  bool shadows = false;  // never: see above

  bool operator==(const QualitySettings&) const = default;
};

// The settings of `level`; levels outside 0 .. Device::kQualityLevels - 1
// are clamped.
QualitySettings QualityFor(int level);

// How a frame of a `windowWidth` x `windowHeight` window is drawn at a
// level: the size of the 3D view and its samples (no more than the GL
// offers, `maxSamples`). An offscreen view is stretched or resolved into the
// window afterwards.
struct FramePlan {
  int width = 0, height = 0;
  int samples = 0;
  bool offscreen = false;
};
FramePlan PlanFrame(const QualitySettings& quality, int windowWidth, int windowHeight, int maxSamples);

// Where the fog is complete: the scene's fog distance, the same at every
// level, never nearer than half a metre.
float FogDistanceFor(float sceneFogDistance);

// The camera a frame is drawn from: the enabled Camera active in the
// hierarchy with the highest depth, the first in scene order on a tie; null
// when there is none (the frame is then cleared and only the UI drawn).
Camera* ChooseCamera(const Engine& engine);

// The enabled, active lights that shade a frame seen from `eye`: the nearest
// `baseLights` lamps that are not extra, then the nearest `extraLights` extra
// ones, each group nearest first (ties in scene order). The torch on the
// camera is at the eye, so it always shades.
std::vector<Light*> ChooseLights(const Engine& engine, Vec3 eye, int baseLights, int extraLights);

}  // namespace morva
