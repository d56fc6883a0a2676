// Frames of the gameplay scene in play, in the world the game itself puts
// together (GameApp: preference store, device, input and pointer routing,
// physics, animation, tweens, audio on the null backend, the simulated SDKs),
// with "GamePlay" loaded from assets/scenes at level 1, the objective
// acknowledged and the intro over.
//
//   BM_GamePlayFrame                 the player standing still in room 1
//   BM_GamePlayFrameWalkingPursued   the player walking north through the
//                                    lobby into the corridor with a finger on
//                                    the joystick, the ray probing ahead,
//                                    Morva pursuing 5 m behind
//   BM_FrozenAttackTenMinutes        Morva in attack range for ten minutes of
//                                    frames after the level failed and froze
//                                    time: every frame schedules two more
//                                    delayed calls that wait for time to run
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "bench/bench_support.h"
#include "game/flow/game_manager.h"
#include "game/world/enemy.h"
#include "game/world/ray_cast.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/prefs/pref_store.h"
#include "platform/ui/pointer_router.h"

namespace {

using morva::bench::kFrame;
using morva::bench::ManualOptions;

namespace fs = std::filesystem;
using namespace morva;

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A game at level 1, past its intro, on a manual clock.
class PlayingGame {
 public:
  PlayingGame() : data_(fs::temp_directory_path() / ("morva-bench-flow-" + std::to_string(::getpid()))) {
    fs::remove_all(data_);
    AppOptions options;
    options.headless = true;
    options.dataDir = data_;
    app_ = std::make_unique<GameApp>(options, true);
    std::string error;
    if (!app_->Init(error)) return;
    app_->Start();
    app_->engine().Step(kFrame);
    app_->prefs().SetInt("LevelNo", 1);
    app_->prefs().SetInt("Sound", 1);
    Engine& engine = app_->engine();
    if (!engine.LoadSceneNow("GamePlay")) return;
    engine.Step(kFrame);
    GameManager::instance(engine)->_ObjectiveOK();
    for (int i = 0; i < 11 * 60; ++i) engine.Step(kFrame);  // level 1's intro: 10 s
    GameObject* player = engine.FindPath("/Player");
    ok_ = player && player->activeInHierarchy() && engine.time().timeScale() == 1;
  }
  ~PlayingGame() {
    app_.reset();
    fs::remove_all(data_);
  }

  bool ok() const { return ok_; }
  Engine& engine() { return app_->engine(); }
  GameObject* At(const char* path) { return engine().FindPath(path); }

  // Puts a finger on the joystick and pushes it all the way up.
  void HoldJoystickForward() {
    auto* router = engine().Service<PointerRouter>();
    auto rect = router->ScreenRectOf(*At("/Canvas/controlls/Joystick"));
    const Vec2 centre{rect->x + rect->width / 2, rect->y + rect->height / 2};
    Input* input = engine().Service<Input>();
    input->Post({PointerPhase::Down, 0, centre});
    input->Post({PointerPhase::Move, 0, centre + Vec2{0, rect->width / 2}});
    engine().Step(kFrame);
  }

