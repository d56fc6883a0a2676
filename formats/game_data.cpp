/*
 * Converts between the catalogue's JSON and GameData records. ReadAllGamesData parses the text,
 * checks the root and hands each element to GameDataFromJson; the first failure ends the read and
 * drops the records already gathered. GameDataToJson goes the other way for one record.
 */
#include "formats/game_data.h"

#include <nlohmann/json.hpp>

namespace morva {

GameData::GameData(std::string gameIdentifier_, bool gameState_, std::string textureFullName_,
                   std::string advertisingImageLink_, std::string destinationLink_)
    : gameIdentifier(std::move(gameIdentifier_)),
      gameState(gameState_),
      textureFullName(std::move(textureFullName_)),
      advertisingImageLink(std::move(advertisingImageLink_)),
      destinationLink(std::move(destinationLink_)) {}

allGamesData::allGamesData(std::vector<GameData> allData_) : allData(std::move(allData_)) {}

// Members are written into `out` as they are read, so after a false return it may hold part of the
// element. An absent member leaves whatever `out` came with, so pass a fresh record to get the
// defaults.
bool GameDataFromJson(const nlohmann::json& j, GameData& out, std::string& why) {
  if (!j.is_object()) {
    why = "a record is not an object";
    return false;
  }
  // True for an absent key as well: only a wrong type fails, and the || chain below then stops, so
  // `why` speaks of the first bad member.
  auto text = [&](const char* key, std::string& target) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) {
      why = std::string("member \"") + key + "\" is not a string";
      return false;
    }
    target = it->get<std::string>();
    return true;
  };
  if (!text("gameIdentifier", out.gameIdentifier) || !text("textureFullName", out.textureFullName) ||
      !text("advertisingImageLink", out.advertisingImageLink) ||
      !text("destinationLink", out.destinationLink))
    return false;
  if (auto it = j.find("gameState"); it != j.end()) {
    if (!it->is_boolean()) {
      why = "member \"gameState\" is not true or false";
      return false;
    }
    out.gameState = it->get<bool>();
  }
  return true;
}

std::optional<allGamesData> ReadAllGamesData(std::string_view text, std::string* why) {
  std::string reason;
  auto fail = [&](std::string r) -> std::optional<allGamesData> {
    if (why) *why = std::move(r);
    return std::nullopt;
  };
  // With exceptions off, bad text comes back as a discarded value, which the next line turns into
  // a failure.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("not JSON");
  if (!doc.is_object()) return fail("the document is not an object");
  allGamesData result;
  auto it = doc.find("allData");
  // A root such as {} is a readable catalogue with no games, whereas null under "allData" is
  // refused below as not an array.
  if (it == doc.end()) return result;
  if (!it->is_array()) return fail("member \"allData\" is not an array");
  result.allData.reserve(it->size());
  for (const nlohmann::json& element : *it) {
    GameData g;
    // Records are appended only once read, so the size is the failing element's index: after two
    // good ones the reason begins "allData[2]: ".
    if (!GameDataFromJson(element, g, reason))
      return fail("allData[" + std::to_string(result.allData.size()) + "]: " + reason);
    result.allData.push_back(std::move(g));
  }
  return result;
}

nlohmann::json GameDataToJson(const GameData& g) {
  return nlohmann::json{{"gameIdentifier", g.gameIdentifier},
                        {"gameState", g.gameState},
                        {"textureFullName", g.textureFullName},
                        {"advertisingImageLink", g.advertisingImageLink},
                        {"destinationLink", g.destinationLink}};
}

}  // namespace morva
