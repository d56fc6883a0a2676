/*
 * Starts an engine for a test, steps it frame by frame and turns what the simulators report into
 * short text lines that tests can compare. Open() has to come first and Install() next, since
 * Install() needs the engine and the simulator accessors read the pointer it sets. Run() then
 * moves time on, after which Events() and Last() search the journal and the listeners hold what
 * they heard.
 */
#include "tests/platform/sdk/sdk_sim_test_support.h"

#include <cmath>

namespace morva::sdk_test {

MORVA_DEFINE_COMPONENT(SecondProbe)
void SecondProbe::Describe(TypeBuilder<SecondProbe>&) {}

void SdkSimTest::Open() {
  sims_ = nullptr;
  // The old engine and the fixture's hold on the old store go before the same preference file is
  // opened again.
  engine_.reset();
  prefs.reset();
  engine_ = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
  engine_->log().AddSink(log);
  device = std::make_shared<Device>();
  prefs = std::shared_ptr<PrefStore>(PrefStore::Open(dir / "prefs.sqlite3", engine_->log()));
  engine_->Provide<Device>(device);
  engine_->Provide<PrefStore>(prefs);
}

sim::Simulators& SdkSimTest::Install(const Json& settings, bool driverMode) {
  sims_ = &sim::Install(*engine_, settings, journal, driverMode);
  return *sims_;
}

void SdkSimTest::Run(double seconds, double dt) {
  // Rounding keeps a quotient just under a whole number from losing a frame; 1.0 / 0.0625 gives
  // 16.
  const long frames = std::lround(seconds / dt);
  for (long i = 0; i < frames; ++i) engine_->Step(dt);
}

Lines SdkSimTest::Events(const std::string& sdk, size_t since) const {
  Lines out;
  const auto& all = journal.entries();
  for (size_t i = since; i < all.size(); ++i)
    if (all[i]["sdk"] == sdk) out.push_back(all[i]["event"].get<std::string>());
  return out;
}

Json SdkSimTest::Last(const std::string& sdk, const std::string& event) const {
  const auto& all = journal.entries();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)["sdk"] == sdk && (*it)["event"] == event) return *it;
  return nullptr;
}

SecondProbe* SdkSimTest::Probe(const std::string& name) {
  return engine_->CreateObject(name)->AddComponent<SecondProbe>();
}

void AdEars::Listen(sdk::AdmobAd& ad) {
  ad.OnAdLoaded.Subscribe([this] { Note("loaded"); });
  ad.OnAdFailedToLoad.Subscribe([this](const sdk::AdError& e) { Note("failed " + std::to_string(e.code)); });
  ad.OnAdOpening.Subscribe([this] { Note("opening"); });
  ad.OnAdClosed.Subscribe([this] { Note("closed"); });
  ad.OnAdLeavingApplication.Subscribe([this] { Note("leaving"); });
}

void AdEars::Listen(sdk::RewardedAd& ad) {
  // The cast picks the AdmobAd overload; without it this call would recurse into itself.
  Listen(static_cast<sdk::AdmobAd&>(ad));
  ad.OnUserEarnedReward.Subscribe([this](const sdk::Reward& r) {
    Json amount = r.amount;
    Note("reward " + r.type + " " + amount.dump());
  });
}

}  // namespace morva::sdk_test
