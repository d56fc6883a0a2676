#pragma once
// Shared pieces of the ad controller tests: small fakes of the two ad SDKs
// that write what they are asked into one journal and let a test raise
// their events, a random source with a fixed draw, and a fixture holding one
// engine on a manual clock with a device, a preference store in a scratch
// folder and the deployment settings.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/plexo_admb_ads_controller.h"
#include "formats/deployment_settings.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/sdk/admob.h"
#include "platform/sdk/second_network.h"
#include "platform/ui/rect_transform.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva::ads_test {

// The ad units of the sample deployment the ad tests start with.
inline constexpr const char* kInterstitialId = "ca-app-pub-1111111111111111/3000000003";
inline constexpr const char* kRewardedId = "ca-app-pub-1111111111111111/4000000004";

// What the SDKs were asked and what the game's callbacks did, in order.
struct Journal {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  size_t Count(const std::string& line) const;
  // Index of the first line equal to `line`, or -1.
  int IndexOf(const std::string& line) const;
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
};

class FakeInterstitial final : public sdk::InterstitialAd {
 public:
  FakeInterstitial(std::string unitId, Journal& journal)
      : InterstitialAd(std::move(unitId)), journal_(journal) {}
  void LoadAd(const sdk::AdRequest&) override { journal_.Add("interstitial.load " + unitId()); }
  bool IsLoaded() const override { return false; }
  void Show() override { journal_.Add("interstitial.show"); }
  void Destroy() override {
    destroyed = true;
    journal_.Add("interstitial.destroy");
  }
  bool destroyed = false;

 private:
  Journal& journal_;
};

class FakeRewarded final : public sdk::RewardedAd {
 public:
  FakeRewarded(std::string unitId, Journal& journal) : RewardedAd(std::move(unitId)), journal_(journal) {}
  void LoadAd(const sdk::AdRequest&) override { journal_.Add("rewarded.load " + unitId()); }
  bool IsLoaded() const override { return false; }
  void Show() override { journal_.Add("rewarded.show"); }

 private:
  Journal& journal_;
};

class FakeBanner final : public sdk::BannerView {
 public:
  FakeBanner(std::string unitId, Journal& journal) : BannerView(std::move(unitId)), journal_(journal) {}
  void LoadAd(const sdk::AdRequest&) override { journal_.Add("banner.load " + unitId()); }
  void Show() override { journal_.Add("banner.show"); }
  void Hide() override { journal_.Add("banner.hide"); }
  void Destroy() override { journal_.Add("banner.destroy"); }

 private:
  Journal& journal_;
};

// Keeps every ad it made, so a test can raise their events.
class FakeAdmob final : public sdk::AdmobSdk {
 public:
  explicit FakeAdmob(Journal& journal) : journal_(journal) {}
  void Initialize(const std::string& appId) override { journal_.Add("admob.init " + appId); }
  std::shared_ptr<sdk::InterstitialAd> CreateInterstitial(const std::string& unitId) override;
  std::shared_ptr<sdk::RewardedAd> CreateRewarded(const std::string& unitId) override;
  std::shared_ptr<sdk::BannerView> CreateBanner(const std::string& unitId, sdk::AdSize size,
                                                sdk::AdPosition position) override;

  std::vector<std::shared_ptr<FakeInterstitial>> interstitials;
  std::vector<std::shared_ptr<FakeRewarded>> rewardeds;
  std::vector<std::shared_ptr<FakeBanner>> banners;
  std::vector<std::pair<sdk::AdSize, sdk::AdPosition>> bannerShapes;

 private:
  Journal& journal_;
};

// Placements are ready when the test says so; the default placement has its
// own switch. Readiness questions are counted, not journaled.
class FakeSecondNetwork final : public sdk::SecondAdNetwork {
 public:
  explicit FakeSecondNetwork(Journal& journal) : journal_(journal) {}
  void AddListener(Behaviour&, sdk::SecondNetworkListener& l) override {
    listener = &l;
    journal_.Add("second.listen");
  }
  void Initialize(const std::string& gameId, bool testMode) override {
    journal_.Add("second.init " + gameId + (testMode ? " test" : ""));
  }
  bool IsReady() override { return defaultReady; }
  bool IsReady(const std::string& placementId) override {
    ++readyQuestions[placementId];
    return ready[placementId];
  }
  void Load(const std::string& placementId) override { journal_.Add("second.load " + placementId); }
  void Show() override {
    journal_.Add("second.show");
    if (consumeDefaultOnShow) defaultReady = false;
  }
  void Show(const std::string& placementId) override { journal_.Add("second.show " + placementId); }
  void SetBannerPosition(sdk::BannerPosition position) override;
  void ShowBanner(const std::string& placementId) override { journal_.Add("second.banner " + placementId); }
  void ShowBanner() override { journal_.Add("second.banner"); }
  void HideBanner() override { journal_.Add("second.hideBanner"); }

