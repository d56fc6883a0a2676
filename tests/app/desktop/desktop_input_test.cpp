// The desktop's mouse, touch screen, keys and controller as the game's own
// inputs: pointer events with the game's ids, the joystick's vector, the
// look field's delta and taps on the on-screen controls.
#include <gtest/gtest.h>

#include "app/desktop/desktop_input.h"
#include "game/flow/fixed_touch_field.h"
#include "platform/sdk/event_journal.h"
#include "platform/sdk/sim/simulators.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "tests/platform/ui/pointer_test_support.h"

namespace morva::desktop_test {
namespace {

using pointer_test::PointerWorld;

constexpr int kW = 1600, kH = 960;  // one pixel is two canvas units

SDL_Event MouseButton(bool down, Uint8 button, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}

SDL_Event MouseMotion(int x, int y, int xrel = 0, int yrel = 0, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  e.motion.which = which;
  return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event Key(bool down, SDL_Scancode code) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event Axis(SDL_GameControllerAxis axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = value;
  return e;
}

SDL_Event ControllerButton(SDL_GameControllerButton button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = static_cast<Uint8>(button);
  return e;
}

// The GamePlay controls as the desktop input finds them: a canvas with the
// joystick at the bottom left, the look field over the right half and the
// pause button at the top right.
class DesktopInputTest : public ::testing::Test {
 protected:
  DesktopInputTest() : w(kW, kH) {
    GameObject* canvas = w.Ui("Canvas", {0, 0, 3200, 1920});
    controls = w.Ui("controlls", {0, 0, 3200, 1920}, canvas);
    GameObject* stick = w.Ui("Joystick", {100, 100, 400, 400}, controls);
    stick->AddComponent<Image>();
    joystick = stick->AddComponent<Joystick>();
    GameObject* field = w.Ui("TouchField", {1600, 0, 1600, 1920}, controls);
    field->AddComponent<Image>();
    look = field->AddComponent<FixedTouchField>();
    GameObject* pause = w.Ui("PauseButton", {3000, 1720, 200, 200}, controls);
    pause->AddComponent<Image>();
    pause->AddComponent<Button>()->AddListener([this] {
      ++pauses;
      if (pause_opens) pause_opens->SetActive(true);
    });
    hand = w.Ui("Hand", {2400, 800, 200, 200}, controls);
    hand->AddComponent<Image>();
    hand->AddComponent<Button>()->AddListener([this] { ++hands; });
    hand->SetActive(false);
    input.setRelativeMouse = [this](bool on) { relative = on; };
  }

  void Send(const SDL_Event& e) { input.HandleEvent(e, kW, kH); }
  void Frame() {
    input.BeginFrame(1.0f / 60);
    w.Frame();
  }
  std::vector<int> TouchIds() const {
    std::vector<int> ids;
    for (const Touch& t : w.input->touches()) ids.push_back(t.fingerId);
    return ids;
  }

  EventJournal journal;  // for simulators a test installs; outlives the engine
  PointerWorld w;
  std::vector<PointerEvent> offered;  // what the overlay was shown
  Rect overlayTakes{};                // downs here are the overlay's
  DesktopInput input{w.engine, [this](const PointerEvent& e) {
                       offered.push_back(e);
                       return overlayTakes.Contains(e.position);
                     }};
  GameObject* controls = nullptr;
  GameObject* hand = nullptr;
  Joystick* joystick = nullptr;
  FixedTouchField* look = nullptr;
  int pauses = 0, hands = 0;
  GameObject* pause_opens = nullptr;  // what the pause button shows, if anything
  bool relative = false;
};

TEST(DesktopInputMapping, FingersGetTheLowestFreeSmallId) {
  desktop::FingerIds ids;
  EXPECT_EQ(ids.Acquire(0x7fff000012345678), 0);
  EXPECT_EQ(ids.Acquire(-5), 1);
  EXPECT_EQ(ids.Acquire(0x7fff000012345678), 0);  // known finger: same id
  EXPECT_EQ(ids.Acquire(99), 2);
  EXPECT_EQ(ids.Release(0x7fff000012345678), 0);
  EXPECT_EQ(ids.Release(0x7fff000012345678), std::nullopt);
  EXPECT_EQ(ids.Acquire(7), 0);  // the freed id comes back first
  EXPECT_EQ(ids.Find(-5), 1);
  EXPECT_EQ(ids.size(), 3u);
}

TEST(DesktopInputMapping, KeysAndSticksGiveAVectorInTheUnitCircle) {
  struct KeyCase {
    bool up, down, left, right;
    Vec2 v;
  };
  const float d = std::sqrt(0.5f);
  for (KeyCase c : {KeyCase{false, false, false, false, {0, 0}},
                    {true, false, false, false, {0, 1}},
                    {false, true, false, false, {0, -1}},
                    {false, false, true, false, {-1, 0}},
                    {true, false, false, true, {d, d}},
                    {true, true, false, false, {0, 0}},
                    {true, true, true, false, {-1, 0}}}) {
    const Vec2 v = desktop::KeysToVector(c.up, c.down, c.left, c.right);
    EXPECT_NEAR(v.x, c.v.x, 1e-5f);
    EXPECT_NEAR(v.y, c.v.y, 1e-5f);
  }
  struct StickCase {
    Sint16 x, y;
    Vec2 v;
  };
  for (StickCase c : {StickCase{3000, -3000, {0, 0}},
                      {32767, 0, {1, 0}},
                      {0, -32768, {0, 1}},
                      {0, 32767, {0, -1}},
                      {32767, 32767, {d, -d}},
                      {16384, 0, {0.375f, 0}}}) {
    const Vec2 v = desktop::StickToVector(c.x, c.y, 0.2f);
    EXPECT_NEAR(v.x, c.v.x, 1e-3f) << c.x << "," << c.y;
    EXPECT_NEAR(v.y, c.v.y, 1e-3f) << c.x << "," << c.y;
  }
}

TEST(DesktopInputMapping, WindowAndFingerPointsBecomeScreenPixelsFromTheBottomLeft) {
  EXPECT_EQ(desktop::WindowToScreen({10, 20}, {1, 1}, 720), (Vec2{10, 700}));
  EXPECT_EQ(desktop::WindowToScreen({10, 20}, {2, 2}, 1440), (Vec2{20, 1400}));
  EXPECT_EQ(desktop::FingerToScreen(0.25f, 0.25f, 2400, 1080), (Vec2{600, 810}));
  EXPECT_EQ(desktop::FingerToScreen(0, 1, 2400, 1080), (Vec2{0, 0}));
}

TEST_F(DesktopInputTest, TheMouseIsPointerMinusOneWithYFlippedAndTouchCopiesAreIgnored) {
  Send(MouseButton(true, SDL_BUTTON_LEFT, 100, 60));
  Frame();
  EXPECT_TRUE(w.input->mouseHeld());
  EXPECT_EQ(w.input->mousePosition(), (Vec2{100, 900}));
  Send(MouseMotion(150, 960 - 300, 0, 0, SDL_TOUCH_MOUSEID));  // SDL's copy of a finger
  Send(MouseMotion(120, 80));
  Frame();
  EXPECT_EQ(w.input->mousePosition(), (Vec2{120, 880}));
  Send(MouseButton(false, SDL_BUTTON_LEFT, 0, 0, SDL_TOUCH_MOUSEID));
  Frame();
  EXPECT_TRUE(w.input->mouseHeld());
  Send(MouseButton(false, SDL_BUTTON_LEFT, 120, 80));
  Frame();
  EXPECT_FALSE(w.input->mouseHeld());
  EXPECT_TRUE(w.input->touches().empty());
}

TEST_F(DesktopInputTest, FingersBecomeTouchesWithSmallIdsAndHoldTheJoystick) {
  // The joystick's centre is at pixels (150, 150), its radius 100 pixels.
  Send(Finger(SDL_FINGERDOWN, 0x51d0000000000001, 150.0f / kW, 1 - 150.0f / kH));
  Send(Finger(SDL_FINGERDOWN, 77, 0.9f, 0.5f));
  Frame();
  EXPECT_EQ(TouchIds(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(joystick->held());
  EXPECT_EQ(joystick->holdingPointer(), 0);
  Send(Finger(SDL_FINGERMOTION, 0x51d0000000000001, 200.0f / kW, 1 - 150.0f / kH));
  Frame();
  EXPECT_NEAR(joystick->Direction().x, 0.5f, 1e-4f);
  Send(Finger(SDL_FINGERUP, 0x51d0000000000001, 200.0f / kW, 1 - 150.0f / kH));
  Frame();
  EXPECT_FALSE(joystick->held());
  Send(Finger(SDL_FINGERDOWN, 1234, 0.9f, 0.1f));
  Frame();
  EXPECT_EQ(TouchIds(), (std::vector<int>{1, 0}));  // the new finger took the freed id 0
}

TEST_F(DesktopInputTest, TheOverlayTakesADownWithItsMovesAndUpButNotAnUpOfTheGames) {
  overlayTakes = {0, 0, 800, 960};                           // the left half
  Send(MouseButton(true, SDL_BUTTON_LEFT, 150, 960 - 150));  // on the joystick, but the overlay's
  Send(MouseMotion(1200, 480));
  Frame();
  EXPECT_FALSE(joystick->held());
  EXPECT_FALSE(w.input->mouseHeld());
  Send(MouseButton(false, SDL_BUTTON_LEFT, 1200, 480));
  Frame();
  EXPECT_FALSE(w.input->mouseUpThisFrame());
  EXPECT_EQ(offered.size(), 3u);

  overlayTakes = {};
  Send(Finger(SDL_FINGERDOWN, 5, 150.0f / kW, 1 - 150.0f / kH));
  Frame();
  EXPECT_TRUE(joystick->held());
  overlayTakes = {0, 0, 800, 960};  // a card came up meanwhile
  Send(Finger(SDL_FINGERUP, 5, 150.0f / kW, 1 - 150.0f / kH));
  Frame();
  EXPECT_FALSE(joystick->held());  // the game's press ends in the game
}

TEST_F(DesktopInputTest, KeysAndTheLeftStickDriveTheJoystickUnlessAFingerHoldsIt) {
  Send(Key(true, SDL_SCANCODE_W));
  Send(Key(true, SDL_SCANCODE_RIGHT));
  Frame();
  EXPECT_NEAR(joystick->Direction().x, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(joystick->Direction().y, std::sqrt(0.5f), 1e-5f);
  Send(Finger(SDL_FINGERDOWN, 9, 150.0f / kW, 1 - 150.0f / kH));  // the stick's centre
  Frame();
  EXPECT_EQ(joystick->Direction(), (Vec2{0, 0}));
  Send(Finger(SDL_FINGERUP, 9, 150.0f / kW, 1 - 150.0f / kH));
  Send(Key(false, SDL_SCANCODE_W));
  Send(Key(false, SDL_SCANCODE_RIGHT));
  Frame();
  EXPECT_EQ(joystick->Direction(), (Vec2{0, 0}));
  Send(Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768));
  Frame();
  EXPECT_NEAR(joystick->Direction().x, -1, 1e-4f);
}

TEST_F(DesktopInputTest, HoldingTheRightButtonOrSpaceLooksByTheMousesRelativeMotion) {
  for (bool space : {false, true}) {
    SCOPED_TRACE(space ? "space" : "right button");
    Send(space ? Key(true, SDL_SCANCODE_SPACE) : MouseButton(true, SDL_BUTTON_RIGHT, 10, 10));
    Frame();
    EXPECT_TRUE(look->Pressed);
    EXPECT_TRUE(relative);
    EXPECT_EQ(look->TouchDist, (Vec2{0, 0}));
    Send(MouseMotion(800, 480, 20, 4));
    Send(MouseMotion(800, 480, 10, -14));
    Frame();
    EXPECT_EQ(look->TouchDist, (Vec2{30, 10}));  // right and up, in pixels
    Frame();
    EXPECT_EQ(look->TouchDist, (Vec2{0, 0}));
    Send(space ? Key(false, SDL_SCANCODE_SPACE) : MouseButton(false, SDL_BUTTON_RIGHT, 10, 10));
    Frame();
    EXPECT_FALSE(look->Pressed);
    EXPECT_FALSE(relative);
  }
}

TEST_F(DesktopInputTest, TheRightStickLooksAndHoldsTheFieldWhileDeflected) {
  Send(Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767));
  Frame();
  EXPECT_TRUE(look->Pressed);
  Frame();
  // Full throw: 900 pixels a second on a 1080-pixel screen, so 800 here.
  EXPECT_NEAR(look->TouchDist.x, 800.0f / 60, 1e-3f);
  Send(Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0));
  Frame();
  EXPECT_FALSE(look->Pressed);
}

TEST_F(DesktopInputTest, EscapeStartEAndATapTheActiveControls) {
  Send(Key(true, SDL_SCANCODE_ESCAPE));
  Send(Key(false, SDL_SCANCODE_ESCAPE));
  Send(Key(true, SDL_SCANCODE_E));  // the hand is hidden: nothing
  Frame();
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(hands, 0);
  hand->SetActive(true);
  Send(Key(true, SDL_SCANCODE_E));
  Send(ControllerButton(SDL_CONTROLLER_BUTTON_A));
  Send(ControllerButton(SDL_CONTROLLER_BUTTON_START));
  Frame();
  EXPECT_EQ(hands, 2);
  EXPECT_EQ(pauses, 2);
  controls->SetActive(false);
  Send(Key(true, SDL_SCANCODE_ESCAPE));
  Frame();
  EXPECT_EQ(pauses, 2);
}

// Escape toggles the pause dialog: the dialog covers the whole screen (the
// pause button too), so while it is up the key taps its Resume button.
TEST_F(DesktopInputTest, EscapeAndStartTapResumeWhileThePauseDialogIsUp) {
  GameObject* canvas = w.engine.Find("/Canvas");
  GameObject* dialog = w.Ui("PauseDialog", {0, 0, 3200, 1920}, canvas);
  dialog->AddComponent<Image>();
  GameObject* box = w.Ui("Box", {800, 400, 1600, 1100}, dialog);
  int resumes = 0;
  GameObject* resume = w.Ui("Resume", {500, 700, 600, 200}, box);
  resume->AddComponent<Image>();
  resume->AddComponent<Button>()->AddListener([&] {
    ++resumes;
    dialog->SetActive(false);
  });
  pause_opens = dialog;
  dialog->SetActive(false);

  for (SDL_Event press : {Key(true, SDL_SCANCODE_ESCAPE), ControllerButton(SDL_CONTROLLER_BUTTON_START)}) {
    Send(press);  // the game runs: the pause button
    Send(Key(false, SDL_SCANCODE_ESCAPE));
    Frame();
    ASSERT_TRUE(dialog->activeSelf());
    Send(press);  // the dialog is up: Resume, not the covered pause button
    Send(Key(false, SDL_SCANCODE_ESCAPE));
    Frame();
    EXPECT_FALSE(dialog->activeSelf());
  }
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(resumes, 2);
}

// Escape is a phone's back button: each press closes the topmost of the
// simulated SDK's dialog, the settings dialog and the pause dialog, and only
// that; with nothing open it pauses.
TEST_F(DesktopInputTest, EscapeClosesOneThingAPressTopmostFirst) {
  sdk::sim::Simulators& sims = sdk::sim::Install(w.engine, nlohmann::json::object(), journal, true);
  GameObject* canvas = w.engine.Find("/Canvas");
  auto dialog = [&](const char* name, const char* button, int& taps) {
    GameObject* d = w.Ui(name, {0, 0, 3200, 1920}, canvas);
    d->AddComponent<Image>();
    GameObject* box = w.Ui("Box", {800, 400, 1600, 1100}, d);
    GameObject* b = w.Ui(button, {500, 700, 600, 200}, box);
    b->AddComponent<Image>();
    b->AddComponent<Button>()->AddListener([&taps, d] {
      ++taps;
      d->SetActive(false);
    });
    return d;
  };
  int closes = 0, resumes = 0;
  GameObject* pauseDialog = dialog("PauseDialog", "Resume", resumes);
  pauseDialog->SetActive(false);
  pause_opens = pauseDialog;
  GameObject* settings = dialog("SettingsDialog", "Close", closes);
  sims.review->RequestRating();
  ASSERT_TRUE(sims.review->promptShowing());

  auto press = [&] {
    Send(Key(true, SDL_SCANCODE_ESCAPE));
    Send(Key(false, SDL_SCANCODE_ESCAPE));
    Frame();
  };
  press();  // the store's dialog: dismissed as "Later"
  EXPECT_FALSE(sims.review->promptShowing());
  EXPECT_EQ(journal.entries().back()["answer"], "later");
  EXPECT_TRUE(settings->activeSelf());
  EXPECT_EQ(pauses, 0);
  press();  // the settings dialog
  EXPECT_FALSE(settings->activeSelf());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(pauses, 0);
  press();  // nothing open: the game pauses
  EXPECT_EQ(pauses, 1);
  EXPECT_TRUE(pauseDialog->activeSelf());
  press();  // the pause dialog
  EXPECT_FALSE(pauseDialog->activeSelf());
  EXPECT_EQ((std::vector<int>{closes, pauses, resumes}), (std::vector<int>{1, 1, 1}));
}

}  // namespace
}  // namespace morva::desktop_test
