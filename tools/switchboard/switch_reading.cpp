#include "tools/switchboard/switch_reading.h"

#include "formats/switch_words.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace morva::switchboard {

std::vector<std::string> SplitAtSemicolons(std::string_view body) { return morva::SplitAtSemicolons(body); }

SwitchWord ReadSwitchWord(std::string_view body) {
  if (IsSwitchOn(body)) return SwitchWord::On;
  if (IsSwitchOff(body)) return SwitchWord::Off;
  return SwitchWord::Neither;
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
  if (text.size() != prefix.size() + 16 + 1 + 10 || !text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return IsDigits(text.substr(0, 16), 16) && text[16] == separator && IsDigits(text.substr(17), 10);
}

}  // namespace

std::optional<int> ReadAccountIndex(std::string_view text) { return morva::ReadAccountIndex(text); }

bool IsAdmobAppId(std::string_view text) { return IsAdmobId(text, '~'); }
bool IsAdmobUnitId(std::string_view text) { return IsAdmobId(text, '/'); }

std::string Visible(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace morva::switchboard
