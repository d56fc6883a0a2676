#pragma once
// The engine services the ad controller works with, looked up on each use.
// A missing service is a configuration problem: it is logged once per
// controller, as one "PlexoAdmbAdsController: ..." line, and whatever needed
// it does nothing (a missing second network is never ready, a missing device
// is taken as online).
#include <cstdint>
#include <memory>
#include <string>

#include "formats/deployment_settings.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/sdk/admob.h"
#include "platform/sdk/second_network.h"

namespace morva {

class Behaviour;

class AdServices {
 public:
  // Configuration problems, each said once.
  enum Problem : uint32_t {
    kNoAdmob = 1u << 0,
    kNoSecond = 1u << 1,
    kNoDevice = 1u << 2,
    kNoPrefs = 1u << 3,
    kNoSettings = 1u << 4,
    kNoBackground = 1u << 5,
    kNoBackgroundRect = 1u << 6,
  };

  // `owner` is the controller whose engine holds the services and whose log
  // line names it; it must outlive this object (it is a member of it).
  explicit AdServices(Behaviour& owner) : owner_(owner) {}

  // Each returns null after saying once that the service is missing.
  sdk::AdmobSdk* Admob();
  sdk::SecondAdNetwork* Second();
  Device* device();
  PrefStore* Prefs();
  const DeploymentSettings* Settings();

  // The device reports no network connection (false without a device).
  bool Offline();
  // The second network's default placement, or a named one, is ready.
  bool SecondReady();
  bool SecondReady(const std::string& placementId);
  void SecondLoad(const std::string& placementId);

  // Real time: seconds since the app started.
  float Now() const;
  // Keeps a replaced ad object alive until the next frame, so an event it is
  // raising right now (its handler made the new request) finishes safely.
  void Retire(std::shared_ptr<sdk::AdmobAd> ad);
  // Logs `line` once per kind of problem.
  void Report(Problem what, const std::string& line);

 private:
  Behaviour& owner_;
  uint32_t reported_ = 0;
};

}  // namespace morva
