// MoreGManager: the activator words, the catalogue's records, the image
// cache (written once, never a partial file, names that would leave the data
// folder refused), the readiness checks, and the validators that turn a
// second launch's downloads into 304s. The witnesses are the HTTP requests
// asked, the log, the data folder's files and the fields the driver reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engagement/cache_jobs.h"
#include "engagement/image_validators.h"
#include "tests/engagement/more_games_test_support.h"

namespace morva::more_games_test {
namespace {

namespace fs = std::filesystem;

class MoreGamesFixture : public ::testing::Test, public MoreGamesWorld {};

TEST(MoreGamesActivatorTable, OnlyAWholeTrueWordLoadsTheCatalogue) {
  struct Case {
    const char* body;
    long status;  // 0: a network error
    bool loads;
  };
  for (auto [body, status, loads] : {Case{"TRUE", 200, true},
                                     {"true", 200, true},
                                     {"True", 200, true},
                                     {"true\n", 200, false},
                                     {" true", 200, false},
                                     {"tRUE", 200, false},
                                     {"false", 200, false},
                                     {"FALSE", 200, false},
                                     {"", 200, false},
                                     {"TRUE", 404, false},
                                     {"TRUE", 0, false}}) {
    SCOPED_TRACE(std::string("body \"") + body + "\" status " + std::to_string(status));
    MoreGamesWorld world;
    world.CreateManager();
    world.Pass(0.1);
    if (status == 0)
      world.http->Fail(kActivator, "Connection refused");
    else
      world.http->Answer(kActivator, body, status);
    world.Pass(30);
    const size_t catalogueAsks = std::count(world.http->asked.begin(), world.http->asked.end(), kCatalogue);
    EXPECT_EQ(catalogueAsks, loads ? 1u : 0u);
    // A failed activator logs nothing.
    if (!loads) {
      EXPECT_FALSE(world.log->Contains("Connection refused"));
    }
  }
}

TEST_F(MoreGamesFixture, ThreeRecordsWithTheSecondWithdrawnAddTwoAndDeleteTheSecondsFile) {
  WriteAll(data / "b.png", "old picture");
  MoreGManager* m = Launch(CatalogueText({Game("a"), Game("b", false), Game("c")}));
  EXPECT_EQ(log->Count("Adding the Game: "), 2u);
  EXPECT_TRUE(log->Contains("Adding the Game: a"));
  EXPECT_TRUE(log->Contains("Adding the Game: c"));
  ASSERT_EQ(http->imagesAsked.size(), 2u);  // both at once, before any answer
  EXPECT_EQ(http->imagesAsked[0].url, ImageLink("a"));
  EXPECT_EQ(http->imagesAsked[1].url, ImageLink("c"));
  EXPECT_FALSE(fs::exists(data / "b.png"));
  // The records the panel reads, with all five members.
  const Json promoted = Field(*m, "PROMOTABLE_GAMESDATA");
  ASSERT_EQ(promoted.size(), 2u);
  EXPECT_EQ(promoted[1], GameDataToJson(Game("c")));

  // Answers in any order; ready at the first check (3 s after the catalogue).
  http->AnswerImage(ImageLink("c"), Picture());
  http->AnswerImage(ImageLink("a"), Picture());
  Settle();
  EXPECT_EQ(Counted(*m), 2u);
  EXPECT_FALSE(Ready(*m));
  Pass(2.5);
  EXPECT_FALSE(Ready(*m));
  Pass(0.5);
  EXPECT_TRUE(Ready(*m));
  EXPECT_EQ(ChecksDone(*m), 0);
  EXPECT_TRUE(log->Contains("Texture Saved to: " + data.native() + "/a.png"));
  // The file holds the image re-encoded as PNG.
  DecodedImage back = DecodeImage(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(ReadAll(data / "a.png").data()), ReadAll(data / "a.png").size()));
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.image.width, 4);
  EXPECT_EQ(Listing(outside), std::vector<std::string>{"keep.png"});
}

TEST_F(MoreGamesFixture, WithoutNetworkTheActivatorIsFirstAskedAtTheFifteenSecondTryAfterItComesBack) {
  device->SetReachable(false);
  CreateManager();
  Pass(20);
  EXPECT_TRUE(http->asked.empty());
  device->SetReachable(true);  // at 20 s; the tries run at 15, 30, 45 ...
  Pass(9.8);
  EXPECT_TRUE(http->asked.empty());
  Pass(0.4);
  EXPECT_EQ(http->asked, std::vector<std::string>{kActivator});
}

