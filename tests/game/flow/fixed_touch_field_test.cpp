#include "game/flow/fixed_touch_field.h"

#include <gtest/gtest.h>

#include "platform/ui/graphic.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {

// The look field covers the right half of the 1600 x 960 screen (pixels
// x 800..1600); the left half is free (where the joystick would be).
class FixedTouchFieldTest : public ::testing::Test {
 protected:
  FixedTouchFieldTest() {
    GameObject* g = w.Ui("Look", {1600, 0, 1600, 1920});
    g->AddComponent<Image>()->color = {0, 0, 0, 0};
    field = g->AddComponent<FixedTouchField>();
  }
  PointerWorld w;
  FixedTouchField* field = nullptr;
};

TEST_F(FixedTouchFieldTest, AStillFingerGivesZeroEveryFrame) {
  w.Down(0, {1000, 400});
  for (int i = 0; i < 3; ++i) {
    w.Frame();
    EXPECT_TRUE(field->Pressed);
    EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
    EXPECT_EQ(field->PointerOld, (Vec2{1000, 400}));
  }
}

TEST_F(FixedTouchFieldTest, ADragGivesItsPixelsForThatFrameOnly) {
  for (int id : {0, -1}) {
    SCOPED_TRACE(id < 0 ? "mouse" : "finger");
    w.Down(id, {1000, 400});
    w.Frame();
    w.Move(id, {1030, 400});
    w.Frame();
    EXPECT_EQ(field->TouchDist, (Vec2{30, 0}));
    w.Frame();
    EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
    w.Move(id, {1020, 450});  // still held: follows the pointer off the field's edge too
    w.Move(id, {600, 410});
    w.Frame();
    EXPECT_EQ(field->TouchDist, (Vec2{-430, 10}));
    w.Up(id, {600, 410});
    w.Frame();
    EXPECT_FALSE(field->Pressed);
    EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
    EXPECT_EQ(field->pressPointerId(), id);  // kept after the release
    w.Frame();
  }
}

TEST_F(FixedTouchFieldTest, TheLastFingerDownLeadsAndLiftingEitherFreesIt) {
  for (int lifted : {0, 1}) {
    SCOPED_TRACE(lifted);
    w.Down(0, {1000, 400});
    w.Frame();
    w.Down(1, {1200, 600});
    w.Frame();
    EXPECT_EQ(field->pressPointerId(), 1);
    EXPECT_EQ(field->PointerOld, (Vec2{1200, 600}));
    w.Move(0, {1100, 400});  // the first finger no longer steers
    w.Move(1, {1210, 600});
    w.Frame();
    EXPECT_EQ(field->TouchDist, (Vec2{10, 0}));
    w.Up(lifted, {1000, 400});
    w.Frame();
    EXPECT_FALSE(field->Pressed);
    EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
    w.Up(1 - lifted, {1000, 400});
    w.Frame();
    w.Frame();
  }
}

TEST_F(FixedTouchFieldTest, AFingerIdPastTheTouchListReadsTheMouse) {
  w.Down(0, {200, 200});   // finger 0 elsewhere (left half)
  w.Down(1, {1000, 400});  // finger 1 on the field: index 1 of two touches
  w.Frame();
  EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
  w.Up(0, {200, 200});  // finger 0 goes; its touch is dropped the frame after
  w.Frame();
  w.Move(-1, {1000, 420});  // the mouse is what is read now
  w.Frame();
  ASSERT_EQ(w.input->touchCount(), 1);
  EXPECT_TRUE(field->Pressed);
  EXPECT_EQ(field->TouchDist, (Vec2{0, 20}));
  w.Move(1, {1300, 400});  // the finger itself is ignored
  w.Frame();
  EXPECT_EQ(field->TouchDist, (Vec2{0, 0}));
}

TEST_F(FixedTouchFieldTest, TheIdIsUsedAsAnIndexIntoTheTouchList) {
  w.Down(3, {200, 200});   // finger 3 elsewhere: first in the touch list
  w.Down(0, {1000, 400});  // finger 0 on the field reads index 0, finger 3
  w.Frame();
  EXPECT_EQ(field->pressPointerId(), 0);
  EXPECT_EQ(field->TouchDist, (Vec2{-800, -200}));
  w.Move(3, {210, 200});
  w.Move(0, {1100, 400});
  w.Frame();
  EXPECT_EQ(field->TouchDist, (Vec2{10, 0}));
}

}  // namespace morva::pointer_test
