#pragma once
// What the more-games tests share: a world with a device whose data folder
// is a scratch folder (and a sibling folder outside it that must never be
// touched), the deployment's more-games links, an HTTP service whose answers
// the test gives, and small catalogue and image makers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engagement/more_g_manager.h"
#include "formats/game_data.h"
#include "platform/core/main_thread_queue.h"
#include "platform/image/image.h"
#include "tests/remote/remote_test_support.h"

namespace morva::more_games_test {

inline constexpr const char* kActivator = "https://more.example/activator.txt";
inline constexpr const char* kCatalogue = "https://more.example/catalogue.json";

inline std::string ImageLink(const std::string& id) { return "https://cdn.example/" + id + ".jpg"; }

// A promoted (or withdrawn) record whose image link and file name follow its id.
inline GameData Game(const std::string& id, bool state = true) {
  return GameData(id, state, "/" + id + ".png", ImageLink(id), "https://store.example/" + id);
}

inline std::string CatalogueText(const std::vector<GameData>& games) {
  Json all = Json::array();
  for (const GameData& g : games) all.push_back(GameDataToJson(g));
  return Json{{"allData", all}}.dump();
}

// A small opaque image of one colour.
inline RgbaImage Picture(int w = 4, int h = 3, uint8_t shade = 200) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.rgba.assign(static_cast<size_t>(w) * h * 4, shade);
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every file below `root`, as paths relative to it.
inline std::vector<std::string> Listing(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), root).native());
  std::sort(out.begin(), out.end());
  return out;
}

class MoreGamesWorld : public remote_test::RemoteWorld {
 public:
  MoreGamesWorld() : MoreGamesWorld(nullptr) {}
  // A second launch on the data folder of `earlier` (its folder is reused).
  explicit MoreGamesWorld(const std::filesystem::path* folder) {
    data = folder ? *folder : dir / "data";
    outside = data.parent_path() / "outside";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(outside);
    WriteAll(outside / "keep.png", "not ours");
    device->dataDir = data;
    deployment["moreGamesActivatorLink"] = kActivator;
    deployment["moreGamesCatalogueLink"] = kCatalogue;
    ReadDeployment();
  }

  MoreGManager* CreateManager(const std::string& name = "MoreGames") {
    ReadDeployment();
    return engine.CreateObject(name)->AddComponent<MoreGManager>();
  }

  // Runs frames until the cache's background work has handed back its
  // results (no time-out of its own: a hung job fails the test's limit).
  void Settle() {
    for (int i = 0; i < 3; ++i) engine.Step(0);
    while (engine.mainThread().jobsInFlight() > 0 || !engine.mainThread().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      engine.Step(0);
    }
    engine.Step(0);
  }

  // The activator says TRUE and the catalogue `text` is served.
  MoreGManager* Launch(const std::string& catalogue) {
    MoreGManager* m = CreateManager();
    Pass(0.1);
    EXPECT_TRUE(http->Answer(kActivator, "TRUE"));
    Pass(0.1);
    EXPECT_TRUE(http->Answer(kCatalogue, catalogue));
    Pass(0.1);
    return m;
  }

  Json Field(const MoreGManager& m, const std::string& name) const {
    return m.Type().FindField(name)->get(m);
  }
  bool Ready(const MoreGManager& m) const { return Field(m, "HAS_GRABBED_DATA").get<bool>(); }
  size_t Counted(const MoreGManager& m) const { return Field(m, "texturesReady").size(); }
  int ChecksDone(const MoreGManager& m) const { return Field(m, "readyChecksDone").get<int>(); }

  std::filesystem::path data, outside;
};

}  // namespace morva::more_games_test
