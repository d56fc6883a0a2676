#include "platform/ui/joystick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/graphic.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {

class JoystickTest : public ::testing::Test {
 protected:
  JoystickTest() {
    // Background: canvas (200,200) 400 x 400, i.e. pixels (100,100) 200 x 200:
    // centre (200,200), radius 100 pixels.
    GameObject* g = w.Ui("Joystick", {200, 200, 400, 400});
    g->AddComponent<Image>();
    stick = g->AddComponent<Joystick>();
    knob = w.engine.CreateObject("Handle", g)->AddComponent<RectTransform>();  // centred
    stick->handle = &knob->gameObject();
  }
  PointerWorld w;
  Joystick* stick = nullptr;
  RectTransform* knob = nullptr;
};

void ExpectVec(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 1e-5);
  EXPECT_NEAR(got.y, want.y, 1e-5);
}

TEST_F(JoystickTest, TheHoldingPointersOffsetOverTheRadiusClampedToTheUnitCircle) {
  struct Case {
    const char* what;
    Vec2 at;
    Vec2 want;
  };
  const float d = static_cast<float>(std::sqrt(0.5));
  for (int id : {0, -1}) {
    SCOPED_TRACE(id < 0 ? "mouse" : "finger");
    w.Down(id, {200, 200});
    w.Frame();
    ASSERT_TRUE(stick->held());
    for (Case c :
         {Case{"centre", {200, 200}, {0, 0}}, Case{"half right", {250, 200}, {0.5f, 0}},
          Case{"rim, down", {200, 100}, {0, -1}}, Case{"rim, left", {100, 200}, {-1, 0}},
          Case{"beyond the rim, up", {200, 700}, {0, 1}}, Case{"beyond, diagonal", {500, 500}, {d, d}},
          Case{"inside, diagonal", {230, 160}, {0.3f, -0.4f}}}) {
      SCOPED_TRACE(c.what);
      w.Move(id, c.at);
      w.Frame();
      ExpectVec(stick->Direction(), c.want);
      EXPECT_FLOAT_EQ(stick->Horizontal(), stick->Direction().x);
      EXPECT_FLOAT_EQ(stick->Vertical(), stick->Direction().y);
    }
    // Released far outside: back to (0, 0), and the knob recentres.
    w.Up(id, {900, 900});
    w.Frame();
    EXPECT_FALSE(stick->held());
    ExpectVec(stick->Direction(), {0, 0});
    EXPECT_EQ(knob->anchoredPosition, (Vec3{0, 0, 0}));
  }
}

TEST_F(JoystickTest, IsZeroUntilPressedAndIgnoresOtherPointers) {
  w.Move(-1, {300, 200});  // the mouse moves over it without a press
  w.Down(3, {900, 900});   // a finger elsewhere
  w.Frame();
  ExpectVec(stick->Direction(), {0, 0});

  w.Down(0, {250, 200});  // finger 0 holds it
  w.Down(1, {150, 200});  // a second finger on it is ignored
  w.Frame();
  EXPECT_EQ(stick->holdingPointer(), 0);
  ExpectVec(stick->Direction(), {0.5f, 0});
  w.Up(1, {150, 200});
  w.Frame();
  ExpectVec(stick->Direction(), {0.5f, 0});
}

TEST_F(JoystickTest, TheHandleFollowsTheVectorInCanvasUnits) {
  stick->handleRange = 0.5f;
  w.Down(0, {200, 200});
  w.Move(0, {300, 200});  // (1, 0); half width 200 canvas units x 0.5
  w.Frame();
  EXPECT_EQ(knob->anchoredPosition, (Vec3{100, 0, 0}));
}

TEST_F(JoystickTest, DisablingReleasesIt) {
  w.Down(0, {250, 200});
  w.Frame();
  stick->SetEnabled(false);
  stick->SetEnabled(true);
  ExpectVec(stick->Direction(), {0, 0});
  EXPECT_FALSE(stick->held());
}

TEST_F(JoystickTest, TheExternalInputIsTheVectorWhileNoPointerHoldsIt) {
  struct Case {
    Vec2 set, want;
  };
  const float nan = std::nanf("");
  for (Case c : {Case{{0.3f, -0.4f}, {0.3f, -0.4f}}, Case{{3, 4}, {0.6f, 0.8f}}, Case{{nan, 1}, {0, 1}},
                 Case{{0, 0}, {0, 0}}}) {
    stick->SetExternalInput(c.set);
    ExpectVec(stick->Direction(), c.want);
  }
  stick->SetExternalInput({1, 0});
  w.Down(0, {200, 250});  // a finger on the stick wins
  w.Frame();
  ExpectVec(stick->Direction(), {0, 0.5f});
  w.Up(0, {200, 250});
  w.Frame();
  ExpectVec(stick->Direction(), {1, 0});
}

}  // namespace morva::pointer_test
