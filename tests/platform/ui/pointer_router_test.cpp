#include "platform/ui/pointer_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/reflect/builder.h"
#include "platform/render/ui_draw.h"
#include "platform/ui/content_frame.h"
#include "platform/ui/graphic.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {

// Writes "<object> down 3 (x,y)" and "<object> up 3 (x,y)" into a shared list.
class PointerProbe : public Behaviour, public PointerHandler {
  MORVA_COMPONENT(PointerProbe, Behaviour)
 public:
  std::vector<std::string>* out = nullptr;
  void OnPointerDown(const PointerEventData& e) override { Note("down", e); }
  void OnPointerUp(const PointerEventData& e) override { Note("up", e); }

 private:
  void Note(const char* what, const PointerEventData& e) {
    out->push_back(name() + " " + what + " " + std::to_string(e.pointerId) + " (" +
                   std::to_string(static_cast<int>(e.position.x)) + "," +
                   std::to_string(static_cast<int>(e.position.y)) + ")");
  }
};
MORVA_DEFINE_COMPONENT(PointerProbe)
void PointerProbe::Describe(TypeBuilder<PointerProbe>&) {}

class PointerRouterTest : public ::testing::Test {
 protected:
  GameObject* Probed(const std::string& name, Rect r, GameObject* parent = nullptr) {
    GameObject* g = w.Ui(name, r, parent);
    g->AddComponent<PointerProbe>()->out = &events;
    return g;
  }
  PointerWorld w;
  std::vector<std::string> events;
};

TEST_F(PointerRouterTest, CanvasIs1920HighAndFollowsTheScreensAspect) {
  struct Case {
    int width, height;
    float canvasWidth, unitsPerPixel;
  };
  for (Case c : {Case{1600, 960, 3200, 2}, Case{2400, 1080, 2400 * 1920.0f / 1080, 1920.0f / 1080},
                 Case{1080, 1920, 1080, 1}}) {
    w.device->screen.width = c.width;
    w.device->screen.height = c.height;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(w.router->CanvasRect(), (Rect{0, 0, c.canvasWidth, 1920}));
    EXPECT_FLOAT_EQ(w.router->UnitsPerPixel(), c.unitsPerPixel);
    // A root object stretched over its parent covers the whole screen.
    GameObject* full = w.Ui("Full", {0, 0, 0, 0});
    auto* rt = full->GetComponent<RectTransform>();
    rt->anchorMax = {1, 1};
    Rect px = *w.router->ScreenRectOf(*full);
    EXPECT_NEAR(px.width, c.width, 1e-2);
    EXPECT_NEAR(px.height, c.height, 1e-2);
  }
}

TEST_F(PointerRouterTest, RectanglesFollowTheChainOfRectTransforms) {
  GameObject* panel = w.Ui("Panel", {200, 100, 1000, 800});
  GameObject* child = w.engine.CreateObject("Child", panel);
  auto* rt = child->AddComponent<RectTransform>();
  rt->sizeDelta = {200, 100};  // centred in the panel by the default anchors and pivot
  GameObject* loose = w.engine.CreateObject("NoRect", panel);

  EXPECT_EQ(*w.router->CanvasRectOf(*child), (Rect{600, 450, 200, 100}));
  EXPECT_EQ(*w.router->ScreenRectOf(*child), (Rect{300, 225, 100, 50}));
  EXPECT_FALSE(w.router->CanvasRectOf(*loose).has_value());
  // Below an object without a RectTransform the parent is the whole canvas.
  GameObject* under = w.Ui("Under", {10, 20, 30, 40}, loose);
  EXPECT_EQ(*w.router->CanvasRectOf(*under), (Rect{10, 20, 30, 40}));
}

// A content frame lays its object out below the top inset, and scales it
// and what is under it (rectangles, hits and text) when the room left is
// less than its design height.
TEST_F(PointerRouterTest, AContentFrameKeepsBelowTheTopInsetAndScalesToFit) {
  GameObject* screen = w.engine.CreateObject("Screen");
  auto* frameRect = screen->AddComponent<RectTransform>();
  frameRect->anchorMin = {0, 0};
  frameRect->anchorMax = {1, 1};
  frameRect->sizeDelta = {0, 0};
  screen->AddComponent<ContentFrame>()->designHeight = 1200;
  GameObject* title = w.engine.CreateObject("Title", screen);
  auto* rt = title->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 1};
  rt->sizeDelta = {400, 100};
  rt->anchoredPosition = {0, -100, 0};
  title->AddComponent<Image>();
  title->AddComponent<Text>()->fontSize = 50;
  title->GetComponent<Text>()->text = "Title";
  GameObject* plain = w.Ui("Plain", {0, 1800, 100, 100});  // no frame: stays where it is
  w.Frame();
  struct Case {
    float insetPx;
    Rect title;  // canvas units (the canvas is 3200 x 1920, two units a pixel)
    float scale;
  };
  for (Case c : {Case{0, {1400, 1770, 400, 100}, 1},
                 Case{180, {1400, 1410, 400, 100}, 1},      // 1560 units left: room enough
                 Case{480, {1440, 840, 320, 80}, 0.8f}}) {  // 960 of the 1200 it needs
    SCOPED_TRACE(c.insetPx);
    w.router->SetTopInset(c.insetPx);
    const Rect r = *w.router->CanvasRectOf(*title);
    EXPECT_NEAR(r.x, c.title.x, 0.01f);
    EXPECT_NEAR(r.y, c.title.y, 0.01f);
    EXPECT_NEAR(r.width, c.title.width, 0.01f);
    EXPECT_NEAR(r.height, c.title.height, 0.01f);
    EXPECT_FLOAT_EQ(w.router->ScaleOf(*title), c.scale);
    EXPECT_EQ(*w.router->CanvasRectOf(*plain), (Rect{0, 1800, 100, 100}));
    EXPECT_EQ(w.router->HitTest({(r.x + r.width / 2) / 2, (r.y + r.height / 2) / 2}), title);
    DrawList list;
    BuildUiDrawList(w.engine, *w.router, list);
    auto text = std::find_if(list.items.begin(), list.items.end(),
                             [](const DrawItem& i) { return i.kind == DrawItem::Kind::Text; });
    ASSERT_NE(text, list.items.end());
    EXPECT_FLOAT_EQ(text->text.sizePx, 50 * 0.5f * c.scale);
  }
}

