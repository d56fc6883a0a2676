// How the game reads its remote switch files: switch words compared whole,
// pieces split at every ";" with nothing trimmed, and the account index.
#include <gtest/gtest.h>

#include <string>

#include "formats/ads_state_file.h"
#include "formats/switch_words.h"

namespace morva {
namespace {

// On and off are tested separately because a body can be neither: "yes", "1", an empty body and
// "true" with a line break must fail both functions, so "not on" must never be taken to mean
// "off".
TEST(SwitchWords, OnlyTheSixWordsCountAndNothingIsTrimmed) {
  struct Case {
    std::string body;
    bool on, off;
  };
  // The explicit length 5 keeps the NUL byte in the body; built from the bare literal, the string
  // would stop at "true" and count as on. The last body is 2 << 20, or 2097152, bytes long.
  for (const Case& c : {Case{"true", true, false},
                        {"True", true, false},
                        {"TRUE", true, false},
                        {"false", false, true},
                        {"False", false, true},
                        {"FALSE", false, true},
                        {"true\n", false, false},
                        {"true\r\n", false, false},
                        {" true", false, false},
                        {"true ", false, false},
                        {"tRUE", false, false},
                        {"yes", false, false},
                        {"1", false, false},
                        {"", false, false},
                        {std::string("true\0", 5), false, false},
                        {"\xef\xbb\xbftrue", false, false},
                        {"\xff\xfe", false, false},
                        {std::string(2 << 20, 't'), false, false}}) {
    // Only the first 20 bytes go into the failure message, so the two-megabyte body cannot flood
    // the log.
    EXPECT_EQ(IsSwitchOn(c.body), c.on) << '"' << c.body.substr(0, 20) << '"';
    EXPECT_EQ(IsSwitchOff(c.body), c.off) << '"' << c.body.substr(0, 20) << '"';
  }
}

// The number of pieces is the number of semicolons plus one, so an empty body still gives one
// empty piece and ";;" gives three.
TEST(SwitchWords, ListsSplitAtEverySemicolonKeepingEmptyPieces) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(SplitAtSemicolons(""), Pieces{""});
  EXPECT_EQ(SplitAtSemicolons("a"), Pieces{"a"});
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(SplitAtSemicolons("a;b"), (Pieces{"a", "b"}));
  EXPECT_EQ(SplitAtSemicolons("a;"), (Pieces{"a", ""}));
  EXPECT_EQ(SplitAtSemicolons(";;"), (Pieces{"", "", ""}));
  EXPECT_EQ(SplitAtSemicolons(" a ;\nb\n"), (Pieces{" a ", "\nb\n"}));
  std::string five_hundred;
  // The separator goes before each number except the first. A trailing one would add an empty
  // 501st piece.
  for (int i = 1; i <= 500; ++i) five_hundred += (i > 1 ? ";" : "") + std::to_string(i);
  const Pieces many = SplitAtSemicolons(five_hundred);
  // A wrong count ends the test here, since front() and back() are undefined on an empty vector.
  ASSERT_EQ(many.size(), 500u);
  EXPECT_EQ(many.front(), "1");
  EXPECT_EQ(many.back(), "500");
}

// Text that is no index gives nullopt, which keeps it apart from a real "0"; negative values are
// read too.
TEST(SwitchWords, TheAccountIndexTakesBlanksAndOneSignAroundADecimalInteger) {
  struct Case {
    const char* text;
    std::optional<int> index;
  };
  // The two limits of a 32-bit int are read, and 2147483648, one past the top, is refused rather
  // than wrapped. The lowest value is written as a subtraction because 2147483648 is not itself an
  // int literal.
  for (const Case& c : {Case{"2", 2},
                        {" +2 ", 2},
                        {"\t3\n", 3},
                        {"-1", -1},
                        {"0", 0},
                        {"007", 7},
                        {"2147483647", 2147483647},
                        {"-2147483648", -2147483647 - 1},
                        {"2147483648", std::nullopt},
                        {"99999999999999999999", std::nullopt},
                        {"", std::nullopt},
                        {" ", std::nullopt},
                        {"+", std::nullopt},
                        {"+-1", std::nullopt},
                        {"1 2", std::nullopt},
                        {"1.0", std::nullopt},
                        {"0x1", std::nullopt},
                        {"one", std::nullopt}}) {
    EXPECT_EQ(ReadAccountIndex(c.text), c.index) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace morva
