/*
 * Exposes the fields of the drawable components to reflection. An image's run-time picture is not
 * among them; only its size can be read, through pictureSize.
 */
#include "platform/ui/graphic.h"

#include "platform/reflect/builder.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Image)

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("color", &Image::color)
      .Field("sprite", &Image::sprite)
      .Field("fillAmount", &Image::fillAmount)
      .Field("raycastTarget", &Image::raycastTarget)
      .Property("pictureSize", &Image::pictureSize);
}

std::vector<int> Image::pictureSize() const {
  if (!picture) return {};
  // Fractions are cut off, not rounded: a region 64.9 wide reads as 64.
  return {static_cast<int>(picture->rect.width), static_cast<int>(picture->rect.height)};
}

MORVA_DEFINE_COMPONENT(Text)

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment);
}

}  // namespace morva
