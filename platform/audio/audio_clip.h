#pragma once
// Audio clips and the library that finds them by name.
//
// Headless, a clip is only a name and a length: that is all the engine needs
// to know when a voice ends. The desktop front end adds the sound data and
// uses `file` to find it. Clips are shared and never change once made, so a
// source, a one-shot or a tween request can hold one as long as it likes.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect/builder.h"

namespace morva {

class Log;

struct AudioClip {
  std::string name;
  float length = 0;  // seconds at pitch 1
  std::string file;  // sound file relative to the audio folder; may be empty headless
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// The clips a game knows, by name (names compare exactly). Installed as an
// engine service by `AudioSystem::Install`; scene files and the driver name
// clips through it.
class AudioClipLibrary {
 public:
  // Adds a clip, replacing one of the same name (sources holding the old one
  // keep it). A negative or non-finite length is taken as 0.
  AudioClipPtr Add(std::string name, float lengthSeconds, std::string file = {});
  // The clip of that name, or null.
  AudioClipPtr Find(std::string_view name) const;
  std::vector<std::string> Names() const;
  size_t size() const { return clips_.size(); }

  // Adds the clips of a table like
  //   { "DoorOpen": 1.4, "Hit": { "length": 0.6, "file": "hit.ogg" } }
  // An entry of another shape logs one line naming `label` and the clip and
  // is skipped. Returns the number of clips added.
  int AddFromJson(const Json& table, Log& log, std::string_view label = "clips");
  // Reads such a table from a file (e.g. assets/audio/clips.json). A missing
  // or unreadable file logs one line and adds nothing.
  int LoadFile(const std::filesystem::path& path, Log& log);

 private:
  std::map<std::string, AudioClipPtr, std::less<>> clips_;
};

// A clip field reads and writes the clip's name ("clip": "DoorOpen"); null
// means no clip. Names are resolved through the engine's AudioClipLibrary;
// an unknown name, or no library, records a problem and leaves the field.
template <>
struct ValueTraits<AudioClipPtr> {
  static const char* Name() { return "AudioClip"; }
  static Json ToJson(const AudioClipPtr& clip);
  static bool FromJson(const Json& j, AudioClipPtr& out, const FieldContext& ctx);
};

}  // namespace morva
