#pragma once
// What the device tells the game: screen, platform, graphics quality,
// network reachability, the data folder, and the two ways out of the app
// (opening a link, quitting).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
  Device();

  ScreenInfo screen;
  DevicePlatform platform = DevicePlatform::Android;
  std::filesystem::path dataDir;

  // Quality levels 0 .. 5; the current one and its names.
  int qualityLevel() const { return quality_; }
  // Out-of-range levels are clamped.
  void SetQualityLevel(int level);
  const std::vector<std::string>& qualityNames() const { return qualityNames_; }

  bool reachable() const { return reachable_; }
  void SetReachable(bool reachable) { reachable_ = reachable; }

  // Hands an http or https link to `openUrl` (the desktop's opener, or the
  // driver's record). Other schemes are refused with a false result.
  bool OpenURL(const std::string& url);
  std::function<void(const std::string& url)> openUrl;

  // Asks the application to quit after the current frame.
  void Quit();
  bool quitRequested() const { return quitRequested_; }
  std::function<void()> onQuit;

  // Listeners for quality changes (the renderer).
  std::function<void(int level)> onQualityChanged;

 private:
  int quality_ = 3;
  std::vector<std::string> qualityNames_;
  bool reachable_ = true;
  bool quitRequested_ = false;
};

// True for "http://..." and "https://..." links with a host part.
bool IsWebLink(const std::string& url);

}  // namespace morva
