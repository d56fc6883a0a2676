#pragma once
// How the game reads its remote switch files, for the switchboard tool: the
// splitting, the switch words, the account index and the identifiers'
// shapes are the game's own readers (formats/switch_words.h,
// formats/ads_state_file.h), so the linter cannot drift from what the game
// does.
//
//   - a list or a state file is split at every ";", nothing trimmed, empty
//     pieces kept ("a;" is two pieces, "" is one);
//   - a switch word is the whole body, exactly: "true", "True", "TRUE" on;
//     "false", "False", "FALSE" off; anything else neither;
//   - the ads-state file's account index is a decimal integer with blanks
//     around it and a leading sign accepted (" +2\n" is 2);
//   - AdMob identifiers have the forms ca-app-pub-<16 digits>~<10 digits>
//     (application) and ca-app-pub-<16 digits>/<10 digits> (unit).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morva::switchboard {

std::vector<std::string> SplitAtSemicolons(std::string_view body);

enum class SwitchWord { On, Off, Neither };
SwitchWord ReadSwitchWord(std::string_view body);

// The account index as the game parses it; nullopt when it is not a 32-bit
// decimal integer (blanks are space, tab, line feed, vertical tab, form feed
// and carriage return).
std::optional<int> ReadAccountIndex(std::string_view text);

bool IsAdmobAppId(std::string_view text);
bool IsAdmobUnitId(std::string_view text);

// The text with C-style escapes for line breaks, tabs and other control
// characters, so a report shows "true\n" and not a broken line.
std::string Visible(std::string_view text);

}  // namespace morva::switchboard