TEST_F(MoreGamesFixture, ACachedImageIsDownloadedAgainButNotRewritten) {
  MoreGamesWorld first;
  MoreGManager* m1 = first.Launch(CatalogueText({Game("a")}));
  first.http->AnswerImage(ImageLink("a"), Picture(4, 3, 10));
  first.Settle();
  ASSERT_EQ(first.Counted(*m1), 1u);
  const std::string written = ReadAll(first.data / "a.png");

  MoreGamesWorld second(&first.data);
  MoreGManager* m2 = second.Launch(CatalogueText({Game("a")}));
  ASSERT_EQ(second.http->imagesAsked.size(), 1u);
  second.http->AnswerImage(ImageLink("a"), Picture(8, 8, 99));  // the image changed remotely
  second.Settle();
  second.Pass(3);
  EXPECT_TRUE(second.Ready(*m2));
  EXPECT_EQ(ReadAll(first.data / "a.png"), written);
  EXPECT_FALSE(second.log->Contains("Texture Saved to: "));
}

// The cache looks for the file before it encodes: with one there, the job
// ends AlreadyThere without encoding the picture (this one could not be
// encoded at all: its pixels do not match its size) and the file stays.
TEST(MoreGamesCacheJob, AFileAlreadyThereIsFoundBeforeThePictureIsEncoded) {
  const fs::path dir = fs::temp_directory_path() / ("morva-cache-job-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteAll(dir / "a.png", "cached");
  RgbaImage unencodable = Picture(4, 4);
  unencodable.rgba.resize(7);
  CacheJobResult there = EncodeAndWriteJob(unencodable, dir / "a.png")();
  EXPECT_EQ(there.write.outcome, FileWrite::Outcome::AlreadyThere);
  EXPECT_EQ(there.error, "");
  EXPECT_EQ(ReadAll(dir / "a.png"), "cached");
  CacheJobResult missing = EncodeAndWriteJob(unencodable, dir / "b.png")();
  EXPECT_NE(missing.error, "") << "without a file it is encoded, and fails";
  EXPECT_FALSE(fs::exists(dir / "b.png"));
  fs::remove_all(dir);
}

TEST_F(MoreGamesFixture, OneFailedImageOfThreeKeepsItUnreadyThroughTenMoreChecks) {
  MoreGManager* m = Launch(CatalogueText({Game("a"), Game("b"), Game("c")}));
  http->AnswerImage(ImageLink("a"), Picture());
  http->FailImage(ImageLink("b"), "HTTP 404 Not Found", 404);
  http->AnswerImage(ImageLink("c"), Picture());
  Settle();
  EXPECT_TRUE(log->Contains("HTTP 404 Not Found"));
  EXPECT_EQ(Counted(*m), 2u);
  // Checks at about 3, 13, ... 103 s; then no more.
  Pass(3 + 10 * 4);
  EXPECT_EQ(ChecksDone(*m), 5);
  Pass(70);
  EXPECT_EQ(ChecksDone(*m), 10);
  EXPECT_FALSE(m->IsInvoking("CheckTexturesReady"));
  EXPECT_FALSE(Ready(*m));
}

TEST(MoreGamesCatalogueTable, BadCataloguesEndAsTheirReadingSays) {
  std::string deep = "{\"allData\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::vector<GameData> tenThousand;
  for (int i = 0; i < 10000; ++i) tenThousand.push_back(Game("g" + std::to_string(i), i % 100 == 0));
  struct Case {
    const char* name;
    std::string body;
    bool readable;
    size_t promoted;
    bool ready;  // after every image is answered and the checks have run
  };
  const Case cases[] = {
      {"empty allData", R"({"allData":[]})", true, 0, false},
      {"no allData", R"({})", true, 0, false},
      {"all withdrawn", CatalogueText({Game("a", false), Game("b", false)}), true, 0, true},
      {"extra members ignored", R"({"v":2,"allData":[{"gameIdentifier":"a","gameState":true,"x":[1],
         "textureFullName":"/a.png","advertisingImageLink":"https://cdn.example/a.jpg"}]})",
       true, 1, true},
      {"missing members keep defaults (withdrawn)", R"({"allData":[{"gameIdentifier":"a"}]})", true, 0, true},
      {"gameState as a string", R"({"allData":[{"gameIdentifier":"a","gameState":"true"}]})", false, 0,
       false},
      {"gameState as 1", R"({"allData":[{"gameState":1}]})", false, 0, false},
      {"identifier as a number", R"({"allData":[{"gameIdentifier":7,"gameState":true}]})", false, 0, false},
      {"link as null", R"({"allData":[{"gameState":true,"destinationLink":null}]})", false, 0, false},
      {"allData an object", R"({"allData":{"gameState":true}})", false, 0, false},
      {"a record an array", R"({"allData":[[true]]})", false, 0, false},
      {"root an array", R"([{"allData":[]}])", false, 0, false},
      {"deep nesting", deep, false, 0, false},
      {"not JSON", "<html><body>Service unavailable</body></html>", false, 0, false},
      {"cut short", CatalogueText({Game("a")}).substr(0, 40), false, 0, false},
      {"10,000 records", CatalogueText(tenThousand), true, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoreGamesWorld world;
    MoreGManager* m = world.Launch(c.body);
    EXPECT_EQ(world.log->Contains("the catalogue cannot be read"), !c.readable);
    EXPECT_EQ(world.Field(*m, "PROMOTABLE_GAMESDATA").size(), c.promoted);
    EXPECT_EQ(world.http->imagesAsked.size(), c.promoted);
    for (const auto& ask : world.http->imagesAsked) world.http->AnswerImage(ask.url, Picture(1, 1));
    world.Settle();
    world.Pass(110, 0.25);  // (a frame moves game time by at most 1/3 s)
    EXPECT_EQ(world.Ready(*m), c.ready);
    // An unreadable document ends the load: no readiness check is ever made.
    EXPECT_EQ(world.ChecksDone(*m), c.ready ? 0 : c.readable ? 10 : 0);
    EXPECT_EQ(Listing(world.outside), std::vector<std::string>{"keep.png"});
  }
}

