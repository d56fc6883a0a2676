#pragma once
// Scene files: `assets/scenes/NAME.json`.
//
//   { "objects": [
//       { "name": "Morva", "tag": "Untagged", "layer": 0, "active": true,
//         "position": [20, 0, 8], "euler": [0, 180, 0], "scale": [1, 1, 1],
//         "components": [
//           { "type": "Enemy", "enabled": true,
//             "fields": { "player": "/Player", "speed": 1.5,
//                         "waypoint": ["/Waypoints/W0", "/Waypoints/W1"] } } ],
//         "children": [ ... ] } ] }
//
// Every key but "name" is optional. References are object paths from a scene
// root ("/Canvas/Options"); the kept-alive scene's roots count as roots. A
// reference to a component names the object that carries it.
//
// A file that is not a regular file of at most 16 MiB, is not valid JSON,
// nests arrays and objects deeper than 256 levels, has keys or types out of
// place, names an unknown component type or field, is an error naming the
// file and the object path; the scene is then not loaded. A value of the wrong shape is
// logged (file, object path, field) and the field keeps its default. A
// reference that resolves to nothing is logged once when the scene loads.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace morva {

// A checked scene file, ready to build (scene_document.h).
struct SceneDocument;

struct SceneParseResult {
  std::shared_ptr<const SceneDocument> document;  // null on error
  std::string error;                              // "scenes/X.json: /A/B: ..." on error
};

// Reads and checks a scene file without building it.
SceneParseResult ParseSceneFile(const std::filesystem::path& file, const ComponentRegistry& registry);
SceneParseResult ParseSceneText(std::string_view text, const std::string& fileLabel,
                                const ComponentRegistry& registry);

// Builds a checked document into the engine's active scene (between
// BeginBuild and EndBuild). Returns the new roots in file order.
std::vector<GameObject*> BuildScene(Engine& engine, const SceneDocument& document,
                                    const ComponentRegistry& registry, const std::string& fileLabel);

// Loads scenes by name from a folder of scene files. Parsed files are kept
// and re-read only when the file changes.
class SceneFolder final : public SceneProvider {
 public:
  SceneFolder(std::filesystem::path folder, const ComponentRegistry& registry, Log& log)
      : folder_(std::move(folder)), registry_(registry), log_(log) {}
  std::optional<Builder> Prepare(std::string_view name) override;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Cached {
    std::filesystem::file_time_type mtime;
    std::shared_ptr<const SceneDocument> document;
  };
  std::filesystem::path folder_;
  const ComponentRegistry& registry_;
  Log& log_;
  std::map<std::string, Cached, std::less<>> cache_;
};

}  // namespace morva
