#pragma once
// What UI objects draw: images (colour, sprite, fill amount) and text.
#include <string>

#include "platform/core/behaviour.h"

namespace morva {

class Image : public Behaviour {
  MORVA_COMPONENT(Image, Behaviour)
 public:
  Color color = Color::White();
  std::string sprite;         // a sprite name; empty: a plain rectangle
  float fillAmount = 1;       // 0..1, for bars that run down
  bool raycastTarget = true;  // takes pointer events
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
