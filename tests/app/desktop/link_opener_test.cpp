// Opening links: only http and https reach the opener, as one argument
// whatever shell characters they hold, and an opener that cannot start is
// reported; the window's opener keeps the journal's record of each link.
#include "app/desktop/link_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/device/device.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva {
namespace {

class LinkOpenerTest : public ::testing::Test {
 protected:
  LinkOpenerTest() {
    log.AddSink(lines);
    // A stand-in opener that writes its argument count and arguments.
    std::ofstream script(opener);
    script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
           << (dir / "args.tmp").string() << "'\nmv '" << (dir / "args.tmp").string() << "' '"
           << (dir / "args").string() << "'\n";
    script.close();
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  // What the stand-in wrote, once it has: the opener runs on its own, so
  // this polls for its file for up to a minute, however busy the machine.
  std::string Written() {
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(dir / "args"))
      ADD_FAILURE() << "the stand-in opener wrote nothing within 60 s";
    std::ifstream in(dir / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testing::TempDir dir;
  std::filesystem::path opener = dir / "opener";
  Log log;
  std::shared_ptr<MemorySink> lines = std::make_shared<MemorySink>();
};

TEST_F(LinkOpenerTest, OnlyWebLinksAreHandedOn) {
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://host/x", "", "http://"}) {
    EXPECT_FALSE(OpenWithProgram(opener.string(), url, log)) << url;
  }
  EXPECT_EQ(lines->Count("OpenURL: only http and https links are opened"), 6u);
  EXPECT_FALSE(std::filesystem::exists(dir / "args"));
}

TEST_F(LinkOpenerTest, ALinkWithShellCharactersIsOneArgument) {
  const std::string marker = (dir / "pwned").string();
  const std::string url =
      "https://example.com/a?b=1&c=$(touch " + marker + ");d|e `touch " + marker + "` 'q' \"r\" > " + marker;
  EXPECT_TRUE(OpenWithProgram(opener.string(), url, log));
  EXPECT_EQ(Written(), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(LinkOpenerTest, AnOpenerThatCannotStartIsReportedOnce) {
  EXPECT_FALSE(OpenWithProgram((dir / "no-such-opener").string(), "https://example.com", log));
  EXPECT_EQ(lines->Count("OpenURL: cannot start"), 1u);
}

TEST_F(LinkOpenerTest, TheWindowsOpenerStillRecordsEachLinkBeforeItOpensIt) {
  Device device;
  std::vector<std::string> recorded;
  device.openUrl = [&recorded](const std::string& url) { recorded.push_back(url); };
  OpenLinksWith(device, opener.string(), log);

  EXPECT_TRUE(device.OpenURL("https://example.com/more"));
  EXPECT_EQ(recorded, std::vector<std::string>{"https://example.com/more"});
  EXPECT_EQ(Written(), "1\nhttps://example.com/more\n");
  // A link the device refuses reaches neither.
  EXPECT_FALSE(device.OpenURL("file:///etc/passwd"));
  EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(LinkOpenerTest, OnADeviceWithNoRecorderTheLinkIsStillOpened) {
  Device device;
  OpenLinksWith(device, opener.string(), log);
  EXPECT_TRUE(device.OpenURL("https://example.com/alone"));
  EXPECT_EQ(Written(), "1\nhttps://example.com/alone\n");
}

}  // namespace
}  // namespace morva
