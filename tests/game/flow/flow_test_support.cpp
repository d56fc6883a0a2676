/*
 * Sets up an engine in the order its scenes need: log sink, preferences and device, engine
 * services, component types, then the scene folder. Tests then load a scene, step frames by hand
 * and look objects up by path. Destroying an object takes effect in a later frame, so the Remove
 * helpers step once before they check.
 */
#include "tests/game/flow/flow_test_support.h"

#include <unistd.h>

#include <atomic>

#include "ads/plexo_admb_ads_controller.h"
#include "ads/register.h"
#include "engagement/rating_controller_based_on_time.h"
#include "engagement/register.h"
#include "game/flow/register.h"
#include "game/world/register.h"
#include "imports/imports.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/physics_world.h"
#include "platform/register.h"
#include "platform/render/register.h"
#include "platform/scene/scene_file.h"
#include "platform/tween/tweener.h"
#include "remote/register.h"

namespace morva::flow_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // The process id keeps parallel test programs apart, and the counter keeps worlds within one
  // program apart.
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("morva-flow-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A reused process id could find an old folder here, and its stored preferences would leak into
  // the test.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

FlowWorld::FlowWorld() {
  engine.log().AddSink(log);
  prefs = std::shared_ptr<PrefStore>(PrefStore::Open(dir.path() / "prefs.sqlite3", engine.log()));
  device->openUrl = [this](const std::string& url) { openedUrls.push_back(url); };
  Imports::Parts parts;
  parts.prefs = prefs;
  parts.device = device;
  parts.storeReview = review;
  ProvideImports(engine, std::move(parts));
  // The engine services the game's scenes rely on, as the game sets them up.
  AnimationSystem::Install(engine);
  PhysicsWorld::Install(engine);
  Tweener::Install(engine);
  AudioSystem::Install(engine).clips().LoadFile(fs::path(MORVA_ASSETS_DIR) / "audio" / "clips.json",
                                                engine.log());
  // Every layer's component types, as the application registers them.
  RegisterPlatformComponents(registry);
  RegisterRenderComponents(registry);
  RegisterAdsComponents(registry);
  RegisterRemoteComponents(registry);
  RegisterFlowComponents(registry);
  RegisterEngagementComponents(registry);
  RegisterWorldComponents(registry);
  engine.SetSceneProvider(
      std::make_shared<SceneFolder>(fs::path(MORVA_ASSETS_DIR) / "scenes", registry, engine.log()));
}

// ASSERT_TRUE returns only from Load, so after a failed load the calling test still runs on.
void FlowWorld::Load(std::string_view scene) { ASSERT_TRUE(engine.LoadSceneNow(scene)) << scene; }

void FlowWorld::Frames(int frames, double dt) {
  for (int i = 0; i < frames; ++i) engine.Step(dt);
}

void FlowWorld::RunFor(double seconds, double dt) {
  // The small slack absorbs rounding. Ten steps of 0.1 sum to just under 1, so RunFor(1, 0.1)
  // would otherwise run an eleventh frame. A time that is no multiple of dt is rounded up to a
  // whole frame.
  for (double t = 0; t < seconds - 1e-9; t += dt) engine.Step(dt);
}

GameObject* FlowWorld::At(std::string_view path) const { return engine.FindPath(path); }

bool FlowWorld::Active(std::string_view path) const {
  GameObject* g = At(path);
  // EXPECT is used because ASSERT cannot return from a function with a result; the null check
  // below then keeps the failed lookup from crashing.
  EXPECT_NE(g, nullptr) << "no object at " << path;
  return g && g->activeInHierarchy();
}

bool FlowWorld::SourceEnabled(std::string_view path) const {
  GameObject* g = At(path);
  auto* source = g ? g->GetComponent<AudioSource>() : nullptr;
  EXPECT_NE(source, nullptr) << "no AudioSource at " << path;
  return source && source->enabled();
}

void FlowWorld::RemoveAdController() {
  if (auto* ads = PlexoAdmbAdsController::instance(engine)) engine.Destroy(&ads->gameObject());
  for (Component* c : engine.FindComponents(PlexoAdmbAdsController::StaticType()))
    engine.Destroy(&c->gameObject());
  Frames();
  ASSERT_EQ(PlexoAdmbAdsController::instance(engine), nullptr);
}

void FlowWorld::RemoveRatingController() {
  for (Component* c : engine.FindComponents(RatingControllerBasedOnTime::StaticType()))
    engine.Destroy(&c->gameObject());
  Frames();
  ASSERT_EQ(RatingControllerBasedOnTime::instance(engine), nullptr);
}

}  // namespace morva::flow_test
