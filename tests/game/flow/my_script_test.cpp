// MyScript hands the joystick's vector and the look field's delta to the
// first-person controller on its own object.
#include "game/flow/my_script.h"

#include <gtest/gtest.h>

#include "game/flow/fixed_touch_field.h"
#include "platform/fps/mouse_look.h"
#include "platform/fps/rigidbody_first_person_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::pointer_test {
namespace {

// Screen 1600 x 960 pixels (canvas twice that). The joystick's background
// is pixels (100,100) 200 x 200: centre (200,200), radius 100. The look
// field covers the right half.
class MyScriptTest : public ::testing::Test {
 protected:
  // The rectangles are in canvas units, twice the pixels: {200, 200, 400, 400} becomes pixels
  // (100,100) with size 200 x 200. The controller and the script share one object, because the
  // script looks for its controller there.
  MyScriptTest() {
    GameObject* j = w.Ui("Joystick", {200, 200, 400, 400});
    j->AddComponent<Image>();
    stick = j->AddComponent<Joystick>();
    GameObject* f = w.Ui("Look", {1600, 0, 1600, 1920});
    f->AddComponent<Image>()->color = {0, 0, 0, 0};
    field = f->AddComponent<FixedTouchField>();

    player = w.engine.CreateObject("Player");
    player->AddComponent<CapsuleCollider>();
    // There is no floor in this world, so gravity would make the player fall while the frames run.
    player->AddComponent<Rigidbody>()->useGravity = false;
    controller = player->AddComponent<RigidbodyFirstPersonController>();
    look = player->AddComponent<MouseLook>();
    // Half a degree per pixel keeps the expected turn easy to check: 30 pixels give 15 degrees.
    look->XSensitivity = 0.5f;
    w.engine.CreateObject("Camera", player);
    script = player->AddComponent<MyScript>();
    script->Joysticks = stick;
    script->Touch = field;
  }
  // Owns the engine that creates the objects below, so the raw pointers are valid only as long as
  // it lives.
  PointerWorld w;
  Joystick* stick = nullptr;
  FixedTouchField* field = nullptr;
  GameObject* player = nullptr;
  RigidbodyFirstPersonController* controller = nullptr;
  MouseLook* look = nullptr;
  MyScript* script = nullptr;
};

TEST_F(MyScriptTest, CopiesTheJoystickIntoRunAxisAndZeroOnRelease) {
  w.Down(0, {200, 200});
  w.Frame();
  // The axis is the offset from the centre divided by the radius: (230,240) is (30,40) away,
  // giving (0.3, 0.4). Pixel y grows upward, so (200,100) gives -1.
  for (auto [at, want] : {std::pair{Vec2{250, 200}, Vec2{0.5f, 0}}, std::pair{Vec2{200, 100}, Vec2{0, -1}},
                          std::pair{Vec2{230, 240}, Vec2{0.3f, 0.4f}}}) {
    w.Move(0, at);
    w.Frame();
    EXPECT_NEAR(controller->RunAxis.x, want.x, 1e-5f);
    EXPECT_NEAR(controller->RunAxis.y, want.y, 1e-5f);
  }
  // Released away from the centre, so the zero below comes from the release and not from the
  // finger's position.
  w.Up(0, {230, 240});
  w.Frame();
  EXPECT_EQ(controller->RunAxis, (Vec2{0, 0}));
}

TEST_F(MyScriptTest, ADragOnTheLookFieldTurnsTheBodyByItsPixelsTimesTheSensitivity) {
  w.Frame();
  w.Down(0, {1000, 400});
  w.Frame();
  w.Move(0, {1030, 400});
  w.Frame();
  w.Frame();
  w.Frame();  // whatever order the three steps run in, the delta has passed through
  // The delta must fall back to zero once the finger rests, or the body would go on turning every
  // frame.
  EXPECT_EQ(look->LookAxis, (Vec2{0, 0}));
  EXPECT_NEAR(player->transform().eulerAngles().y, 15.0f, 1e-3f);
  w.Up(0, {1030, 400});
  w.Frame();
  w.Frame();
  // Lifting the finger adds no turn of its own.
  EXPECT_NEAR(player->transform().eulerAngles().y, 15.0f, 1e-3f);
}

TEST_F(MyScriptTest, EachMissingReferenceLogsOnceAndTheOtherCopyGoesOn) {
  script->Touch = nullptr;
  w.Down(0, {250, 200});  // joystick held at (0.5, 0)
  for (int i = 0; i < 3; ++i) w.Frame();
  // Three frames ran with the reference missing, yet it is reported once.
  EXPECT_EQ(w.log->Count("MyScript /Player: Touch is not set"), 1u);
  EXPECT_NEAR(controller->RunAxis.x, 0.5f, 1e-5f);

  script->Joysticks = nullptr;
  // Given back so that only the joystick is missing in this part.
  script->Touch = field;
  field->TouchDist = {};
  for (int i = 0; i < 3; ++i) w.Frame();
  EXPECT_EQ(w.log->Count("MyScript /Player: Joysticks is not set"), 1u);
  // The finger still holds the stick; with no joystick to read, the last vector is kept and not
  // cleared to zero.
  EXPECT_NEAR(controller->RunAxis.x, 0.5f, 1e-5f);  // left as it was

  GameObject* lone = w.engine.CreateObject("Lone");
  lone->AddComponent<MyScript>();
  for (int i = 0; i < 3; ++i) w.Frame();
  EXPECT_EQ(w.log->Count("MyScript /Lone: no RigidbodyFirstPersonController"), 1u);
}

}  // namespace
}  // namespace morva::pointer_test
