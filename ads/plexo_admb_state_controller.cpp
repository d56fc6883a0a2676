/*
 * Fetches a small text file that says whether ads are on and applies it to the ad controller.
 * StartTheWork starts CheckStateRoutine, which splits the reply into fields, then either starts
 * the ads through ApplyAdsOnState or hides them. A failed fetch, or a failure while applying the
 * fields, leads to EmergencyInitAds, which works from the identifiers saved earlier. The ad
 * controller must exist by then, or the file has no effect.
 */
#include "ads/plexo_admb_state_controller.h"

#include <optional>

#include "ads/account_verdicts.h"
#include "ads/plexo_admb_ads_controller.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/device/deployment_settings.h"
#include "platform/net/http.h"
#include "platform/net/switch_words.h"
#include "platform/prefs/pref_store.h"
#include "platform/reflect/builder.h"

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
  // An instance that is turned away here must not go on to choose a link.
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
  if (stateLink.empty()) Invoke(&Self::EmergencyFallback, 2.0f);
}

Routine PlexoAdmbStateController::CheckStateRoutine() {
  HttpResult r = co_await FetchText(ImportsOf(*this), stateLink);
  // Without a reply the ads still start, using the identifiers saved by an earlier run.
  if (r.networkError || r.httpError) {
    if (auto* ads = Ads()) ads->EmergencyInitAds();
    co_return;
  }
  stateFields = SplitAtSemicolons(r.body);
  // Anything thrown from here on, also by the functions called, ends in the catch below, so a
  // half-usable file leads to the emergency start.
  try {
    // Fields are taken by position: "2;s;a;b;c;d" gives account index text 2, state s and the
    // identifiers a to d. Fields beyond the sixth are ignored.
    if (stateFields.size() < 6) throw StateFileFailure{};
    accountIndexText = stateFields[0];
    adsStateText = stateFields[1];
    stateAppId = stateFields[2];
    stateBannerId = stateFields[3];
    stateInterstitialId = stateFields[4];
    stateRewardedId = stateFields[5];
    // Only the on state starts the networks; the off state hides what is showing and records that
    // ads are off.
    if (IsSwitchOn(adsStateText)) {
      ApplyAdsOnState();
    } else if (IsSwitchOff(adsStateText)) {
      PlexoAdmbAdsController* ads = Ads();
      if (!ads) throw StateFileFailure{};
      if (!ads->activatePlexoTestMode) {  // test mode ignores the off state
        if (ads->TheAdsState()) {
          ads->HideBanners();
          ads->SetTheAdsState(false);
        }
        // Removes the mark that LoadSavedIdentifiers sets at each start.
        if (PrefStore& prefs = ImportsOf(*this).prefs();
            prefs.HasKey(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE))
          prefs.DeleteKey(PlexoAdmbAdsController::PREF_HAS_CHECKED_ADS_STATE);
      }
    }
  } catch (...) {
    // Asks for the instance directly, not through Ads(), which may already have logged that the
    // controller is missing.
    if (auto* ads = PlexoAdmbAdsController::instance(engine())) ads->EmergencyInitAds();
  }
}

void PlexoAdmbStateController::ApplyAdsOnState() {
  const std::optional<int> index = ReadAccountIndex(accountIndexText);
  const std::map<int, bool>* police = engine().ClassWide<AccountVerdicts>().Live();
  // Without a readable index and a verdict map there is no answer for this account, so the
  // caller's catch takes over.
  if (!index || !police) throw StateFileFailure{};
  auto found = police->find(*index);
  if (found == police->end()) throw StateFileFailure{};
  // The verdict concerns AdMob alone: with index 2 and a map of 2 to false, NewGlobalInitAds still
  // starts the other network but skips AdMob.
  const bool allowed = found->second;
  PlexoAdmbAdsController* ads = Ads();
  if (!ads) throw StateFileFailure{};
  const PrefStore& prefs = ImportsOf(*this).prefs();
  const char* savedKey = PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID;
  // Must come before NewGlobalInitAds, which reads the identifiers back from the preferences and
  // not from this component.
  if (!(prefs.HasKey(savedKey) && prefs.GetString(savedKey) == stateAppId))
    ads->recordAdmobAdsIDs(stateAppId, stateBannerId, stateInterstitialId, stateRewardedId);
  ads->NewGlobalInitAds(allowed);
}

void PlexoAdmbStateController::EmergencyFallback() {
  if (auto* ads = Ads()) ads->EmergencyInitAds();
}

}  // namespace morva
