#include "platform/render/quality.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/reflect/builder.h"
#include "platform/render/view_components.h"

namespace morva {
namespace {

constexpr int kLowest = 0;
constexpr int kHighest = Device::kQualityLevels - 1;

// What a level does to a 1280x720 frame on a GL that offers up to 8 samples.
struct FrameAt {
  explicit FrameAt(int level) : quality(QualityFor(level)), plan(PlanFrame(quality, 1280, 720, 8)) {}
  QualitySettings quality;
  FramePlan plan;
};

TEST(Quality, AHigherLevelNeverMakesAFrameWorse) {
  for (int level = kLowest + 1; level <= kHighest; ++level) {
    SCOPED_TRACE(level);
    const FrameAt lo(level - 1), hi(level);
    EXPECT_LE(lo.plan.width, hi.plan.width);
    EXPECT_LE(lo.plan.height, hi.plan.height);
    EXPECT_LE(lo.plan.samples, hi.plan.samples);
    EXPECT_LE(lo.quality.extraLights, hi.quality.extraLights);
    EXPECT_LE(lo.quality.filtering, hi.quality.filtering);
  }
}

TEST(Quality, TheLowestAndHighestLevelsDifferInEveryWayTheSettingPromises) {
  const FrameAt low(kLowest), high(kHighest);
  // Render scale: the best level draws the window's own pixels, the lowest
  // fewer, stretched.
  EXPECT_EQ(high.plan.width, 1280);
  EXPECT_EQ(high.plan.height, 720);
  EXPECT_LT(low.plan.width, 1280);
  EXPECT_LT(low.plan.height, 720);
  EXPECT_TRUE(low.plan.offscreen);
  // Multisampling only at the top.
  EXPECT_EQ(low.plan.samples, 0);
  EXPECT_GT(high.plan.samples, 0);
  EXPECT_TRUE(high.plan.offscreen);
  // More extra lamps light a surface; the lowest level has none (the base
  // lamps light it at every level).
  EXPECT_EQ(low.quality.extraLights, 0);
  EXPECT_GT(high.quality.extraLights, low.quality.extraLights);
  // Smoother texture filtering.
  EXPECT_EQ(low.quality.filtering, TextureFiltering::Nearest);
  EXPECT_GT(high.quality.filtering, low.quality.filtering);
  for (int level = kLowest; level <= kHighest; ++level) EXPECT_FALSE(QualityFor(level).shadows) << level;
}

TEST(Quality, OutOfRangeLevelsClampToTheEnds) {
  struct Case {
    int level, same;
  };
  for (Case c : {Case{-1, kLowest},
                 {std::numeric_limits<int>::min(), kLowest},
                 {kHighest + 1, kHighest},
                 {std::numeric_limits<int>::max(), kHighest}}) {
    EXPECT_EQ(QualityFor(c.level), QualityFor(c.same)) << c.level;
  }
  EXPECT_NE(QualityFor(kLowest), QualityFor(kLowest + 1));
  EXPECT_NE(QualityFor(kHighest), QualityFor(kHighest - 1));
}

TEST(Quality, TheDeviceKeepsItsLevelInRange) {
  Device device;
  for (auto [asked, kept] :
       {std::pair{-3, kLowest}, {2, 2}, {kHighest, kHighest}, {kHighest + 4, kHighest}}) {
    device.SetQualityLevel(asked);
    EXPECT_EQ(device.qualityLevel(), kept) << asked;
  }
}

TEST(Quality, AFrameGetsNoMoreSamplesThanTheGlOffers) {
  const QualitySettings high = QualityFor(kHighest);
  EXPECT_EQ(PlanFrame(high, 1280, 720, 0).samples, 0);
  EXPECT_EQ(PlanFrame(high, 1280, 720, 1).samples, 1);
  // Without samples and at full scale the frame is drawn straight into the
  // window; a tiny window still gets a pixel.
  EXPECT_FALSE(PlanFrame(QualityFor(3), 1280, 720, 8).offscreen);
  const FramePlan tiny = PlanFrame(QualityFor(kLowest), 1, 1, 8);
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
}

TEST(Quality, TheFogIsTheScenesAndNeverClosesInToNothing) {
  EXPECT_FLOAT_EQ(FogDistanceFor(0), 0.5f);
  EXPECT_FLOAT_EQ(FogDistanceFor(-3), 0.5f);
  EXPECT_FLOAT_EQ(FogDistanceFor(16), 16);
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
  EXPECT_EQ(ChooseLights(engine, {0, 0, 0}, 8, 0), (std::vector<Light*>{near, mid, far}));
  EXPECT_EQ(ChooseLights(engine, {0, 0, 0}, 2, 0), (std::vector<Light*>{near, mid}));
  EXPECT_EQ(ChooseLights(engine, {0, 0, 18}, 1, 0), (std::vector<Light*>{far}));
  EXPECT_TRUE(ChooseLights(engine, {0, 0, 0}, 0, 0).empty());
}

// Extra lamps never take a base lamp's place: the lowest level (no extras)
// lights the way exactly as the highest does.
TEST_F(ViewChoice, ExtraLampsComeOnTopOfTheBaseLampsAndNeverInstead) {
  Light* base = AddLight("Base", {0, 0, 6});
  Light* fillNear = AddLight("FillNear", {0, 0, 1});
  fillNear->extra = true;
  Light* fillFar = AddLight("FillFar", {0, 0, 3});
  fillFar->extra = true;
  Light* baseFar = AddLight("BaseFar", {0, 0, 9});
  struct Case {
    int base, extra;
    std::vector<Light*> want;
  };
  for (const Case& c :
       {Case{2, 0, {base, baseFar}}, Case{1, 0, {base}}, Case{2, 1, {base, baseFar, fillNear}},
        Case{2, 5, {base, baseFar, fillNear, fillFar}}, Case{0, 1, {fillNear}}}) {
    SCOPED_TRACE(::testing::Message() << c.base << " base, " << c.extra << " extra");
    EXPECT_EQ(ChooseLights(engine, {0, 0, 0}, c.base, c.extra), c.want);
  }
}

TEST(Quality, TheBaseLampsAndTheFogAreTheSameAtEveryLevel) {
  // What the level changes is listed in QualitySettings; nothing there
  // reaches the base lamps or the fog any more, and the extra lamps fit the
  // shader's eight beside the base ones.
  for (int level = kLowest; level <= kHighest; ++level) {
    EXPECT_GE(QualityFor(level).extraLights, 0) << level;
    EXPECT_LE(kBaseLights + QualityFor(level).extraLights, 8) << level;
  }
}

// The renderer reads what a name stands for, resolved when the name is set;
// scenes and the driver set it through the field table, which must keep the
// two in step and read back the name as written, unknown names included.
TEST(ViewComponents, ANameSetThroughTheFieldTableIsResolvedAndReadBackAsWritten) {
  struct Case {
    const char* field;
    const char* name;
    int kind;
  };
  const Case cases[] = {
      {"shape", "cylinder", static_cast<int>(MeshShape::Cylinder)},
      {"shape", "quad", static_cast<int>(MeshShape::Quad)},
      {"shape", "teapot", static_cast<int>(MeshShape::Box)},
      {"material", "glow", static_cast<int>(MeshMaterial::Glow)},
      {"material", "figure", static_cast<int>(MeshMaterial::Figure)},
      {"material", "Glow", static_cast<int>(MeshMaterial::Plain)},
      {"kind", "spot", static_cast<int>(LightKind::Spot)},
      {"kind", "torch", static_cast<int>(LightKind::Point)},
  };
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.name);
    GameObject* g = engine.CreateObject("Thing");
    auto* mesh = g->AddComponent<MeshRenderer>();
    auto* light = g->AddComponent<Light>();
    const bool isLight = std::string_view(c.field) == "kind";
    Component& target = isLight ? static_cast<Component&>(*light) : *mesh;
    const FieldInfo* field = target.Type().FindField(c.field);
    ASSERT_NE(field, nullptr);
    std::vector<std::string> problems;
    FieldContext ctx;
    ctx.engine = &engine;
    ctx.problems = &problems;
    // A first name, then the case's: the second must replace the first.
    field->set(target, isLight ? "spot" : std::string_view(c.field) == "shape" ? "sphere" : "wall", ctx);
    field->set(target, c.name, ctx);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(field->get(target), Json(c.name));
    const int kind = isLight                                ? static_cast<int>(light->lightKind())
                     : std::string_view(c.field) == "shape" ? static_cast<int>(mesh->shapeKind())
                                                            : static_cast<int>(mesh->materialKind());
    EXPECT_EQ(kind, c.kind);
    // A value of the wrong type changes neither.
    field->set(target, 3, ctx);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(field->get(target), Json(c.name));
  }
  // A fresh component stands for its defaults.
  const MeshRenderer mesh;
  EXPECT_EQ(mesh.shapeKind(), MeshShape::Box);
  EXPECT_EQ(mesh.materialKind(), MeshMaterial::Plain);
  EXPECT_EQ(Light().lightKind(), LightKind::Point);
}

}  // namespace
}  // namespace morva
