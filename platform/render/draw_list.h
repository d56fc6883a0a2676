#pragma once
// The 2D layer of a frame as a flat list of rectangles and texts in screen
// pixels (origin bottom-left, like pointer positions). The UI renderer turns
// the scene's UI objects into items; overlays of the desktop front end (the
// simulated SDKs' ad cards, banner strip and rating dialog) append theirs
// after it, so they are drawn on top. The GL side only draws what is here.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/image/image.h"

namespace morva {

struct DrawRect {
  Rect rect;  // screen pixels
  Color color = Color::White();
  std::string
      sprite;  // a built-in sprite name ("", "circle", "ring", "hand", "cross", ...); "" is a plain fill
  float fillAmount = 1;  // 0..1: only the left part of the rectangle is drawn
  // A run-time picture (rows from the top), drawn over the whole rectangle
  // instead of `sprite` when set.
  std::shared_ptr<const RgbaImage> picture;
};

struct DrawText {
  Rect rect;          // the box the text is laid out in
  std::string text;   // UTF-8; may hold '\n'
  float sizePx = 24;  // font size in pixels
  Color color = Color::White();
  std::string alignment = "center";  // "left", "center" or "right"; vertically centred
};

struct DrawItem {
  enum class Kind { Rect, Text } kind = Kind::Rect;
  DrawRect rect;
  DrawText text;
};

struct DrawList {
  std::vector<DrawItem> items;
  void Add(DrawRect r) { items.push_back({DrawItem::Kind::Rect, std::move(r), {}}); }
  void Add(DrawText t) { items.push_back({DrawItem::Kind::Text, {}, std::move(t)}); }
};

}  // namespace morva
