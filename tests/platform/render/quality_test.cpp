#include "platform/render/quality.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/render/view_components.h"

namespace morva {
namespace {

TEST(Quality, LevelsTradeSharpnessEdgesViewDistanceAndLamps) {
  struct Case {
    int level;
    float scale;
    int samples;
    float fog;
    int lights;
    TextureFiltering filtering;
  };
  for (Case c : {Case{-4, 0.5f, 0, 0.6f, 1, TextureFiltering::Nearest},
                 {0, 0.5f, 0, 0.6f, 1, TextureFiltering::Nearest},
                 {3, 1.0f, 0, 1.0f, 4, TextureFiltering::Trilinear},
                 {5, 1.0f, 2, 1.3f, 6, TextureFiltering::Trilinear},
                 {99, 1.0f, 2, 1.3f, 6, TextureFiltering::Trilinear}}) {
    SCOPED_TRACE(c.level);
    QualitySettings q = QualityFor(c.level);
    EXPECT_FLOAT_EQ(q.renderScale, c.scale);
    EXPECT_EQ(q.msaaSamples, c.samples);
    EXPECT_FLOAT_EQ(q.fogFactor, c.fog);
    EXPECT_EQ(q.maxLights, c.lights);
    EXPECT_EQ(q.filtering, c.filtering);
    EXPECT_FALSE(q.shadows);
  }
  // Each level costs at least as much as the one below it.
  for (int level = 1; level <= 5; ++level) {
    QualitySettings lo = QualityFor(level - 1), hi = QualityFor(level);
    EXPECT_LE(lo.renderScale, hi.renderScale) << level;
    EXPECT_LE(lo.msaaSamples, hi.msaaSamples) << level;
    EXPECT_LE(lo.fogFactor, hi.fogFactor) << level;
    EXPECT_LE(lo.maxLights, hi.maxLights) << level;
  }
}

class ViewChoice : public ::testing::Test {
 protected:
  Camera* AddCamera(const char* name, int depth) {
    auto* c = engine.CreateObject(name)->AddComponent<Camera>();
    c->depth = depth;
    return c;
  }
  Light* AddLight(const char* name, Vec3 at) {
    GameObject* g = engine.CreateObject(name);
    g->transform().SetPosition(at);
    return g->AddComponent<Light>();
  }
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
};

TEST_F(ViewChoice, TheHighestDepthLiveCameraWinsAndTheFirstOnATie) {
  EXPECT_EQ(ChooseCamera(engine), nullptr);
  Camera* menu = AddCamera("Menu", 0);
  Camera* tie = AddCamera("Tie", 0);
  EXPECT_EQ(ChooseCamera(engine), menu);
  Camera* player = AddCamera("Player", 2);
  EXPECT_EQ(ChooseCamera(engine), player);
  player->SetEnabled(false);
  EXPECT_EQ(ChooseCamera(engine), menu);
  menu->gameObject().SetActive(false);
  EXPECT_EQ(ChooseCamera(engine), tie);
  player->SetEnabled(true);
  GameObject* rig = engine.CreateObject("Rig");
  player->gameObject().SetParent(rig);
  rig->SetActive(false);  // inactive in the hierarchy
  EXPECT_EQ(ChooseCamera(engine), tie);
}

TEST_F(ViewChoice, TheNearestLiveLightsUpToTheLevelsCount) {
  Light* far = AddLight("Far", {0, 0, 20});
  Light* near = AddLight("Near", {0, 0, 2});
  Light* mid = AddLight("Mid", {0, 0, -6});
  Light* off = AddLight("Off", {0, 0, 1});
  off->SetEnabled(false);
  EXPECT_EQ(ChooseLights(engine, {0, 0, 0}, 8), (std::vector<Light*>{near, mid, far}));
  EXPECT_EQ(ChooseLights(engine, {0, 0, 0}, 2), (std::vector<Light*>{near, mid}));
  EXPECT_EQ(ChooseLights(engine, {0, 0, 18}, 1), (std::vector<Light*>{far}));
  EXPECT_TRUE(ChooseLights(engine, {0, 0, 0}, 0).empty());
}

}  // namespace
}  // namespace morva