 private:
  fs::path data_;
  std::unique_ptr<GameApp> app_;
  bool ok_ = false;
};

void BM_GamePlayFrame(benchmark::State& state) {
  PlayingGame game;
  if (!game.ok()) {
    state.SkipWithError("GamePlay did not reach the Playing state");
    return;
  }
  for (auto _ : state) game.engine().Step(kFrame);
  state.counters["objects"] = static_cast<double>(game.engine().objects().liveCount());
}
BENCHMARK(BM_GamePlayFrame);

void BM_GamePlayFrameWalkingPursued(benchmark::State& state) {
  PlayingGame game;
  if (!game.ok()) {
    state.SkipWithError("GamePlay did not reach the Playing state");
    return;
  }
  GameObject* player = game.At("/Player");
  GameObject* morva = game.At("/World/Morva/LobbyMorva/Morva");
  GameObject* camera = game.At("/Player/PlayerCamera");
  auto* enemy = morva ? morva->GetComponent<Enemy>() : nullptr;
  auto* probe = camera ? camera->GetComponent<RayCast>() : nullptr;
  if (!enemy || !probe) {
    state.SkipWithError("no Morva in the lobby or no ray caster on the player's view");
    return;
  }
  const FieldInfo* viewRay = probe->Type().FindField("viewRay");
  auto probeZ = [&] { return viewRay->get(*probe)["origin"][2].get<float>(); };
  // Every two seconds the player is put back in the lobby, 5 m north of its
  // exit wall (z 5), facing north, and Morva 5 m behind her, just clear of
  // the closed exit door: in the 2 s the player walks (4 m/s) through the
  // lobby's mouth into the corridor, and Morva (3.3 m/s: her patrol pace and
  // her pursuit step) pursues under 7 m the whole way without reaching her.
  constexpr float kPlayerZ = 10.7f;
  constexpr int kStretch = 120;  // frames between resets
  auto reset = [&] {
    player->transform().SetPosition({20.5f, 0.9f, kPlayerZ});
    player->transform().SetRotation(Quat::Identity());
    morva->transform().SetPosition({20.5f, 0.0f, kPlayerZ - 5.0f});
    morva->transform().SetRotation(Quat::Identity());
  };
  reset();
  game.HoldJoystickForward();
  int frames = 0, pursuing = 0;
  float walked = 0, probed = 0;
  for (auto _ : state) {
    game.engine().Step(kFrame);
    pursuing += enemy->state == "pursuing";
    if (++frames % kStretch == 0) {
      state.PauseTiming();
      walked += player->transform().position().z - kPlayerZ;
      probed += probeZ() - kPlayerZ;
      reset();
      state.ResumeTiming();
    }
  }
  // What the frames did, so the figure cannot drift from its label unseen
  // (scripts/bench marks the row when Morva pursues in too few of them):
  // the share of frames with Morva in pursuit; the player's pace and the
  // probe's, in metres per second of game time along the walk (the probe's
  // from where each stretch began to the ray's origin in its last frame:
  // the player's pace when the ray goes along from her view); whether
  // Morva ever struck; the time scale (1: the level neither failed nor
  // paused).
  state.counters["pursuing_fraction"] = frames > 0 ? static_cast<double>(pursuing) / frames : 0;
  // `walked` and `probed` count whole stretches only.
  const int stretches = frames / kStretch;
  const double seconds = stretches * kStretch * kFrame;
  state.counters["walkSpeed"] = stretches > 0 ? walked / seconds : 0;
  state.counters["probeSpeed"] = stretches > 0 ? probed / seconds : 0;
  state.counters["struck"] = enemy->struck() ? 1 : 0;
  state.counters["timeScale"] = game.engine().time().timeScale();
}
BENCHMARK(BM_GamePlayFrameWalkingPursued);

void BM_FrozenAttackTenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto game = std::make_unique<PlayingGame>();
    if (!game->ok()) {
      state.SkipWithError("GamePlay did not reach the Playing state");
      return;
    }
    GameObject* player = game->At("/Player");
    GameObject* morva = game->At("/World/Morva/LobbyMorva/Morva");
    morva->transform().SetPosition(player->transform().position() + Vec3{0.5f, -0.9f, 0.5f});
    const long rssBefore = PeakRssKib();
    state.ResumeTiming();
    constexpr int kTenMinutes = 10 * 60 * 60;
    double lastMinuteUs = 0;
    const auto start = std::chrono::steady_clock::now();
    auto minute = start;
    for (int i = 0; i < kTenMinutes; ++i) {
      game->engine().Step(kFrame);
      if (i == kTenMinutes - 3600) minute = std::chrono::steady_clock::now();
    }
    lastMinuteUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - minute).count() / 3600;
    state.PauseTiming();
    state.counters["timeScale"] = game->engine().time().timeScale();
    state.counters["pendingCalls"] = static_cast<double>(game->engine().invokes().pendingCount());
    state.counters["lastMinuteFrameUs"] = lastMinuteUs;
    state.counters["rssGrowthMiB"] = static_cast<double>(PeakRssKib() - rssBefore) / 1024.0;
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FrozenAttackTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
