#pragma once
// A headless game for the fuzz harnesses: the real GameApp on a manual clock,
// offline, in a data folder of its own that starts empty for every game, and
// with an HTTP service that answers every request at once as a network
// error, so no input can make the harness reach for the network.
#include <filesystem>
#include <memory>

#include "app/game_app.h"

namespace morva::fuzz {

class FuzzGame {
 public:
  // The data folder is made under the system's temporary folder and removed
  // when the game ends; `driver` runs the game the way the driver does.
  explicit FuzzGame(bool driver);
  ~FuzzGame();
  FuzzGame(const FuzzGame&) = delete;
  FuzzGame& operator=(const FuzzGame&) = delete;

  GameApp& app() { return *app_; }

 private:
  std::filesystem::path dataDir_;
  std::unique_ptr<GameApp> app_;
};

}  // namespace morva::fuzz
