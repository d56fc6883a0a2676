#pragma once
// The game's own preference keys (integers), as the level controller, the
// menus, the interaction ray and the captions read and write them, and the range each is
// read in. The ad layer's keys are the ad controller's (ads/).
//
// The store may hold any 32-bit value under these keys (an older build, a
// hand-edited file). A read brings the value into its key's range
// (GamePrefInRange) before anything is computed from it, so no arithmetic on
// it can overflow, and a value outside the range means what the rules say
// for such values. The fields that hold "LevelNo" and "Sound" (`levelNo`,
// `soundState`) keep the value as stored, and so does the log line of the
// level read; their uses (a level's row, the next level, progress, the
// audio sources) go by the table:
//
//   key            range    what a value outside it reads as
//   "LevelNo"      0..5     below 0: 0; above 5: 5. Levels are 1..4; 0 (none
//                           chosen) and 5 (past the last) open no level
//   "UnlockLevels" -1..5    below 0: -1 (nothing unlocked, nothing written);
//                           above 5: 5 (all four unlocked, as 4 and 5 are)
//   "Sound"        0, 1     any other value: kPrefNeither (leave the sources)
//   "PrivacyCheck" 0, 1     any other value: kPrefNeither (leave the notice)
//   "qualitylvl"   0..5     below 0: 0; above 5: 5 (the device's levels)
//   "CaptionsOff"  0, 1     any other value: 0 (captions shown)
#include <algorithm>
#include <string_view>

namespace morva::flow {

inline constexpr const char* kPrefLevelNo = "LevelNo";            // the level GamePlay opens, 1..4
inline constexpr const char* kPrefUnlockLevels = "UnlockLevels";  // the highest level unlocked
inline constexpr const char* kPrefSound = "Sound";                // 1 music and sounds on, 0 off
inline constexpr const char* kPrefQuality = "qualitylvl";         // the graphics quality level
inline constexpr const char* kPrefPrivacyCheck = "PrivacyCheck";  // 1 once the privacy notice is agreed
// Ours, beside the keys above: 1 hides the captions of scripted sounds; 0
// (never written) shows them, so captions are on by default.
inline constexpr const char* kPrefCaptionsOff = "CaptionsOff";

// The game's levels are numbered 1 to kLevelCount.
inline constexpr int kLevelCount = 4;
inline constexpr int kHighestQuality = 5;
// What a flag that is neither 0 nor 1 reads as.
inline constexpr int kPrefNeither = -1;

// `stored` as the game reads it under `key` (the table above); keys not in
// the table are returned as they are.
constexpr int GamePrefInRange(std::string_view key, int stored) {
  if (key == kPrefLevelNo) return std::clamp(stored, 0, kLevelCount + 1);
  if (key == kPrefUnlockLevels) return std::clamp(stored, -1, kLevelCount + 1);
  if (key == kPrefSound || key == kPrefPrivacyCheck)
    return stored == 0 || stored == 1 ? stored : kPrefNeither;
  if (key == kPrefQuality) return std::clamp(stored, 0, kHighestQuality);
  if (key == kPrefCaptionsOff) return stored == 1 ? 1 : 0;
  return stored;
}

}  // namespace morva::flow
