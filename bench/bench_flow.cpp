// Frames of the gameplay scene in play, in the world the game itself puts
// together (GameApp: preference store, device, input and pointer routing,
// physics, animation, tweens, audio on the null backend, the simulated SDKs),
// with "GamePlay" loaded from assets/scenes at level 1, the objective
// acknowledged and the intro over.
//
//   BM_GamePlayFrame                 the player standing still in room 1
//   BM_GamePlayFrameWalkingPursued   the player walking through the lobby
//                                    with a finger on the joystick, the ray
//                                    probing ahead, Morva pursuing 5 m behind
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
  auto* enemy = morva ? morva->GetComponent<Enemy>() : nullptr;
  if (!enemy) {
    state.SkipWithError("no Morva in the lobby");
    return;
  }
  // Every two seconds the player is put back at the lobby's south end
  // facing north and Morva 5 m behind her: she pursues (under 7 m) without
  // reaching (the player walks 4 m/s, she gains nothing at 3.3 m/s).
  auto reset = [&] {
    player->transform().SetPosition({20.5f, 0.9f, 9.0f});
    player->transform().SetRotation(Quat::Identity());
    morva->transform().SetPosition({20.5f, 0.0f, 4.0f});
    morva->transform().SetRotation(Quat::Identity());
  };
  reset();
  game.HoldJoystickForward();
  int frames = 0, pursuing = 0;
  float walked = 0;
  for (auto _ : state) {
    game.engine().Step(kFrame);
    if (++frames % 120 == 0) {
      state.PauseTiming();
      walked += player->transform().position().z - 9.0f;
      reset();
      state.ResumeTiming();
    }
    pursuing += enemy->state == "pursuing";
  }
  // What the frames did: the share of them with Morva in pursuit, and the
  // player's pace (metres per second of game time).
  state.counters["pursuing"] = static_cast<double>(pursuing) / frames;
  // `walked` counts whole stretches of 120 frames (2 s) only.
  const int stretches = frames / 120;
  state.counters["walkSpeed"] = stretches > 0 ? walked / (stretches * 2.0) : 0;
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
