/*
 * Turns a quality level into settings, settings and window size into a frame plan, and a scene's
 * cameras and lights into those a frame uses. The functions keep no state between calls. Both
 * scene searches pass over components that are disabled, inactive or on an object waiting to be
 * destroyed.
 */
#include "platform/render/quality.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/render/view_components.h"

namespace morva {

QualitySettings QualityFor(int level) {
  static constexpr QualitySettings kLevels[] = {
      {0.5f, 0, 0, TextureFiltering::Nearest},   {0.67f, 0, 0, TextureFiltering::Bilinear},
      {0.8f, 0, 1, TextureFiltering::Bilinear},  {1.0f, 0, 2, TextureFiltering::Trilinear},
      {1.0f, 0, 3, TextureFiltering::Trilinear}, {1.0f, 2, 3, TextureFiltering::Trilinear},
  };
  // Ties the table to the level count, so the clamped index below stays inside it.
  static_assert(std::size(kLevels) == Device::kQualityLevels);
  return kLevels[std::clamp(level, 0, Device::kQualityLevels - 1)];
}

FramePlan PlanFrame(const QualitySettings& quality, int windowWidth, int windowHeight, int maxSamples) {
  FramePlan plan;
  plan.samples = std::clamp(quality.msaaSamples, 0, std::max(0, maxSamples));
  // At scale 0.67 a 1280 x 720 window gives 858 x 482; the floor of 1 stops a tiny window rounding
  // to an empty view.
  plan.width = std::max(1, static_cast<int>(std::lround(windowWidth * quality.renderScale)));
  plan.height = std::max(1, static_cast<int>(std::lround(windowHeight * quality.renderScale)));
  plan.offscreen = plan.samples > 0 || plan.width != windowWidth || plan.height != windowHeight;
  return plan;
}

float FogDistanceFor(float sceneFogDistance) { return std::max(0.5f, sceneFogDistance); }

Camera* ChooseCamera(const Engine& engine) {
  Camera* best = nullptr;
  for (Component* c : engine.FindComponents(Camera::StaticType(), false)) {
    auto* camera = static_cast<Camera*>(c);
    if (!camera->isActiveAndEnabled() || camera->gameObject().destroyPending()) continue;
    // The strict comparison keeps the first camera found when depths are equal.
    if (!best || camera->depth > best->depth) best = camera;
  }
  return best;
}

std::vector<Light*> ChooseLights(const Engine& engine, Vec3 eye, int baseLights, int extraLights) {
  std::vector<std::pair<float, Light*>> found;
  for (Component* c : engine.FindComponents(Light::StaticType(), false)) {
    auto* light = static_cast<Light*>(c);
    if (!light->isActiveAndEnabled() || light->gameObject().destroyPending()) continue;
    found.push_back({Distance(light->transform().position(), eye), light});
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Light*> out;
  // Base lamps go first whatever the distances: with one of each allowed, an extra lamp at 2 and
  // base lamps at 3 and 5 give the base at 3, then the extra at 2.
  for (bool extra : {false, true}) {
    int left = std::max(0, extra ? extraLights : baseLights);
    for (auto& [_, light] : found) {
      if (left == 0) break;
      if (light->extra != extra) continue;
      out.push_back(light);
      --left;
    }
  }
  return out;
}

}  // namespace morva
