#include "ads/ad_services.h"

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

namespace morva {

void AdServices::Report(Problem what, const std::string& line) {
  if (reported_ & what) return;
  reported_ |= what;
  owner_.Log("PlexoAdmbAdsController: " + line);
}

sdk::AdmobSdk* AdServices::Admob() {
  auto* sdk = owner_.engine().Service<sdk::AdmobSdk>();
  if (!sdk) Report(kNoAdmob, "no AdMob SDK service; AdMob stays off");
  return sdk;
}

sdk::SecondAdNetwork* AdServices::Second() {
  auto* sdk = owner_.engine().Service<sdk::SecondAdNetwork>();
  if (!sdk) Report(kNoSecond, "no second ad network service; its ads are never ready");
  return sdk;
}

Device* AdServices::device() {
  auto* device = owner_.engine().Service<Device>();
  if (!device)
    Report(kNoDevice,
           "no Device service; the network is taken as reachable and the banner bar is not laid out");
  return device;
}

PrefStore* AdServices::Prefs() {
  auto* prefs = owner_.engine().Service<PrefStore>();
  if (!prefs) Report(kNoPrefs, "no preference store; saved identifiers are not used");
  return prefs;
}

const DeploymentSettings* AdServices::Settings() {
  const auto* settings = owner_.engine().Service<DeploymentSettings>();
  if (!settings) Report(kNoSettings, "no deployment settings; identifiers not set in the scene stay empty");
  return settings;
}

bool AdServices::Offline() {
  auto* d = device();
  return d && !d->reachable();
}

bool AdServices::SecondReady() {
  auto* second = Second();
  return second && second->IsReady();
}

bool AdServices::SecondReady(const std::string& placementId) {
  auto* second = Second();
  return second && second->IsReady(placementId);
}

void AdServices::SecondLoad(const std::string& placementId) {
  if (auto* second = Second()) second->Load(placementId);
}

float AdServices::Now() const { return owner_.engine().time().realtimeSinceStartup(); }

void AdServices::Retire(std::shared_ptr<sdk::AdmobAd> ad) {
  if (ad) owner_.engine().mainThread().Post([ad = std::move(ad)] {});
}

}  // namespace morva
