#include "platform/scene/scene_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/behaviour.h"

namespace morva {
namespace {

struct Checker {
  const ComponentRegistry& registry;
  std::string file;
  std::string error;

  bool Fail(const std::string& path, const std::string& what) {
    if (error.empty()) error = file + ": " + (path.empty() ? std::string() : path + ": ") + what;
    return false;
  }

  static bool IsNumberArray(const Json& j, size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    for (auto& e : j)
      if (!e.is_number()) return false;
    return true;
  }

  bool Objects(const Json& list, const std::string& parentPath) {
    if (!list.is_array()) return Fail(parentPath, "\"objects\"/\"children\" must be an array");
    for (size_t i = 0; i < list.size(); ++i)
      if (!Object(list[i], parentPath, i)) return false;
    return true;
  }

  bool Object(const Json& o, const std::string& parentPath, size_t index) {
    std::string at = parentPath + "/[" + std::to_string(index) + "]";
    if (!o.is_object()) return Fail(at, "an object entry must be a JSON object");
    auto name = o.find("name");
    if (name == o.end() || !name->is_string() || name->get<std::string>().empty())
      return Fail(at, "every object needs a non-empty \"name\"");
    std::string n = name->get<std::string>();
    if (n.find('/') != std::string::npos) return Fail(at, "object names cannot contain '/'");
    std::string path = parentPath + "/" + n;
    for (auto it = o.begin(); it != o.end(); ++it) {
      const std::string& k = it.key();
      const Json& v = it.value();
      if (k == "name") continue;
      if (k == "tag") {
        if (!v.is_string()) return Fail(path, "\"tag\" must be a string");
      } else if (k == "layer") {
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 31)
          return Fail(path, "\"layer\" must be an integer from 0 to 31");
      } else if (k == "active") {
        if (!v.is_boolean()) return Fail(path, "\"active\" must be true or false");
      } else if (k == "position" || k == "euler" || k == "scale") {
        if (!IsNumberArray(v, 3)) return Fail(path, "\"" + k + "\" must be an array of 3 numbers");
      } else if (k == "rotation") {
        if (!IsNumberArray(v, 4))
          return Fail(path, "\"rotation\" must be an array of 4 numbers (x, y, z, w)");
      } else if (k == "components") {
        if (!v.is_array()) return Fail(path, "\"components\" must be an array");
        for (auto& c : v)
          if (!Component(c, path)) return false;
      } else if (k == "children") {
        if (!Objects(v, path)) return false;
      } else {
        return Fail(path, "unknown key \"" + k + "\"");
      }
    }
    return true;
  }

