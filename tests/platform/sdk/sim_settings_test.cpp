// Reading the simulator settings: the shipped file, and values that are
// wrong, each of which logs one line and keeps its default.
#include <fstream>

#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

TEST(SimSettings, TheShippedFileReadsCleanlyWithTheDefaults) {
  std::ifstream in(std::string(MORVA_ASSETS_DIR) + "/config/sdk-sim.json");
  ASSERT_TRUE(in);
  const Json file = Json::parse(in);
  Log log;
  auto lines = std::make_shared<MemorySink>();
  log.AddSink(lines);
  const sim::SimSettings s = sim::ParseSimSettings(file, log);
  // The file also holds a "device" section, which ParseDeviceSettings() reads. The empty log shows
  // that this parser passes over it without a complaint.
  EXPECT_TRUE(lines->Lines().empty());
  EXPECT_TRUE(file.contains("device"));

  // Default-constructed settings are the reference, so a default changed in the code but not in
  // the shipped file, or the other way round, fails here.
  const sim::SimSettings d;
  EXPECT_EQ(s.seed, d.seed);
  EXPECT_EQ(s.threadedEvents, d.threadedEvents);
  EXPECT_EQ(s.admob.fill, d.admob.fill);
  EXPECT_EQ(s.admob.loadLatency, d.admob.loadLatency);
  EXPECT_EQ(s.admob.autoCloseSeconds, d.admob.autoCloseSeconds);
  EXPECT_EQ(s.admob.rewardTiming, d.admob.rewardTiming);
  // These are compared with literals, which pins the values themselves and not just the agreement
  // of file and code.
  EXPECT_EQ(s.second.defaultPlacement, "video");
  EXPECT_EQ(s.second.bannerPlacement, "banner");
  EXPECT_EQ(s.second.AutoPlacements(), (Lines{"video", "banner", "rewardedVideo"}));
  EXPECT_EQ(s.review.maxPrompts, 0);
  EXPECT_EQ(s.review.promptsPerYear, 3);
  EXPECT_EQ(s.review.daysBetweenPrompts, 30);
  EXPECT_EQ(s.social.initializedAtStart, d.social.initializedAtStart);
  EXPECT_EQ(s.social.failInit, d.social.failInit);
  EXPECT_EQ(s.social.initSeconds, d.social.initSeconds);
}

TEST(SimSettings, GoodValuesAreTaken) {
  Log log;
  // The values are chosen to differ from what the parser would fall back to or to sit on an edge:
  // a latency of 0 and a yearly limit of 0 are legal, and the days between prompts may be a
  // fraction such as 0.5.
  const sim::SimSettings s = sim::ParseSimSettings(Json::parse(R"({"seed": 42, "threadedEvents": true,
                      "admob": {"fill": 0.25, "loadLatency": 0, "autoClose": false, "rewardTiming": "afterClose",
                                "neverClose": true, "eventDelaySeconds": 3, "failNextLoad": true},
                      "second": {"autoCloseSeconds": 9, "autoReloadAfterShow": false, "defaultPlacement": "inter",
                                 "bannerPlacement": "strip", "placements": ["reward"]},
                      "review": {"maxPrompts": 3, "promptsPerYear": 0, "daysBetweenPrompts": 0.5},
                      "social": {"initializedAtStart": true, "failInit": true, "initSeconds": 2}})"),
                                                   log);
  EXPECT_EQ(s.seed, 42u);
  EXPECT_TRUE(s.threadedEvents);
  EXPECT_EQ(s.admob.fill, 0.25);
  EXPECT_EQ(s.admob.loadLatency, 0);
  EXPECT_FALSE(s.admob.autoClose);
  EXPECT_EQ(s.admob.rewardTiming, sim::RewardTiming::AfterClose);
  EXPECT_TRUE(s.admob.neverClose);
  EXPECT_EQ(s.admob.eventDelaySeconds, 3);
  EXPECT_TRUE(s.admob.failNextLoad);
  EXPECT_EQ(s.second.autoCloseSeconds, 9);
  EXPECT_FALSE(s.second.autoReloadAfterShow);
  // The automatic placements are the default one, then the banner, then the list, in that order.
  // Renaming the first two therefore changes what is loaded even when "placements" stays the same.
  EXPECT_EQ(s.second.AutoPlacements(), (Lines{"inter", "strip", "reward"}));
  EXPECT_EQ(s.review.maxPrompts, 3);
  EXPECT_EQ(s.review.promptsPerYear, 0);
  EXPECT_EQ(s.review.daysBetweenPrompts, 0.5);
  EXPECT_TRUE(s.social.initializedAtStart);
  EXPECT_TRUE(s.social.failInit);
  EXPECT_EQ(s.social.initSeconds, 2);
}

