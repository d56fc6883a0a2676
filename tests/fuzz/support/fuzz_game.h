#pragma once
// A headless game for the fuzz harnesses: the real GameApp on a manual clock,
// in a data folder of its own that starts empty for every game, and with an
// HTTP service that never reaches for the network: by default offline, every
// request ending at once as a network error; or the harness's own.
#include <filesystem>
#include <memory>

#include "app/game_app.h"
#include "platform/net/http.h"

namespace morva::fuzz {

class FuzzGame {
 public:
  // The data folder is made under the system's temporary folder and removed
  // when the game ends; `driver` runs the game the way the driver does.
  // With `http` the device is reported online and that service answers.
  explicit FuzzGame(bool driver, std::shared_ptr<Http> http = nullptr);
  ~FuzzGame();
  FuzzGame(const FuzzGame&) = delete;
  FuzzGame& operator=(const FuzzGame&) = delete;

  GameApp& app() { return *app_; }

 private:
  std::filesystem::path dataDir_;
  std::unique_ptr<GameApp> app_;
};

}  // namespace morva::fuzz
