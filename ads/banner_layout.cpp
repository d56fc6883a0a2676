/*
 * Turns the screen's density, height and safe area into the banner's pixel height and the bar's
 * place on the canvas.
 */
#include "ads/banner_layout.h"

#include "platform/ui/rect_transform.h"

namespace morva {

namespace {

constexpr float kBaseBannerHeight = 60;  // density-independent pixels
constexpr float kIPhoneNotchBannerHeight = 54;
constexpr float kIPhoneNotchSafeAreaY = 50;
constexpr float kBaselineDpi = 160;  // one density-independent pixel is one pixel here

}  // namespace

BannerBarLayout LayoutBannerBar(const ScreenInfo& screen, DevicePlatform platform) {
  float base = kBaseBannerHeight;
  if (platform == DevicePlatform::IPhone && screen.safeArea.y > kIPhoneNotchSafeAreaY)
    base = kIPhoneNotchBannerHeight;
  // At 420 dpi, 60 * (420 / 160) is 157.5, cut to 157; with no safe-area offset on a
  // 1920-pixel-high screen the bar is 157 units high, centred at 78.5.
  const int px = static_cast<int>(base * (screen.dpi / kBaselineDpi));
  BannerBarLayout layout;
  layout.bannerHeight = screen.safeArea.y + static_cast<float>(px);
  const float size = layout.bannerHeight * RectTransform::kCanvasHeight / static_cast<float>(screen.height);
  layout.sizeDelta = Vec2{0, size};
  layout.anchoredPosition = Vec3{0, size * 0.5f, 0};
  return layout;
}

}  // namespace morva
