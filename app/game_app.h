#pragma once
// Puts a world together: the engine with its log sinks, preference store,
// device, input, settings and scenes, ready to run headless, under the
// driver or behind a window.
#include <memory>
#include <string>

#include "app/options.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/prefs/pref_store.h"
#include "platform/scene/registry.h"
#include "platform/sdk/event_journal.h"

namespace morva {

// Deployment and simulator settings as read from their files (the
// deployment's typed form is the engine's DeploymentSettings service).
struct AppSettings {
  Json deployment = Json::object();
  Json sim = Json::object();
};

// The log kept for the driver: every line with a running index; the oldest
// lines are dropped past a cap so a long run stays bounded.
class IndexedLogSink final : public LogSink {
 public:
  static constexpr size_t kCap = 100000;
  void Write(std::string_view line) override;
  size_t next() const { return base_ + lines_.size(); }
  // Lines from index `since` (clamped to what is kept).
  std::vector<std::string> Since(size_t since) const;

 private:
  std::deque<std::string> lines_;
  size_t base_ = 0;
};

class Session;

class GameApp {
 public:
  // `session`, when given, records the run or replays a recorded one (it
  // must outlive the app).
  GameApp(AppOptions options, bool manualClock, Session* session = nullptr);
  ~GameApp();

  // Opens the data folder, the store and the settings. On a problem the
  // user must fix (a settings file that is not valid JSON) returns false
  // with `error` set.
  bool Init(std::string& error);
  // Loads the first scene ("MainMenu").
  void Start();
  bool started() const { return started_; }

  // Headless play at 60 frames a second on the steady clock, until quit,
  // a signal, or `options.frames` frames.
  int RunHeadless();
  // True once SIGINT or SIGTERM arrived during RunHeadless.
  static bool StopRequested();

  Engine& engine() { return *engine_; }
  Device& device() { return *device_; }
  Input& input() { return *input_; }
  PrefStore& prefs() { return *prefs_; }
  EventJournal& events() { return *events_; }
  const ComponentRegistry& registry() const { return registry_; }
  IndexedLogSink& logLines() { return *logLines_; }
  const AppSettings& settings() const { return *settings_; }
  const AppOptions& options() const { return options_; }
  ManualClock* manualClock() { return manualClock_; }

  static constexpr const char* kFirstScene = "MainMenu";

 private:
  // The steps of Init, in order.
  bool ReadSettingsFiles(std::string& error);
  void OpenDataFolder();  // the log file, the store, the journal and the device's folder
  void SetUpDevice();
  void InstallSystems();  // simulated SDKs, input, animation, physics, tweens, audio, scenes
  void ProvideServices();
  std::filesystem::path SimFile() const;

  AppOptions options_;
  Session* session_ = nullptr;
  std::unique_ptr<Engine> engine_;
  ManualClock* manualClock_ = nullptr;
  ComponentRegistry registry_;
  std::shared_ptr<Device> device_;
  std::shared_ptr<Input> input_;
  std::shared_ptr<PrefStore> prefs_;
  std::shared_ptr<EventJournal> events_;
  std::shared_ptr<AppSettings> settings_;
  std::shared_ptr<IndexedLogSink> logLines_;
  std::shared_ptr<FileSink> fileLog_;
  bool started_ = false;
};

// Every component type the game's scenes may name.
void RegisterComponents(ComponentRegistry& registry);

}  // namespace morva
