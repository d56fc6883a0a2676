#pragma once
// The first ad network's SDK, as the ad controller uses it: initialise with
// an application identifier ("ca-app-pub-<publisher>~<number>"), then create
// interstitial, rewarded and banner objects from unit identifiers
// ("ca-app-pub-<publisher>/<number>"), load them with a default request and
// show them. Each object reports its events on the main thread, never inside
// the call that caused them. The caller owns the objects (shared_ptr); an
// object the caller has dropped reports nothing more.
#include <memory>
#include <string>

#include "platform/sdk/sdk_event.h"

namespace morva::sdk {

struct AdRequest {};  // the default, empty request

struct AdError {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string type;
  double amount = 0;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

struct AdSize {
  int width = 320;
  int height = 50;
  static AdSize Banner() { return {320, 50}; }
};

class AdmobAd {
 public:
  virtual ~AdmobAd() = default;
  const std::string& unitId() const { return unitId_; }
  virtual void LoadAd(const AdRequest& request) = 0;

  SdkEvent<> OnAdLoaded;
  SdkEvent<const AdError&> OnAdFailedToLoad;
  SdkEvent<> OnAdOpening;
  SdkEvent<> OnAdClosed;
  SdkEvent<> OnAdLeavingApplication;

 protected:
  explicit AdmobAd(std::string unitId) : unitId_(std::move(unitId)) {}

 private:
  std::string unitId_;
};

class InterstitialAd : public AdmobAd {
 public:
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  // Frees the ad; it reports nothing afterwards.
  virtual void Destroy() = 0;

 protected:
  using AdmobAd::AdmobAd;
};

class RewardedAd : public AdmobAd {
 public:
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  SdkEvent<const Reward&> OnUserEarnedReward;

 protected:
  using AdmobAd::AdmobAd;
};

class BannerView : public AdmobAd {
 public:
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;

 protected:
  using AdmobAd::AdmobAd;
};

class AdmobSdk {
 public:
  virtual ~AdmobSdk() = default;
  virtual void Initialize(const std::string& appId) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
  virtual std::shared_ptr<RewardedAd> CreateRewarded(const std::string& unitId) = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size,
                                                   AdPosition position) = 0;
};

}  // namespace morva::sdk
