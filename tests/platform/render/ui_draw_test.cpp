/*
 * Checks the list of draw items that BuildUiDrawList makes from a canvas. Each test fills a
 * PointerWorld with objects carrying images, texts or buttons, then calls Build, which reads the
 * world's engine and router at that moment, so a change to an object or a pointer shows only in a
 * list built after it. The expected rectangles are in screen pixels with y growing upwards, and
 * items are looked up by index, which follows the order of the objects in the hierarchy.
 */
#include "platform/render/ui_draw.h"

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {
namespace {

// Compares to within 0.01 pixel, because the rectangles come out of float scaling from canvas
// units and need not match to the last bit.
void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.x, want.x, 1e-2);
  EXPECT_NEAR(got.y, want.y, 1e-2);
  EXPECT_NEAR(got.width, want.width, 1e-2);
  EXPECT_NEAR(got.height, want.height, 1e-2);
}

// Starts from an empty list on each call, so items of an earlier build cannot be counted again.
DrawList Build(PointerWorld& w) {
  DrawList list;
  BuildUiDrawList(w.engine, *w.router, list);
  return list;
}

TEST(UiDraw, ImagesLandWhereTheirAnchorsPivotsAndSizesPutThemAtEachScreenSize) {
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta;
    Vec3 position;
    int width, height;
    Rect pixels;
  };
  // At 1280 x 720 a canvas unit is 0.375 px, at 1920 x 1080 0.5625 px, at
  // 2400 x 1080 0.5625 px too (the canvas is wider).
  const Case cases[] = {
      {"centred 400x200",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {400, 200},
       {},
       1280,
       720,
       {640 - 75, 360 - 37.5f, 150, 75}},
      {"centred 400x200, full HD",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {400, 200},
       {},
       1920,
       1080,
       {960 - 112.5f, 540 - 56.25f, 225, 112.5f}},
      {"bottom-left corner, offset",
       {0, 0},
       {0, 0},
       {0, 0},
       {100, 100},
       {40, 80, 0},
       1280,
       720,
       {15, 30, 37.5f, 37.5f}},
      {"top-right corner, pivot at its own top right",
       {1, 1},
       {1, 1},
       {1, 1},
       {200, 100},
       {},
       2400,
       1080,
       {2400 - 112.5f, 1080 - 56.25f, 112.5f, 56.25f}},
      {"stretched across the top, 160 high",
       {0, 1},
       {1, 1},
       {0.5f, 1},
       {0, 160},
       {},
       1280,
       720,
       {0, 660, 1280, 60}},
      {"whole screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {}, 2400, 1080, {0, 0, 2400, 1080}},
  };
  // The bottom-left case at 1280 x 720, worked through: position {40, 80} becomes 40 * 0.375 = 15
  // and 80 * 0.375 = 30, and the sides of 100 units become 37.5. A new world for each case sets
  // the screen size and keeps the list at one item.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerWorld w(c.width, c.height);
    GameObject* g = w.engine.CreateObject("Box");
    auto* rt = g->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin, rt->anchorMax = c.anchorMax, rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta, rt->anchoredPosition = c.position;
    auto* image = g->AddComponent<Image>();
    image->color = {0.2f, 0.4f, 0.6f, 1};
    image->sprite = "panel";
    DrawList list = Build(w);
    ASSERT_EQ(list.items.size(), 1u);
    ASSERT_EQ(list.items[0].kind, DrawItem::Kind::Rect);
    ExpectRect(list.items[0].rect.rect, c.pixels);
    EXPECT_EQ(list.items[0].rect.sprite, "panel");
    EXPECT_EQ(list.items[0].rect.color, image->color);
    // Drawn exactly where a tap lands.
    ExpectRect(list.items[0].rect.rect, *w.router->ScreenRectOf(*g));
  }
}

