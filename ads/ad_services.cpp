/*
 * Fetches each outside part from the table of imports at the moment of use and turns a missing one
 * into null or a plain answer, so the ad code needs no checks of its own for readiness, loading or
 * being offline. Code that takes a raw pointer from here must still test it.
 */
#include "ads/ad_services.h"

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"

namespace morva {

namespace {
constexpr const char* kWho = "PlexoAdmbAdsController";
}  // namespace

void AdServices::Report(Problem what, const std::string& line) {
  // Each problem is one bit, so with kNoBackground (1) already said, kNoBackgroundRect (2) still
  // gets its line, as 1 & 2 is 0.
  if (reported_ & what) return;
  reported_ |= what;
  owner_.Log(std::string(kWho) + ": " + line);
}

sdk::AdmobSdk* AdServices::Admob() {
  Imports& in = ImportsOf(owner_);
  return in.Lacks(owner_, kWho, Part::Admob, "AdMob stays off") ? nullptr : in.admob();
}

sdk::SecondAdNetwork* AdServices::Second() {
  Imports& in = ImportsOf(owner_);
  return in.Lacks(owner_, kWho, Part::SecondNetwork, "its ads are never ready") ? nullptr : in.second();
}

Device* AdServices::device() {
  Imports& in = ImportsOf(owner_);
  return in.Lacks(owner_, kWho, Part::Device,
                  "the network is taken as reachable and the banner bar is not laid out")
             ? nullptr
             : &in.device();
}

PrefStore* AdServices::Prefs() {
  Imports& in = ImportsOf(owner_);
  return in.Lacks(owner_, kWho, Part::Prefs, "saved identifiers are not used") ? nullptr : &in.prefs();
}

const DeploymentSettings* AdServices::Settings() {
  Imports& in = ImportsOf(owner_);
  return in.Lacks(owner_, kWho, Part::Deployment, "identifiers not set in the scene stay empty")
             ? nullptr
             : &in.deployment();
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

float AdServices::Now() const { return ImportsOf(owner_).now(); }

void AdServices::Retire(std::shared_ptr<sdk::AdmobAd> ad) {
  // The empty call exists only to own the ad: its reference is dropped with the posted call, not
  // inside the event being raised.
  if (ad) owner_.engine().mainThread().Post([ad = std::move(ad)] {});
}

}  // namespace morva
