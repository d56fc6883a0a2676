#pragma once
// Turns the scene's UI into the 2D layer of a frame. Pure: the GL side only
// draws the list this makes, so layout is tested headless.
//
// Every object with a RectTransform that is active in the hierarchy adds,
// in hierarchy order, its enabled Image (a rectangle) and then its enabled
// Text (a text box), at the rectangle the PointerRouter hit-tests, in screen
// pixels. So what a player sees is exactly where a tap lands.
//   - An Image keeps its colour, sprite name and fill amount (clamped to
//     0 .. 1; a fill of 0 draws nothing).
//   - A Button whose press a pointer holds is drawn darker; one that is not
//     interactable is drawn faded.
//   - Text sizes are canvas units, scaled to pixels like the rectangles.
// The safe area is the layout's business (the ad controller lifts its banner
// by it); on the desktop it is the whole window.
#include "platform/render/draw_list.h"

namespace morva {

class Engine;
class PointerRouter;

// How much darker a pressed button is drawn (colour multiplier).
constexpr float kPressedShade = 0.7f;
// Alpha multiplier of a button that is not interactable.
constexpr float kDisabledAlpha = 0.5f;

// Appends the UI of `engine`'s scenes to `list`.
void BuildUiDrawList(const Engine& engine, const PointerRouter& router, DrawList& list);

}  // namespace morva
