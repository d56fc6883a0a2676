#pragma once
// What UI objects draw: images (colour, sprite, fill amount) and text.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/image/image.h"

namespace morva {

// A picture made at run time from a decoded file: the texture's pixels, the
// region of it the sprite shows (texture pixels from the bottom-left) and
// its pivot (0..1 within the region; (0, 0) is the bottom-left corner).
struct Sprite {
  std::shared_ptr<const RgbaImage> texture;
  Rect rect;
  Vec2 pivot;
};

class Image : public Behaviour {
  MORVA_COMPONENT(Image, Behaviour)
 public:
  Color color = Color::White();
  std::string sprite;         // a sprite name; empty: a plain rectangle
  float fillAmount = 1;       // 0..1, for bars that run down
  bool raycastTarget = true;  // takes pointer events
  // A run-time picture; when set it is drawn instead of the named sprite.
  std::shared_ptr<const Sprite> picture;

  // [width, height] of the picture's region, or [] without a picture (read
  // by the driver).
  std::vector<int> pictureSize() const;
};

class Text : public Behaviour {
  MORVA_COMPONENT(Text, Behaviour)
 public:
  std::string text;
  int fontSize = 48;
  Color color = Color::White();
  std::string alignment = "center";  // left, center or right
};

}  // namespace morva
