#pragma once
// The `morva` command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morva {

struct AppOptions {
  bool headless = false;
  bool driver = false;
  bool offline = false;
  std::filesystem::path dataDir;     // empty: $XDG_DATA_HOME/morva or ~/.local/share/morva
  std::filesystem::path configFile;  // empty: assets/config/deployment.json
  std::filesystem::path simFile;     // empty: assets/config/sdk-sim.json
  std::filesystem::path assetsDir;   // empty: the assets the build was made from
  uint64_t seed = 0x6d6f727661ull;
  std::optional<long> frames;  // headless: run this many frames, then quit
  // The bot plays instead of a person: "win" plays all four levels through
  // the menus, "lose" walks into Morva on level 1. Empty: no bot.
  std::string autoplay;
  std::filesystem::path screenshotDir;  // empty: build/screenshots next to the assets' checkout
  // A windowed game under the driver draws every frame it steps (for someone
  // watching), not just the last frame of each command and a display's rate.
  bool drawEveryFrame = false;
  std::filesystem::path recordFile;  // --record: write the session to this file
  std::filesystem::path replayFile;  // --replay: run this recorded session headless
};

struct ParsedCommandLine {
  std::optional<AppOptions> options;  // null: exit with `exitCode` (help or an error)
  int exitCode = 0;
  std::string message;  // what to print (help text or the error)
};

// `driverCommands`: the driver's command list, shown after the options by
// --help and printed alone by --driver-commands (the caller owns the driver).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   const std::string& driverCommands = {});

// The data folder the options name, or the default one.
std::filesystem::path ResolveDataDir(const AppOptions& options);
std::filesystem::path ResolveAssetsDir(const AppOptions& options);

}  // namespace morva
