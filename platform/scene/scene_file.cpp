/*
 * Turns scene text into a checked document and a checked document into live objects, as two
 * separate steps, so a faulty file is refused before anything is created. SceneFolder::Prepare
 * finds or parses the document and hands back a builder that later runs BuildScene on an engine.
 * Building takes two passes: the object tree with its components first, then the field values
 * queued along the way.
 */
#include "platform/scene/scene_file.h"

#include <algorithm>

#include "platform/core/behaviour.h"
#include "platform/core/input_file.h"
#include "platform/scene/scene_document.h"

namespace morva {
namespace {

// A component whose fields wait for the second pass. `entry` points into the document, which must
// therefore stay alive and unchanged until that pass ends.
struct PendingFields {
  Component* component;
  const SceneComponent* entry;
  GameObject* object;  // its path is spelled out only for a value that went wrong
};

void BuildObject(Engine& engine, const SceneDocument& doc, const SceneObject& o, GameObject* parent,
                 std::vector<PendingFields>& pending, std::vector<GameObject*>* roots) {
  GameObject* g = engine.CreateObject(o.name, parent);
  if (roots) roots->push_back(g);
  if (o.hasTag) g->SetTag(o.tag);
  if (o.hasLayer) g->SetLayer(o.layer);
  if (o.hasActive) g->SetActive(o.active);
  Transform& t = g->transform();
  const auto vec3 = [](const float* v) { return Vec3{v[0], v[1], v[2]}; };
  if (o.pose & SceneObject::kPosition) t.localPosition = vec3(o.position);
  if (o.pose & SceneObject::kRotation)
    t.localRotation = Quat{o.rotation[0], o.rotation[1], o.rotation[2], o.rotation[3]}.Normalized();
  // Runs after the quaternion, so a file giving both "rotation" and "euler" ends up with the euler
  // angles.
  if (o.pose & SceneObject::kEuler) t.localRotation = Quat::Euler(vec3(o.euler));
  if (o.pose & SceneObject::kScale) t.localScale = vec3(o.scale);
  for (uint32_t i = 0; i < o.componentCount; ++i) {
    const SceneComponent& c = doc.components[o.firstComponent + i];
    Component* comp = g->AddComponent(*c.type);
    // The reader refuses "enabled" on a type that is not a Behaviour, which is what makes this
    // cast valid; -1 means the key was absent.
    if (c.enabled >= 0) static_cast<Behaviour*>(comp)->SetEnabled(c.enabled == 1);
    if (c.fieldCount > 0) pending.push_back({comp, &c, g});
  }
  // Children pass no root list, so only top-level objects are returned.
  for (uint32_t child : o.children) BuildObject(engine, doc, doc.objects[child], g, pending, nullptr);
}

}  // namespace

SceneParseResult ParseSceneText(std::string_view text, const std::string& fileLabel,
                                const ComponentRegistry& registry) {
  auto doc = std::make_shared<SceneDocument>();
  SceneParseResult r;
  r.error = ReadSceneDocument(text, fileLabel, registry, *doc);
  if (r.error.empty()) r.document = std::move(doc);
  return r;
}

SceneParseResult ParseSceneFile(const std::filesystem::path& file, const ComponentRegistry& registry) {
  std::string error;
  std::optional<std::string> text = ReadInputFile(file, error);
  if (!text) return {nullptr, error};
  return ParseSceneText(*text, file.string(), registry);
}

std::vector<GameObject*> BuildScene(Engine& engine, const SceneDocument& document, const ComponentRegistry&,
                                    const std::string& fileLabel) {
  std::vector<PendingFields> pending;
  std::vector<GameObject*> roots;
  for (uint32_t root : document.roots)
    BuildObject(engine, document, document.objects[root], nullptr, pending, &roots);
  // Fields go in once every object exists, so references can point anywhere.
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &engine;
  ctx.resolve = [&engine](std::string_view path) { return engine.FindPath(path); };
  ctx.problems = &problems;
  for (auto& p : pending) {
    const TypeInfo& type = p.component->Type();
    for (uint32_t i = 0; i < p.entry->fieldCount; ++i) {
      const SceneField& f = document.fields[p.entry->firstField + i];
      // Setters append to one shared list, so only entries from `before` on belong to this field:
      // with 3 already there and 2 added, indexes 3 and 4 get the prefix.
      const size_t before = problems.size();
      f.field->set(*p.component, f.value, ctx);
      // The location is spelled out only for the values that went wrong.
      for (size_t k = before; k < problems.size(); ++k)
        problems[k] =
            fileLabel + ": " + p.object->path() + ": " + type.name + "." + f.field->name + ": " + problems[k];
    }
  }
  for (auto& line : problems) engine.log().Write("Scene: " + line);
  return roots;
}

std::optional<SceneProvider::Builder> SceneFolder::Prepare(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    log_.Write("Scene: a name with a NUL character is not a scene name");
    return std::nullopt;
  }
  // Two adjacent dots anywhere are refused, so "a..b" is not a scene name either.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    log_.Write("Scene: '" + std::string(name) + "' is not a scene name");
    return std::nullopt;
  }
  std::filesystem::path file = folder_ / (std::string(name) + ".json");
  std::error_code ec;
  // Taken before the file is read, so a change during the read leaves the older time in the cache
  // and the next call parses again.
  auto mtime = std::filesystem::last_write_time(file, ec);
  if (ec) {
    log_.Write("Scene: " + file.string() + ": no such scene file");
    return std::nullopt;
  }
  std::shared_ptr<const SceneDocument> doc;
  auto cached = cache_.find(name);
  if (cached != cache_.end() && cached->second.mtime == mtime) {
    doc = cached->second.document;
  } else {
    SceneParseResult parsed = ParseSceneFile(file, registry_);
    if (!parsed.document) {
      log_.Write("Scene: " + parsed.error);
      return std::nullopt;
    }
    doc = parsed.document;
    cache_[std::string(name)] = {mtime, doc};
  }
  std::string label = file.string();
  const ComponentRegistry& registry = registry_;
  // The builder shares ownership of the document, so replacing the cache entry later does not
  // destroy it; the registry is held by reference and must outlive the builder.
  return Builder([doc, label, &registry](Engine& engine) { BuildScene(engine, *doc, registry, label); });
}

}  // namespace morva
