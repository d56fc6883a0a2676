/*
 * Looks up scene references for controllers, turning each kind of gap into a null result and a log
 * line that names the field. The getters differ in what they look for. Their failures meet in
 * ReportOnce, which remembers what it has said.
 */
#include "game/flow/scene_refs.h"

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace morva::flow {

std::string Indexed(std::string_view field, int index) {
  return std::string(field) + "[" + std::to_string(index) + "]";
}

void SceneRefs::ReportOnce(const std::string& line) {
  // The whole text is the key, so the same field at another index still gets its line.
  if (std::find(reported_.begin(), reported_.end(), line) != reported_.end()) return;
  reported_.push_back(line);
  owner_.Log(component_ + ": " + line);
}

GameObject* SceneRefs::Need(const Ref<GameObject>& ref, std::string_view field) {
  if (GameObject* g = ref.Get()) return g;
  ReportOnce(std::string(field) + " is not set");
  return nullptr;
}

GameObject* SceneRefs::Need(const std::vector<Ref<GameObject>>& refs, int index, std::string_view field) {
  if (index >= 0 && static_cast<size_t>(index) < refs.size())
    if (GameObject* g = refs[static_cast<size_t>(index)].Get()) return g;
  ReportOnce(Indexed(field, index) + " is not set");
  return nullptr;
}

GameObject* SceneRefs::NeedChild(GameObject& parent, int index, std::string_view field) {
  // Tested before the cast, which would turn -1 into a huge size_t.
  if (index >= 0)
    if (GameObject* child = parent.GetChild(static_cast<size_t>(index))) return child;
  ReportOnce(std::string(field) + " has no child " + std::to_string(index));
  return nullptr;
}

AudioSource* SceneRefs::NeedAudio(GameObject& object, std::string_view field) {
  if (auto* source = object.GetComponent<AudioSource>()) return source;
  ReportOnce(std::string(field) + " has no AudioSource");
  return nullptr;
}

}  // namespace morva::flow
