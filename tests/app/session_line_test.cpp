// A recording's lines: the text written for a line is the line's compact
// JSON dump, byte for byte, whatever its strings hold (plain ASCII taken as
// it is, escapes, UTF-8, bytes that are not UTF-8), and a picture's bytes
// kept as binary are written as the hex string a replay reads back.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/session.h"

namespace morva {
namespace {

using Json = nlohmann::json;

std::string Dumped(const Json& line) {
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

TEST(SessionLine, TextIsTheCompactDumpOfTheLine) {
  const std::string hex(200'000, 'a');
  const std::vector<Json> lines = {
      Json::object(),
      Json::array(),
      {{"c", 0.1}, {"in", Json::array()}, {"log", {"Window: closed; goodbye"}}},
      {{"h",
        {{{"tag", 7}, {"url", "http://127.0.0.1:8080/img/00_a.png"}, {"encoded", hex}, {"bytes", 91814}}}}},
      {{"quote", "say \"hi\""},
       {"backslash", "C:\\data"},
       {"tab", "a\tb\nc\r"},
       {"bell", std::string("\x07")}},
      {{"utf8", "Morva \xc3\xa9t\xc3\xa9"},
       {"notUtf8", std::string("\xff\xfe ok")},
       {"del", std::string("\x7f")}},
      {{"caf\xc3\xa9", 1}, {"key with \"quote\"", true}, {"", nullptr}},
      {{"numbers",
        {0, -1, 1e300, -0.0, 0.30000000000000004, 1.5f, std::numeric_limits<uint64_t>::max(),
         std::numeric_limits<int64_t>::min()}}},
      {{"nested", {{"a", {{"b", {1, "two", Json::object(), Json::array()}}}}}}, {"flag", false}},
      {"down", 3, 10.5, 20.25},
      Json("just a string"),
      Json(42),
  };
  for (const Json& line : lines) {
    std::string text;
    AppendSessionLine(line, text);
    EXPECT_EQ(text, Dumped(line)) << Dumped(line).substr(0, 200);
  }
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xf];
  }
  return hex;
}

TEST(SessionLine, BinaryBytesAreWrittenAsTheirHexString) {
  std::vector<uint8_t> picture(70'000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::vector<std::vector<uint8_t>> cases = {picture, {}, {0x00, 0xff, 0x0a, 0x22, 0x5c, 0x80}};
  for (const std::vector<uint8_t>& bytes : cases) {
    std::string text;
    AppendSessionLine({{"h", {{{"tag", 3}, {"encoded", Json::binary(bytes)}, {"url", "u"}}}}}, text);
    EXPECT_EQ(text, Dumped({{"h", {{{"tag", 3}, {"encoded", HexOf(bytes)}, {"url", "u"}}}}}))
        << bytes.size() << " bytes";
  }
}

TEST(SessionLine, AppendsAfterWhatIsThere) {
  std::string text = "{\"kind\":\"header\"}\n";
  AppendSessionLine({{"c", 1}}, text);
  EXPECT_EQ(text, "{\"kind\":\"header\"}\n{\"c\":1}\n");
}

}  // namespace
}  // namespace morva
