// The table of imports: what the game sees of each part left out, the rule
// that says a missing part once per component, how a world reaches its
// table, the text fetch and the scene-link rule.
#include "imports/imports.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/tween/tweener.h"
#include "platform/ui/pointer_router.h"
#include "tests/ads/ads_test_support.h"
#include "tests/game/flow/flow_test_support.h"
#include "tests/remote/remote_test_support.h"

namespace morva {
namespace {

// The application's own part: a device that is offline, on an iPhone, with
// a data folder and a link opener, so none of it can be mistaken for the
// stand-in.
std::shared_ptr<Device> OwnDevice(std::vector<std::string>& opened) {
  auto d = std::make_shared<Device>();
  d->SetReachable(false);
  d->platform = DevicePlatform::IPhone;
  d->dataDir = "/data/own";
  // The opener keeps a reference to the caller's vector, not a copy, so the vector has to outlive
  // the last link opened through this device.
  d->openUrl = [&opened](const std::string& url) { opened.push_back(url); };
  return d;
}

class ImportsTest : public ::testing::Test {
 protected:
  // The members declared below have their initialisers run before this body, so both the engine
  // and the sink exist when the sink is added.
  ImportsTest() { engine.log().AddSink(log); }
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
};

// Each row of the table goes through the same two steps on one engine: a table built without the
// part, then the same table given it. The fakes live in this function, and the row lambdas hold
// them by reference, so the rows must run before it returns.
TEST_F(ImportsTest, EachPartLeftOutIsWhatThePolicySaysAndEachPartGivenIsTheApplicationsOwn) {
  std::vector<std::string> opened;
  ads_test::Journal journal;
  morva::testing::TempDir dir;
  auto http = std::make_shared<remote_test::FakeHttp>();
  auto device = OwnDevice(opened);
  std::shared_ptr<PrefStore> prefs = PrefStore::Open(dir / "prefs.sqlite3", engine.log());
  auto deployment = std::make_shared<DeploymentSettings>();
  deployment->adsStateLink = "https://switches.example/ads-state.txt";
  auto admob = std::make_shared<ads_test::FakeAdmob>(journal);
  auto second = std::make_shared<ads_test::FakeSecondNetwork>(journal);
  auto review = std::make_shared<flow_test::FakeStoreReview>();
  // The preference store was opened with the engine's log. Clearing drops whatever the set-up
  // wrote, so the check for an empty log at the end speaks for the table alone.
  log->Clear();

  struct Case {
    const char* part;
    Part which;
    // Sets the one field of Parts that belongs to this row. The other fields stay null, so a row
    // never depends on a part of another row.
    std::function<void(Imports::Parts&)> give;
    // What the game sees with the part left out, and with it given.
    std::function<void(Imports&)> leftOut;
    std::function<void(Imports&)> given;
  };
  const Case cases[] = {
      {"HTTP", Part::Http, [&](Imports::Parts& p) { p.http = http; },
       [](Imports& in) {
         HttpRequest text = FetchText(in, "https://switches.example/main.txt");
         // ASSERT leaves only this lambda, not the test: the result is not read unless the request
         // is done, and the loop still goes on to the next row.
         ASSERT_TRUE(text.done()) << "answered at once, as a client that is not there";
         EXPECT_TRUE(text.result().networkError);
         EXPECT_EQ(text.result().error, "no HTTP client");
         ImageRequest image = FetchImage(in, "https://cdn.example/a.png", HttpValidators{});
         ASSERT_TRUE(image.done());
         EXPECT_TRUE(image.result().networkError);
         // Neither the text nor the image request above is left waiting, so code that waits for
         // the count to reach zero does not hang without a client.
         EXPECT_EQ(in.http().inFlight(), 0);
       },
       [&](Imports& in) {
         HttpRequest text = FetchText(in, "https://switches.example/main.txt");
         EXPECT_FALSE(text.done()) << "the application's client has it";
         EXPECT_EQ(http->asked, std::vector<std::string>{"https://switches.example/main.txt"});
       }},
      {"device", Part::Device, [&](Imports::Parts& p) { p.device = device; },
       [](Imports& in) {
         EXPECT_TRUE(in.device().reachable()) << "a missing device counts as online";
         EXPECT_EQ(in.device().platform, DevicePlatform::Android);
         EXPECT_TRUE(in.device().dataDir.empty());
         EXPECT_FALSE(in.device().openUrl) << "no link is opened";
       },
       [&](Imports& in) {
         // The address is compared, so a copy with equal fields would fail. The link opened next
         // must then arrive in the vector that OwnDevice was given.
         EXPECT_EQ(&in.device(), device.get());
         in.device().OpenURL("https://store.example/a");
         EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/a"});
       }},
      {"preference store", Part::Prefs, [&](Imports::Parts& p) { p.prefs = prefs; },
       [](Imports& in) {
         EXPECT_FALSE(in.prefs().HasKey("LevelNo"));
         in.prefs().SetInt("LevelNo", 3);
         EXPECT_EQ(in.prefs().GetInt("LevelNo"), 3) << "kept in memory for the run";
       },
       [&](Imports& in) { EXPECT_EQ(&in.prefs(), prefs.get()); }},
      {"deployment settings", Part::Deployment, [&](Imports::Parts& p) { p.deployment = deployment; },
       [](Imports& in) {
         EXPECT_TRUE(in.deployment().adsStateLink.empty()) << "every link empty";
         EXPECT_TRUE(in.deployment().admobAppId.empty());
         EXPECT_FALSE(in.deployment().testSwitches.testingAdmobOnly);
       },
       [&](Imports& in) {
         // This row compares the content and not the address, so it says nothing about whether the
         // table keeps the same object.
         EXPECT_EQ(in.deployment().adsStateLink, "https://switches.example/ads-state.txt");
       }},
      {"AdMob", Part::Admob, [&](Imports::Parts& p) { p.admob = admob; },
       [](Imports& in) { EXPECT_EQ(in.admob(), nullptr); },
       [&](Imports& in) { EXPECT_EQ(in.admob(), admob.get()); }},
      {"second network", Part::SecondNetwork, [&](Imports::Parts& p) { p.second = second; },
       [](Imports& in) { EXPECT_EQ(in.second(), nullptr); },
       [&](Imports& in) { EXPECT_EQ(in.second(), second.get()); }},
      {"store review", Part::StoreReview, [&](Imports::Parts& p) { p.storeReview = review; },
       [](Imports& in) { EXPECT_EQ(in.storeReview(), nullptr); },
       [&](Imports& in) { EXPECT_EQ(in.storeReview(), review.get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Imports::Parts parts;
    Imports& without = ProvideImports(engine, parts);
    EXPECT_FALSE(without.Has(c.which));
    // This must run before the second ProvideImports: `without` and `with` name the same table, so
    // a later look through `without` would already see the part given.
    c.leftOut(without);
    c.give(parts);
    Imports& with = ProvideImports(engine, parts);
    EXPECT_EQ(&with, &without) << "the same table, updated";
    EXPECT_TRUE(with.Has(c.which));
    c.given(with);
  }
  EXPECT_TRUE(log->Lines().empty()) << "stand-ins and null parts say nothing by themselves";
}

TEST_F(ImportsTest, TheEngineSystemsAreTheOnesInstalledNowAndNullBefore) {
  // The table is fetched once, before any system is installed, and never provided again. The later
  // answers change through this same reference, so installing a system is enough for the table to
  // show it.
  Imports& in = ImportsOf(engine);
  for (Part p : {Part::Tweens, Part::Physics, Part::Input, Part::PointerRouter}) EXPECT_FALSE(in.Has(p));
  EXPECT_EQ(in.tweens(), nullptr);
  EXPECT_EQ(in.physics(), nullptr);
  EXPECT_EQ(in.input(), nullptr);
  Tweener& tweener = Tweener::Install(engine);
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
  // The input object is handed straight to the engine and no pointer to it is kept here, which is
  // why it is only checked for not being null further down.
  engine.Provide<Input>(std::make_shared<Input>());
  EXPECT_EQ(in.tweens(), &tweener);
  EXPECT_EQ(in.physics(), &physics);
  EXPECT_NE(in.input(), nullptr);
  EXPECT_TRUE(in.Has(Part::Tweens));
}

TEST_F(ImportsTest, AMissingPartIsSaidOncePerComponentAndPartAndAPartThereIsNotSaid) {
  auto review = std::make_shared<flow_test::FakeStoreReview>();
  Imports::Parts parts;
  parts.storeReview = review;
  Imports& in = ProvideImports(engine, parts);
  GameObject* a = engine.CreateObject("A");
  GameObject* b = engine.CreateObject("B");
  for (int i = 0; i < 3; ++i) {
    // Lacks answers true on all three passes although it writes a line only on the first, so a
    // caller can use it as its guard each time.
    EXPECT_TRUE(in.Lacks(*a, "A", Part::Social, "it is not initialised"));
    EXPECT_TRUE(in.Lacks(*a, "A", Part::Analytics, "it is not initialised"));
    EXPECT_TRUE(in.Lacks(*b, "B", Part::Social, "it is not initialised"));
    // A part that was given answers false and writes nothing, so its text is missing from the
    // lines below.
    EXPECT_FALSE(in.Lacks(*a, "A", Part::StoreReview, "no rating request"));
  }
  // Nine of the twelve calls find a part missing, but there are only three different pairs: A with
  // social, A with analytics, B with social. The lines stand in the order of the first pass.
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"A: no social SDK; it is not initialised",
                                                    "A: no analytics SDK; it is not initialised",
                                                    "B: no social SDK; it is not initialised"}));
  // Providing again updates the table in place. Were the memory of what was said reset, the next
  // call would add a fourth line.
  ProvideImports(engine, parts);
  EXPECT_TRUE(in.Lacks(*a, "A", Part::Social, "it is not initialised"));
  EXPECT_EQ(log->Lines().size(), 3u) << "an updated table remembers what it said";
}

// The first call makes the table; asking again through an object of that engine must reach the
// same one. Has stays false for a part that is only stood in for, so a getter that returns a
// usable object does not mean the part was given.
TEST_F(ImportsTest, AWorldBuiltWithoutATableGetsOneOfStandInsMadeOnce) {
  Imports& first = ImportsOf(engine);
  GameObject* g = engine.CreateObject("G");
  EXPECT_EQ(&ImportsOf(*g), &first);
  for (Part p : {Part::Http, Part::Device, Part::Prefs, Part::Deployment, Part::Admob, Part::SecondNetwork,
                 Part::StoreReview, Part::Social, Part::Analytics})
    EXPECT_FALSE(first.Has(p)) << MissingPhrase(p);
  EXPECT_TRUE(first.device().reachable());
  EXPECT_EQ(engine.Service<Device>(), nullptr) << "a stand-in is the game's, never the engine's";
  EXPECT_EQ(engine.Service<PrefStore>(), nullptr);
}

TEST_F(ImportsTest, TheDeviceAndStoreGivenAlsoBecomeTheEnginesOwn) {
  std::vector<std::string> opened;
  auto device = OwnDevice(opened);
  Imports::Parts parts;
  parts.device = device;
  ProvideImports(engine, parts);
  EXPECT_EQ(engine.Service<Device>(), device.get()) << "the pointer router and the simulators read it";
}

TEST(SceneLinkRule, ALinkSetInTheSceneWinsOverTheDeployments) {
  struct Case {
    const char* scene;
    const char* deployed;
    const char* result;
  };
  // The first row names Case so that the element type of the list is known; the other rows can
  // then be bare braces.
  for (auto [scene, deployed, result] :
       {Case{"", "https://d.example/a", "https://d.example/a"},
        {"https://s.example/a", "https://d.example/a", "https://s.example/a"},
        {"https://s.example/a", "", "https://s.example/a"},
        {"", "", ""}}) {
    std::string link = scene;
    // The scene's link goes in and the chosen one comes out in the same string. An empty scene
    // link is replaced by the deployed one; when both are empty the result stays empty.
    PreferSceneLink(link, deployed);
    EXPECT_EQ(link, result) << "scene '" << scene << "', deployment '" << deployed << "'";
  }
}

}  // namespace
}  // namespace morva
