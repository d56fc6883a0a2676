#pragma once
// The bar placed behind the banner, worked out from the screen alone.
//
// The banner strip is 60 density-independent pixels high (54 on an iPhone
// whose safe area starts more than 50 pixels up, where the notch already
// takes room), cut to whole pixels, on top of the safe-area offset. The bar
// is sized in the units of a canvas 1920 units high and centred on its own
// height.
#include "platform/core/math.h"
#include "platform/device/device.h"

namespace morva {

struct BannerBarLayout {
  float bannerHeight = 0;  // pixels: the safe-area offset plus the strip
  Vec2 sizeDelta;          // canvas units: (0, bar height)
  Vec3 anchoredPosition;   // canvas units: (0, half the bar height, 0)
};

BannerBarLayout LayoutBannerBar(const ScreenInfo& screen, DevicePlatform platform);

}  // namespace morva