TEST(UiDraw, HierarchyOrderActivityFillAndTextSizes) {
  PointerWorld w;  // 1600 x 960: two canvas units a pixel
  GameObject* panel = w.Ui("Panel", {0, 0, 800, 400});
  panel->AddComponent<Image>()->fillAmount = 1.7f;  // clamped
  GameObject* label = w.Ui("Label", {100, 100, 400, 100}, panel);
  auto* text = label->AddComponent<Text>();
  text->text = "Play";
  text->fontSize = 60;
  text->alignment = "left";
  GameObject* bar = w.Ui("Bar", {0, 500, 400, 40});
  bar->AddComponent<Image>()->fillAmount = 0.25f;
  // A fill of 0 leaves nothing to draw, so this image gives no item. With the inactive object and
  // the disabled image below, that makes three items out of six objects.
  GameObject* empty = w.Ui("Empty", {0, 600, 400, 40});
  empty->AddComponent<Image>()->fillAmount = 0;
  GameObject* hidden = w.Ui("Hidden", {0, 700, 400, 40});
  hidden->AddComponent<Image>();
  hidden->SetActive(false);
  GameObject* off = w.Ui("DisabledImage", {0, 800, 400, 40});
  off->AddComponent<Image>()->SetEnabled(false);

  DrawList list = Build(w);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].kind, DrawItem::Kind::Rect);
  EXPECT_FLOAT_EQ(list.items[0].rect.fillAmount, 1);
  ExpectRect(list.items[0].rect.rect, {0, 0, 400, 200});
  ASSERT_EQ(list.items[1].kind, DrawItem::Kind::Text);
  EXPECT_EQ(list.items[1].text.text, "Play");
  // Font sizes scale like rectangles: 60 canvas units at two units a pixel are 30 pixels.
  EXPECT_FLOAT_EQ(list.items[1].text.sizePx, 30);
  EXPECT_EQ(list.items[1].text.alignment, "left");
  ExpectRect(list.items[1].text.rect, {50, 50, 200, 50});
  EXPECT_FLOAT_EQ(list.items[2].rect.fillAmount, 0.25f);

  panel->SetActive(false);  // its child goes with it
  list = Build(w);
  // Panel and Label both drop out, which moves Bar from index 2 to index 0.
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].rect.fillAmount, 0.25f);
}

TEST(UiDraw, APressedButtonIsDrawnDarkerUntilItsPointerLifts) {
  PointerWorld w;
  GameObject* g = w.Ui("Button", {0, 0, 400, 200});
  g->AddComponent<Image>()->color = {0.5f, 0.6f, 0.8f, 1};
  g->AddComponent<Button>();
  GameObject* other = w.Ui("Disabled", {1000, 0, 400, 200});
  other->AddComponent<Image>()->color = {1, 1, 1, 1};
  other->AddComponent<Button>()->interactable = false;

  // Builds a new list on each call, so it shows the buttons' state at that moment. Index 0 is the
  // enabled button and 1 the disabled one; at() throws if an item is missing instead of reading
  // past the end.
  auto colour = [&](size_t i) { return Build(w).items.at(i).rect.color; };
  EXPECT_EQ(colour(0), (Color{0.5f, 0.6f, 0.8f, 1}));
  EXPECT_FLOAT_EQ(colour(1).a, kDisabledAlpha);

  w.Down(-1, {100, 50});
  w.Frame();
  Color pressed = colour(0);
  // The shade multiplies red and blue but not alpha, which stays at 1.
  EXPECT_FLOAT_EQ(pressed.r, 0.5f * kPressedShade);
  EXPECT_FLOAT_EQ(pressed.b, 0.8f * kPressedShade);
  EXPECT_FLOAT_EQ(pressed.a, 1);

  w.Up(-1, {100, 50});
  w.Frame();
  EXPECT_EQ(colour(0), (Color{0.5f, 0.6f, 0.8f, 1}));
}

}  // namespace
}  // namespace morva::pointer_test
