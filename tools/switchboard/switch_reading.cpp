/*
 * Forwards parsing to the readers in the outer namespace, and adds a three-way switch word and an
 * escaper for printing raw text.
 */
#include "tools/switchboard/switch_reading.h"

#include <cstdio>

#include "formats/ads_state_file.h"
#include "formats/switch_words.h"

namespace morva::switchboard {

// The morva:: qualifier is needed: unqualified, the call would find this function itself and
// recurse without end.
std::vector<std::string> SplitAtSemicolons(std::string_view body) { return morva::SplitAtSemicolons(body); }

SwitchWord ReadSwitchWord(std::string_view body) {
  if (IsSwitchOn(body)) return SwitchWord::On;
  if (IsSwitchOff(body)) return SwitchWord::Off;
  return SwitchWord::Neither;
}

std::optional<int> ReadAccountIndex(std::string_view text) { return morva::ReadAccountIndex(text); }

bool IsAdmobAppId(std::string_view text) { return morva::IsAdmobAppId(text); }
bool IsAdmobUnitId(std::string_view text) { return morva::IsAdmobUnitId(text); }

std::string Visible(std::string_view text) {
  std::string out;
  // Unsigned, so bytes from 0x80 up do not turn negative and pass the control test; UTF-8 text is
  // kept as it is.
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
      // Doubled so that a typed backslash and "n" differ from a real line feed.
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
