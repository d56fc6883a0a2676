// The `morva` executable: parses the command line and runs the game
// headless, under the driver, or (later) in a window.
#include <iostream>

#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  morva::ParsedCommandLine parsed = morva::ParseCommandLine(args);
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
    return parsed.exitCode;
  }
  morva::AppOptions options = *parsed.options;
  if (!options.headless) {
    std::cerr << "morva: no window front end in this build; running headless\n";
    options.headless = true;
  }
  morva::GameApp app(options, options.driver);
  std::string error;
  if (!app.Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return 2;
  }
  if (options.driver) {
    std::ios::sync_with_stdio(false);
    morva::Driver driver(app);
    return driver.Run(std::cin, std::cout);
  }
  return app.RunHeadless();
}
