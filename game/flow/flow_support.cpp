/*
 * Connects the screen controllers to the ad, rating, preference and device services, looked up
 * through the owner at each call. GetPref is GetStoredPref plus the key's range rule, while
 * SetPref passes the value on as given.
 */
#include "game/flow/flow_support.h"

#include <algorithm>

#include "ads/plexo_admb_ads_controller.h"
#include "engagement/rating_controller_based_on_time.h"
#include "imports/imports.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"

namespace morva::flow {

void ThroughAdGate(Behaviour& owner, std::string_view component, std::function<void()> then) {
  // The gate may hold the callback across frames; the screen may be gone
  // by the time it runs.
  auto guarded = [self = Ref<Behaviour>(&owner), then = std::move(then)] {
    // The controllers' callbacks capture a bare `this`, so the owner must be tested before the
    // call.
    if (self) then();
  };
  if (auto* ads = PlexoAdmbAdsController::instance(owner.engine())) {
    ads->ShowInterstitialsAdsNEW(std::move(guarded));
    // `guarded` has been moved from, and falling through would also skip the gate's wait.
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
  // A stored "LevelNo" of 9 comes back as 5 here, but as 9 from GetStoredPref.
  return GamePrefInRange(key, GetStoredPref(owner, key));
}

int GetStoredPref(const Behaviour& owner, std::string_view key) {
  return ImportsOf(owner).prefs().GetInt(key);
}

void SetPref(const Behaviour& owner, std::string_view key, int value) {
  ImportsOf(owner).prefs().SetInt(key, value);
}

void ApplyQuality(const Behaviour& owner, int level) { ImportsOf(owner).device().SetQualityLevel(level); }

}  // namespace morva::flow
