#pragma once
// What a shipping team sets per build, as the game reads it: the ad
// networks' identifiers, the ad controller's test switches and the links the
// game opens or fetches. The application reads it from its settings file
// (assets/config/deployment.json or --config) and hands it to the game's
// table of imports; game code reads it with `ImportsOf(*this).deployment()`.
//
//   {"admobAppId": "ca-app-pub-1234567890123456~1234567890",
//    "adsGameId": "1234567", "moreAppsUrl": "https://...",
//    "testSwitches": {"testingAdmobOnly": false}}
//
// Every member is optional; a missing one keeps its default (empty, or off).
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace morva {

struct DeploymentTestSwitches {
  bool activateAdsDirectly = false;
  bool activatePlexoTestMode = false;
  bool testingAdmobOnly = false;
};

struct DeploymentSettings {
  // The first ad network: "ca-app-pub-<publisher>~<app>" and three
  // "ca-app-pub-<publisher>/<unit>" units.
  std::string admobAppId, admobBannerId, admobInterstitialId, admobRewardedId;
  // The second ad network's game identifier and banner placement.
  std::string adsGameId, adsBannerPlacement;
  // The store page the main menu's "more apps" button opens.
  std::string moreAppsUrl;
  // The remote switch files: the accounts list, the ads-state file and the
  // reward buttons' toggle. Empty: that check fails as an empty link does.
  std::string mainAccsLink, adsStateLink, elementsStateLink;
  // The more-games switch file and catalogue document. Empty: that request
  // fails as an empty link does.
  std::string moreGamesActivatorLink, moreGamesCatalogueLink;
  DeploymentTestSwitches testSwitches;

  // Reads the settings document. A member of the wrong kind keeps its
  // default and adds one line to `problems`, for example
  // `deployment setting "admobAppId" is not a string; ignored`; members the
  // game does not know are ignored.
  static DeploymentSettings FromJson(const nlohmann::json& document, std::vector<std::string>& problems);
};

}  // namespace morva