TEST_F(PointerRouterTest, DownGoesToTheTopmostObjectUnderThePoint) {
  // Canvas units; pixels are half of these.
  GameObject* back = Probed("Back", {0, 0, 1000, 1000});
  Probed("BackChild", {0, 0, 200, 200}, back);
  Probed("Front", {400, 400, 1000, 1000});
  struct Case {
    Vec2 pixels;
    const char* receiver;  // null: nobody
  };
  for (Case c : {Case{{50, 50}, "BackChild"}, Case{{150, 150}, "Back"}, Case{{300, 300}, "Front"},
                 Case{{600, 600}, "Front"}, Case{{800, 800}, nullptr}}) {
    SCOPED_TRACE(std::to_string(c.pixels.x));
    events.clear();
    w.Down(0, c.pixels);
    w.Up(0, c.pixels);
    w.Frame();
    if (!c.receiver) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    std::string at = " 0 (" + std::to_string(int(c.pixels.x)) + "," + std::to_string(int(c.pixels.y)) + ")";
    EXPECT_EQ(events, (std::vector<std::string>{c.receiver + std::string(" down") + at,
                                                c.receiver + std::string(" up") + at}));
  }
}

TEST_F(PointerRouterTest, WhatCoversAHandlerDecidesWhetherItIsReached) {
  struct Case {
    const char* what;
    bool raycastTarget, coverActive, coverHasProbe;
    const char* receiver;  // null: nobody
  };
  for (Case c : {Case{"image not a raycast target", false, true, false, "Under"},
                 Case{"blocking image, no handler", true, true, false, nullptr},
                 Case{"inactive blocking image", true, false, false, "Under"},
                 Case{"handler behind a non-target image", false, true, true, "Under"},
                 Case{"handler with a target image", true, true, true, "Cover"}}) {
    SCOPED_TRACE(c.what);
    PointerWorld world;
    std::vector<std::string> got;
    GameObject* under = world.Ui("Under", {0, 0, 400, 400});
    under->AddComponent<PointerProbe>()->out = &got;
    GameObject* cover = world.Ui("Cover", {0, 0, 400, 400});
    cover->AddComponent<Image>()->raycastTarget = c.raycastTarget;
    if (c.coverHasProbe) cover->AddComponent<PointerProbe>()->out = &got;
    cover->SetActive(c.coverActive);
    world.Down(3, {100, 100});
    world.Frame();
    if (c.receiver)
      EXPECT_EQ(got, std::vector<std::string>{c.receiver + std::string(" down 3 (100,100)")});
    else
      EXPECT_TRUE(got.empty());
  }
}

TEST_F(PointerRouterTest, ADownOnAPlainChildReachesTheNearestHandlerAbove) {
  GameObject* button = Probed("Button", {0, 0, 400, 400});
  GameObject* label = w.Ui("Label", {0, 0, 200, 200}, button);
  label->AddComponent<Image>();
  w.Down(0, {50, 50});
  w.Frame();
  EXPECT_EQ(events, std::vector<std::string>{"Button down 0 (50,50)"});
}

TEST_F(PointerRouterTest, UpGoesToWhatReceivedThatPointersDown) {
  Probed("Left", {0, 0, 400, 400});
  Probed("Right", {1000, 0, 400, 400});
  w.Down(0, {100, 100});   // finger 0 on Left
  w.Down(-1, {600, 100});  // mouse on Right
  w.Frame();
  w.Move(0, {600, 150});
  w.Up(0, {600, 150});    // lifted over Right
  w.Up(-1, {1500, 900});  // released over nothing
  w.Up(5, {100, 100});    // never pressed: no one hears it
  w.Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"Left down 0 (100,100)", "Right down -1 (600,100)",
                                              "Left up 0 (600,150)", "Right up -1 (1500,900)"}));
  EXPECT_EQ(w.router->PressedBy(0), nullptr);
  EXPECT_EQ(w.router->PressedBy(-1), nullptr);
}

TEST_F(PointerRouterTest, UpStillReachesADeactivatedPressedObjectButNotADestroyedOne) {
  GameObject* a = Probed("A", {0, 0, 400, 400});
  GameObject* b = Probed("B", {1000, 0, 400, 400});
  w.Down(0, {100, 100});
  w.Down(1, {600, 100});
  w.Frame();
  a->SetActive(false);
  w.engine.Destroy(b);
  w.Frame();
  w.Up(0, {100, 100});
  w.Up(1, {600, 100});
  w.Frame();
  EXPECT_EQ(events,
            (std::vector<std::string>{"A down 0 (100,100)", "B down 1 (600,100)", "A up 0 (100,100)"}));
}

TEST_F(PointerRouterTest, InstallNeedsInputAndIsIdempotent) {
  EXPECT_EQ(PointerRouter::Install(w.engine), w.router);
  Engine bare{Engine::Options{std::make_unique<ManualClock>()}};
  auto log = std::make_shared<MemorySink>();
  bare.log().AddSink(log);
  EXPECT_EQ(PointerRouter::Install(bare), nullptr);
  EXPECT_EQ(log->Count("no Input service"), 1u);
}

}  // namespace morva::pointer_test
