/*
 * Turns SDL events into pointer events, stored key and stick state, and taps on the on-screen
 * controls. HandleEvent refreshes the screen size, then passes the event to the handler for its
 * device, which converts positions to bottom-left pixels before Emit sends them on. Movement keys
 * and stick axes are only stored there; BeginFrame turns them into the joystick vector and the
 * stick's look motion once per frame. The right button, Space and the right stick share one look
 * state, which UpdateLook presses or releases as they change.
 */
#include "app/desktop/desktop_input.h"

#include "platform/device/device.h"

namespace morva {

DesktopInput::DesktopInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay)
    : ControlInput(engine, std::move(overlay)) {
  // Gives a usable size until the first event brings the window's own.
  if (const Device* device = engine_.Service<Device>())
    screen_ = {static_cast<float>(device->screen.width), static_cast<float>(device->screen.height)};
  setRelativeMouse = [](bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
  };
  // Controllers are opened as SDL reports them (those already plugged in
  // are reported once the subsystem is up).
  if (SDL_WasInit(SDL_INIT_VIDEO) && !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    // Failure is only logged; mouse, touch and keys work without controllers. The flag makes the
    // destructor shut down the subsystem only if it was started here.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
      initedControllers_ = true;
    else
      engine_.log().Write(std::string("Input: no game controller support: ") + SDL_GetError());
  }
}

DesktopInput::~DesktopInput() {
  // The controller has to be closed before its subsystem shuts down.
  if (controller_) SDL_GameControllerClose(controller_);
  if (initedControllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Drawable pixels per window unit, which differ on high-density displays: a 1600-pixel-wide
// drawable in an 800-unit window gives 2. An unknown window or a zero size falls back to 1.
Vec2 DesktopInput::PixelsPerUnit(uint32_t windowId) const {
  if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    if (ww > 0 && wh > 0) return {screen_.x / static_cast<float>(ww), screen_.y / static_cast<float>(wh)};
  }
  return {1, 1};
}

Vec2 DesktopInput::ToScreen(Vec2 window, uint32_t windowId) const {
  return desktop::WindowToScreen(window, PixelsPerUnit(windowId), screen_.y);
}

void DesktopInput::HandleEvent(const SDL_Event& event, int windowWidthPx, int windowHeightPx) {
  // Must come before the handlers, since they scale and flip positions with it.
  screen_ = {static_cast<float>(windowWidthPx), static_cast<float>(windowHeightPx)};
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      HandleMouse(event);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      HandleFinger(event);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
      HandleController(event);
      break;
    case SDL_WINDOWEVENT:
      // Keys and buttons released while another window has the focus would
      // never report their up here.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
      break;
    default:
      break;
  }
}

void DesktopInput::HandleMouse(const SDL_Event& event) {
  if (event.type == SDL_MOUSEMOTION) {
    if (event.motion.which == SDL_TOUCH_MOUSEID) return;  // SDL's copy of a finger
    if (look_.active) {
      const Vec2 scale = PixelsPerUnit(event.motion.windowID);
      // SDL's y grows downwards and the screen's upwards, hence the minus. The position is summed
      // from relative motion, and mouse_ keeps its value from before the look.
      look_.at = look_.at + Vec2{static_cast<float>(event.motion.xrel) * scale.x,
                                 -static_cast<float>(event.motion.yrel) * scale.y};
      Emit({PointerPhase::Move, kMouseId, look_.at});
      return;
    }
    mouse_ = ToScreen({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)},
                      event.motion.windowID);
    Emit({PointerPhase::Move, kMouseId, mouse_});
    return;
  }
  // The finger events already press, so SDL's mouse copy of a touch would press a second time.
  if (event.button.which == SDL_TOUCH_MOUSEID) return;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  if (event.button.button == SDL_BUTTON_RIGHT) {
    // Letting go ends the look only if neither Space nor the right stick still wants it.
    look_.button = down;
    UpdateLook();
    return;
  }
  if (event.button.button != SDL_BUTTON_LEFT) return;
  MouseButton(down, ToScreen({static_cast<float>(event.button.x), static_cast<float>(event.button.y)},
                             event.button.windowID));
}

