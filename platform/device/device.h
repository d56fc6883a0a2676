#pragma once
// What the device tells the game: screen, platform, graphics quality,
// network reachability, the data folder, and the two ways out of the app
// (opening a link, quitting).
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/math.h"

namespace morva {

enum class DevicePlatform { Android, IPhone, Desktop };

struct ScreenInfo {
  int width = 2400;  // pixels; a typical phone held in landscape
  int height = 1080;
  float dpi = 420;
  Rect safeArea{0, 0, 2400, 1080};  // pixels, origin bottom-left
};

class Device {
 public:
  ScreenInfo screen;
  DevicePlatform platform = DevicePlatform::Android;
  std::filesystem::path dataDir;

  // Graphics quality levels run from 0 (cheapest) to kQualityLevels - 1
  // (best looking); the renderer reads the current one every frame.
  static constexpr int kQualityLevels = 6;
  int qualityLevel() const { return quality_; }
  // Out-of-range levels are clamped.
  void SetQualityLevel(int level);

  bool reachable() const { return reachable_; }
  void SetReachable(bool reachable) { reachable_ = reachable; }

  // Hands an http or https link to `openUrl` (the application records it in
  // the SDK journal; a window also hands it to the desktop's opener). Other
  // schemes are refused with a false result.
  bool OpenURL(const std::string& url);
  std::function<void(const std::string& url)> openUrl;

  // Asks the application to quit after the current frame.
  void Quit();
  bool quitRequested() const { return quitRequested_; }
  std::function<void()> onQuit;

 private:
  int quality_ = 3;
  bool reachable_ = true;
  bool quitRequested_ = false;
};

// True for "http://..." and "https://..." links with a host part.
bool IsWebLink(const std::string& url);

}  // namespace morva
