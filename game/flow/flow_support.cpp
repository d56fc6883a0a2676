#include "game/flow/flow_support.h"

#include <algorithm>

#include "ads/plexo_admb_ads_controller.h"
#include "engagement/rating_controller_based_on_time.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"

namespace morva::flow {

void ThroughAdGate(Behaviour& owner, std::string_view component, std::function<void()> then) {
  // The gate may hold the callback across frames; the screen may be gone
  // by the time it runs.
  auto guarded = [self = Ref<Behaviour>(&owner), then = std::move(then)] {
    if (self) then();
  };
  if (auto* ads = PlexoAdmbAdsController::instance(owner.engine())) {
    ads->ShowInterstitialsAdsNEW(std::move(guarded));
    return;
  }
  owner.Log(std::string(component) + ": no ad controller; going on without the ad gate");
  guarded();
}

void AskForRating(Behaviour& owner, std::string_view component) {
  if (auto* rating = RatingControllerBasedOnTime::instance(owner.engine())) {
    rating->ShowRatingDialog();
    return;
  }
  owner.Log(std::string(component) + ": no rating controller; no rating prompt");
}

int GetPref(const Behaviour& owner, std::string_view key) {
  PrefStore* prefs = owner.engine().Service<PrefStore>();
  return prefs ? prefs->GetInt(key) : 0;
}

void SetPref(const Behaviour& owner, std::string_view key, int value) {
  if (PrefStore* prefs = owner.engine().Service<PrefStore>()) prefs->SetInt(key, value);
}

void ApplyQuality(const Behaviour& owner, int level) {
  if (Device* device = owner.engine().Service<Device>()) device->SetQualityLevel(level);
}

std::string Indexed(std::string_view field, int index) {
  return std::string(field) + "[" + std::to_string(index) + "]";
}

void SceneRefs::ReportOnce(const std::string& line) {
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
