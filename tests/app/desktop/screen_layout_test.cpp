// The game's screens against the banner: on every screen the simulator
// settings accept, nothing a player reads or taps in the three scenes
// (texts, buttons, the joystick and the look field, the dialogs' panels)
// lies under the banner's strip at the top of the screen or the bar the ad
// controller lays behind it, once the UI keeps below the inset they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ads/banner_layout.h"
#include "app/desktop/sim_overlay.h"
#include "platform/core/log.h"
#include "platform/sdk/sim/sim_settings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

struct Screen {
  const char* what;
  const char* device;  // the simulator settings' "device" object
};

// The shipped simulator device, desktop windows, phones and tablets,
// notched iPhones with their landscape safe areas (the bar is lifted by the
// offset), a phone held upright (the banner is then wider than the screen),
// and the edges of what the settings accept: the fewest dp a side may have
// at the lowest and the highest density, the largest safe-area insets, the
// largest screens. At the edges the banner's bar takes half the height and
// the screens are scaled down to fit below it.
const Screen kScreens[] = {
    {"simulator settings' device", R"({})"},
    {"1280x720 window", R"({"width": 1280, "height": 720, "dpi": 96, "platform": "desktop"})"},
    {"1920x1080 window", R"({"width": 1920, "height": 1080, "dpi": 96, "platform": "desktop"})"},
    {"800x600 window", R"({"width": 800, "height": 600, "dpi": 96, "platform": "desktop"})"},
    {"1080p phone at 480 dpi", R"({"width": 1920, "height": 1080, "dpi": 480})"},
    {"720p phone at 320 dpi", R"({"width": 1280, "height": 720, "dpi": 320})"},
    {"720p screen at the default 420 dpi", R"({"width": 1280, "height": 720})"},
    {"long phone", R"({"width": 3200, "height": 1440, "dpi": 560})"},
    {"4:3 tablet", R"({"width": 2048, "height": 1536, "dpi": 320})"},
    {"16:10 tablet", R"({"width": 2560, "height": 1600, "dpi": 320})"},
    {"notched iPhone",
     R"({"width": 2436, "height": 1125, "dpi": 458, "safeArea": [132, 63, 2172, 1062], "platform": "ios"})"},
    {"small notched iPhone",
     R"({"width": 2340, "height": 1080, "dpi": 476, "safeArea": [141, 63, 2058, 1017], "platform": "ios"})"},
    {"iPhone without a notch", R"({"width": 1334, "height": 750, "dpi": 326, "platform": "ios"})"},
    {"upright phone", R"({"width": 1080, "height": 2400, "dpi": 420})"},
    {"240 dp high at 1000 dpi", R"({"width": 3334, "height": 1500, "dpi": 1000})"},
    {"240 dp high at 1000 dpi, a quarter's safe-area inset below",
     R"({"width": 3334, "height": 1500, "dpi": 1000, "safeArea": [0, 375, 3334, 1125]})"},
    {"notched iPhone 240 dp high, a quarter's inset on every side",
     R"({"width": 2400, "height": 1500, "dpi": 1000, "safeArea": [600, 375, 1200, 750], "platform": "ios"})"},
    {"240 dp high at 72 dpi, the widest screen",
     R"({"width": 16384, "height": 108, "dpi": 72, "safeArea": [0, 27, 16384, 81]})"},
    {"240 dp wide upright, the tallest screen",
     R"({"width": 630, "height": 16384, "dpi": 420, "safeArea": [0, 4096, 630, 12288]})"},
    {"the largest screen at 72 dpi", R"({"width": 16384, "height": 16384, "dpi": 72})"},
    {"240 dp square at 1000 dpi", R"({"width": 1500, "height": 1500, "dpi": 1000})"},
};

// Whether two rectangles share more than an edge (a rectangle laid out to
// end where the banner begins may differ from it by float rounding).
bool Overlap(const Rect& a, const Rect& b) {
  constexpr float e = 0.01f;
  return a.x + e < b.x + b.width && b.x + e < a.x + a.width && a.y + e < b.y + b.height &&
         b.y + e < a.y + a.height;
}

std::string Show(const Rect& r) {
  return "[" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ", " +
         std::to_string(static_cast<int>(r.width)) + " x " + std::to_string(static_cast<int>(r.height)) + "]";
}

// The banner's area in screen pixels: the strips of both networks' top
// banners as the controller asks for them, and the bar behind them.
std::vector<Rect> BannerArea(const ScreenInfo& screen, DevicePlatform platform) {
  const Vec2 px{static_cast<float>(screen.width), static_cast<float>(screen.height)};
  const float bar = LayoutBannerBar(screen, platform).bannerHeight;
  return {AdmobBannerRect(px, sdk::AdSize::Banner(), sdk::AdPosition::Top),
          SecondBannerRect(px, sdk::BannerPosition::TopCenter),
          {0, px.y - bar, px.x, bar}};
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

TEST_F(ScreenLayout, NothingAPlayerReadsOrTapsLiesUnderTheBannerOnAnyScreenTheSettingsAccept) {
  PointerRouter router(engine);
  for (const char* scene : {"MainMenu", "LevelSelection", "GamePlay"}) {
    SCOPED_TRACE(scene);
    Load(scene);
    int checked = 0;
    for (const Screen& s : kScreens) {
      SCOPED_TRACE(s.what);
      Log settingsLog;
      auto lines = std::make_shared<MemorySink>();
      settingsLog.AddSink(lines);
      const sdk::sim::DeviceSettings d =
          sdk::sim::ParseDeviceSettings(Json{{"device", Json::parse(s.device)}}, settingsLog);
      ASSERT_TRUE(lines->Lines().empty()) << lines->Lines()[0];  // a device the settings accept
      device->screen = d.screen;
      const Vec2 px{static_cast<float>(d.screen.width), static_cast<float>(d.screen.height)};
      std::vector<Rect> banner = BannerArea(d.screen, d.platform);
      // What the window's overlay tells the UI when the banner shows.
      router.SetTopInset(TopInsetOf(px, banner));
      const float k = router.UnitsPerPixel();
      for (Rect& b : banner) b = {b.x * k, b.y * k, b.width * k, b.height * k};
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
        // Scaled to fit, not pushed off the bottom.
        EXPECT_GE(r->y, -0.5f) << g.path() << " at " << Show(*r) << " reaches below the screen";
      }
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
}  // namespace morva::flow_test