TEST_F(MoreGamesFixture, ACatalogueRequestThatFailsLogsItsErrorTextAlone) {
  CreateManager();
  Pass(0.1);
  http->Answer(kActivator, "True");
  Pass(0.1);
  http->Fail(kCatalogue, "body over its limit");  // what the client says of a catalogue over 1 MiB
  Pass(0.1);
  EXPECT_EQ(log->Count("body over its limit"), 1u);
  EXPECT_TRUE(std::find(log->Lines().begin(), log->Lines().end(), "body over its limit") !=
              log->Lines().end());
  EXPECT_TRUE(http->imagesAsked.empty());
}

TEST(MoreGamesRefusedNames, ANameThatWouldLeaveTheDataFolderIsRefusedOnceAndNeverTouched) {
  struct Case {
    const char* name;
    std::string textureFullName;
  };
  const Case cases[] = {
      {"no leading separator", "a.png"},
      {"empty", ""},
      {"a .. step", "/../outside/keep.png"},
      {"a .. step further in", "/sub/../../outside/keep.png"},
      {"a NUL", std::string("/a.png\0/../../outside/keep.png", 30)},
      {"the folder itself", "/"},
      {"a folder", "/sub/"},
      {"the validators store", std::string("/") + ImageValidators::kFileName},
      {"through a symbolic link out", "/link/keep.png"},
      {"a symbolic link out as the file", "/file-link.png"},
      {"the preference store", "/prefs.sqlite3"},
      {"the store's WAL through a . step", "/./prefs.sqlite3-wal"},
      {"the store's journal, not there yet", "/prefs.sqlite3-journal"},
      {"a damaged store's copy", "/prefs.sqlite3.corrupt-1767225600"},
      {"the log after a doubled separator", "//player.log"},
      {"a symbolic link to the store", "/store-link.png"},
  };
  const std::vector<std::string> own = {"prefs.sqlite3", "prefs.sqlite3-wal",
                                        "prefs.sqlite3.corrupt-1767225600", "player.log"};
  for (bool promoted : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (promoted ? " (promoted)" : " (withdrawn)"));
      MoreGamesWorld world;
      fs::create_symlink(world.outside, world.data / "link");
      fs::create_symlink(world.outside / "keep.png", world.data / "file-link.png");
      fs::create_symlink("prefs.sqlite3", world.data / "store-link.png");
      for (const std::string& name : own) WriteAll(world.data / name, "the game's own " + name);
      GameData g("x", promoted, c.textureFullName, ImageLink("x"), "https://store.example/x");
      MoreGManager* m = world.Launch(CatalogueText({g, Game("ok")}));
      EXPECT_EQ(world.log->Count("refused textureFullName"), 1u);
      // The refused image is neither requested nor counted: only "ok" is asked.
      ASSERT_EQ(world.http->imagesAsked.size(), 1u);
      world.http->AnswerImage(ImageLink("ok"), Picture());
      world.Settle();
      world.Pass(5);
      EXPECT_EQ(world.Counted(*m), 1u);
      EXPECT_EQ(world.Ready(*m), !promoted);
      EXPECT_EQ(Listing(world.outside), std::vector<std::string>{"keep.png"});
      EXPECT_EQ(ReadAll(world.outside / "keep.png"), "not ours");
      EXPECT_TRUE(fs::is_symlink(world.data / "file-link.png"));
      EXPECT_TRUE(fs::is_symlink(world.data / "store-link.png"));
      for (const std::string& name : own) EXPECT_EQ(ReadAll(world.data / name), "the game's own " + name);
      EXPECT_FALSE(fs::exists(world.data / "prefs.sqlite3-journal"));
    }
  }
}

