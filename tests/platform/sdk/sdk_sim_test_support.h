#pragma once
// Shared pieces of the SDK simulator tests: one engine on a manual clock
// with a device, a preference store in a scratch folder, the journal and
// the log captured, plus a second-network listener that writes what it
// hears.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/reflect/builder.h"
#include "platform/sdk/event_journal.h"
#include "platform/sdk/sim/simulators.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva::sdk_test {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;
namespace sim = sdk::sim;

// Identifiers of the simulated AdMob application and an ad unit, in their forms.
inline constexpr const char* kApp = "ca-app-pub-1234567890123456~1234567890";
inline constexpr const char* kUnit = "ca-app-pub-1234567890123456/1111111111";

// A behaviour that listens to the second network: "ready video",
// "error <message>", "start video", "finish video finished".
class SecondProbe : public Behaviour, public sdk::SecondNetworkListener {
  MORVA_COMPONENT(SecondProbe, Behaviour)
 public:
  void OnPlexoAdsReady(const std::string& placementId) override { Note("ready " + placementId); }
  void OnPlexoAdsDidError(const std::string& message) override { Note("error " + message); }
  void OnPlexoAdsDidStart(const std::string& placementId) override { Note("start " + placementId); }
  void OnPlexoAdsDidFinish(const std::string& placementId, sdk::ShowResult result) override {
    Note("finish " + placementId + " " + sdk::ShowResultName(result));
  }
  Lines heard;
  std::vector<std::thread::id> threads;

 private:
  void Note(std::string line) {
    heard.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
};

class SdkSimTest : public ::testing::Test {
 protected:
  SdkSimTest() { Open(); }

  // A fresh engine on the same preference file (a later launch).
  void Open();
  // Installs the simulators; keys missing from `settings` take their defaults.
  sim::Simulators& Install(const Json& settings = Json::object(), bool driverMode = false);
  // Runs frames of `dt` seconds until `seconds` of real time have passed.
  void Run(double seconds, double dt = 0.0625);

  // The journal's event names for `sdk`, in order (from index `since`).
  Lines Events(const std::string& sdk, size_t since = 0) const;
  // The last journal entry of `sdk` and `event` (null if none).
  Json Last(const std::string& sdk, const std::string& event) const;
  SecondProbe* Probe(const std::string& name);

  Engine& engine() { return *engine_; }
  sim::AdmobSim& admob() { return *sims_->admob; }
  sim::SecondNetworkSim& second() { return *sims_->second; }
  sim::StoreReviewSim& review() { return *sims_->review; }
  Json Command(Json cmd) {
    cmd["cmd"] = "sdk";
    return sim::HandleCommand(*engine_, cmd);
  }

  const std::thread::id testThread = std::this_thread::get_id();
  testing::TempDir dir;
  EventJournal journal;
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  std::shared_ptr<Device> device;
  std::shared_ptr<PrefStore> prefs;
  std::unique_ptr<Engine> engine_;
  sim::Simulators* sims_ = nullptr;
};

// What a test subscribes to an AdMob ad: "loaded", "failed <code>",
// "opening", "closed", "leaving", "reward <type> <amount>", with the thread
// each came on.
struct AdEars {
  Lines heard;
  std::vector<std::thread::id> threads;
  void Listen(sdk::AdmobAd& ad);
  void Listen(sdk::RewardedAd& ad);
  void Note(std::string line) {
    heard.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace morva::sdk_test
