#include "app/game_app.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/autoplay.h"
#include "app/session.h"
#include "formats/deployment_settings.h"
#include "imports/imports.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/core/input_file.h"
#include "platform/device/data_folder.h"
#ifdef __EMSCRIPTEN__
#include "platform/net/fetch/fetch_http.h"
#else
#include "platform/net/curl_http.h"
#endif
#include "platform/physics/physics_world.h"
#include "platform/reflect/builder.h"
#include "platform/scene/scene_file.h"
#include "platform/sdk/sim/simulators.h"
#include "platform/tween/tweener.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

std::atomic<bool> gStopRequested{false};

extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

// Reads a settings file. A missing default file is an empty object; a file
// named on the command line must exist. Either must be a regular file of at
// most 16 MiB holding a JSON object nested no deeper than 256 levels.
bool ReadSettings(const std::filesystem::path& file, bool required, Json& out, std::string& error) {
  std::error_code ec;
  if (!required && !std::filesystem::exists(file, ec)) return true;
  std::optional<std::string> text = ReadInputFile(file, error);
  if (!text) return false;
  if (JsonTextDeeperThan(*text)) {
    error = file.string() + ": arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels";
    return false;
  }
  try {
    Json j = Json::parse(*text);
    if (!j.is_object()) {
      error = file.string() + ": settings must be a JSON object";
      return false;
    }
    out = std::move(j);
    return true;
  } catch (const Json::exception& e) {
    error = file.string() + ": not valid JSON (" + e.what() + ")";
    return false;
  }
}

}  // namespace

void IndexedLogSink::Write(std::string_view line) {
  lines_.emplace_back(line);
  if (lines_.size() > kCap) {
    lines_.pop_front();
    ++base_;
  }
}

std::vector<std::string> IndexedLogSink::Since(size_t since) const {
  std::vector<std::string> out;
  size_t from = since < base_ ? 0 : since - base_;
  for (size_t i = from; i < lines_.size(); ++i) out.push_back(lines_[i]);
  return out;
}

GameApp::GameApp(AppOptions options, bool manualClock, Session* session)
    : options_(std::move(options)), session_(session) {
  Engine::Options eo;
  // The bot plays on a manual clock too: as fast as the machine goes, and
  // the same way every time.
  if (manualClock || !options_.autoplay.empty()) {
    auto clock = std::make_unique<ManualClock>();
    manualClock_ = clock.get();
    eo.clock = std::move(clock);
  }
  if (session_)
    eo.clock = session_->WrapClock(eo.clock ? std::move(eo.clock) : std::make_unique<SteadyClock>());
  eo.seed = options_.seed;
  engine_ = std::make_unique<Engine>(std::move(eo));
}

GameApp::~GameApp() {
  // The world goes first: its hooks may still log or write preferences. The
  // engine's reference is then the store's last, so the store closes (and
  // saves what waited) before the log it writes to goes.
  prefs_.reset();
  engine_.reset();
}

bool GameApp::Init(std::string& error) {
  Log& log = engine_->log();
  log.AddSink(std::make_shared<StderrSink>());
  logLines_ = std::make_shared<IndexedLogSink>();
  log.AddSink(logLines_);
  if (!ReadSettingsFiles(error)) return false;
  OpenDataFolder();
  SetUpDevice();
  InstallSystems();
  ProvideServices();
  return true;
}

bool GameApp::ReadSettingsFiles(std::string& error) {
  const std::filesystem::path assets = ResolveAssetsDir(options_);
  settings_ = std::make_shared<AppSettings>();
  if (session_ && session_->replaying()) {
    // The settings the recorded run read.
    settings_->deployment = session_->header().value("deployment", Json::object());
    settings_->sim = session_->header().value("sim", Json::object());
    return true;
  }
  const bool configGiven = !options_.configFile.empty(), simGiven = !options_.simFile.empty();
  return ReadSettings(configGiven ? options_.configFile : assets / "config" / "deployment.json", configGiven,
                      settings_->deployment, error) &&
         ReadSettings(SimFile(), simGiven, settings_->sim, error);
}

std::filesystem::path GameApp::SimFile() const {
  return options_.simFile.empty() ? ResolveAssetsDir(options_) / "config" / "sdk-sim.json" : options_.simFile;
}

void GameApp::OpenDataFolder() {
  Log& log = engine_->log();
  const std::filesystem::path data = ResolveDataDir(options_);
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  // The names are the data folder's own (data_folder.h), which no name from
  // outside may reach.
  const std::filesystem::path logFile = data / std::string(kLogFileName);
  fileLog_ = std::make_shared<FileSink>(logFile);
  if (fileLog_->ok()) {
    log.AddSink(fileLog_);
#ifdef MORVA_NO_THREADS
    // No writer thread: the frame's lines go to the file at its end.
    engine_->AddSystem(Phase::Idle, [sink = fileLog_] { sink->Flush(); });
#endif
  } else
    log.Write("Log: cannot write " + logFile.string() + "; logging to standard error only");
  prefs_ = std::shared_ptr<PrefStore>(PrefStore::Open(data / std::string(kPrefStoreFileName), log));
  events_ = std::make_shared<EventJournal>();
  device_ = std::make_shared<Device>();
  device_->dataDir = data;
}

