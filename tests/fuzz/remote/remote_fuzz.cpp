// Fuzzes the remote switch files' bodies with the functions the game reads
// them with (formats/switch_words.h, formats/ads_state_file.h), each body
// the way its reader takes it:
//   account list   split at ";", every piece a link whose body is a status word
//   status word    on ("true", "True", "TRUE") or anything else
//   ads-state file split at ";"; with 6 fields or more, field 0 is the account
//                  index and field 1 a switch word
//   toggle word    on, off or neither
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ads_state_file.h"
#include "formats/switch_words.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The account index as its contract words it, by other means: blanks
// around, one sign, decimal digits, the range of an int.
std::optional<int> ExpectedIndex(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  if (magnitude > static_cast<unsigned long long>(limit)) return std::nullopt;
  return static_cast<int>(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  // The pieces put back together with ";" are the body again.
  const std::vector<std::string> pieces = morva::SplitAtSemicolons(body);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) joined += ';';
    joined += pieces[i];
  }
  Check(joined == body);
  for (const std::string& piece : pieces) (void)morva::IsSwitchOn(piece);

  const bool on = morva::IsSwitchOn(body), off = morva::IsSwitchOff(body);
  Check(!(on && off));

  if (pieces.size() >= 6) {
    (void)morva::ReadAccountIndex(pieces[0]);
    (void)morva::IsSwitchOn(pieces[1]);
    (void)morva::IsSwitchOff(pieces[1]);
  }
  // The ads-state file's reading is the same split, its first six pieces.
  const morva::AdsStateFile state = morva::ReadAdsStateFile(body);
  Check(state.fields == pieces && state.complete() == (pieces.size() >= 6));
  if (state.complete())
    Check(state.accountIndexText == pieces[0] && state.adsStateText == pieces[1] &&
          state.appId == pieces[2] && state.bannerId == pieces[3] && state.interstitialId == pieces[4] &&
          state.rewardedId == pieces[5]);
  Check(morva::ReadAccountIndex(body) == ExpectedIndex(body));
  return 0;
}
