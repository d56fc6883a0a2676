// PanelMoreGUser: which promoted games fill which spots, what a tap opens,
// what the spots do while the catalogue is not ready, and a spot whose cached
// file does not decode. The manager is the real one, made ready on the fake
// HTTP service, so the spots' pictures are the PNG files the cache wrote.
// A filled spot's picture is read and decoded off the main thread, so the
// spots are looked at once that work has been handed back (Enable, Settle).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engagement/panel_more_g_user.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "tests/engagement/more_games_test_support.h"

namespace morva::more_games_test {
namespace {

// Integer draws come from a list, round and round.
class ListRandom final : public Random {
 public:
  explicit ListRandom(std::vector<int> draws) : draws_(std::move(draws)) {}
  int Range(int, int) override { return draws_[next_++ % draws_.size()]; }
  using Random::Range;

 private:
  std::vector<int> draws_;
  size_t next_ = 0;
};

class PanelWorld : public MoreGamesWorld {
 public:
  // A ready manager with `games` promoted, each image a w×1 picture whose
  // width tells the games apart (game i: width i + 1).
  void ReadyWith(const std::vector<GameData>& games) {
    manager = Launch(CatalogueText(games));
    int i = 0;
    for (const GameData& g : games)
      if (g.gameState) http->AnswerImage(g.advertisingImageLink, Picture(++i, 1));
    Settle();
    Pass(3.1);
    ASSERT_TRUE(Ready(*manager));
  }
  // An inactive panel with `n` spots (each a Button and an Image, all shown),
  // its spots bound the way a scene binds them.
  PanelMoreGUser* MakePanel(int n) {
    panelObject = engine.CreateObject("Panel");
    panelObject->SetActive(false);
    Json paths = Json::array();
    for (int i = 0; i < n; ++i) {
      GameObject* spot = engine.CreateObject("Spot" + std::to_string(i), panelObject);
      spot->AddComponent<Image>();
      spot->AddComponent<Button>();
      spots.push_back(spot);
      paths.push_back("/Panel/Spot" + std::to_string(i));
    }
    auto* panel = panelObject->AddComponent<PanelMoreGUser>();
    FieldContext ctx;
    ctx.engine = &engine;
    ctx.resolve = [this](std::string_view path) { return engine.FindPath(path); };
    panel->Type().FindField("moreGamesSpots")->set(*panel, paths, ctx);
    return panel;
  }
  // Which game each spot shows (its picture's width), 0 for a hidden spot,
  // -1 for a shown spot without a picture.
  std::vector<int> Shown() const {
    std::vector<int> out;
    for (GameObject* s : spots) {
      const Image* image = s->GetComponent<Image>();
      out.push_back(!s->activeSelf()            ? 0
                    : image->picture == nullptr ? -1
                                                : static_cast<int>(image->picture->rect.width));
    }
    return out;
  }
  // Shows the panel (which fills it) and lets the spots' pictures arrive.
  void Enable() {
    panelObject->SetActive(true);
    Land();
  }
  // Lets the pictures being read arrive: they land one a frame.
  void Land() {
    Settle();
    for (size_t i = 0; i < spots.size(); ++i) engine.Step(0);
  }
  // Taps spot `i` and returns the links opened by it.
  std::vector<std::string> Tap(size_t i) {
    opened.clear();
    spots[i]->GetComponent<Button>()->Click();
    return opened;
  }

