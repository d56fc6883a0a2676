/*
 * Turns the text of the ads-state file into named fields and interprets single fields on request.
 * ReadAdsStateFile only splits and copies, so a malformed number, switch word or identifier passes
 * through it unremarked. adsState, ReadAccountIndex and the two identifier checks judge the text
 * later, each on its own, and report bad text as Neither, nullopt or false.
 */
#include "formats/ads_state_file.h"

#include <limits>

#include "formats/switch_words.h"

namespace morva {

AdsStateWord AdsStateFile::adsState() const {
  if (!complete()) return AdsStateWord::Neither;
  if (IsSwitchOn(adsStateText)) return AdsStateWord::On;
  if (IsSwitchOff(adsStateText)) return AdsStateWord::Off;
  return AdsStateWord::Neither;
}

AdsStateFile ReadAdsStateFile(std::string_view body) {
  AdsStateFile file;
  file.fields = SplitAtSemicolons(body);
  // The indexing below is valid only past this test: "2;true" has two pieces, so fields[2] would
  // be out of range.
  if (!file.complete()) return file;
  file.accountIndexText = file.fields[0];
  file.adsStateText = file.fields[1];
  file.appId = file.fields[2];
  file.bannerId = file.fields[3];
  file.interstitialId = file.fields[4];
  file.rewardedId = file.fields[5];
  return file;
}

std::optional<int> ReadAccountIndex(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches blank text and a lone sign, which would otherwise pass the digit loop and read as 0.
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the value cannot overflow however long the text is. 2147483648
    // is let through because with a minus sign it is the smallest int; the range test below
    // refuses it when positive.
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

namespace {

bool IsDigits(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// ca-app-pub-<16 digits><separator><10 digits>
bool IsAdmobId(std::string_view text, char separator) {
  constexpr std::string_view prefix = "ca-app-pub-";
  // The length, 11 + 16 + 1 + 10 = 38, is settled first, so text[16] and both substr calls stay
  // inside the 27 characters left after the prefix.
  if (text.size() != prefix.size() + 16 + 1 + 10 || !text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return IsDigits(text.substr(0, 16), 16) && text[16] == separator && IsDigits(text.substr(17), 10);
}

}  // namespace

bool IsAdmobAppId(std::string_view text) { return IsAdmobId(text, '~'); }
bool IsAdmobUnitId(std::string_view text) { return IsAdmobId(text, '/'); }

}  // namespace morva
