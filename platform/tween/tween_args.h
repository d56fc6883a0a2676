#pragma once
// The argument table of a tween request: named values of a few kinds.
//
//   TweenArgs args{{"x", 2.0f}, {"time", 1.5f}, {"EaseType", "linear"}};
//   args.Set("delay", 0.25f);
//   tweener.Run("ScaleTo", *door, args);
//
// Keys compare without regard to case ("EaseType" and "easetype" are the same
// key; setting one replaces the other). The typed getters accept the obvious
// conversions and give nullopt (or null) for a missing key or a value that
// does not convert.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace morva {

// `s` with the ASCII capitals lowered: how tween keys and names compare.
std::string AsciiLower(std::string_view s);

struct TweenValue {
  using Variant =
      std::variant<float, int, bool, std::string, Vec3, std::vector<Vec3>, Ref<GameObject>, AudioClipPtr>;
  Variant value;

  TweenValue(float v) : value(std::in_place_type<float>, v) {}  // NOLINT: implicit, so tables read naturally
  TweenValue(double v) : value(std::in_place_type<float>, static_cast<float>(v)) {}
  TweenValue(int v) : value(std::in_place_type<int>, v) {}
  TweenValue(bool v) : value(std::in_place_type<bool>, v) {}
  TweenValue(const char* v) : value(std::in_place_type<std::string>, v) {}
  TweenValue(std::string v) : value(std::in_place_type<std::string>, std::move(v)) {}
  TweenValue(std::string_view v) : value(std::in_place_type<std::string>, v) {}
  TweenValue(Vec3 v) : value(v) {}
  TweenValue(std::vector<Vec3> v) : value(std::move(v)) {}
  TweenValue(GameObject* v) : value(Ref<GameObject>(v)) {}
  TweenValue(Ref<GameObject> v) : value(v) {}
  TweenValue(AudioClipPtr v) : value(std::move(v)) {}

  // "number", "bool", "text", "vector", "points", "object" or "clip".
  std::string_view kindName() const;
};

class TweenArgs {
 public:
  TweenArgs() = default;
  TweenArgs(std::initializer_list<std::pair<std::string_view, TweenValue>> entries);

  TweenArgs& Set(std::string_view key, TweenValue value);
  bool Remove(std::string_view key);
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  const TweenValue* Find(std::string_view key) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The keys as they were given, ordered by their lowercase form.
  std::vector<std::string> Keys() const;

  // A float, or an int.
  std::optional<float> GetFloat(std::string_view key) const;
  // An int, or a float without a fraction.
  std::optional<int> GetInt(std::string_view key) const;
  // A bool, or the int 0 or 1.
  std::optional<bool> GetBool(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;
  // A vector, or the world position of a live object.
  std::optional<Vec3> GetVec3(std::string_view key) const;
  // A list of points.
  std::optional<std::vector<Vec3>> GetPoints(std::string_view key) const;
  // A live object.
  GameObject* GetObject(std::string_view key) const;
  // A clip, or the name of a clip in `library`.
  AudioClipPtr GetClip(std::string_view key, const AudioClipLibrary* library) const;

  // One line for logs and test messages: {delay: 0, easetype: "linear", x: 2}.
  std::string ToString() const;

 private:
  struct Entry {
    std::string key;  // as given
    TweenValue value;
  };
  std::map<std::string, Entry, std::less<>> entries_;  // by lowercase key
};

}  // namespace morva
