#pragma once
// PlexoAdmbStateController: reads the remote ads-state file once per run and
// lets it decide how the ads start.
//
// The last step of the remote chain: the account policer (remote/) calls
// `StartTheWork()` once every account has answered, and this controller
// calls down into the ad controller. The file (a GET of `stateLink`, read
// as text by formats/ads_state_file.h) is split at ";":
//   0  account index (blanks and a sign around it accepted), looked up in
//      the kept policer's `finalPolice` (`AdmoooPolicer::instance`)
//   1  "true"/"True"/"TRUE" (ads on) or "false"/"False"/"FALSE" (ads off);
//      any other text does nothing at all
//   2..5  AdMob application, banner, interstitial and rewarded identifiers,
//      saved (through the ad controller's `recordAdmobAdsIDs`) when the
//      application identifier is new
// Fields after the sixth are ignored; nothing is trimmed (a line break after
// field 5 belongs to the rewarded identifier).
//
// On: `NewGlobalInitAds(allowed)` with the account's verdict. Off: banners
// hidden, `adsActive` cleared and "CHECKED_STs" deleted (unless the ad
// controller is in test mode). A failed fetch, fewer than six fields, an
// index that is not a number or not an account: `EmergencyInitAds()` (the
// second network only). An empty `stateLink` also starts the ads without
// AdMob 2 s of game time after `StartTheWork` (`EmergencyFallback`). Nothing
// is logged; there is no retry.
//
// Scene fields: `stateLink` (default: the deployment's "adsStateLink"; a
// link set in the scene wins). Read by the driver: `stateFields`,
// `accountIndexText`, `adsStateText`, `stateAppId`, `stateBannerId`,
// `stateInterstitialId`, `stateRewardedId`.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/routine.h"

namespace morva {

class PlexoAdmbAdsController;

class PlexoAdmbStateController : public Behaviour {
  MORVA_COMPONENT(PlexoAdmbStateController, Behaviour)
  using Self = PlexoAdmbStateController;

 public:
  // The kept checker (per engine), or null.
  static PlexoAdmbStateController* instance(Engine& engine);

  std::string stateLink;

  void StartTheWork();
  Routine CheckStateRoutine();

 protected:
  void Awake() override;

 private:
  void ApplyAdsOnState();  // throws when the index is not an account
  void EmergencyFallback();
  PlexoAdmbAdsController* Ads() const;

  std::vector<std::string> stateFields;
  std::string accountIndexText, adsStateText;
  std::string stateAppId, stateBannerId, stateInterstitialId, stateRewardedId;
};

}  // namespace morva