  bool defaultReady = false;
  bool consumeDefaultOnShow = false;  // the default placement is used up by a show
  std::map<std::string, bool> ready;
  std::map<std::string, int> readyQuestions;
  sdk::SecondNetworkListener* listener = nullptr;

 private:
  Journal& journal_;
};

// Every integer draw returns `draw`.
class FixedRandom final : public Random {
 public:
  int Range(int, int) override { return draw; }
  using Random::Range;
  int draw = 1;
};

// The deployment settings of the tests (same forms as the shipped file).
Json TestDeployment();

// One world: an engine on a manual clock with the fakes, a device, a
// preference store in a scratch folder and the deployment settings provided.
// Tables of cases build one world per case.
class AdsWorld {
 public:
  AdsWorld();
  AdsWorld(const AdsWorld&) = delete;
  AdsWorld& operator=(const AdsWorld&) = delete;
  virtual ~AdsWorld() = default;

  // A new object carrying a controller; its creation hook has run.
  PlexoAdmbAdsController* Create(const std::string& name = "Ads");
  // Advances real time by `seconds` in frames of `dt` (game time follows
  // at the time scale).
  void Advance(double seconds, double dt = 0.1);
  // Runs frames until real time reads `t`.
  void AdvanceTo(double t);
  float now() const { return engine.time().realtimeSinceStartup(); }
  PlexoAdmbAdsController::Shared& shared() { return PlexoAdmbAdsController::shared(engine); }

  // A field or property through the type table, as the driver reads it.
  Json Get(const PlexoAdmbAdsController& c, const std::string& field) const;
  void Set(PlexoAdmbAdsController& c, const std::string& field, const Json& value);

  // A started controller with AdMob allowed and its first interstitial and
  // rewarded ad loaded, at real time `t` (≥ 30 s: AdMob's cool-downs over).
  PlexoAdmbAdsController* StartedWithAdmob(double t = 40);
  // Raises an event of the latest ad of each kind.
  void InterstitialLoaded() { admob->interstitials.back()->OnAdLoaded.Raise(); }
  void InterstitialClosed() { admob->interstitials.back()->OnAdClosed.Raise(); }
  void InterstitialFailed() {
    admob->interstitials.back()->OnAdFailedToLoad.Raise(sdk::AdError{3, "no fill"});
  }
  void RewardedLoaded() { admob->rewardeds.back()->OnAdLoaded.Raise(); }
  void RewardedFailed() { admob->rewardeds.back()->OnAdFailedToLoad.Raise(sdk::AdError{3, "no fill"}); }
  void RewardedClosed() { admob->rewardeds.back()->OnAdClosed.Raise(); }
  void RewardEarned() { admob->rewardeds.back()->OnUserEarnedReward.Raise(sdk::Reward{"coins", 1}); }
  // An inactive bar with a RectTransform, set as the controller's
  // bannerBackgroundGo.
  GameObject* AttachBar(PlexoAdmbAdsController& c);
  // A callback that writes `line` into the journal.
  PlexoAdmbAdsController::Callback Note(std::string line) {
    return [this, line = std::move(line)] { journal.Add(line); };
  }

  morva::testing::TempDir dir;
  Journal journal;
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  std::shared_ptr<FakeAdmob> admob = std::make_shared<FakeAdmob>(journal);
  std::shared_ptr<FakeSecondNetwork> second = std::make_shared<FakeSecondNetwork>(journal);
  std::shared_ptr<Device> device = std::make_shared<Device>();
  // The deployment file as JSON; the world and each Create read it into
  // the typed service, as the application does, logging what it ignores.
  void ReadDeployment();
  Json deployment = TestDeployment();
  std::shared_ptr<DeploymentSettings> settings = std::make_shared<DeploymentSettings>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  std::shared_ptr<PrefStore> prefs;
  FixedRandom* random = nullptr;
};

class AdsFixture : public ::testing::Test, public AdsWorld {};

}  // namespace morva::ads_test
