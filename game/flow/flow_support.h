#pragma once
// What the three screen controllers of the game flow share: the ad gate,
// the rating prompt, the preference store and the scene references they
// need, each with the same answer when it is missing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/behaviour.h"

namespace morva {

class AudioSource;

namespace flow {

// The game's levels are numbered 1 to kLevelCount.
inline constexpr int kLevelCount = 4;

// Hands `then` to the ad gate of the live ad controller; the gate runs it at
// most once, inside this call or after an interstitial closes. Without an ad
// controller `then` runs at once, after one log line
// "<component>: no ad controller; going on without the ad gate".
// `then` runs only while `owner` still exists: a callback the gate releases
// after its screen has gone does nothing.
void ThroughAdGate(Behaviour& owner, std::string_view component, std::function<void()> then);

// Asks the live rating controller for its prompt; without one, logs
// "<component>: no rating controller; no rating prompt" and goes on.
void AskForRating(Behaviour& owner, std::string_view component);

// The game's integer preferences. Without a preference store reads give 0
// and writes are dropped.
int GetPref(const Behaviour& owner, std::string_view key);
void SetPref(const Behaviour& owner, std::string_view key, int value);

// Applies a graphics quality level by index (the device clamps it).
void ApplyQuality(const Behaviour& owner, int level);

// The scene references a controller needs. A reference that is missing is
// a configuration error: the first time it is asked for, one line
// "<component>: <field> is not set" goes to the log, and the caller abandons
// the operation there (the getters return null).
class SceneRefs {
 public:
  SceneRefs(const Behaviour& owner, std::string_view component) : owner_(owner), component_(component) {}

  GameObject* Need(const Ref<GameObject>& ref, std::string_view field);
  // Element `index` of an array field: "Levels[1] is not set".
  GameObject* Need(const std::vector<Ref<GameObject>>& refs, int index, std::string_view field);
  // Child `index` of `parent`, which `field` names: "Levels[1] has no child 0".
  GameObject* NeedChild(GameObject& parent, int index, std::string_view field);
  // The audio source on `object`, which `field` names:
  // "audiosource[0] has no AudioSource".
  AudioSource* NeedAudio(GameObject& object, std::string_view field);

  // Logs `line` (prefixed with the component) once per controller.
  void ReportOnce(const std::string& line);

 private:
  const Behaviour& owner_;
  std::string component_;
  std::vector<std::string> reported_;
};

// "Levels[1]".
std::string Indexed(std::string_view field, int index);

}  // namespace flow
}  // namespace morva
