#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Buttons bound to click each other: every button's own work runs once, the
// click that comes back to a button still clicking is refused with one log
// line, and the next tap works again.
TEST(ButtonClickTest, AClickThatComesBackToAButtonStillClickingIsRefusedWithOneLine) {
  struct Case {
    const char* what;
    std::vector<int> next;  // button i's bound call clicks button next[i]; -1: none
  };
  for (const Case& c : {Case{"a button that clicks itself", {0}}, Case{"two that click each other", {1, 0}},
                        Case{"three in a ring", {1, 2, 0}}, Case{"a chain that ends", {1, 2, -1}}}) {
    SCOPED_TRACE(c.what);
    PointerWorld w;
    std::vector<Button*> buttons;
    std::vector<int> runs(c.next.size(), 0);
    for (size_t i = 0; i < c.next.size(); ++i) {
      buttons.push_back(w.Ui("B" + std::to_string(i), {0, 0, 10, 10})->AddComponent<Button>());
      buttons.back()->AddListener([&runs, i] { ++runs[i]; });
    }
    for (size_t i = 0; i < c.next.size(); ++i) {
      if (c.next[i] < 0) continue;
      ButtonCall call;
      call.target = &buttons[static_cast<size_t>(c.next[i])]->gameObject();
      call.component = "Button";
      call.method = "Click";
      buttons[i]->onClick.push_back(call);
    }
    const bool ring = c.next.back() >= 0;
    for (int tap = 1; tap <= 2; ++tap) {
      buttons[0]->Click();
      for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], tap) << "button " << i << ", tap " << tap;
      EXPECT_EQ(w.log->Count("Button /B0: click refused; its own click is still running"),
                ring ? static_cast<size_t>(tap) : 0u);
      EXPECT_EQ(w.log->Count("click refused"), ring ? static_cast<size_t>(tap) : 0u);
    }
  }
}

}  // namespace morva::pointer_test