TEST(SimSettings, BadValuesLogOneLineEachAndKeepTheirDefault) {
  // One wrong value per case, so that a single log line can be tied to a single key.
  struct Case {
    const char* json;
    const char* key;  // the key the log line names
  };
  // Wrong types are not converted: 1 is no boolean and "one" no number. A section of the wrong
  // type is named by itself, as "admob", while a value inside one is named by its full path, as
  // "admob.fill". Numbers are refused beyond either end, as with a fill of 1.5 or a latency of -1,
  // and a prompt count has to be whole, so 1.5 fails there although 0.5 days is accepted above.
  const Case cases[] = {
      {R"({"seed": -1})", "\"seed\""},
      {R"({"seed": "one"})", "\"seed\""},
      {R"({"threadedEvents": "yes"})", "\"threadedEvents\""},
      {R"({"admob": 3})", "\"admob\""},
      {R"({"admob": {"fill": 1.5}})", "\"admob.fill\""},
      {R"({"admob": {"fill": "full"}})", "\"admob.fill\""},
      {R"({"admob": {"loadLatency": -1}})", "\"admob.loadLatency\""},
      {R"({"admob": {"autoClose": 1}})", "\"admob.autoClose\""},
      {R"({"admob": {"rewardTiming": "sometimes"}})", "\"admob.rewardTiming\""},
      {R"({"admob": {"eventDelaySeconds": null}})", "\"admob.eventDelaySeconds\""},
      {R"({"second": {"defaultPlacement": ""}})", "\"second.defaultPlacement\""},
      {R"({"second": {"placements": ["video", 2]}})", "\"second.placements\""},
      {R"({"second": {"autoCloseSeconds": 1e9}})", "\"second.autoCloseSeconds\""},
      {R"({"review": {"maxPrompts": 1.5}})", "\"review.maxPrompts\""},
      {R"({"review": {"promptsPerYear": -1}})", "\"review.promptsPerYear\""},
      {R"({"review": {"daysBetweenPrompts": 400}})", "\"review.daysBetweenPrompts\""},
      {R"({"social": []})", "\"social\""},
      {R"({"social": {"initializedAtStart": 1}})", "\"social.initializedAtStart\""},
      {R"({"social": {"failInit": "yes"}})", "\"social.failInit\""},
      {R"({"social": {"initSeconds": -0.5}})", "\"social.initSeconds\""},
  };
  const sim::SimSettings d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A new log and sink per case keep the count of lines from adding up across cases.
    Log log;
    auto lines = std::make_shared<MemorySink>();
    log.AddSink(lines);
    const sim::SimSettings s = sim::ParseSimSettings(Json::parse(c.json), log);
    // This has to be an ASSERT, because the next line reads element 0. It also ends the whole
    // test, so later cases do not run after a failure here.
    ASSERT_EQ(lines->Lines().size(), 1u);
    EXPECT_NE(lines->Lines()[0].find(c.key), std::string::npos) << lines->Lines()[0];
    // All these fields are compared in each case, not just the bad one, so a wrong value that
    // disturbs a neighbour is caught too.
    EXPECT_EQ(s.seed, d.seed);
    EXPECT_EQ(s.threadedEvents, d.threadedEvents);
    EXPECT_EQ(s.admob.fill, d.admob.fill);
    EXPECT_EQ(s.admob.loadLatency, d.admob.loadLatency);
    EXPECT_EQ(s.admob.autoClose, d.admob.autoClose);
    EXPECT_EQ(s.admob.rewardTiming, d.admob.rewardTiming);
    EXPECT_EQ(s.admob.eventDelaySeconds, d.admob.eventDelaySeconds);
    // One bad element costs the whole list. If ["video", 2] were cut down to its good part,
    // "rewardedVideo" would be missing from the automatic placements and this would fail.
    EXPECT_EQ(s.second.AutoPlacements(), d.second.AutoPlacements());
    EXPECT_EQ(s.second.autoCloseSeconds, d.second.autoCloseSeconds);
    EXPECT_EQ(s.review.maxPrompts, d.review.maxPrompts);
    EXPECT_EQ(s.review.promptsPerYear, d.review.promptsPerYear);
    EXPECT_EQ(s.review.daysBetweenPrompts, d.review.daysBetweenPrompts);
    EXPECT_EQ(s.social.initializedAtStart, d.social.initializedAtStart);
    EXPECT_EQ(s.social.failInit, d.social.failInit);
    EXPECT_EQ(s.social.initSeconds, d.social.initSeconds);
  }
}

