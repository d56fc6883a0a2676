#pragma once
// The driver: the game as a black box that answers JSON commands, one per
// line on standard input, one JSON reply per line on standard output.
// The real-time clock is manual (it moves only when a command advances
// frames) and nothing is loaded until the first frame is stepped.
//
// The commands are one table (`Commands`): each command's name, the
// members it takes besides "cmd", what answers it and one line of help.
// A member the table does not list is refused
// (`unknown member "fil" of screenshot`), never ignored. `morva --help`
// and `morva --driver-commands` print the table (`CommandList`).
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_app.h"

namespace morva {

class Inspector;

class Driver {
 public:
  struct Member {
    std::string_view name;
    std::string_view help;
  };
  struct Command {
    std::string_view name;
    std::vector<Member> members;
    Json (Driver::*handler)(const Json& cmd);
    std::string_view help;
  };

  explicit Driver(GameApp& app);
  ~Driver();

  // Every command, in the order the list shows them.
  static const std::vector<Command>& Commands();
  // The commands and their members, one per line (no line break at the
  // end): what `morva --driver-commands` prints and README shows.
  static std::string CommandList();

  // Answers one command line; sets `quit` when the command asks to end.
  Json Handle(const std::string& line, bool& quit);
  // Reads commands until end of input or "quit".
  int Run(std::istream& in, std::ostream& out);
  // What the "screenshot" command runs: writes the window's picture to
  // NAME.png in the screenshot folder, or (with an empty name) to `file`,
  // and answers {"ok":true,"path":...}. Without one, the command replies
  // "not available".
  using ScreenshotHandler = std::function<Json(const std::string& name, const std::filesystem::path& file)>;
  void SetScreenshotHandler(ScreenshotHandler handler) { screenshot_ = std::move(handler); }
  // Called after every frame a command steps; `last` is true for the final
  // frame of that command (what a screenshot taken next would show). The
  // window draws through it.
  void SetFramePresenter(std::function<void(bool last)> presenter) { present_ = std::move(presenter); }
  // What "panels" runs: shows or hides the window's inspector and frame
  // graph as `cmd` asks (members left out stay) and answers which are shown.
  // Without one, the command replies "not available".
  void SetPanelsHandler(std::function<Json(const Json& cmd)> handler) { panels_ = std::move(handler); }
  // What "state" says of the window under the driver ({"framesDrawn": N, ...}).
  void SetWindowState(std::function<Json()> state) { windowState_ = std::move(state); }
  // What "window_input" runs: with true the window hands its own keys, mouse
  // and controller to the game as in play (for tests that type into the
  // window); with false (the start) the driver alone makes input.
  void SetWindowInput(std::function<void(bool on)> switcher) { windowInput_ = std::move(switcher); }

 private:
  // Runs up to `frames` frames of `dt` seconds (fewer when the game quits).
  Json Advance(long frames, double dt);
  Json Frame();
  GameObject& ObjectAt(const Json& cmd);
  // The component that `component` (and `path`) name; `indexMember` picks one
  // of several of that class on the object, in the order `object` lists them.
  Component& ComponentOf(const Json& cmd, const char* indexMember = "index");
  Json DescribeObject(GameObject& g);

  // One per command of the table; a refusal throws (see driver.cpp).
  Json OnStep(const Json& cmd);
  Json OnRun(const Json& cmd);
  Json OnState(const Json& cmd);
  Json OnSettle(const Json& cmd);
  Json OnLoad(const Json& cmd);
  Json OnScene(const Json& cmd);
  Json OnObject(const Json& cmd);
  Json OnGet(const Json& cmd);
  Json OnSet(const Json& cmd);
  Json OnCall(const Json& cmd);
  Json OnPlace(const Json& cmd);
  Json OnClick(const Json& cmd);
  Json OnPointer(const Json& cmd);
  Json OnTime(const Json& cmd);
  Json OnPrefs(const Json& cmd);
  Json OnPrefsSet(const Json& cmd);
  Json OnPrefsDelete(const Json& cmd);
  Json OnLog(const Json& cmd);
  Json OnEvents(const Json& cmd);
  Json OnNet(const Json& cmd);
  Json OnSdk(const Json& cmd);
  Json OnScreenshot(const Json& cmd);
  Json OnInspect(const Json& cmd);
  Json OnPanels(const Json& cmd);
  Json OnWindowInput(const Json& cmd);
  Json OnQuit(const Json& cmd);

  GameApp& app_;
  ScreenshotHandler screenshot_;
  std::function<void(bool last)> present_;
  std::function<Json()> windowState_;
  std::function<Json(const Json& cmd)> panels_;
  std::unique_ptr<Inspector> inspector_;  // made on the first inspect
  std::function<void(bool on)> windowInput_;
  bool quit_ = false;
};

}  // namespace morva
