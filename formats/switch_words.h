#pragma once
// How the game reads its remote plain-text switch files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

// "true", "True" and "TRUE" are on; "false", "False" and "FALSE" are off.
// The whole text is compared and nothing is trimmed: "true\n" is neither.
bool IsSwitchOn(std::string_view text);
bool IsSwitchOff(std::string_view text);

// The ads-state file's account index: a decimal integer in the range of an
// int, with blanks (space, tab, line feed, vertical tab, form feed, carriage
// return) around it and one leading sign accepted (" +2\n" is 2); anything
// else is nothing.
std::optional<int> ReadAccountIndex(std::string_view text);

// `text` split at every ";", empty pieces kept: "a;b" is {"a", "b"}, "a;" is
// {"a", ""}, "" is {""}.
std::vector<std::string> SplitAtSemicolons(std::string_view text);

}  // namespace morva
