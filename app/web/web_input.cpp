/*
 * Turns the page's touch, mouse, key and blur events into the game's pointer events and control
 * states. The browser callbacks only convert an event to screen pixels and queue it; nothing
 * reaches the game until TakeIn drains the queue in arrival order through Apply. Attach registers
 * the callbacks on the canvas, or on the document while there is no canvas, and hands them the
 * WebInput through two file-level Target records, so one attached instance at a time can use a
 * given place. Detach undoes this and also runs from the destructor.
 */
#include "app/web/web_input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <optional>
#include <utility>

namespace morva {

namespace {

constexpr const char* kCanvasTarget = "#canvas";

// The page's pointer target's height in CSS pixels: the canvas's, or the
// window's while the callbacks sit on the document.
EM_JS(double, morva_page_css_height, (int onCanvas), {
  if (onCanvas) {
    const canvas = document.querySelector('#canvas');
    if (canvas) return canvas.getBoundingClientRect().height;
  }
  return window.innerHeight;
});

EM_JS(int, morva_page_has_canvas, (), { return document.querySelector('#canvas') ? 1 : 0; });

// A point of the target in CSS pixels (origin top-left) as screen pixels
// with the origin at the bottom left.
Vec2 ToScreen(bool onCanvas, long x, long y) {
  // Ratio and height are read anew for each event, so a resize or zoom needs no notification. With
  // a ratio of 2 and a canvas 600 CSS pixels high, the conversion gets a scale of 2 and a height
  // of 1200 screen pixels.
  const double ratio = emscripten_get_device_pixel_ratio();
  const double height = morva_page_css_height(onCanvas ? 1 : 0);
  return desktop::WindowToScreen({static_cast<float>(x), static_cast<float>(y)},
                                 {static_cast<float>(ratio), static_cast<float>(ratio)},
                                 static_cast<float>(height * ratio));
}

struct Target {
  WebInput* input;
  bool onCanvas;
};

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* data) {
  auto* t = static_cast<Target*>(data);
  using Kind = WebInput::PageEvent::Kind;
  // A cancelled touch falls into the last case with touchend, so a finger the browser takes away
  // is let go as if it had been lifted.
  const Kind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? Kind::TouchDown
                    : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? Kind::TouchMove
                                                         : Kind::TouchUp;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& p = e->touches[i];
    // The list also holds fingers that did not change. Without this skip, a second finger landing
    // would queue another TouchDown for the first.
    if (!p.isChanged) continue;
    WebInput::PageEvent event;
    event.kind = kind;
    event.touch = p.identifier;
    event.at = ToScreen(t->onCanvas, p.targetX, p.targetY);
    t->input->Queue(std::move(event));
  }
  return EM_TRUE;  // the game's: no scrolling, zooming or mouse copies of the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* data) {
  auto* t = static_cast<Target*>(data);
  using Kind = WebInput::PageEvent::Kind;
  WebInput::PageEvent event;
  event.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? Kind::MouseDown
               : type == EMSCRIPTEN_EVENT_MOUSEUP ? Kind::MouseUp
                                                  : Kind::MouseMove;
  event.button = e->button;
  event.at = ToScreen(t->onCanvas, e->targetX, e->targetY);
  const auto ratio = static_cast<float>(emscripten_get_device_pixel_ratio());
  // Page y grows downwards and screen y upwards, hence the minus: at a ratio of 2, a movement of
  // (3, 5) becomes (6, -10).
  event.motion = {static_cast<float>(e->movementX) * ratio, -static_cast<float>(e->movementY) * ratio};
  const bool press = event.kind != Kind::MouseMove;
  t->input->Queue(std::move(event));
  return press ? EM_TRUE : EM_FALSE;
}

// The keys the game uses; the browser keeps every other one (reload,
// developer tools, zoom).
bool GameKey(const std::string& code) {
  static const char* const kKeys[] = {"KeyW",      "KeyA",       "KeyS",  "KeyD",   "ArrowUp", "ArrowDown",
                                      "ArrowLeft", "ArrowRight", "Space", "Escape", "KeyE"};
  for (const char* k : kKeys)
    if (code == k) return true;
  return false;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
  auto* t = static_cast<Target*>(data);
  WebInput::PageEvent event;
  event.kind = WebInput::PageEvent::Kind::Key;
  event.code = e->code;
  if (!GameKey(event.code)) return EM_FALSE;
  event.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  event.repeat = e->repeat;
  t->input->Queue(std::move(event));
  return EM_TRUE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* data) {
  WebInput::PageEvent event;
  event.kind = WebInput::PageEvent::Kind::Blur;
  static_cast<Target*>(data)->input->Queue(std::move(event));
  return EM_FALSE;
}

// The callbacks' user data, one per place they are registered.
Target gOnCanvas{nullptr, true};
Target gOnDocument{nullptr, false};

