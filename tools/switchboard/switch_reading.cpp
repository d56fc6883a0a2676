#include "tools/switchboard/switch_reading.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace morva::switchboard {

std::vector<std::string> SplitAtSemicolons(std::string_view body) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = body.find(';', start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(body.substr(start));
      return pieces;
    }
    pieces.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
}

SwitchWord ReadSwitchWord(std::string_view body) {
  if (body == "true" || body == "True" || body == "TRUE") return SwitchWord::On;
  if (body == "false" || body == "False" || body == "FALSE") return SwitchWord::Off;
  return SwitchWord::Neither;
}

namespace {

bool IsIndexBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

std::optional<int> ReadAccountIndex(std::string_view text) {
  while (!text.empty() && IsIndexBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsIndexBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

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
