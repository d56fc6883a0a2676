/*
 * Reads the remote ads-state file and turns the ads on or off by it. StartTheWork, called by
 * AdmoooPolicer when the account answers are in, starts CheckStateRoutine; that fetches and parses
 * the file, copies its values into the fields and then either calls ApplyAdsOnState or switches
 * the ads off. A failed request, an incomplete file or an exception while applying it ends in
 * EmergencyInitAds when there is an ad controller.
 */
#include "remote/plexo_admb_state_controller.h"

#include <optional>

#include "ads/plexo_admb_ads_controller.h"
#include "formats/ads_state_file.h"
#include "formats/deployment_settings.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/net/http.h"
#include "platform/prefs/pref_store.h"
#include "platform/reflect/builder.h"
#include "remote/admooo_policer.h"

namespace morva {

namespace {

struct StateClassWide {
  Ref<PlexoAdmbStateController> instance;
};

// A failure inside the guarded part of applying the file.
struct StateFileFailure {};

}  // namespace

MORVA_DEFINE_COMPONENT(PlexoAdmbStateController)

void PlexoAdmbStateController::Describe(TypeBuilder<PlexoAdmbStateController>& t) {
  t.Field("stateLink", &Self::stateLink)
      .Field("stateFields", &Self::stateFields)
      .Field("accountIndexText", &Self::accountIndexText)
      .Field("adsStateText", &Self::adsStateText)
      .Field("stateAppId", &Self::stateAppId)
      .Field("stateBannerId", &Self::stateBannerId)
      .Field("stateInterstitialId", &Self::stateInterstitialId)
      .Field("stateRewardedId", &Self::stateRewardedId)
      .Method("StartTheWork", &Self::StartTheWork)
      .Method("EmergencyFallback", &Self::EmergencyFallback);
}

PlexoAdmbStateController* PlexoAdmbStateController::instance(Engine& engine) {
  return engine.ClassWide<StateClassWide>().instance.Get();
}

void PlexoAdmbStateController::Awake() {
  // A later copy stops here and leaves its own stateLink as the scene set it.
  if (!KeepOneInstance(*this, engine().ClassWide<StateClassWide>().instance)) return;
  PreferSceneLink(stateLink, ImportsOf(*this).deployment().adsStateLink);
}

PlexoAdmbAdsController* PlexoAdmbStateController::Ads() const {
  PlexoAdmbAdsController* ads = PlexoAdmbAdsController::instance(engine());
  if (!ads) Log("PlexoAdmbStateController: no ad controller; the ads-state file changes nothing");
  return ads;
}

void PlexoAdmbStateController::StartTheWork() {
  StartRoutine(CheckStateRoutine());
  // The routine above is not cancelled: with an empty link the fallback is scheduled as well.
  if (stateLink.empty()) Invoke(&Self::EmergencyFallback, 2.0f);
}

Routine PlexoAdmbStateController::CheckStateRoutine() {
  HttpResult r = co_await FetchText(ImportsOf(*this), stateLink);
  if (r.networkError || r.httpError) {
    if (auto* ads = Ads()) ads->EmergencyInitAds();
    co_return;
  }
  // What the file says is the format's reading; what it makes the ads do is
  // decided here.
  const AdsStateFile file = ReadAdsStateFile(r.body);
  // Set before the completeness check, so the fields read from an incomplete file can still be
  // inspected.
  stateFields = file.fields;
  try {
    if (!file.complete()) throw StateFileFailure{};
    accountIndexText = file.accountIndexText;
    adsStateText = file.adsStateText;
    stateAppId = file.appId;
    stateBannerId = file.bannerId;
    stateInterstitialId = file.interstitialId;
    stateRewardedId = file.rewardedId;
    // A word that reads as neither On nor Off changes nothing on the ads.
    if (file.adsState() == AdsStateWord::On) {
      ApplyAdsOnState();
    } else if (file.adsState() == AdsStateWord::Off) {
      PlexoAdmbAdsController* ads = Ads();
      if (!ads) throw StateFileFailure{};
      if (!ads->activatePlexoTestMode) {  // test mode ignores the off state
        if (ads->TheAdsState()) {
          ads->HideBanners();
          ads->SetTheAdsState(false);
        }
        if (PrefStore& prefs = ImportsOf(*this).prefs();
            prefs.HasKey(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE))
          prefs.DeleteKey(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE);
      }
    }
  } catch (...) {
    // Looks the controller up directly, because Ads() could log a missing one a second time.
    if (auto* ads = PlexoAdmbAdsController::instance(engine())) ads->EmergencyInitAds();
  }
}

void PlexoAdmbStateController::ApplyAdsOnState() {
  const std::optional<int> index = ReadAccountIndex(accountIndexText);
  // The kept policer's verdicts (complete before it starts this check).
  const AdmoooPolicer* policer = AdmoooPolicer::instance(engine());
  if (!index || !policer) throw StateFileFailure{};
  // The keys count from 1 in the order of the main list, so with three accounts an index of 0 or 4
  // is not found and the emergency path is taken.
  auto found = policer->finalPolice.find(*index);
  if (found == policer->finalPolice.end()) throw StateFileFailure{};
  const bool allowed = found->second;
  PlexoAdmbAdsController* ads = Ads();
  if (!ads) throw StateFileFailure{};
  const PrefStore& prefs = ImportsOf(*this).prefs();
  const char* savedKey = PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID;
  // The ids are recorded when no app id is saved or the saved one differs from the file's; a
  // matching app id skips this.
  if (!(prefs.HasKey(savedKey) && prefs.GetString(savedKey) == stateAppId))
    ads->recordAdmobAdsIDs(stateAppId, stateBannerId, stateInterstitialId, stateRewardedId);
  // A refused account still gets here: the verdict is passed on as false, not treated as a
  // failure.
  ads->NewGlobalInitAds(allowed);
}

void PlexoAdmbStateController::EmergencyFallback() {
  if (auto* ads = Ads()) ads->EmergencyInitAds();
}

}  // namespace morva
