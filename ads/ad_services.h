#pragma once
// The outside parts the ad controller works with, reached through the
// game's table of imports (imports/imports.h) on each use. A missing part
// is a configuration problem, said once per controller by the table's rule
// as one "PlexoAdmbAdsController: ..." line; whatever needed it does
// nothing (a missing second network is never ready, a missing device is
// taken as online).
#include <cstdint>
#include <memory>
#include <string>

#include "imports/imports.h"

namespace morva {

class Behaviour;

class AdServices {
 public:
  // Scene problems of the controller, each said once.
  enum Problem : uint32_t {
    kNoBackground = 1u << 0,
    kNoBackgroundRect = 1u << 1,
  };

  // `owner` is the controller whose engine holds the table and whose log
  // line names it; it must outlive this object (it is a member of it).
  explicit AdServices(Behaviour& owner) : owner_(owner) {}

  // Each returns null after saying once that the part is missing.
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