  bool Component(const Json& c, const std::string& path) {
    if (!c.is_object()) return Fail(path, "a component entry must be a JSON object");
    auto type = c.find("type");
    if (type == c.end() || !type->is_string()) return Fail(path, "a component needs a \"type\"");
    const TypeInfo* t = registry.Find(type->get<std::string>());
    if (!t) return Fail(path, "unknown component type \"" + type->get<std::string>() + "\"");
    if (!t->create) return Fail(path, "component type \"" + t->name + "\" cannot be created");
    for (auto it = c.begin(); it != c.end(); ++it) {
      const std::string& k = it.key();
      if (k == "type") continue;
      if (k == "enabled") {
        if (!it.value().is_boolean()) return Fail(path, t->name + ": \"enabled\" must be true or false");
        if (!t->IsA(Behaviour::StaticType())) return Fail(path, t->name + " has no enabled flag");
      } else if (k == "fields") {
        if (!it.value().is_object()) return Fail(path, t->name + ": \"fields\" must be an object");
        for (auto f = it.value().begin(); f != it.value().end(); ++f)
          if (!t->FindField(f.key())) return Fail(path, t->name + " has no field \"" + f.key() + "\"");
      } else {
        return Fail(path, t->name + ": unknown key \"" + k + "\"");
      }
    }
    return true;
  }
};

Vec3 ReadVec3(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

struct PendingFields {
  Component* component;
  const Json* fields;
  std::string path;
};

void BuildObject(Engine& engine, const Json& o, GameObject* parent, const ComponentRegistry& registry,
                 std::vector<PendingFields>& pending, std::vector<GameObject*>* roots) {
  GameObject* g = engine.CreateObject(o["name"].get<std::string>(), parent);
  if (roots) roots->push_back(g);
  if (auto it = o.find("tag"); it != o.end()) g->SetTag(it->get<std::string>());
  if (auto it = o.find("layer"); it != o.end()) g->SetLayer(it->get<int>());
  if (auto it = o.find("active"); it != o.end()) g->SetActive(it->get<bool>());
  Transform& t = g->transform();
  if (auto it = o.find("position"); it != o.end()) t.localPosition = ReadVec3(*it);
  if (auto it = o.find("rotation"); it != o.end())
    t.localRotation =
        Quat{(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>()}
            .Normalized();
  if (auto it = o.find("euler"); it != o.end()) t.localRotation = Quat::Euler(ReadVec3(*it));
  if (auto it = o.find("scale"); it != o.end()) t.localScale = ReadVec3(*it);
  if (auto comps = o.find("components"); comps != o.end()) {
    for (auto& c : *comps) {
      const TypeInfo* type = registry.Find(c["type"].get<std::string>());
      Component* comp = g->AddComponent(*type);
      if (auto en = c.find("enabled"); en != c.end())
        static_cast<Behaviour*>(comp)->SetEnabled(en->get<bool>());
      if (auto f = c.find("fields"); f != c.end()) pending.push_back({comp, &*f, g->path()});
    }
  }
  if (auto kids = o.find("children"); kids != o.end())
    for (auto& k : *kids) BuildObject(engine, k, g, registry, pending, nullptr);
}

}  // namespace

SceneParseResult ParseSceneText(std::string_view text, const std::string& fileLabel,
                                const ComponentRegistry& registry) {
  SceneParseResult r;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    r.error = fileLabel + ": not valid JSON (" + e.what() + ")";
    return r;
  }
  Checker check{registry, fileLabel, {}};
  if (!doc.is_object()) {
    r.error = fileLabel + ": a scene file must be a JSON object with an \"objects\" array";
    return r;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "objects" && it.key() != "name" && it.key() != "comment") {
      r.error = fileLabel + ": unknown top-level key \"" + it.key() + "\"";
      return r;
    }
  auto objects = doc.find("objects");
  if (objects == doc.end()) {
    r.error = fileLabel + ": a scene file needs an \"objects\" array";
    return r;
  }
  if (!check.Objects(*objects, "")) {
    r.error = check.error;
    return r;
  }
  r.document = std::make_shared<const Json>(std::move(doc));
  return r;
}

SceneParseResult ParseSceneFile(const std::filesystem::path& file, const ComponentRegistry& registry) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {nullptr, file.string() + ": cannot be read"};
  std::string text(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
    return {nullptr, file.string() + ": cannot be read"};
  return ParseSceneText(text, file.string(), registry);
}

std::vector<GameObject*> BuildScene(Engine& engine, const Json& document, const ComponentRegistry& registry,
                                    const std::string& fileLabel) {
  std::vector<PendingFields> pending;
  std::vector<GameObject*> roots;
  for (auto& o : document["objects"]) BuildObject(engine, o, nullptr, registry, pending, &roots);
  // Fields go in once every object exists, so references can point anywhere.
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &engine;
  ctx.resolve = [&engine](std::string_view path) { return engine.FindPath(path); };
  ctx.problems = &problems;
  for (auto& p : pending) {
    const TypeInfo& type = p.component->Type();
    for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
      const FieldInfo* field = type.FindField(it.key());
      const size_t before = problems.size();
      field->set(*p.component, it.value(), ctx);
      // The location is spelled out only for the values that went wrong.
      for (size_t i = before; i < problems.size(); ++i)
        problems[i] = fileLabel + ": " + p.path + ": " + type.name + "." + field->name + ": " + problems[i];
    }
  }
  for (auto& line : problems) engine.log().Write("Scene: " + line);
  return roots;
}

std::optional<SceneProvider::Builder> SceneFolder::Prepare(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    log_.Write("Scene: '" + std::string(name) + "' is not a scene name");
    return std::nullopt;
  }
  std::filesystem::path file = folder_ / (std::string(name) + ".json");
  std::error_code ec;
  auto mtime = std::filesystem::last_write_time(file, ec);
  if (ec) {
    log_.Write("Scene: " + file.string() + ": no such scene file");
    return std::nullopt;
  }
  std::shared_ptr<const Json> doc;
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
  return Builder([doc, label, &registry](Engine& engine) { BuildScene(engine, *doc, registry, label); });
}

}  // namespace morva
