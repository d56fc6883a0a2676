// The `morva` executable: parses the command line and runs the game in a
// window, under the driver (with or without a window), or headless.
#include <cstdlib>
#include <iostream>

#include "app/desktop/window_app.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"

namespace {

// `make run` sets this so that a machine without a display still shows the
// game doing something: the bot plays it headless.
constexpr const char* kAutoplayWithoutDisplay = "MORVA_AUTOPLAY_WITHOUT_DISPLAY";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  morva::ParsedCommandLine parsed = morva::ParseCommandLine(args, morva::Driver::CommandList());
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
    return parsed.exitCode;
  }
  morva::AppOptions options = *parsed.options;

  std::unique_ptr<morva::DesktopWindow> window;
  if (!options.headless) {
    std::string reason;
    window = morva::DesktopWindow::Open(reason);
    if (!window) {
      options.headless = true;
      const char* autoplay = std::getenv(kAutoplayWithoutDisplay);
      if (autoplay && *autoplay && !options.driver && options.autoplay.empty()) {
        options.autoplay = autoplay;
        std::cerr << "morva: " << reason << "; running headless with the autoplay bot (" << autoplay << ")\n";
      } else {
        std::cerr << "morva: " << reason << "; running headless\n";
      }
    }
  }

  morva::GameApp app(options, options.driver);
  std::string error;
  if (!app.Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return 2;
  }
  std::unique_ptr<morva::WindowApp> windowed;
  if (window) {
    windowed = std::make_unique<morva::WindowApp>(app, std::move(window));
    if (!windowed->ok()) {
      std::cerr << "morva: the window cannot draw (see the log); running headless\n";
      windowed.reset();
    }
  }
  if (options.driver) {
    std::ios::sync_with_stdio(false);
    morva::Driver driver(app);
    if (windowed) windowed->AttachToDriver(driver);
    return driver.Run(std::cin, std::cout);
  }
  if (windowed) return windowed->Run();
  return app.RunHeadless();
}
