#include "app/desktop/control_input.h"

#include <optional>

#include "app/desktop/control_taps.h"
#include "platform/ui/joystick.h"
#include "platform/ui/pointer_router.h"

namespace morva {

ControlInput::ControlInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay)
    : engine_(engine), overlay_(std::move(overlay)) {}

void ControlInput::Emit(PointerEvent event) {
  auto known = downs_.find(event.id);
  if (event.phase == PointerPhase::Down) {
    const bool taken = overlay_ && overlay_(event);
    downs_[event.id] = taken;
    if (taken) return;
  } else if (known != downs_.end()) {
    const bool taken = known->second;
    if (event.phase == PointerPhase::Up) downs_.erase(known);
    if (overlay_) overlay_(event);
    if (taken) return;  // the overlay's press: the game never saw its down
  } else if (overlay_ && overlay_(event)) {
    return;
  }
  if (Input* input = engine_.Service<Input>()) input->Post(event);
}

bool ControlInput::Tap(const char* path) {
  GameObject* control = engine_.Find(path);
  const PointerRouter* router = engine_.Service<PointerRouter>();
  if (!control || !router) return false;  // not on screen now: the key does nothing
  std::optional<Rect> r = router->ScreenRectOf(*control);
  if (!r) return false;
  const Vec2 at = desktop::PressPointOf(*router, *control, *r);
  Emit({PointerPhase::Down, kTapId, at});
  Emit({PointerPhase::Up, kTapId, at});
  return true;
}

void ControlInput::TogglePause() {
  if (!Tap(kResumeButton)) Tap(kPauseButton);
}

// One step per press, as a phone's back button: whatever closes here is
// the only thing the press does (the ad's close reaches the game in a later
// frame, and a dialog the game then shows stays up until the next press).
void ControlInput::Back() {
  if (desktop::CloseSimulatedScreen(engine_)) return;
  if (Tap(kSettingsClose)) return;
  TogglePause();
}

void ControlInput::MouseButton(bool down, Vec2 at) {
  if (!look_.active) mouse_ = at;
  if (down && mouseOwner_ == MouseOwner::None) {
    mouseOwner_ = MouseOwner::Button;
    Emit({PointerPhase::Down, kMouseId, mouse_});
  } else if (!down && mouseOwner_ == MouseOwner::Button) {
    mouseOwner_ = MouseOwner::None;
    Emit({PointerPhase::Up, kMouseId, mouse_});
  }
}

void ControlInput::UpdateLook() {
  const bool want = LookWanted();
  if (want && !look_.active) StartLook();
  if (!want && look_.active) EndLook();
}

void ControlInput::StartLook() {
  GameObject* field = engine_.Find(kLookField);
  const PointerRouter* router = engine_.Service<PointerRouter>();
  if (!field || !router) return;  // tried again next frame while the hold lasts
  std::optional<Rect> r = router->ScreenRectOf(*field);
  if (!r) return;
  if (mouseOwner_ == MouseOwner::Button) Emit({PointerPhase::Up, kMouseId, mouse_});
  look_.at = desktop::PressPointOf(*router, *field, *r);
  look_.active = true;
  mouseOwner_ = MouseOwner::Look;
  Emit({PointerPhase::Down, kMouseId, look_.at});
  if (setRelativeMouse) setRelativeMouse(true);
}

void ControlInput::EndLook() {
  look_.active = false;
  mouseOwner_ = MouseOwner::None;
  Emit({PointerPhase::Up, kMouseId, look_.at});
  if (setRelativeMouse) setRelativeMouse(false);
}

void ControlInput::ReleaseAll() {
  keys_ = {};
  look_.button = look_.space = false;
  UpdateLook();
  if (mouseOwner_ == MouseOwner::Button) {
    mouseOwner_ = MouseOwner::None;
    Emit({PointerPhase::Up, kMouseId, mouse_});
  }
}

void ControlInput::SetJoysticks(Vec2 move) {
  for (Component* c : engine_.FindComponents(Joystick::StaticType(), true))
    static_cast<Joystick*>(c)->SetExternalInput(move);
}

}  // namespace morva
