#pragma once
// How the game's controllers treat the scene references they need.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/behaviour.h"

namespace morva {

class AudioSource;

namespace flow {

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
