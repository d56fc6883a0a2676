// Which links leave the app: http and https with a host part, in any letter
// case, and nothing else (other schemes, no host, control characters).
// Device::OpenURL hands only those to its opener and says false for the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/device.h"

namespace morva {
namespace {

struct WebLinkCase {
  std::string url;
  bool web;
};

const std::vector<WebLinkCase>& WebLinkCases() {
  static const std::vector<WebLinkCase> cases = {
      {"https://play.google.com/store/apps/details?id=com.example.mist", true},
      {"http://127.0.0.1:8765/main.txt", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"HtTp://example.com/a b", true},  // a space stays inside the one argument
      {"https://example.com/a?b=1&c=$(touch x);d|e", true},
      {"https://x", true},
      {"", false},
      {"http://", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://?q=1", false},
      {"https://#top", false},
      {"https:example.com", false},
      {"http:/example.com", false},
      {" https://example.com", false},
      {"-https://example.com", false},
      {"https://example.com\n", false},
      {"https://exa\tmple.com", false},
      {std::string("https://example.com\0/x", 22), false},
      {"https://example.com\x7f", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/file", false},
      {"market://details?id=com.example.mist", false},
      {"intent://scan/#Intent;scheme=zxing;end", false},
      {"httpx://example.com", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
  };
  return cases;
}

TEST(WebLinks, OnlyHttpAndHttpsWithAHostAreWebLinks) {
  for (const WebLinkCase& c : WebLinkCases()) EXPECT_EQ(IsWebLink(c.url), c.web) << "\"" << c.url << "\"";
}

TEST(WebLinks, TheDeviceHandsOnlyWebLinksToItsOpenerAndSaysWhichItDropped) {
  Device device;
  std::vector<std::string> opened;
  device.openUrl = [&opened](const std::string& url) { opened.push_back(url); };
  std::vector<std::string> expected;
  for (const WebLinkCase& c : WebLinkCases()) {
    EXPECT_EQ(device.OpenURL(c.url), c.web) << "\"" << c.url << "\"";
    if (c.web) expected.push_back(c.url);
  }
  EXPECT_EQ(opened, expected);
}

}  // namespace
}  // namespace morva
