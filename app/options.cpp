/*
 * Turns the program's words into an AppOptions, or into a message and an exit code when there is
 * no game to run. CLI11 checks the single values first, checks made by hand then refuse options
 * that exclude one another, and the values are copied out last, so `options` is set on success
 * alone. The two resolvers pick the data and assets folders from finished options, falling back to
 * the environment and then to a fixed place.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>

namespace morva {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& driverCommands) {
  CLI::App app{"Morva: a first-person hospital horror escape game.", "morva"};
  AppOptions o;
  std::string dataDir, config, sim, assets, screenshots;
  // -1 stands for "not given". The validator below refuses negative numbers, so `--frames 0` still
  // reaches the optional as 0.
  long frames = -1;
  app.add_flag("--headless", o.headless, "Run without a window");
  app.add_flag("--driver", o.driver, "Answer JSON commands on standard input, one per line");
  app.add_option("--data-dir", dataDir, "Folder for preferences, caches and player.log");
  app.add_option("--config", config, "Deployment settings file (JSON)")->check(CLI::ExistingFile);
  app.add_option("--sim", sim, "Simulator settings file (JSON)")->check(CLI::ExistingFile);
  app.add_option("--assets", assets, "Folder with scenes/, config/ and the other assets")
      ->check(CLI::ExistingDirectory);
  app.add_option("--seed", o.seed, "Seed of the random source (a whole number, 0 or more)")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            uint64_t n = 0;
            const char* end = value.data() + value.size();
            // For an unsigned type from_chars takes no sign, so "-1" fails, as does a number past
            // 64 bits; "12x" stops at the x, short of the end. Returning an empty string accepts
            // the value.
            auto [stop, ec] = std::from_chars(value.data(), end, n);
            if (ec != std::errc() || stop != end) return "expected a whole number, 0 or more, got " + value;
            return {};
          },
          "SEED"));
  app.add_option("--frames", frames, "Headless: run this many frames, then quit")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            long n = 0;
            const char* end = value.data() + value.size();
            auto [stop, ec] = std::from_chars(value.data(), end, n);
            // A signed from_chars does read "-5", so the sign needs its own test.
            if (ec != std::errc() || stop != end || n < 0)
              return "expected a whole number of frames, 0 or more, got " + value;
            return {};
          },
          "FRAMES"));
  app.add_flag("--offline", o.offline, "Start with the network reported unreachable");
  // A bare --autoplay yields "win"; leaving the option out keeps the string empty, which means no
  // bot.
  app.add_option("--autoplay", o.autoplay,
                 "Let the bot play: win (all four levels, the default) or lose (walk into Morva)")
      ->expected(0, 1)
      ->default_str("win")
      ->check(CLI::IsMember({"win", "lose"}));
  app.add_option("--screenshot-dir", screenshots, "Folder the screenshot command writes PNG files to");
  app.add_flag("--draw-every-frame", o.drawEveryFrame,
               "Driver in a window: draw every stepped frame, not only each command's last one");
  std::string record, replay;
  app.add_option("--record", record, "Write everything that enters the game to FILE, frame by frame");
  app.add_option("--replay", replay, "Run a recorded session headless and compare its digest")
      ->check(CLI::ExistingFile);
  bool listCommands = false;
  app.add_flag("--driver-commands", listCommands, "Print the driver's commands and their members, then exit");
  if (!driverCommands.empty())
    app.footer("Driver commands: one JSON object per line, {\"cmd\":NAME, MEMBER:VALUE, ...}\n\n" +
               driverCommands);

  // CLI11 takes a vector's words from the back: {"morva", "--seed", "5"} must arrive as {"5",
  // "--seed"}.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  if (!reversed.empty()) reversed.pop_back();  // the program name
  ParsedCommandLine result;
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is a ParseError too, so it has to be caught first; `exitCode` stays 0 here.
    result.message = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    result.exitCode = 2;
    result.message = std::string("morva: ") + e.what() + "\nRun with --help for more information.";
    return result;
  }
  if (listCommands) {
    result.message = driverCommands;
    return result;
  }
  if (o.driver && !o.autoplay.empty()) {
    result.exitCode = 2;
    result.message = "morva: --driver and --autoplay cannot be used together";
    return result;
  }
  if (!replay.empty() && (o.driver || !o.autoplay.empty() || !record.empty())) {
    result.exitCode = 2;
    result.message = "morva: --replay cannot be used with --driver, --autoplay or --record";
    return result;
  }
  o.recordFile = record;
  o.replayFile = replay;
  o.dataDir = dataDir;
  o.configFile = config;
  o.simFile = sim;
  o.assetsDir = assets;
  o.screenshotDir = screenshots;
  if (frames >= 0) o.frames = frames;
  result.options = o;
  return result;
}

// An environment variable set to nothing counts as unset. The folder is named here, not created,
// and the session asks again for it during a run, so the answer must not change meanwhile.
std::filesystem::path ResolveDataDir(const AppOptions& options) {
  if (!options.dataDir.empty()) return options.dataDir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "morva";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "morva";
  return std::filesystem::current_path() / "morva-data";
}

std::filesystem::path ResolveAssetsDir(const AppOptions& options) {
  if (!options.assetsDir.empty()) return options.assetsDir;
  if (const char* env = std::getenv("MORVA_ASSETS"); env && *env) return env;
  return MORVA_ASSETS_DIR;
}

}  // namespace morva