void SetPointerCallbacks(const char* target, Target* data, bool on) {
  // Null callbacks unregister, so the same list serves both ways and the two cannot drift apart.
  void* d = on ? data : nullptr;
  emscripten_set_touchstart_callback(target, d, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchmove_callback(target, d, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchend_callback(target, d, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchcancel_callback(target, d, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_mousedown_callback(target, d, EM_TRUE, on ? OnMouse : nullptr);
  emscripten_set_mouseup_callback(target, d, EM_TRUE, on ? OnMouse : nullptr);
  emscripten_set_mousemove_callback(target, d, EM_TRUE, on ? OnMouse : nullptr);
}

}  // namespace

WebInput::WebInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay)
    : ControlInput(engine, std::move(overlay)) {}

WebInput::~WebInput() { Detach(); }

void WebInput::Attach() {
  // Leaves the old target first; otherwise, after a move from the document to the canvas, the
  // document's pointer callbacks would stay registered and queue the same touch again.
  Detach();
  const bool canvas = morva_page_has_canvas() != 0;
  Target* data = canvas ? &gOnCanvas : &gOnDocument;
  // Set before any callback is registered, since the callbacks use it without a null check.
  data->input = this;
  target_ = canvas ? kCanvasTarget : EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  SetPointerCallbacks(target_, data, true);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, data, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, data, EM_TRUE, OnKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, data, EM_TRUE, OnBlur);
}

void WebInput::Detach() {
  if (!target_) return;
  SetPointerCallbacks(target_, nullptr, false);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  // Cleared only after the callbacks are gone, for the same reason.
  gOnCanvas.input = gOnDocument.input = nullptr;
  target_ = nullptr;
}

void WebInput::Queue(PageEvent event) {
  // Events arriving while disabled are dropped rather than kept for later.
  if (enabled_) queue_.push_back(std::move(event));
}

void WebInput::SetEnabled(bool on) {
  if (on == enabled_) return;
  // Cleared in both directions, so nothing queued before the switch is applied after it.
  queue_.clear();
  if (!on) {
    // Let go of everything held, as when the page loses the focus.
    ReleaseAll();
    // Each held finger gets an Up at its last known position. The loop walks a copy, so a change
    // to fingerAt_ during Emit cannot invalidate it.
    for (const auto& [id, at] : std::map<int, Vec2>(fingerAt_)) Emit({PointerPhase::Up, id, at});
    fingerAt_.clear();
    fingers_.Clear();
  }
  enabled_ = on;
}

void WebInput::Apply(const PageEvent& e) {
  using Kind = PageEvent::Kind;
  switch (e.kind) {
    case Kind::TouchDown: {
      const int id = fingers_.Acquire(e.touch);
      fingerAt_[id] = e.at;
      Emit({PointerPhase::Down, id, e.at});
      break;
    }
    case Kind::TouchMove:
      // A touch with no id is ignored, such as one still held from before the input was disabled
      // and its ids cleared.
      if (std::optional<int> id = fingers_.Find(e.touch)) {
        fingerAt_[*id] = e.at;
        Emit({PointerPhase::Move, *id, e.at});
      }
      break;
    case Kind::TouchUp:
      if (std::optional<int> id = fingers_.Release(e.touch)) {
        fingerAt_.erase(*id);
        Emit({PointerPhase::Up, *id, e.at});
      }
      break;
    case Kind::MouseMove:
      if (look_.active) {
        // While looking, the position is built from motion alone and is not clamped here: (300,
        // 200) plus (6, -10) gives (306, 190). The plain position in mouse_ stays as it was.
        look_.at = look_.at + e.motion;
        Emit({PointerPhase::Move, kMouseId, look_.at});
      } else {
        mouse_ = e.at;
        Emit({PointerPhase::Move, kMouseId, mouse_});
      }
      break;
    case Kind::MouseDown:
    case Kind::MouseUp: {
      const bool down = e.kind == Kind::MouseDown;
      // Button 2 is the right button and 0 the left; others are ignored.
      if (e.button == 2) {
        look_.button = down;
        UpdateLook();
        break;
      }
      if (e.button == 0) MouseButton(down, e.at);
      break;
    }
    case Kind::Key:
      HandleKey(e.code, e.down, e.repeat);
      break;
    case Kind::Blur:
      ReleaseAll();
      break;
  }
}

void WebInput::HandleKey(const std::string& code, bool down, bool repeat) {
  if (code == "KeyW" || code == "ArrowUp") {
    keys_.up = down;
  } else if (code == "KeyS" || code == "ArrowDown") {
    keys_.down = down;
  } else if (code == "KeyA" || code == "ArrowLeft") {
    keys_.left = down;
  } else if (code == "KeyD" || code == "ArrowRight") {
    keys_.right = down;
  } else if (code == "Space") {
    look_.space = down;
    UpdateLook();
  } else if (code == "Escape") {
    // A held key sends repeated keydowns. That is harmless for the flags above, but would fire
    // this action, and the tap below, again and again.
    if (down && !repeat) Back();
  } else if (code == "KeyE") {
    if (down && !repeat) Tap(kHandControl);
  }
}

void WebInput::TakeIn() {
  if (!enabled_) return;
  // A canvas that appeared since: the pointer callbacks move onto it.
  if (target_ != kCanvasTarget && morva_page_has_canvas()) Attach();
  std::vector<PageEvent> events;
  // Swapping empties queue_ before anything is applied, so an event queued meanwhile waits for the
  // next call instead of disturbing the loop.
  events.swap(queue_);
  for (const PageEvent& e : events) Apply(e);
  UpdateLook();
  // Set once from the final key states: a key pressed and released within one batch leaves its
  // direction off.
  SetJoysticks(desktop::KeysToVector(keys_.up, keys_.down, keys_.left, keys_.right));
}

}  // namespace morva
