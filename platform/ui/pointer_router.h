#pragma once
// Routes the Input service's pointer events to UI objects.
//
// Screen positions are pixels with the origin at the bottom left. The UI is
// laid out on a canvas 1920 units high whose width follows the screen's
// aspect (width = screen width x 1920 / screen height); one pixel is
// 1920 / screen height canvas units on both axes. A UI object is an object
// with a RectTransform; its rectangle is its RectTransform placed in its
// parent's rectangle, and a parent without a RectTransform (or no parent)
// stands for the whole canvas. An object with a ContentFrame and what is
// under it are laid out below the top inset, scaled down to fit when the
// room left is short (platform/ui/content_frame.h).
//
// Pointer down: among the objects active in the hierarchy whose rectangle
// holds the point, the last one in hierarchy order that takes pointer events
// is hit. An object takes pointer events when it has an enabled Image with
// `raycastTarget` set, or when it has no Image at all and carries an enabled
// pointer handler. So an Image with `raycastTarget` false neither blocks nor
// receives. The down goes to the first enabled handler on the hit object or,
// failing that, on its nearest ancestor that has one (a tap on a button's
// label presses the button). A hit with no handler anywhere up the chain
// swallows the down.
//
// Pointer up goes to the handler that received that pointer's down, wherever
// the pointer is now, even if that object has been deactivated since; a
// destroyed one gets nothing. A second down for a pointer that is still
// pressed first sends the up for the earlier press. Move events are not
// routed: holders read the Input service for the current position.
#include <map>
#include <memory>
#include <optional>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/input/input.h"

namespace morva {

class Engine;

struct PointerEventData {
  int pointerId = 0;  // a finger id (0 and up) or a negative mouse id
  Vec2 position;      // screen pixels, origin bottom-left
};

// Implemented by components (next to their Behaviour base) that take
// pointer events from the router. Only enabled behaviours receive downs.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
};

class PointerRouter {
 public:
  explicit PointerRouter(Engine& engine);
  ~PointerRouter();
  PointerRouter(const PointerRouter&) = delete;
  PointerRouter& operator=(const PointerRouter&) = delete;

  // Provides a router as the engine's PointerRouter service and subscribes
  // it to the Input service. Call after the Input service is provided; when
  // there is none it logs one line and returns null. Installing twice
  // returns the router already there.
  static PointerRouter* Install(Engine& engine);

  // Handles one event (what the Input listener calls).
  void Handle(const PointerEvent& event);

  // The canvas in canvas units: origin bottom-left, 1920 high.
  Rect CanvasRect() const;
  // Canvas units per screen pixel.
  float UnitsPerPixel() const;
  Vec2 ScreenToCanvas(Vec2 pixels) const { return pixels * UnitsPerPixel(); }
  // The height at the top of the screen that content frames keep below,
  // in pixels (what the banner and its bar take now; 0 by default). Whoever
  // shows or hides the banner, or sees the screen change, sets it again.
  void SetTopInset(float pixels) { topInsetPixels_ = pixels > 0 ? pixels : 0; }
  float topInset() const { return topInsetPixels_; }

  // An object's rectangle in canvas units, or nothing when it has no
  // RectTransform.
  std::optional<Rect> CanvasRectOf(const GameObject& object) const;
  // How much an object is drawn scaled by the content frames above it (1
  // when none scales; a text's size is multiplied by it).
  float ScaleOf(const GameObject& object) const;
  // The same in screen pixels.
  std::optional<Rect> ScreenRectOf(const GameObject& object) const;

  // The UI object a down at `pixels` hits (see above), or null.
  GameObject* HitTest(Vec2 pixels) const;
  // The component that holds pointer `id`'s press, or null.
  Component* PressedBy(int id) const;

 private:
  // Where an object lies: its rectangle in canvas units, and how its
  // children's layout (in the units of the content frame above them) maps
  // to canvas units: canvas = origin + local x scale.
  struct Placement {
    Rect canvas;
    Rect local;  // the object's rectangle in its frame's units
    Vec2 origin;
    float scale = 1;
  };
  std::optional<Placement> Place(const GameObject& object) const;

  Engine& engine_;
  float topInsetPixels_ = 0;
  std::map<int, Ref<Component>> pressed_;
  int listener_ = 0;
  mutable bool warnedNoDevice_ = false;
};

}  // namespace morva
