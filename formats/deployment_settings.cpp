/*
 * Copies the known members of a parsed JSON object into a DeploymentSettings. Two local helpers do
 * the work, one for strings and one for booleans: an absent key is passed over silently, while a
 * wrong type adds a line to `problems` and the reading goes on, so one bad member does not cost
 * the others.
 */
#include "formats/deployment_settings.h"

#include <nlohmann/json.hpp>

namespace morva {

DeploymentSettings DeploymentSettings::FromJson(const nlohmann::json& d, std::vector<std::string>& problems) {
  DeploymentSettings s;
  // A root that is not an object yields plain defaults and adds nothing to `problems`.
  if (!d.is_object()) return s;
  auto text = [&](std::string& target, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return;
    if (it->is_string())
      target = it->get<std::string>();
    else
      problems.push_back(std::string("deployment setting \"") + key + "\" is not a string; ignored");
  };
  text(s.admobAppId, "admobAppId");
  text(s.admobBannerId, "admobBannerId");
  text(s.admobInterstitialId, "admobInterstitialId");
  text(s.admobRewardedId, "admobRewardedId");
  text(s.adsGameId, "adsGameId");
  text(s.adsBannerPlacement, "adsBannerPlacement");
  text(s.moreAppsUrl, "moreAppsUrl");
  text(s.mainAccsLink, "mainAccsLink");
  text(s.adsStateLink, "adsStateLink");
  text(s.elementsStateLink, "elementsStateLink");
  text(s.moreGamesActivatorLink, "moreGamesActivatorLink");
  text(s.moreGamesCatalogueLink, "moreGamesCatalogueLink");

  // Read last, so both early returns below hand back the text members already filled in.
  auto sw = d.find("testSwitches");
  if (sw == d.end()) return s;
  if (!sw->is_object()) {
    problems.push_back("deployment setting \"testSwitches\" is not an object; ignored");
    return s;
  }
  // Only a JSON boolean counts: "true" in quotes or the number 1 leaves the switch at its default.
  auto flag = [&](bool& target, const char* key) {
    auto it = sw->find(key);
    if (it == sw->end()) return;
    if (it->is_boolean())
      target = it->get<bool>();
    else
      problems.push_back(std::string("deployment test switch \"") + key + "\" is not true or false; ignored");
  };
  flag(s.testSwitches.activateAdsDirectly, "activateAdsDirectly");
  flag(s.testSwitches.activatePlexoTestMode, "activatePlexoTestMode");
  flag(s.testSwitches.testingAdmobOnly, "testingAdmobOnly");
  return s;
}

}  // namespace morva
