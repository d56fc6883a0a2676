#pragma once
// Keeps a screen's content clear of what the platform lays over the top of
// the screen (the banner and the bar behind it), as a phone app keeps below
// its status bar.
//
// An object with a ContentFrame is laid out in the part of its parent's
// rectangle below the router's top inset (PointerRouter::SetTopInset)
// instead of the whole of it, together with everything under it. When that
// part is less than `designHeight` canvas units high, the object and all
// below it are scaled down evenly (positions, sizes and text) so that a
// layout made for `designHeight` units still fits; otherwise nothing is
// scaled and the extra height goes where the anchors put it. A designHeight
// of 0 never scales.
#include "platform/core/behaviour.h"

namespace morva {

class ContentFrame : public Component {
  MORVA_COMPONENT(ContentFrame, Component)
 public:
  float designHeight = 0;  // canvas units the content needs
};

}  // namespace morva
