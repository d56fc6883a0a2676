#pragma once
// The driver: the game as a black box that answers JSON commands, one per
// line on standard input, one JSON reply per line on standard output.
// The real-time clock is manual (it moves only when a command advances
// frames) and nothing is loaded until the first frame is stepped.
#include <functional>
#include <iosfwd>
#include <string>

#include "app/game_app.h"

namespace morva {

class Driver {
 public:
  explicit Driver(GameApp& app) : app_(app) {}

  // Answers one command line; sets `quit` when the command asks to end.
  Json Handle(const std::string& line, bool& quit);
  // Reads commands until end of input or "quit".
  int Run(std::istream& in, std::ostream& out);
  // What the "screenshot" command runs (the window's picture to NAME.png);
  // without one, the command replies "not available".
  void SetScreenshotHandler(std::function<Json(const std::string& name)> handler) {
    screenshot_ = std::move(handler);
  }
  // Called after every frame a command steps; `last` is true for the final
  // frame of that command (what a screenshot taken next would show). The
  // window draws through it.
  void SetFramePresenter(std::function<void(bool last)> presenter) { present_ = std::move(presenter); }
  // What "state" says of the window under the driver ({"framesDrawn": N, ...}).
  void SetWindowState(std::function<Json()> state) { windowState_ = std::move(state); }

 private:
  Json Step(long frames, double dt);
  Json Frame() const;
  Json Command(const Json& cmd, bool& quit);
  Component* FindComponent(const Json& cmd, std::string& error);
  Json DescribeObject(GameObject& g) const;

  GameApp& app_;
  std::function<Json(const std::string& name)> screenshot_;
  std::function<void(bool last)> present_;
  std::function<Json()> windowState_;
};

}  // namespace morva