void DesktopInput::HandleFinger(const SDL_Event& event) {
  const SDL_TouchFingerEvent& f = event.tfinger;
  const Vec2 at = desktop::FingerToScreen(f.x, f.y, screen_.x, screen_.y);
  const auto finger = static_cast<int64_t>(f.fingerId);
  if (event.type == SDL_FINGERDOWN) {
    Emit({PointerPhase::Down, fingers_.Acquire(finger), at});
  } else if (event.type == SDL_FINGERMOTION) {
    // Motion of a finger with no id, whose down was not seen here, is dropped.
    if (std::optional<int> id = fingers_.Find(finger)) Emit({PointerPhase::Move, *id, at});
  } else if (std::optional<int> id = fingers_.Release(finger)) {
    Emit({PointerPhase::Up, *id, at});
  }
}

void DesktopInput::HandleKey(const SDL_Event& event) {
  const bool down = event.type == SDL_KEYDOWN;
  switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_W:
    case SDL_SCANCODE_UP:
      keys_.up = down;
      break;
    case SDL_SCANCODE_S:
    case SDL_SCANCODE_DOWN:
      keys_.down = down;
      break;
    case SDL_SCANCODE_A:
    case SDL_SCANCODE_LEFT:
      keys_.left = down;
      break;
    case SDL_SCANCODE_D:
    case SDL_SCANCODE_RIGHT:
      keys_.right = down;
      break;
    case SDL_SCANCODE_SPACE:
      look_.space = down;
      UpdateLook();
      break;
    case SDL_SCANCODE_ESCAPE:
      // Without the repeat check, holding the key would pause and resume over and over.
      if (down && !event.key.repeat) Back();
      break;
    case SDL_SCANCODE_E:
      if (down && !event.key.repeat) Tap(kHandControl);
      break;
    default:
      break;
  }
}

void DesktopInput::HandleController(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // The first controller stays in use; others added while it is open are ignored.
      if (!controller_) {
        controller_ = SDL_GameControllerOpen(event.cdevice.which);
        if (controller_)
          controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
        else
          engine_.log().Write(std::string("Input: cannot open the game controller: ") + SDL_GetError());
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (controller_ && event.cdevice.which == controllerId_) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
        controllerId_ = -1;
        // A removed controller sends no more axis events, so its last values would keep the player
        // walking or the look held.
        for (int16_t& a : axes_) a = 0;
        UpdateLook();
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      // SDL numbers the four stick axes 0 to 3 in the order of axes_; the triggers come after them
      // and would overrun the array.
      if (event.caxis.axis <= SDL_CONTROLLER_AXIS_RIGHTY) axes_[event.caxis.axis] = event.caxis.value;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_A) Tap(kHandControl);
      if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) TogglePause();
      break;
    default:
      break;
  }
}

bool DesktopInput::LookWanted() const {
  return ControlInput::LookWanted() || desktop::StickToVector(axes_[2], axes_[3]).Length() > 0;
}

// Keys win over the left stick, but opposite keys cancel to zero and let the stick through.
Vec2 DesktopInput::MovementVector() const {
  const Vec2 keys = desktop::KeysToVector(keys_.up, keys_.down, keys_.left, keys_.right);
  return keys.Length() > 0 ? keys : desktop::StickToVector(axes_[0], axes_[1]);
}

void DesktopInput::BeginFrame(float realDeltaSeconds) {
  // Axis events only store values, so this is where a stick look starts and ends. It also retries
  // a look whose field was not on screen earlier.
  UpdateLook();
  const Vec2 stick = desktop::StickToVector(axes_[2], axes_[3]);
  if (look_.active && stick.Length() > 0 && realDeltaSeconds > 0) {
    // On a 720-pixel-high screen this is 600 pixels per second, so a full throw moves 10 pixels in
    // a 1/60 s frame.
    const float speed = kStickLookPixelsPerSecond * screen_.y / 1080;
    look_.at = look_.at + stick * (speed * realDeltaSeconds);
    Emit({PointerPhase::Move, kMouseId, look_.at});
  }
  SetJoysticks(MovementVector());
}

}  // namespace morva
