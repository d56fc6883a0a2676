#pragma once
// Settings of the SDK simulators, read from the simulator settings file
// (assets/config/sdk-sim.json, or the file given with --sim):
//
//   {
//     "device": { "width": 2400, "height": 1080, "dpi": 420,
//                 "safeArea": [0, 0, 2400, 1080], "platform": "android" },
//     "seed": 1,                    the simulators' own random source
//     "threadedEvents": false,      events produced on a worker thread
//     "admob":  { "fill": 1, "loadLatency": 1.0, "autoClose": true,
//                 "autoCloseSeconds": 5, "rewardTiming": "beforeClose",
//                 "neverClose": false, "eventDelaySeconds": 0,
//                 "failNextLoad": false, "rewardType": "coins",
//                 "rewardAmount": 1 },
//     "second": { "fill": 1, "loadLatency": 1.0, "autoClose": true,
//                 "autoCloseSeconds": 5, "neverClose": false,
//                 "eventDelaySeconds": 0, "failNextLoad": false,
//                 "autoReloadAfterShow": true, "defaultPlacement": "video",
//                 "bannerPlacement": "banner",
//                 "placements": ["video", "rewardedVideo"] },
//     "review": { "maxPrompts": 0, "promptsPerYear": 3,
//                 "daysBetweenPrompts": 30 },
//     "social": { "initializedAtStart": false, "failInit": false,
//                 "initSeconds": 0.5 }
//   }
//
// Every key is optional. A value of the wrong type or out of range writes
// one log line and the default is used; the rest of the file still counts.
// Times are seconds of real time.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/device/device.h"

namespace morva {
class Log;
}

namespace morva::sdk::sim {

// Knobs both ad networks share.
struct AdNetworkSettings {
  double fill = 1;               // chance that a load succeeds, 0..1
  double loadLatency = 1;        // real seconds from a load to its result
  bool autoClose = true;         // outside driver mode a shown ad ends by itself
  double autoCloseSeconds = 5;   // ... this long after it was shown
  bool neverClose = false;       // fault: a shown ad never reports its end
  double eventDelaySeconds = 0;  // fault: every event arrives this much later
  bool failNextLoad = false;     // fault: the first load fails with no fill
};

// When a rewarded ad pays, relative to its close.
enum class RewardTiming { BeforeClose, AfterClose, Never };
const char* RewardTimingName(RewardTiming t);

struct AdmobSettings : AdNetworkSettings {
  RewardTiming rewardTiming = RewardTiming::BeforeClose;
  std::string rewardType = "coins";
  double rewardAmount = 1;
};

struct SecondNetworkSettings : AdNetworkSettings {
  bool autoReloadAfterShow = true;  // a placement loads again after it finished
  std::string defaultPlacement = "video";
  std::string bannerPlacement = "banner";
  // Loaded by themselves once the network is initialised, with the default
  // and the banner placement (the placements of the game's account).
  std::vector<std::string> placements{"video", "rewardedVideo"};
  // The default, banner and listed placements, each once, in that order.
  std::vector<std::string> AutoPlacements() const;
};

// The store's own display rules (kept across launches in the preference
// store): at most `promptsPerYear` prompts in any 365 days, as the App
// Store allows three, and no prompt sooner than `daysBetweenPrompts` after
// the last one, a time-bound quota of the kind Google Play keeps.
struct ReviewSettings {
  int maxPrompts = 0;              // prompts shown per launch at most; 0: no limit
  int promptsPerYear = 3;          // prompts shown in any 365 days at most; 0: no limit
  double daysBetweenPrompts = 30;  // days from one prompt shown to the next at the least
};

struct SocialSettings {
  bool initializedAtStart = false;  // the SDK reports initialised before any Init
  bool failInit = false;            // fault: Init completes, the SDK stays uninitialised
  double initSeconds = 0.5;         // real seconds from Init to its answer
};

struct SimSettings {
  uint64_t seed = 1;
  bool threadedEvents = false;
  AdmobSettings admob;
  SecondNetworkSettings second;
  ReviewSettings review;
  SocialSettings social;
};

// The simulated device. Width and height are whole pixels from 1 to
// kMaxScreenPixels, dpi a number from kMinDpi to kMaxDpi, the safe area
// [x, y, width, height] in pixels inside the screen (default: the whole
// screen) with no side's inset more than kMaxSafeAreaInset of the screen,
// the platform "android", "iphone" (or "ios") or "desktop". A screen less
// than kMinScreenDp density-independent pixels (pixels x 160 / dpi) on a
// side is none a phone or tablet has: it logs one line and the whole
// default device is used. Within these ranges the banner and its bar take
// at most half the screen's height, and the screens fit below them.
inline constexpr int kMaxScreenPixels = 16384;
inline constexpr double kMinDpi = 72;
inline constexpr double kMaxDpi = 1000;
inline constexpr double kMaxSafeAreaInset = 0.25;
inline constexpr double kMinScreenDp = 240;
struct DeviceSettings {
  ScreenInfo screen;
  DevicePlatform platform = DevicePlatform::Android;
};

// Reads `settings` (the whole settings file; its "device" object is read by
// ParseDeviceSettings). Problems go to `log`, one line each.
SimSettings ParseSimSettings(const nlohmann::json& settings, Log& log);
// Reads the "device" object of the whole settings file, with the same rule:
// one log line and the default for each value of the wrong type or range.
DeviceSettings ParseDeviceSettings(const nlohmann::json& settings, Log& log);

}  // namespace morva::sdk::sim
