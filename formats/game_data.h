#pragma once
// The more-games catalogue's records and how its document is read.
//
//   {"allData": [{"gameIdentifier": "lantern", "gameState": true,
//                 "textureFullName": "/lantern.png",
//                 "advertisingImageLink": "https://cdn.example/lantern.jpg",
//                 "destinationLink": "https://play.google.com/store/apps/details?id=..."}]}
//
// Members are matched by name: a missing one keeps its default (empty text,
// false), one the records do not have is ignored. A member of the wrong JSON
// type (a number for a string, "true" for true, an element that is not an
// object), a root that is not an object, or text that is not JSON makes the
// whole document unreadable, and the load it belongs to ends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace morva {

// One promoted game.
struct GameData {
  std::string gameIdentifier;
  bool gameState = false;       // true: promote it; false: withdrawn
  std::string textureFullName;  // appended unchanged to the data folder's path
  std::string advertisingImageLink;
  std::string destinationLink;

  GameData() = default;
  GameData(std::string gameIdentifier, bool gameState, std::string textureFullName,
           std::string advertisingImageLink, std::string destinationLink);
  bool operator==(const GameData&) const = default;
};

// The catalogue document's root.
struct allGamesData {
  std::vector<GameData> allData;

  allGamesData() = default;
  explicit allGamesData(std::vector<GameData> allData);
};

// Fills a record from one element of `allData`; false (with the reason in
// `why`) when the element is not an object or a member has the wrong type.
bool GameDataFromJson(const nlohmann::json& element, GameData& out, std::string& why);
// The record as an object with the five members.
nlohmann::json GameDataToJson(const GameData& g);

// Reads a catalogue document; nullopt when it is unreadable, with the reason
// in `why` when given.
std::optional<allGamesData> ReadAllGamesData(std::string_view text, std::string* why = nullptr);

}  // namespace morva
