#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {

class ButtonPointerTest : public ::testing::Test {
 protected:
  ButtonPointerTest() {
    // Pixels (0,0)-(200,100) on the 1600 x 960 screen.
    object = w.Ui("Play", {0, 0, 400, 200});
    object->AddComponent<Image>();
    button = object->AddComponent<Button>();
    button->AddListener([this] { ++clicks; });
  }
  PointerWorld w;
  GameObject* object = nullptr;
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(ButtonPointerTest, ATapOnTheButtonClicksItAndADragOffDoesNot) {
  struct Case {
    const char* what;
    int id;
    Vec2 down, up;
    int clicks;
  };
  for (Case c : {Case{"finger tap", 0, {50, 50}, {60, 40}, 1}, Case{"mouse click", -1, {50, 50}, {50, 50}, 1},
                 Case{"dragged off before lifting", 0, {50, 50}, {300, 50}, 0},
                 Case{"pressed elsewhere, lifted on it", 0, {300, 50}, {50, 50}, 0},
                 Case{"dragged off and back", 2, {50, 50}, {190, 90}, 1}}) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    w.Down(c.id, c.down);
    w.Frame();
    w.Move(c.id, {500, 500});
    w.Frame();
    w.Up(c.id, c.up);
    w.Frame();
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(ButtonPointerTest, ATapOnItsLabelClicksIt) {
  w.Ui("Label", {100, 50, 200, 100}, object)->AddComponent<Image>();
  w.Down(0, {100, 50});
  w.Up(0, {100, 50});
  w.Frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonPointerTest, ANonInteractableButtonOnTopSwallowsTheTapWithoutClicking) {
  GameObject* top = w.Ui("Top", {0, 0, 400, 200});  // later in hierarchy order: on top
  top->AddComponent<Image>();
  auto* topButton = top->AddComponent<Button>();
  int topClicks = 0;
  topButton->AddListener([&] { ++topClicks; });
  topButton->interactable = false;
  w.Down(0, {50, 50});
  w.Up(0, {50, 50});
  w.Frame();
  EXPECT_EQ(topClicks, 0);
  EXPECT_EQ(clicks, 0);
}

}  // namespace morva::pointer_test
