#pragma once
// A session's record and its replay.
//
// Recording (`--record FILE`) writes JSON lines: a header naming the game's
// version, the seed, the settings, the preferences and the data folder's
// cache names the run started from; then one line per clock reading (one a
// frame) with what entered the game since the previous one: pointer events,
// the player's answers on the simulated SDKs' screens, the screen and the
// network switch when they change, the wall clock's readings, the order in
// which the main-thread queue ran tasks posted from other threads (by their
// tags), and each HTTP result as its request got it; and a last line with
// the frame count and the digest the run ended with.
//
// Replaying (`--replay FILE`) runs the same frames headless on the recorded
// readings, posts the recorded pointer events before the frame that applied
// them, answers every HTTP request from the file (no network), holds each
// tagged result back until the drain that ran it and runs the drains in the
// recorded order. The simulated SDKs run on the recorded clock and so do
// what they did. It ends with the recorded and the replayed digest.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/net/curl_http.h"

namespace morva {

class GameApp;
class Engine;

// The build's version, which a recording names in its header.
const char* GameVersion();

// Appends `line` as one line of a recording: its text as
// `line.dump(-1, ' ', false, Json::error_handler_t::replace)` writes it, then
// a newline; but a binary value (the bytes of a fetched picture) is written
// as a string of its bytes in lowercase hex, straight from the bytes. A
// string of plain printable ASCII is copied as it is rather than looked at
// character by character, so a frame that records a few images stays short.
void AppendSessionLine(const nlohmann::json& line, std::string& out);

// A hash over every live object's transform and active flag (scene by
// scene, in tree order), the preferences and the log: two runs that end in
// the same state have the same digest. 16 hex digits.
std::string SessionDigest(GameApp& app);

class Session final : public MainThreadQueue::Sequencer {
 public:
  using Json = nlohmann::json;
  ~Session() override;

  // Opens FILE for writing; null with `error` set when it cannot.
  static std::unique_ptr<Session> ForRecording(const std::filesystem::path& file, std::string& error);
  // Keeps the session in memory, up to `cap` bytes (the window's default,
  // saved by F10 with SaveReport); past the cap it stops recording.
  static std::unique_ptr<Session> InMemory(size_t cap);
  static constexpr size_t kWindowCap = size_t{64} << 20;  // 64 MiB
  // Writes the session so far, ended as a finished one would be (its
  // digest is the current state's), to `file`; answers the line to show.
  std::string SaveReport(GameApp& app, const std::filesystem::path& file);
  // A log line from outside the game (the window's): written to the log
  // now and replayed before the same frame.
  void LogFromOutside(GameApp& app, const std::string& line);
  // Reads and checks FILE: a recording of this version, not cut short. Null
  // with `error` one line when it is not.
  static std::unique_ptr<Session> ForReplay(const std::filesystem::path& file, std::string& error);

  bool replaying() const { return replaying_; }
  // Replaying: runs headless on the recorded seed and network state.
  void ApplyTo(AppOptions& options) const;
  // The clock the engine reads: `inner` is noted when recording; replaying,
  // the recorded readings come back in turn.
  std::unique_ptr<Clock> WrapClock(std::unique_ptr<Clock> inner);
  // Replaying: what the recording was made with.
  const Json& header() const { return header_; }
  // The HTTP client a replay answers with; its results come from the file.
  std::shared_ptr<Http> MakeReplayHttp(Engine& engine);
  // The wall clock (whole seconds since 1970) the store-rating simulator
  // counts its days on: `inner` noted, or the recorded readings in turn.
  std::function<int64_t()> WrapWallClock(std::function<int64_t()> inner);
  // Recording: the hook CurlHttp calls with each result.
  CurlHttpOptions::Delivered RecordHttp();

  // After GameApp::Init: hooks the input and the main-thread queue.
  void Attach(GameApp& app);
  // GameApp::Start calls this before the first scene loads: recording, the
  // header is written (what the game starts from); replaying, it is applied.
  void Started();
  // Replaying: runs every recorded frame; returns the exit code (0 when the
  // digests agree, 1 when not) after printing both digests on `out`.
  int Replay(GameApp& app, std::ostream& out);
  // Recording: writes the last line (frames and digest).
  void Finish(GameApp& app);

  bool Arrange(std::vector<MainThreadQueue::Entry>& waiting, std::vector<MainThreadQueue::Entry>& run,
               bool quiet) override;

 private:
  class RecordingClock;
  class ReplayClock;
  class ReplayHttp;
  friend class RecordingClock;
  friend class ReplayClock;
  friend class ReplayHttp;

  Session() = default;
  void Diverge(const std::string& why);
  void OnReading(double reading);  // recording: a frame starts
  void FlushFrame();

  bool replaying_ = false;
  GameApp* app_ = nullptr;
  // Recording.
  void Write(const Json& line);
  std::ofstream out_;
  bool inMemory_ = false;
  // The lines kept in memory, each its own piece: a new line never moves
  // those before it.
  std::vector<std::string> memory_;
  size_t memoryBytes_ = 0;
  size_t cap_ = 0;
  bool overCap_ = false;
  Json logs_ = Json::array();     // outside log lines for the next frame's line
  Json actions_ = Json::array();  // the player's answers on the SDKs' screens, likewise
  Json frame_;                    // the line being filled
  Json inputs_ = Json::array();   // pointer events for the next frame's line
  bool haveFrame_ = false;
  bool headerWritten_ = false;
  uint64_t frames_ = 0;
  Json screen_;            // the device's screen as last written
  bool reachable_ = true;  // the network as last written
  // Replaying.
  Json header_;
  std::vector<Json> lines_;  // one per reading (recording: those before the header)
  size_t reading_ = 0;       // the next reading to hand out
  size_t drain_ = 0;         // drains run in the current frame
  std::map<uint64_t, Json> http_;
  std::vector<int64_t> wall_;  // the wall clock's readings, in order
  size_t wallNext_ = 0;
  Json end_;
  bool diverged_ = false;
  std::string divergence_;
};

}  // namespace morva
