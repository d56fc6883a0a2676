// The banner bar's layout from the screen and the platform alone.
#include "ads/banner_layout.h"

#include <gtest/gtest.h>

namespace morva {
namespace {

// The expected pixels are a base height of 60 times dpi / 160, cut to a whole number, plus the
// safe area's bottom offset. On iPhone the base is 54 at an offset of 60 px but 60 at 50 px: 54 *
// 2 + 60 = 168 against 60 * 2 + 50 = 170.
TEST(BannerLayout, TheBarFollowsTheDensityTheSafeAreaAndTheNotch) {
  struct Case {
    const char* name;
    DevicePlatform platform;
    float dpi;
    int height;
    float safeY;
    float bannerHeight;  // pixels
    float size;          // canvas units
  };
  const Case cases[] = {
      {"480 dpi, 1920 px high", DevicePlatform::Android, 480, 1920, 0, 180, 180},
      {"160 dpi: one pixel per unit", DevicePlatform::Android, 160, 1920, 0, 60, 60},
      {"420 dpi: 157.5 px cut toward zero", DevicePlatform::Android, 420, 1080, 0, 157, 157.0f * 1920 / 1080},
      {"screen half the canvas: bar twice the pixels", DevicePlatform::Android, 160, 960, 0, 60, 120},
      {"safe area offset added", DevicePlatform::Android, 320, 1920, 60, 60 + 120, 180},
      {"iPhone, safe area 60 px up: base 54", DevicePlatform::IPhone, 320, 1920, 60, 60 + 108, 168},
      {"iPhone, safe area 50 px up: base 60", DevicePlatform::IPhone, 320, 1920, 50, 50 + 120, 170},
      {"desktop, safe area 60 px up: base 60", DevicePlatform::Desktop, 320, 1920, 60, 60 + 120, 180},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScreenInfo screen;
    screen.dpi = k.dpi;
    screen.height = k.height;
    // Only the bottom inset varies; the area always reaches the top of the screen.
    screen.safeArea = Rect{0, k.safeY, 2400, static_cast<float>(k.height) - k.safeY};
    const BannerBarLayout layout = LayoutBannerBar(screen, k.platform);
    EXPECT_FLOAT_EQ(layout.bannerHeight, k.bannerHeight);
    EXPECT_FLOAT_EQ(layout.sizeDelta.x, 0);
    // Canvas units are pixels * 1920 / screen height, taken after the cut: 157 px at height 1080
    // gives about 279.1, where 157.5 would give 280.
    EXPECT_FLOAT_EQ(layout.sizeDelta.y, k.size);
    EXPECT_FLOAT_EQ(layout.anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(layout.anchoredPosition.y, k.size * 0.5f);
    EXPECT_FLOAT_EQ(layout.anchoredPosition.z, 0);
  }
}

}  // namespace
}  // namespace morva
