// Fuzzes the more-games catalogue document: the bytes are read as the
// manager reads a fetched catalogue, and a document that reads is written
// back record by record and read again, which must give the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "formats/game_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto read = morva::ReadAllGamesData(text, &why);
  if (!read) return 0;
  nlohmann::json all = nlohmann::json::array();
  for (const morva::GameData& g : read->allData) all.push_back(morva::GameDataToJson(g));
  const std::string again = nlohmann::json{{"allData", all}}.dump();
  const auto reread = morva::ReadAllGamesData(again, &why);
  if (!reread || reread->allData.size() != read->allData.size()) std::abort();
  for (size_t i = 0; i < read->allData.size(); ++i)
    if (morva::GameDataToJson(reread->allData[i]) != morva::GameDataToJson(read->allData[i])) std::abort();
  return 0;
}
