// Fuzzes scene files: the bytes are read and checked by ParseSceneText, the
// reader behind every scene the game loads, with the game's own component
// types; a document that passes is built and loaded as the active scene of a
// fresh headless game, which then runs a few frames, so the fields' setters
// and the components' first steps see what the file gave them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scene/scene_file.h"
#include "tests/fuzz/support/fuzz_game.h"

namespace {

constexpr const char* kLabel = "scenes/Fuzz.json";
constexpr int kFrames = 3;

// "Fuzz" is the document under test; every other name is the game's own
// scene, so a component that loads one gets it.
class FuzzScenes final : public morva::SceneProvider {
 public:
  FuzzScenes(std::shared_ptr<const morva::SceneDocument> doc, std::filesystem::path folder,
             const morva::ComponentRegistry& registry, morva::Log& log)
      : doc_(std::move(doc)), registry_(registry), game_(std::move(folder), registry, log) {}
  std::optional<Builder> Prepare(std::string_view name) override {
    if (name != "Fuzz") return game_.Prepare(name);
    return Builder([doc = doc_, &registry = registry_](morva::Engine& engine) {
      morva::BuildScene(engine, *doc, registry, kLabel);
    });
  }

 private:
  std::shared_ptr<const morva::SceneDocument> doc_;
  const morva::ComponentRegistry& registry_;
  morva::SceneFolder game_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static morva::fuzz::FuzzGame checker(false);  // for its registry
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morva::SceneParseResult parsed = morva::ParseSceneText(text, kLabel, checker.app().registry());
  if (!parsed.document) return 0;

  morva::fuzz::FuzzGame game(false);
  morva::GameApp& app = game.app();
  morva::Engine& engine = app.engine();
  engine.SetSceneProvider(std::make_shared<FuzzScenes>(
      parsed.document, morva::ResolveAssetsDir(app.options()) / "scenes", app.registry(), engine.log()));
  engine.LoadSceneNow("Fuzz");
  for (int i = 0; i < kFrames; ++i) engine.Step(1.0 / 60.0);
  return 0;
}