// The simulated device: every value is range-checked; a bad one (of the
// wrong type or out of range) logs one line naming it and keeps its default.
// A screen of good values that no phone has logs one line and the whole
// default device is used.
TEST(SimSettings, DeviceValuesAreTakenOrLogOneLineAndKeepTheirDefault) {
  // The expected size and dpi come from here, so most cases follow a change of the defaults; the
  // cases at the edges do not, as their numbers are worked out for a dpi of 420.
  const ScreenInfo d;
  struct Case {
    const char* json;
    // For a value that is good by itself but gives an impossible screen, this is "device", the
    // whole section, and not a single value in it.
    const char* key;  // the key the log line names; null: no line
    int width, height;
    float dpi;
    // When the settings give no safe area, it is the full screen at the size that was read: 800 by
    // 600 gives {0, 0, 800, 600}.
    Rect safeArea;
    DevicePlatform platform;
  };
  // Written out as numbers, so a change of the default screen size has to be made here too.
  const Rect whole{0, 0, 2400, 1080};
  const DevicePlatform android = DevicePlatform::Android;
  // A side in dp is pixels * 160 / dpi, and 240 is the least taken: 630 * 160 / 420 and 1500 * 160
  // / 1000 are both 240, while the default height of 1080 at 1000 dpi gives 172.8 and fails. An
  // inset may be a quarter of its side: 375 of 1500 passes, 271 of 1080 and 601 of 2400 do not. A
  // width of 16384 is in range and 16385 is not; 72 dpi is in range and 71 is not. A refused
  // screen also loses its platform, so "ios" ends as Android.
  const Case cases[] = {
      {R"({})", nullptr, d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 800, "height": 600, "dpi": 96, "platform": "desktop"}})",
       nullptr,
       800,
       600,
       96,
       {0, 0, 800, 600},
       DevicePlatform::Desktop},
      {R"({"device": {"width": 1000, "safeArea": [10, 0, 980, 1080], "platform": "ios"}})",
       nullptr,
       1000,
       1080,
       d.dpi,
       {10, 0, 980, 1080},
       DevicePlatform::IPhone},
      // A screen no phone has, of values each in range: the whole default device.
      {R"({"device": {"width": 16384, "height": 1}})", "\"device\"", d.width, d.height, d.dpi, whole,
       android},
      {R"({"device": {"dpi": 1000}})", "\"device\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 1280, "height": 100, "platform": "ios"}})", "\"device\"", d.width, d.height,
       d.dpi, whole, android},
      // The edges of what is taken: 240 dp a side, a quarter's inset.
      {R"({"device": {"width": 3334, "height": 1500, "dpi": 1000, "safeArea": [0, 375, 3334, 1125]}})",
       nullptr,
       3334,
       1500,
       1000,
       {0, 375, 3334, 1125},
       android},
      {R"({"device": {"width": 630, "height": 16384, "dpi": 420}})",
       nullptr,
       630,
       16384,
       d.dpi,
       {0, 0, 630, 16384},
       android},
      {R"({"device": {"dpi": 72}})", nullptr, d.width, d.height, 72, whole, android},
      {R"({"device": 5})", "\"device\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": -5}})", "\"device.width\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 0}})", "\"device.width\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 1e30}})", "\"device.width\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 16385}})", "\"device.width\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"width": 18446744073709551615}})", "\"device.width\"", d.width, d.height, d.dpi, whole,
       android},
      {R"({"device": {"width": "wide"}})", "\"device.width\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"height": 2.5}})", "\"device.height\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"dpi": 0}})", "\"device.dpi\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"dpi": "high"}})", "\"device.dpi\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"dpi": 10000}})", "\"device.dpi\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"dpi": 71}})", "\"device.dpi\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"safeArea": [0, 271, 2400, 809]}})", "\"device.safeArea\"", d.width, d.height, d.dpi,
       whole, android},
      {R"({"device": {"safeArea": [601, 0, 1799, 1080]}})", "\"device.safeArea\"", d.width, d.height, d.dpi,
       whole, android},
      {R"({"device": {"safeArea": [0, 0, 2401, 1080]}})", "\"device.safeArea\"", d.width, d.height, d.dpi,
       whole, android},
      {R"({"device": {"safeArea": [-1, 0, 10, 10]}})", "\"device.safeArea\"", d.width, d.height, d.dpi, whole,
       android},
      {R"({"device": {"safeArea": [0, 0, 10]}})", "\"device.safeArea\"", d.width, d.height, d.dpi, whole,
       android},
      {R"({"device": {"safeArea": "all"}})", "\"device.safeArea\"", d.width, d.height, d.dpi, whole, android},
      {R"({"device": {"platform": "symbian"}})", "\"device.platform\"", d.width, d.height, d.dpi, whole,
       android},
      {R"({"device": {"platform": 1}})", "\"device.platform\"", d.width, d.height, d.dpi, whole, android},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Log log;
    auto lines = std::make_shared<MemorySink>();
    log.AddSink(lines);
    // Only the device section is read here; the parser gets the whole document, as
    // ParseSimSettings() does, and finds the section itself.
    const sim::DeviceSettings s = sim::ParseDeviceSettings(Json::parse(c.json), log);
    if (c.key) {
      // The count is asserted before element 0 is read. A screen that falls back as a whole also
      // logs just this one line, not one per value.
      ASSERT_EQ(lines->Lines().size(), 1u);
      EXPECT_NE(lines->Lines()[0].find(c.key), std::string::npos) << lines->Lines()[0];
      // The line has to say what is used instead, not only what was wrong.
      EXPECT_NE(lines->Lines()[0].find("using"), std::string::npos) << lines->Lines()[0];
    } else {
      // The message after << is evaluated only when the check fails, so element 0 is not read
      // while the list is empty.
      EXPECT_TRUE(lines->Lines().empty()) << lines->Lines()[0];
    }
    // Every field is checked in every case: a bad dpi must leave the size, the safe area and the
    // platform as they were, and a refused screen must bring all of them back to the default.
    EXPECT_EQ(s.screen.width, c.width);
    EXPECT_EQ(s.screen.height, c.height);
    // Exact comparison works for these floats, since the values are whole numbers a float holds
    // exactly and are taken over without arithmetic.
    EXPECT_EQ(s.screen.dpi, c.dpi);
    EXPECT_EQ(s.screen.safeArea.x, c.safeArea.x);
    EXPECT_EQ(s.screen.safeArea.y, c.safeArea.y);
    EXPECT_EQ(s.screen.safeArea.width, c.safeArea.width);
    EXPECT_EQ(s.screen.safeArea.height, c.safeArea.height);
    EXPECT_EQ(s.platform, c.platform);
  }
}

}  // namespace
}  // namespace morva::sdk_test
