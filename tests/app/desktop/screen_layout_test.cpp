// The game's screens against the banner: on every screen below, nothing a
// player reads or taps in the three scenes (texts, buttons, the joystick and
// the look field, the dialogs' panels) lies under the banner's strip at the
// top of the screen or the bar the ad controller lays behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ads/banner_layout.h"
#include "app/desktop/sim_overlay.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

struct Screen {
  const char* what;
  int width, height;
  float dpi;
  Rect safeArea;  // pixels, origin bottom-left
  DevicePlatform platform;
};

// The shipped simulator device, desktop windows, phones down to 360 dp high
// (the bar is then 60 / 360 of the height), tablets, notched iPhones with
// their landscape safe areas (the bar is lifted by the offset) and a phone
// held upright (the banner is then wider than the screen).
const Screen kScreens[] = {
    {"simulator settings' device", 2400, 1080, 420, {0, 0, 2400, 1080}, DevicePlatform::Android},
    {"1280x720 window", 1280, 720, 96, {0, 0, 1280, 720}, DevicePlatform::Desktop},
    {"1920x1080 window", 1920, 1080, 96, {0, 0, 1920, 1080}, DevicePlatform::Desktop},
    {"800x600 window", 800, 600, 96, {0, 0, 800, 600}, DevicePlatform::Desktop},
    {"1080p phone at 480 dpi", 1920, 1080, 480, {0, 0, 1920, 1080}, DevicePlatform::Android},
    {"720p phone at 320 dpi", 1280, 720, 320, {0, 0, 1280, 720}, DevicePlatform::Android},
    {"long phone", 3200, 1440, 560, {0, 0, 3200, 1440}, DevicePlatform::Android},
    {"4:3 tablet", 2048, 1536, 320, {0, 0, 2048, 1536}, DevicePlatform::Android},
    {"16:10 tablet", 2560, 1600, 320, {0, 0, 2560, 1600}, DevicePlatform::Android},
    {"notched iPhone", 2436, 1125, 458, {132, 63, 2172, 1062}, DevicePlatform::IPhone},
    {"small notched iPhone", 2340, 1080, 476, {141, 63, 2058, 1017}, DevicePlatform::IPhone},
    {"iPhone without a notch", 1334, 750, 326, {0, 0, 1334, 750}, DevicePlatform::IPhone},
    {"upright phone", 1080, 2400, 420, {0, 0, 1080, 2400}, DevicePlatform::Android},
};

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Show(const Rect& r) {
  return "[" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ", " +
         std::to_string(static_cast<int>(r.width)) + " x " + std::to_string(static_cast<int>(r.height)) + "]";
}

// The banner's area in canvas units: the strips of both networks' top
// banners as the controller asks for them, and the bar behind them.
std::vector<Rect> BannerArea(const Screen& s) {
  const Vec2 px{static_cast<float>(s.width), static_cast<float>(s.height)};
  ScreenInfo info;
  info.width = s.width;
  info.height = s.height;
  info.dpi = s.dpi;
  info.safeArea = s.safeArea;
  const float bar = LayoutBannerBar(info, s.platform).bannerHeight;
  std::vector<Rect> area = {AdmobBannerRect(px, sdk::AdSize::Banner(), sdk::AdPosition::Top),
                            SecondBannerRect(px, sdk::BannerPosition::TopCenter),
                            {0, px.y - bar, px.x, bar}};
  const float k = RectTransform::kCanvasHeight / px.y;
  for (Rect& r : area) r = {r.x * k, r.y * k, r.width * k, r.height * k};
  return area;
}

// What a player reads or taps: a text, anything that takes pointer events,
// and the panels that hold a dialog's texts and buttons.
bool PlayerFacing(const GameObject& g) {
  for (auto& c : g.components()) {
    if (dynamic_cast<const Text*>(c.get()) || dynamic_cast<const PointerHandler*>(c.get())) return true;
    if (auto* image = dynamic_cast<const Image*>(c.get()); image && image->sprite == "panel") return true;
  }
  return false;
}

class ScreenLayout : public FlowTest {};

TEST_F(ScreenLayout, NothingAPlayerReadsOrTapsLiesUnderTheBannerOnAnyScreen) {
  PointerRouter router(engine);
  for (const char* scene : {"MainMenu", "LevelSelection", "GamePlay"}) {
    SCOPED_TRACE(scene);
    Load(scene);
    int checked = 0;
    for (const Screen& s : kScreens) {
      SCOPED_TRACE(s.what);
      device->screen.width = s.width;
      device->screen.height = s.height;
      device->screen.dpi = s.dpi;
      device->screen.safeArea = s.safeArea;
      const std::vector<Rect> banner = BannerArea(s);
      for (Component* c : engine.FindComponents(RectTransform::StaticType())) {
        const GameObject& g = c->gameObject();
        // The bar is the banner's own; dialogs that are hidden now count.
        if (g.sceneId() != engine.activeSceneId() || !PlayerFacing(g)) continue;
        const std::optional<Rect> r = router.CanvasRectOf(g);
        ASSERT_TRUE(r.has_value());
        ++checked;
        for (const Rect& b : banner)
          EXPECT_FALSE(Overlap(*r, b))
              << g.path() << " at " << Show(*r) << " lies under the banner at " << Show(b);
      }
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
}  // namespace morva::flow_test
