#pragma once
// The second ad network's SDK: a listener interface with four
// notifications, placements addressed by name (or the default placement),
// and a banner that can be hidden without being destroyed. Notifications
// reach the listeners on the main thread, never inside the call that caused
// them; a listener whose owning behaviour is gone gets nothing.
#include <string>

#include "platform/core/behaviour.h"

namespace morva::sdk {

enum class ShowResult { Failed, Skipped, Finished };
const char* ShowResultName(ShowResult r);  // "failed", "skipped", "finished"

enum class BannerPosition { TopCenter, TopLeft, TopRight, BottomCenter, BottomLeft, BottomRight, Center };

class SecondNetworkListener {
 public:
  virtual ~SecondNetworkListener() = default;
  virtual void OnPlexoAdsReady(const std::string& placementId) = 0;
  virtual void OnPlexoAdsDidError(const std::string& message) = 0;
  virtual void OnPlexoAdsDidStart(const std::string& placementId) = 0;
  virtual void OnPlexoAdsDidFinish(const std::string& placementId, ShowResult result) = 0;
};

class SecondAdNetwork {
 public:
  virtual ~SecondAdNetwork() = default;
  // Registers `listener`, which lives as long as `owner`. Registering the
  // same listener again is harmless (it is notified once).
  virtual void AddListener(Behaviour& owner, SecondNetworkListener& listener) = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool IsReady() = 0;  // the default placement
  virtual bool IsReady(const std::string& placementId) = 0;
  virtual void Load(const std::string& placementId) = 0;
  virtual void Show() = 0;  // the default placement
  virtual void Show(const std::string& placementId) = 0;

  virtual void SetBannerPosition(BannerPosition position) = 0;
  virtual void ShowBanner(const std::string& placementId) = 0;
  virtual void ShowBanner() = 0;  // the current banner again
  virtual void HideBanner() = 0;  // hidden, not destroyed
};

}  // namespace morva::sdk
