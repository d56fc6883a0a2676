/*
 * Guards the ways out of the game: a link must pass a syntax check before the openUrl callback
 * sees it, and repeated quit requests reach onQuit once.
 */
#include "platform/device/device.h"

#include <algorithm>
#include <cctype>

namespace morva {

void Device::SetQualityLevel(int level) { quality_ = std::clamp(level, 0, kQualityLevels - 1); }

bool IsWebLink(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t rest = 0;
  if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else
    return false;
  if (url.size() <= rest) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  // With three slashes after "https:", rest is 8 and url[8] is '/', so a link with an empty host
  // is refused.
  char first = url[rest];
  return first != '/' && first != '?' && first != '#';
}

bool Device::OpenURL(const std::string& url) {
  if (!IsWebLink(url)) return false;
  if (openUrl) openUrl(url);
  return true;
}

void Device::Quit() {
  if (quitRequested_) return;
  quitRequested_ = true;
  if (onQuit) onQuit();
}

}  // namespace morva
