/*
 * Holds audio clips by name and lets scene fields refer to them by that name. LoadFile parses a
 * table and passes it to AddFromJson, which checks each entry and stores the good ones through
 * Add. Fields are resolved through the library the engine provides, so a clip must be added before
 * a field naming it is read.
 */
#include "platform/audio/audio_clip.h"

#include <cmath>
#include <fstream>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace morva {

AudioClipPtr AudioClipLibrary::Add(std::string name, float lengthSeconds, std::string file) {
  // NaN, infinite and negative lengths become 0, so a stored length is finite and at least 0.
  if (!std::isfinite(lengthSeconds) || lengthSeconds < 0) lengthSeconds = 0;
  // name is copied here because the next line moves it into the key. Adding a name again replaces
  // the entry, while holders of the earlier pointer keep the earlier clip.
  auto clip = std::make_shared<const AudioClip>(AudioClip{name, lengthSeconds, std::move(file)});
  clips_[std::move(name)] = clip;
  return clip;
}

AudioClipPtr AudioClipLibrary::Find(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> AudioClipLibrary::Names() const {
  std::vector<std::string> out;
  out.reserve(clips_.size());
  for (const auto& [name, clip] : clips_) out.push_back(name);
  return out;
}

int AudioClipLibrary::AddFromJson(const Json& table, Log& log, std::string_view label) {
  if (!table.is_object()) {
    log.Write("Audio: " + std::string(label) + " must be a JSON object of clip names");
    return 0;
  }
  int added = 0;
  for (auto it = table.begin(); it != table.end(); ++it) {
    const Json& v = it.value();
    // An entry is a plain number, as in "hit": 0.5, or an object. For objects, contains is asked
    // before [], which on a const object needs the key to exist.
    if (v.is_number()) {
      Add(it.key(), v.get<float>());
      ++added;
    } else if (v.is_object() && v.contains("length") && v["length"].is_number() &&
               (!v.contains("file") || v["file"].is_string())) {
      Add(it.key(), v["length"].get<float>(), v.value("file", std::string()));
      ++added;
    } else {
      log.Write("Audio: " + std::string(label) + ": clip \"" + it.key() +
                "\" needs a length in seconds or {\"length\": seconds, \"file\": name}, got " + v.dump());
    }
  }
  return added;
}

int AudioClipLibrary::LoadFile(const std::filesystem::path& path, Log& log) {
  std::ifstream in(path);
  if (!in) {
    log.Write("Audio: cannot read clip table " + path.string());
    return 0;
  }
  // The false makes a syntax error come back as a discarded value instead of an exception.
  Json table = Json::parse(in, nullptr, false);
  if (table.is_discarded()) {
    log.Write("Audio: " + path.string() + " is not valid JSON");
    return 0;
  }
  return AddFromJson(table, log, path.string());
}

Json ValueTraits<AudioClipPtr>::ToJson(const AudioClipPtr& clip) {
  return clip ? Json(clip->name) : Json(nullptr);
}

bool ValueTraits<AudioClipPtr>::FromJson(const Json& j, AudioClipPtr& out, const FieldContext& ctx) {
  // null is valid, being what ToJson writes for no clip; the failures below leave out as it was.
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) {
    ctx.Problem("expected an audio clip name, got " + j.dump());
    return false;
  }
  const AudioClipLibrary* library = ctx.engine ? ctx.engine->Service<AudioClipLibrary>() : nullptr;
  if (!library) {
    ctx.Problem("no audio clip library to find \"" + j.get<std::string>() + "\" in");
    return false;
  }
  AudioClipPtr clip = library->Find(j.get<std::string>());
  if (!clip) {
    ctx.Problem("unknown audio clip \"" + j.get<std::string>() + "\"");
    return false;
  }
  out = std::move(clip);
  return true;
}

}  // namespace morva
