// Opening links: only http and https reach the opener, as one argument
// whatever shell characters they hold, and an opener that cannot start is
// reported; the window's opener keeps the journal's record of each link,
// and an opener that fails is one log line, its own output none.
#include "app/desktop/link_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva {
namespace {

class LinkOpenerTest : public ::testing::Test {
 protected:
  LinkOpenerTest() {
    log.AddSink(lines);
    engine.log().AddSink(lines);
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

  // Runs the engine's main-thread work until a line holding `fragment` is
  // logged, for up to a minute however busy the machine.
  bool LoggedSoon(const std::string& fragment) {
    for (int i = 0; i < 3000 && !lines->Contains(fragment); ++i) {
      engine.mainThread().Drain();
      if (!lines->Contains(fragment)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines->Contains(fragment);
  }

  testing::TempDir dir;
  std::filesystem::path opener = dir / "opener";
  Log log;
  std::shared_ptr<MemorySink> lines = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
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
  OpenLinksWith(device, opener.string(), engine);

  EXPECT_TRUE(device.OpenURL("https://example.com/more"));
  EXPECT_EQ(recorded, std::vector<std::string>{"https://example.com/more"});
  EXPECT_EQ(Written(), "1\nhttps://example.com/more\n");
  // A link the device refuses reaches neither.
  EXPECT_FALSE(device.OpenURL("file:///etc/passwd"));
  EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(LinkOpenerTest, OnADeviceWithNoRecorderTheLinkIsStillOpened) {
  Device device;
  OpenLinksWith(device, opener.string(), engine);
  EXPECT_TRUE(device.OpenURL("https://example.com/alone"));
  EXPECT_EQ(Written(), "1\nhttps://example.com/alone\n");
}

// A desktop with no browser: xdg-open prints a line for each one it looks
// for, then exits with 3. The player's terminal gets one line of the game's.
TEST_F(LinkOpenerTest, AnOpenerThatFindsNoProgramIsOneLogLineAndPrintsNothing) {
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nfor i in $(seq 17); do echo \"xdg-open: browser$i: not found\" >&2; done\n"
           << "echo out\nexit 3\n";
  }
  Device device;
  OpenLinksWith(device, opener.string(), engine);
  // The test's own standard output and error, caught while the opener starts.
  const std::filesystem::path caught = dir / "terminal";
  const int saved[] = {dup(STDOUT_FILENO), dup(STDERR_FILENO)};
  const int file = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  dup2(file, STDERR_FILENO);
  const bool opened = device.OpenURL("https://example.com/nowhere");
  dup2(saved[0], STDOUT_FILENO);
  dup2(saved[1], STDERR_FILENO);
  for (int fd : {saved[0], saved[1], file}) close(fd);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(
      LoggedSoon("OpenURL: no program on this desktop can open links; not opened: "
                 "https://example.com/nowhere"));
  EXPECT_EQ(lines->Count("OpenURL:"), 1u);
  // The opener has ended (its line came after), so whatever it wrote is in.
  EXPECT_EQ(std::filesystem::file_size(caught), 0u);
}

TEST(LinkOpenerFailure, EachEndOfTheOpenerIsOneLineOrNone) {
  struct Case {
    int status;
    const char* line;
  };
  auto exited = [](int code) { return code << 8; };  // as waitpid reports an exit code
  for (Case c :
       {Case{exited(0), ""},
        Case{exited(3), "OpenURL: no program on this desktop can open links; not opened: https://a.b/"},
        Case{exited(4), "OpenURL: xdg-open could not open https://a.b/ (exit code 4)"},
        Case{SIGKILL, "OpenURL: xdg-open ended by signal 9 opening https://a.b/"}}) {
    EXPECT_EQ(OpenerFailure("xdg-open", "https://a.b/", c.status), c.line) << c.status;
  }
}

}  // namespace
}  // namespace morva