void GameApp::SetUpDevice() {
  device_->SetReachable(!options_.offline);
  // A bad value logs one line and keeps its default, as every simulator setting.
  const sdk::sim::DeviceSettings simulated = sdk::sim::ParseDeviceSettings(settings_->sim, engine_->log());
  device_->screen = simulated.screen;
  device_->platform = simulated.platform;
  Engine* engine = engine_.get();
  EventJournal* events = events_.get();
  device_->openUrl = [engine, events](const std::string& url) {
    events->Record(engine->time().realtimeSinceStartup(), "system", "openUrl", {{"url", url}});
  };
  device_->onQuit = [engine, events] {
    events->Record(engine->time().realtimeSinceStartup(), "system", "quit");
  };
  engine_->OnSceneLoadRequested([engine, events](const std::string& scene) {
    events->Record(engine->time().realtimeSinceStartup(), "system", "loadScene", {{"scene", scene}});
  });
}

void GameApp::InstallSystems() {
  Log& log = engine_->log();
  const std::filesystem::path assets = ResolveAssetsDir(options_);
  sdk::sim::Install(*engine_, settings_->sim, *events_, options_.driver);
  if (session_)
    if (auto* sims = engine_->Service<sdk::sim::Simulators>(); sims && sims->review)
      sims->review->SetWallClock(session_->WrapWallClock([] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      }));

  input_ = std::make_shared<Input>();
  Input* input = input_.get();
  engine_->AddSystem(Phase::Input, [input] { input->BeginFrame(); });

  // Tweens first, then audio: a volume tween then reaches the mixer in the
  // same frame. Clips must be known before a scene names them.
  AnimationSystem::Install(*engine_);
  PhysicsWorld::Install(*engine_);
  Tweener::Install(*engine_);
  // Requests and their ends go to the SDK journal the driver's `events` reads.
  // The browser's fetch in the web build, libcurl on the desktop.
#ifdef __EMSCRIPTEN__
  using HttpClient = FetchHttp;
#else
  using HttpClient = CurlHttp;
#endif
  HttpClient::Options http;
  http.journal = [events = events_, engine = engine_.get()](const std::string& event, Json details) {
    events->Record(engine->time().realtimeSinceStartup(), "http", event, std::move(details));
  };
  if (session_ && session_->replaying()) {
    engine_->Provide<Http>(session_->MakeReplayHttp(*engine_));
  } else {
#ifndef __EMSCRIPTEN__
    // The web build's fetch client has no delivery hook yet: a page records no HTTP.
    if (session_) http.delivered = session_->RecordHttp();
#endif
    HttpClient::Install(*engine_, std::move(http));
  }
  AudioSystem& audio = AudioSystem::Install(*engine_);
  if (std::filesystem::exists(assets / "audio" / "clips.json"))
    audio.clips().LoadFile(assets / "audio" / "clips.json", log);

  RegisterComponents(registry_);
  engine_->SetSceneProvider(std::make_shared<SceneFolder>(assets / "scenes", registry_, log));
}

void GameApp::ProvideServices() {
  engine_->Provide<Input>(input_);
  PointerRouter::Install(*engine_);  // after Input: it listens to its events
  engine_->Provide<EventJournal>(events_);
  std::vector<std::string> problems;
  auto deployment =
      std::make_shared<DeploymentSettings>(DeploymentSettings::FromJson(settings_->deployment, problems));
  for (const std::string& p : problems) engine_->log().Write("Settings: " + p);
  // The game's one table of what it uses from outside; the device and the
  // store also go to the engine's own systems.
  const sdk::sim::Simulators& sims = *engine_->Service<sdk::sim::Simulators>();
  Imports::Parts parts;
  parts.http = engine_->SharedService<Http>();
  parts.device = device_;
  parts.prefs = prefs_;
  parts.deployment = std::move(deployment);
  parts.admob = sims.admob;
  parts.second = sims.second;
  parts.storeReview = sims.review;
  parts.social = sims.social;
  parts.analytics = sims.analytics;
  ProvideImports(*engine_, std::move(parts));
}

void GameApp::Start() {
  if (started_) return;
  started_ = true;
  if (session_) session_->Started();
  if (!engine_->LoadSceneNow(kFirstScene))
    engine_->log().Write(std::string("The first scene '") + kFirstScene + "' could not be loaded");
}

bool GameApp::StopRequested() { return gStopRequested.load(); }

int GameApp::RunHeadless() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  if (!options_.autoplay.empty()) return RunAutoplay(*this, std::cout);
  Start();
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  auto next = clock::now();
  long frame = 0;
  while (!gStopRequested.load() && !device_->quitRequested()) {
    if (options_.frames && frame >= *options_.frames) break;
    engine_->Tick();
    ++frame;
    if (options_.frames && frame >= *options_.frames) break;
    next += period;
    auto now = clock::now();
    if (next < now - period * 4) next = now;  // fell behind: do not try to catch up
    std::this_thread::sleep_until(next);
  }
  return 0;
}

}  // namespace morva
