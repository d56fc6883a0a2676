// One frame of the gameplay scene in play: "GamePlay" loaded from
// assets/scenes through a SceneFolder and the app's component registry,
// level 1's objective acknowledged and its intro over, so the controls, the
// player and the crosshair are up and time runs. The world has what the app
// gives it (preference store, device, audio on the null backend, tweens);
// the level content that comes later (player body, enemy, ray probe) is not
// in the scene yet, so this is the floor a frame of play costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "game/flow/game_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/scene/scene_file.h"
#include "platform/tween/tweener.h"

namespace {

namespace fs = std::filesystem;
using namespace morva;

void BM_GamePlayFrame(benchmark::State& state) {
  const fs::path data = fs::temp_directory_path() / ("morva-bench-flow-" + std::to_string(::getpid()));
  fs::remove_all(data);
  {
    auto log = std::make_shared<MemorySink>();
    Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
    engine.log().AddSink(log);
    auto prefs = std::shared_ptr<PrefStore>(PrefStore::Open(data / "prefs.sqlite3", engine.log()));
    prefs->SetInt("LevelNo", 1);
    prefs->SetInt("Sound", 1);
    engine.Provide<PrefStore>(prefs);
    engine.Provide<Device>(std::make_shared<Device>());
    Tweener::Install(engine);
    AudioSystem::Install(engine);
    ComponentRegistry registry;
    RegisterComponents(registry);
    engine.SetSceneProvider(
        std::make_shared<SceneFolder>(fs::path(MORVA_ASSETS_DIR) / "scenes", registry, engine.log()));

    GameManager* gm = engine.LoadSceneNow("GamePlay") ? GameManager::instance(engine) : nullptr;
    if (gm) {
      engine.Step(1.0 / 60.0);
      gm->_ObjectiveOK();
      for (int i = 0; i < 11 * 60; ++i) engine.Step(1.0 / 60.0);  // level 1's intro: 10 s
    }
    GameObject* player = engine.FindPath("/Player");
    if (!gm || !player || !player->activeInHierarchy() || engine.time().timeScale() != 1) {
      state.SkipWithError("GamePlay did not reach the Playing state");
    } else {
      for (auto _ : state) engine.Step(1.0 / 60.0);
      state.counters["objects"] = static_cast<double>(engine.objects().liveCount());
    }
  }
  fs::remove_all(data);
}
BENCHMARK(BM_GamePlayFrame);

}  // namespace