TEST_F(MoreGamesFixture, AWriteThatFailsIsLoggedAndNotCounted) {
  // The file's folder does not exist: the temporary file cannot be made.
  GameData g("a", true, "/missing/a.png", ImageLink("a"), "https://store.example/a");
  MoreGManager* m = Launch(CatalogueText({g}));
  http->AnswerImage(ImageLink("a"), Picture());
  Settle();
  Pass(4);
  EXPECT_TRUE(log->Contains("cannot write " + (data / "missing/a.png").native()));
  EXPECT_EQ(Counted(*m), 0u);
  EXPECT_FALSE(Ready(*m));
  EXPECT_FALSE(log->Contains("Texture Saved to: "));
}

// Steps frames until every image of `games` is counted and no work is left;
// returns the most pictures alive at the end of a frame: handed over decoded
// and not yet in the cache. (A permit comes back once its file has been
// renamed into place, so handed over minus written never exceeds the
// permits out; the files are read after the count, and only grow.)
size_t MostPicturesAlive(MoreGamesWorld& w, const MoreGManager& m, const std::vector<GameData>& games) {
  size_t most = 0;
  // No time-out of its own: a cache that stalls fails the test's limit.
  while (w.Counted(m) < games.size() || w.engine.mainThread().jobsInFlight() > 0) {
    w.engine.Step(0);
    const size_t handedOver = static_cast<size_t>(w.http->picturesHandedOver);
    size_t written = 0;
    for (const GameData& g : games) written += fs::exists(w.data / (g.gameIdentifier + ".png"));
    most = std::max(most, handedOver - std::min(handedOver, written));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return most;
}

// Forty records answered at once, each a small file whose header claims a
// picture of 0.4 of the manager's allowance: the pictures reach the manager
// two at a time (its budget), each permit coming back once its file is
// written, so no more than two are ever decoded and unwritten, and all forty
// end counted, written and logged as before.
TEST_F(MoreGamesFixture, FortyImagesAnsweredAtOnceKeepAtMostAFewPicturesAliveAndAllAreWritten) {
  http->decodeQueue = &engine.mainThread();
  http->pictureBytesClaimed = MoreGManager::kPictureBytesInFlight * 2 / 5;
  std::vector<GameData> games;
  for (int i = 0; i < 40; ++i) games.push_back(Game("g" + std::to_string(i)));
  MoreGManager* m = Launch(CatalogueText(games));
  ASSERT_EQ(http->imagesAsked.size(), 40u);  // every request out at once
  for (const GameData& g : games) ASSERT_TRUE(http->AnswerImage(g.advertisingImageLink, Picture(64, 48)));

  const size_t most = MostPicturesAlive(*this, *m, games);
  EXPECT_LE(most, 2u);
  EXPECT_GE(most, 1u);
  EXPECT_EQ(http->picturesHandedOver, 40);
  EXPECT_EQ(Counted(*m), 40u);
  EXPECT_EQ(log->Count("Texture Saved to: "), 40u);
  for (const GameData& g : games) EXPECT_TRUE(fs::exists(data / (g.gameIdentifier + ".png")));
  Pass(3);
  EXPECT_TRUE(Ready(*m));
}

// The first pictures cannot be written (their folder is missing) and one
// request fails outright: their permits come back all the same, and the
// pictures behind them are written.
TEST_F(MoreGamesFixture, PicturesWhoseWriteFailsLetThePicturesBehindThemThrough) {
  http->decodeQueue = &engine.mainThread();
  std::vector<GameData> games;
  for (int i = 0; i < 3; ++i)
    games.emplace_back("lost" + std::to_string(i), true, "/missing/lost" + std::to_string(i) + ".png",
                       ImageLink("lost" + std::to_string(i)), "https://store.example/lost");
  for (int i = 0; i < 4; ++i) games.push_back(Game("kept" + std::to_string(i)));
  MoreGManager* m = Launch(CatalogueText(games));
  ASSERT_TRUE(http->FailImage(ImageLink("kept0"), "HTTP 404 Not Found", 404));
  for (const GameData& g : games) http->AnswerImage(g.advertisingImageLink, Picture());

  Settle();
  EXPECT_EQ(http->picturesHandedOver, 6);
  EXPECT_EQ(log->Count("cannot write "), 3u);
  EXPECT_EQ(Counted(*m), 3u);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(fs::exists(data / ("kept" + std::to_string(i) + ".png")));
}

TEST_F(MoreGamesFixture, ValidatorsGoOutOnlyForACachedFileAndA304CountsItWithoutARewrite) {
  MoreGamesWorld first;
  MoreGManager* m1 = first.Launch(CatalogueText({Game("a"), Game("b")}));
  first.http->AnswerImage(ImageLink("a"), Picture(),
                          HttpValidators{"\"a1\"", "Tue, 01 Dec 2026 10:00:00 GMT"});
  first.http->AnswerImage(ImageLink("b"), Picture(), HttpValidators{"\"b1\"", ""});
  first.Settle();
  ASSERT_EQ(first.Counted(*m1), 2u);
  for (const auto& ask : first.http->imagesAsked) EXPECT_TRUE(ask.sent.empty());
  const std::string aBytes = ReadAll(first.data / "a.png");
  fs::remove(first.data / "b.png");  // b's file is gone before the next launch

  MoreGamesWorld second(&first.data);
  MoreGManager* m2 = second.Launch(CatalogueText({Game("a"), Game("b")}));
  ASSERT_EQ(second.http->imagesAsked.size(), 2u);
  EXPECT_EQ(second.http->imagesAsked[0].sent.etag, "\"a1\"");
  EXPECT_EQ(second.http->imagesAsked[0].sent.lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_TRUE(second.http->imagesAsked[1].sent.empty());
  second.http->AnswerNotModified(ImageLink("a"));
  second.http->AnswerImage(ImageLink("b"), Picture(), HttpValidators{"\"b2\"", ""});
  second.Settle();
  second.Pass(3);
  EXPECT_TRUE(second.Ready(*m2));
  EXPECT_EQ(ReadAll(first.data / "a.png"), aBytes);
  EXPECT_EQ(second.log->Count("Texture Saved to: "), 1u);  // b only
  EXPECT_EQ(ImageValidators::Load(first.data).Get(ImageLink("b")).etag, "\"b2\"");
}

TEST_F(MoreGamesFixture, A304ForAFileThatIsNotCachedIsNotCounted) {
  MoreGManager* m = Launch(CatalogueText({Game("a")}));
  http->AnswerNotModified(ImageLink("a"));
  Settle();
  Pass(4);
  EXPECT_EQ(Counted(*m), 0u);
  EXPECT_TRUE(log->Contains("304 Not Modified for an image that is not cached"));
}

TEST_F(MoreGamesFixture, ASecondManagerGoesAwayAndTheFirstStaysTheInstance) {
  MoreGManager* first = CreateManager("First");
  CreateManager("Second");
  Pass(0.1);
  EXPECT_EQ(MoreGManager::instance(engine), first);
  EXPECT_EQ(engine.FindComponents(MoreGManager::StaticType(), true).size(), 1u);
}

TEST_F(MoreGamesFixture, ALinkSetInTheSceneWinsOverTheDeployments) {
  GameObject* g = engine.CreateObject("M");
  g->SetActive(false);
  auto* m = g->AddComponent<MoreGManager>();
  m->activatorLink = "https://scene.example/on.txt";
  g->SetActive(true);
  EXPECT_EQ(m->jSONLink, kCatalogue);
  EXPECT_EQ(http->asked, std::vector<std::string>{"https://scene.example/on.txt"});
}

}  // namespace
}  // namespace morva::more_games_test