  MoreGManager* manager = nullptr;
  GameObject* panelObject = nullptr;
  std::vector<GameObject*> spots;
  std::vector<std::string> opened;
  PanelWorld() {
    // (A draw that never reaches a new index would keep a pick going forever.)
    engine.SetRandom(std::make_unique<ListRandom>(std::vector<int>{0, 1, 2, 3, 4}));
    device->openUrl = [this](const std::string& url) { opened.push_back(url); };
  }
};

TEST(PanelMoreGUserFill, ThreeSpotsFiveGamesShowThreeDistinctGamesInDrawOrder) {
  PanelWorld world;
  world.engine.SetRandom(std::make_unique<ListRandom>(std::vector<int>{3, 3, 0, 3, 4}));
  world.ReadyWith({Game("a"), Game("b"), Game("c"), Game("d"), Game("e")});
  world.MakePanel(3);
  world.Enable();
  EXPECT_EQ(world.Shown(), (std::vector<int>{4, 1, 5}));  // d, a, e; the repeated 3s skipped
  EXPECT_EQ(world.Tap(0), std::vector<std::string>{"https://store.example/d"});
  EXPECT_EQ(world.Tap(2), std::vector<std::string>{"https://store.example/e"});

  // Enabled again: a fresh pick, and the old links are gone from the spots.
  world.engine.SetRandom(std::make_unique<ListRandom>(std::vector<int>{1, 2, 0}));
  world.panelObject->SetActive(false);
  world.Enable();
  EXPECT_EQ(world.Shown(), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(world.Tap(0), std::vector<std::string>{"https://store.example/b"});
}

TEST(PanelMoreGUserFill, FewerGamesThanSpotsFillInCatalogueOrderAndHideTheRest) {
  struct Case {
    std::vector<GameData> games;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {{Game("a"), Game("x", false), Game("b")}, {1, 2, 0}},
      {{Game("a")}, {1, 0, 0}},
      {{Game("x", false)}, {0, 0, 0}},  // ready with nothing promoted: all hidden
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.games.size()) + " records");
    PanelWorld world;
    world.ReadyWith(c.games);
    world.MakePanel(3);
    world.Enable();
    EXPECT_EQ(world.Shown(), c.shown);
  }
}

TEST(PanelMoreGUserFill,
     BeforeTheCatalogueIsReadyTheSpotsKeepTheirStateAndTheFillIsRetriedEverySevenSeconds) {
  PanelWorld world;
  world.MakePanel(3);
  world.spots[2]->SetActive(false);
  world.panelObject->SetActive(true);  // no manager yet: as good as not ready
  EXPECT_EQ(world.Shown(), (std::vector<int>{-1, -1, 0}));
  world.ReadyWith({Game("a"), Game("b")});  // ready at about 3.4 s
  EXPECT_EQ(world.Shown(), (std::vector<int>{-1, -1, 0}));
  world.Pass(7 - 3.4 + 0.2);
  world.Land();
  EXPECT_EQ(world.Shown(), (std::vector<int>{1, 2, 0}));
  auto* panel = world.panelObject->GetComponent<PanelMoreGUser>();
  EXPECT_FALSE(panel->IsInvoking("FillTheMoreGamesSpots"));
}

TEST(PanelMoreGUserFill, ASpotWhoseFileDoesNotDecodeIsHiddenButItsOldLinkIsGone) {
  PanelWorld world;
  world.ReadyWith({Game("a"), Game("b")});
  world.MakePanel(2);
  world.Enable();
  ASSERT_EQ(world.Shown(), (std::vector<int>{1, 2}));
  WriteAll(world.data / "b.png", "<html>not a picture</html>");
  world.panelObject->SetActive(false);
  world.Enable();
  EXPECT_EQ(world.Shown(), (std::vector<int>{1, 0}));
  world.spots[1]->SetActive(true);
  EXPECT_EQ(world.Tap(1), std::vector<std::string>{"https://store.example/b"});  // the listener was replaced
  EXPECT_EQ(world.opened.size(), 1u);
}

TEST(PanelMoreGUserFill, ASpotWhoseCachedFileNowLeadsToOneOfTheGamesOwnFilesShowsNoPicture) {
  PanelWorld world;
  world.ReadyWith({Game("a"), Game("b")});
  // The store's file holds a picture here, so only the rule keeps it off the panel.
  EncodedPng png = EncodePng(Picture(7, 1));
  WriteAll(world.data / "prefs.sqlite3", std::string(png.bytes.begin(), png.bytes.end()));
  std::filesystem::remove(world.data / "b.png");
  std::filesystem::create_symlink("prefs.sqlite3", world.data / "b.png");
  world.MakePanel(2);
  world.Enable();
  EXPECT_EQ(world.Shown(), (std::vector<int>{1, 0}));
}

TEST(PanelMoreGUserFill, SpotsOfAHiddenPanelAreShownButNotFilled) {
  PanelWorld world;
  world.ReadyWith({Game("a")});
  GameObject* outer = world.engine.CreateObject("Outer");
  world.MakePanel(1);
  outer->SetActive(false);
  world.panelObject->SetParent(outer);
  world.panelObject->SetActive(true);
  world.panelObject->GetComponent<PanelMoreGUser>()->FillTheMoreGamesSpots();
  world.Land();
  EXPECT_TRUE(world.spots[0]->activeSelf());
  EXPECT_EQ(world.spots[0]->GetComponent<Image>()->picture, nullptr);
}

// The fill itself reads no file: its spots wait hidden (their listeners
// already set) until their pictures are handed back in a later frame. A
// fill made while an earlier one still loads takes the spots over: the
// earlier pictures never land.
TEST(PanelMoreGUserFill, SpotsShowOnlyWithTheirPicturesAndTheLatestFillWins) {
  PanelWorld world;
  world.ReadyWith({Game("a"), Game("b"), Game("c")});
  world.MakePanel(2);
  world.panelObject->SetActive(true);  // picks a, b
  EXPECT_EQ(world.Shown(), (std::vector<int>{0, 0}));
  world.spots[0]->SetActive(true);
  EXPECT_EQ(world.Tap(0), std::vector<std::string>{"https://store.example/a"});
  world.spots[0]->SetActive(false);
  world.engine.SetRandom(std::make_unique<ListRandom>(std::vector<int>{2, 0}));
  world.panelObject->GetComponent<PanelMoreGUser>()->FillTheMoreGamesSpots();  // c, a
  world.Land();
  EXPECT_EQ(world.Shown(), (std::vector<int>{3, 1}));
}

// Three pictures read at once land in three frames, one a frame (their
// textures' uploads are spread out the same way).
TEST(PanelMoreGUserFill, PicturesReadTogetherLandOneAFrame) {
  PanelWorld world;
  world.ReadyWith({Game("a"), Game("b"), Game("c")});
  world.MakePanel(3);
  world.panelObject->SetActive(true);
  // No time-out of its own: a read that hangs fails the test's limit.
  while (world.engine.mainThread().jobsInFlight() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto shownCount = [&] {
    const std::vector<int> shown = world.Shown();
    return std::count_if(shown.begin(), shown.end(), [](int v) { return v > 0; });
  };
  EXPECT_EQ(shownCount(), 0);
  for (int frame = 1; frame <= 3; ++frame) {
    world.engine.Step(0);
    EXPECT_LE(shownCount(), frame);
  }
  world.Land();
  EXPECT_EQ(world.Shown(), (std::vector<int>{1, 2, 3}));
}

TEST(PanelMoreGUserLinks, OnlyWebLinksAreOpened) {
  PanelWorld world;
  auto* panel = world.MakePanel(1);
  panel->OnOpenMoreGameBtnClicked("https://store.example/a");
  panel->OnOpenMoreGameBtnClicked("market://details?id=a");
  panel->OnOpenMoreGameBtnClicked("");
  EXPECT_EQ(world.opened, std::vector<std::string>{"https://store.example/a"});
  EXPECT_EQ(world.log->Count("PanelMoreGUser: cannot open"), 2u);
}

}  // namespace
}  // namespace morva::more_games_test
