#pragma once
// What the three screen controllers of the game flow share: the ad gate,
// the rating prompt and the preference store, each with the same answer
// when it is missing. The scene references they need are scene_refs.h.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/flow/game_prefs.h"
#include "game/flow/scene_refs.h"
#include "platform/core/behaviour.h"

namespace morva {

namespace flow {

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

// The game's integer preferences, read in their key's range
// (GamePrefInRange, game_prefs.h). Without a preference store reads give 0
// and writes are dropped.
int GetPref(const Behaviour& owner, std::string_view key);
// The same preference as stored, for the fields that hold the value read
// ("LevelNo" in `levelNo`, "Sound" in `soundState`): whoever does arithmetic
// on it or indexes with it brings it into range there.
int GetStoredPref(const Behaviour& owner, std::string_view key);
void SetPref(const Behaviour& owner, std::string_view key, int value);

// Applies a graphics quality level by index (the device clamps it).
void ApplyQuality(const Behaviour& owner, int level);

}  // namespace flow
}  // namespace morva
