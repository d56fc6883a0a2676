#pragma once
// How the game reads its remote plain-text switch files: the switch words
// (account status files, the element toggle, the more-games activator, the
// ads-state file's field 1) and the list splitting (the accounts list, the
// ads-state file). The ads-state file's fields are formats/ads_state_file.h.
#include <string>
#include <string_view>
#include <vector>

namespace morva {

// "true", "True" and "TRUE" are on; "false", "False" and "FALSE" are off.
// The whole text is compared and nothing is trimmed: "true\n" is neither.
bool IsSwitchOn(std::string_view text);
bool IsSwitchOff(std::string_view text);

// `text` split at every ";", empty pieces kept: "a;b" is {"a", "b"}, "a;" is
// {"a", ""}, "" is {""}.
std::vector<std::string> SplitAtSemicolons(std::string_view text);

}  // namespace morva
