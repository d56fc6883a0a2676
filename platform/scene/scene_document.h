#pragma once
// A checked scene file as the builder needs it: the objects in file order
// (a parent before its children), their components and the components'
// field values. Made by the reader in scene_reader.cpp straight from the
// text, without a JSON tree of the whole file; only field values, which the
// field setters take as JSON, are small JSON values of their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/type.h"

namespace morva {

class ComponentRegistry;

struct SceneField {
  std::string key;
  const FieldInfo* field = nullptr;  // set once the file is checked
  Json value;
};

struct SceneComponent {
  const TypeInfo* type = nullptr;
  int8_t enabled = -1;  // -1 when the file leaves it out
  uint32_t firstField = 0, fieldCount = 0;
};

struct SceneObject {
  // Which of the pose keys the file gives.
  enum : uint8_t { kPosition = 1, kRotation = 2, kEuler = 4, kScale = 8 };
  std::string name;
  std::string tag;
  int layer = 0;
  bool active = true;
  bool hasTag = false, hasLayer = false, hasActive = false;
  uint8_t pose = 0;
  float position[3] = {}, rotation[4] = {}, euler[3] = {}, scale[3] = {};
  uint32_t firstComponent = 0, componentCount = 0;
  std::vector<uint32_t> children;
};

struct SceneDocument {
  std::vector<SceneObject> objects;
  std::vector<uint32_t> roots;
  std::vector<SceneComponent> components;
  std::vector<SceneField> fields;
};

// Reads and checks scene text into `doc`; on a fault returns the error
// ("LABEL: /A/B: what") and `doc` is not to be used.
std::string ReadSceneDocument(std::string_view text, const std::string& fileLabel,
                              const ComponentRegistry& registry, SceneDocument& doc);

}  // namespace morva
