#include "platform/render/quality.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/core/engine.h"
#include "platform/render/view_components.h"

namespace morva {

QualitySettings QualityFor(int level) {
  static constexpr QualitySettings kLevels[] = {
      {0.5f, 0, 0.6f, 1, TextureFiltering::Nearest},    {0.67f, 0, 0.75f, 2, TextureFiltering::Bilinear},
      {0.8f, 0, 0.85f, 3, TextureFiltering::Bilinear},  {1.0f, 0, 1.0f, 4, TextureFiltering::Trilinear},
      {1.0f, 0, 1.15f, 6, TextureFiltering::Trilinear}, {1.0f, 2, 1.3f, 6, TextureFiltering::Trilinear},
  };
  static_assert(std::size(kLevels) == Device::kQualityLevels);
  return kLevels[std::clamp(level, 0, Device::kQualityLevels - 1)];
}

FramePlan PlanFrame(const QualitySettings& quality, int windowWidth, int windowHeight, int maxSamples) {
  FramePlan plan;
  plan.samples = std::clamp(quality.msaaSamples, 0, std::max(0, maxSamples));
  plan.width = std::max(1, static_cast<int>(std::lround(windowWidth * quality.renderScale)));
  plan.height = std::max(1, static_cast<int>(std::lround(windowHeight * quality.renderScale)));
  plan.offscreen = plan.samples > 0 || plan.width != windowWidth || plan.height != windowHeight;
  return plan;
}

float FogDistanceFor(const QualitySettings& quality, float sceneFogDistance) {
  return std::max(0.5f, sceneFogDistance * quality.fogFactor);
}

Camera* ChooseCamera(const Engine& engine) {
  Camera* best = nullptr;
  for (Component* c : engine.FindComponents(Camera::StaticType(), false)) {
    auto* camera = static_cast<Camera*>(c);
    if (!camera->isActiveAndEnabled() || camera->gameObject().destroyPending()) continue;
    if (!best || camera->depth > best->depth) best = camera;
  }
  return best;
}

std::vector<Light*> ChooseLights(const Engine& engine, Vec3 eye, int maxLights) {
  std::vector<std::pair<float, Light*>> found;
  for (Component* c : engine.FindComponents(Light::StaticType(), false)) {
    auto* light = static_cast<Light*>(c);
    if (!light->isActiveAndEnabled() || light->gameObject().destroyPending()) continue;
    found.push_back({Distance(light->transform().position(), eye), light});
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Light*> out;
  for (auto& [_, light] : found) {
    if (static_cast<int>(out.size()) >= std::max(0, maxLights)) break;
    out.push_back(light);
  }
  return out;
}

}  // namespace morva
