#pragma once
// The game's own preference keys (integers), as the level controller, the
// menus, the interaction ray and the captions read and write them. The ad layer's keys are
// the ad controller's (ads/).
namespace morva::flow {

inline constexpr const char* kPrefLevelNo = "LevelNo";            // the level GamePlay opens, 1..4
inline constexpr const char* kPrefUnlockLevels = "UnlockLevels";  // the highest level unlocked
inline constexpr const char* kPrefSound = "Sound";                // 1 music and sounds on, 0 off
inline constexpr const char* kPrefQuality = "qualitylvl";         // the graphics quality level
inline constexpr const char* kPrefPrivacyCheck = "PrivacyCheck";  // 1 once the privacy notice is agreed
// Ours, beside the keys above: 1 hides the captions of scripted sounds; 0
// (never written) shows them, so captions are on by default.
inline constexpr const char* kPrefCaptionsOff = "CaptionsOff";

}  // namespace morva::flow
