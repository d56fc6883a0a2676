/*
 * Recognises the fixed switch words and cuts text at semicolons; n semicolons give n + 1 pieces,
 * so the list is never empty.
 */
#include "formats/switch_words.h"

namespace morva {

bool IsSwitchOn(std::string_view text) { return text == "true" || text == "True" || text == "TRUE"; }

bool IsSwitchOff(std::string_view text) { return text == "false" || text == "False" || text == "FALSE"; }

std::vector<std::string> SplitAtSemicolons(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    // After a trailing semicolon this equals the text's size, which find and substr both accept.
    start = end + 1;
  }
}

}  // namespace morva
