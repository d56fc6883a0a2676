/*
 * Builds a running headless game for a harness: make a temporary folder, start GameApp with its
 * data there, then swap the HTTP part of the services that Init set up. A failed setup step aborts
 * the process, so a harness gets either a started game or a crash.
 */
#include "tests/fuzz/support/fuzz_game.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imports/imports.h"

namespace morva::fuzz {
namespace {

// Every request ends at once as a network error.
class OfflineHttp final : public Http {
 public:
  HttpRequest Get(std::string url) override {
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->result.networkError = true;
    t->result.error = "offline (fuzzing)";
    t->completion.Complete();
    return HttpRequest(std::move(t), {});
  }
  int inFlight() const override { return 0; }
};

std::filesystem::path MakeDataDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morva-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern names the new folder from here on.
  if (!mkdtemp(pattern.data())) {
    std::perror("morva fuzz: mkdtemp");
    std::abort();
  }
  return pattern;
}

}  // namespace

FuzzGame::FuzzGame(bool driver, std::shared_ptr<Http> http) : dataDir_(MakeDataDir()) {
  AppOptions options;
  options.headless = true;
  options.driver = driver;
  options.offline = http == nullptr;
  options.dataDir = dataDir_;
  options.screenshotDir = dataDir_ / "screenshots";
  app_ = std::make_unique<GameApp>(options, /*manualClock=*/true);
  std::string error;
  if (!app_->Init(error)) {
    std::fprintf(stderr, "morva fuzz: the game did not start: %s\n", error.c_str());
    std::abort();
  }
  // Starting from the parts already given keeps the other services and replaces only HTTP.
  Imports::Parts parts = ImportsOf(app_->engine()).given();
  parts.http = http ? std::move(http) : std::make_shared<OfflineHttp>();
  ProvideImports(app_->engine(), std::move(parts));
}

FuzzGame::~FuzzGame() {
  // The game ends first, because members outlive this body and the folder would otherwise vanish
  // under a live game.
  app_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dataDir_, ec);
}

}  // namespace morva::fuzz
