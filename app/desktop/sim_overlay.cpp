/*
 * Draws the simulated ads, the rating dialog and the store notice over the game, and turns presses
 * on them into named simulator actions. Nothing drawn is kept: Compose reads the simulators afresh
 * and lays out the picture together with its touch targets, so Build, which uses the picture, and
 * HandlePointer, which uses the targets, follow the same layout. What lasts between calls is the
 * last drawn screen size, the presses taken and the start of the card's countdown. A press goes
 * from HandlePointer through TargetAt to Perform, and the next Compose shows its result.
 */
#include "app/desktop/sim_overlay.h"

#include <algorithm>
#include <cmath>

#include "ads/plexo_admb_ads_controller.h"
#include "platform/device/device.h"
#include "platform/sdk/sim/simulators.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

using sdk::sim::AdFormat;
using sdk::sim::Simulators;

// Pixels per dp of a banner: a phone 1080 pixels high at 420 dpi is 411 dp
// high, so a banner takes the same share of the height as there.
constexpr float kDpPerScreenHeight = 1080.0f * 160 / 420;
// The second network's banner has the standard banner size.
constexpr sdk::AdSize kSecondBannerSize{320, 50};
constexpr const char* kSecondNetworkName = "Second network";

// A full-screen ad hides the game completely, as the phone's own ad screen does.
constexpr Color kCard{0.07f, 0.07f, 0.09f, 1};
// Partly transparent, so the game still shows around the rating dialog, unlike behind kCard.
constexpr Color kDim{0, 0, 0, 0.6f};
constexpr Color kPanel{0.97f, 0.97f, 0.97f, 1};
constexpr Color kPrimary{0.22f, 0.45f, 0.85f, 1};
constexpr Color kSecondary{0.35f, 0.37f, 0.4f, 1};
constexpr Color kBanner{0.95f, 0.95f, 0.92f, 1};
constexpr Color kDark{0.1f, 0.1f, 0.12f, 1};
constexpr Color kGrey{0.65f, 0.66f, 0.7f, 1};
constexpr Color kAmber{1, 0.75f, 0.3f, 1};

void Text(DrawList& list, Rect r, std::string text, float size, Color color) {
  list.Add(DrawText{r, std::move(text), size, color, "center"});
}

// A line of text across the whole width, centred on height `y`.
void Line(DrawList& list, Vec2 screen, float y, std::string text, float size, Color color) {
  // The box is twice the text size high, so its middle is `y`: size 30 at y 500 spans 470 to 530.
  Text(list, {0, y - size, screen.x, size * 2}, std::move(text), size, color);
}

// An axis with neither flag set is centred; top wins over bottom and left over right. With y
// growing upwards, a top strip starts at screen height minus its own: 840 x 131.25 at the top of
// 1920 x 1080 lies at x 540, y 948.75.
Rect Place(Vec2 screen, float w, float h, bool top, bool bottom, bool left, bool right) {
  float x = left ? 0 : right ? screen.x - w : (screen.x - w) / 2;
  float y = top ? screen.y - h : bottom ? 0 : (screen.y - h) / 2;
  return {x, y, w, h};
}

}  // namespace

Rect AdmobBannerRect(Vec2 screen, sdk::AdSize size, sdk::AdPosition p) {
  using P = sdk::AdPosition;
  // On a 1080-pixel-high screen this is 2.625 pixels per dp, so a 320 x 50 banner becomes 840 x
  // 131.25 pixels. The width scales with the screen's height too, which keeps the banner's
  // proportions.
  const float px = screen.y / kDpPerScreenHeight;
  const float w = static_cast<float>(size.width) * px, h = static_cast<float>(size.height) * px;
  return Place(screen, w, h, p == P::Top || p == P::TopLeft || p == P::TopRight,
               p == P::Bottom || p == P::BottomLeft || p == P::BottomRight,
               p == P::TopLeft || p == P::BottomLeft, p == P::TopRight || p == P::BottomRight);
}

Rect SecondBannerRect(Vec2 screen, sdk::BannerPosition p) {
  using P = sdk::BannerPosition;
  const float px = screen.y / kDpPerScreenHeight;
  const float w = static_cast<float>(kSecondBannerSize.width) * px;
  const float h = static_cast<float>(kSecondBannerSize.height) * px;
  return Place(screen, w, h, p == P::TopCenter || p == P::TopLeft || p == P::TopRight,
               p == P::BottomCenter || p == P::BottomLeft || p == P::BottomRight,
               p == P::TopLeft || p == P::BottomLeft, p == P::TopRight || p == P::BottomRight);
}

float TopInsetOf(Vec2 screen, const std::vector<Rect>& areas) {
  float inset = 0;
  // A rectangle's y is its lower edge, so the one reaching furthest down decides: a strip at y
  // 948.75 on a 1080-pixel screen gives 131.25. Rectangles without width or height are skipped, or
  // an empty one at y 0 would claim the whole screen.
  for (const Rect& r : areas)
    if (r.width > 0 && r.height > 0) inset = std::max(inset, screen.y - r.y);
  return std::clamp(inset, 0.0f, screen.y);
}

SimOverlay::SimOverlay(Engine& engine) : engine_(engine) {}

// Pointer events carry no screen size, so hits are tested against the size Build last drew with;
// the device's size and then a fixed one stand in until the first Build.
Vec2 SimOverlay::Screen() const {
  if (lastScreen_) return *lastScreen_;
  if (const Device* d = engine_.Service<Device>())
    return {static_cast<float>(d->screen.width), static_cast<float>(d->screen.height)};
  return {1280, 720};
}

// The countdown's start and its remaining time must both be read from here, as the two clocks need
// not agree. The simulators' own clock is preferred.
double SimOverlay::Now() const {
  const Simulators* s = engine_.Service<Simulators>();
  return s && s->pump ? s->pump->now() : engine_.time().realtimeSinceStartup();
}

void SimOverlay::Build(DrawList& list, Vec2 screenPx) {
  // Stored before anything else, so that pointer events arriving after this frame are tested
  // against the layout it shows.
  lastScreen_ = screenPx;
  if (auto* router = engine_.Service<PointerRouter>())
    router->SetTopInset(TopInsetOf(screenPx, BannerArea(screenPx)));
  Composed c = Compose(screenPx);
  for (DrawItem& item : c.list.items) list.items.push_back(std::move(item));
}

// Composes the banners into a throwaway result and keeps the target rectangles, so the answer
// cannot differ from the strips drawn.
std::vector<Rect> SimOverlay::BannerRects(Vec2 screenPx) {
  Composed c;
  ComposeBanners(c, screenPx);
  std::vector<Rect> out;
  for (const Element& e : c.targets) out.push_back(e.rect);
  return out;
}

std::vector<Rect> SimOverlay::BannerArea(Vec2 screenPx) {
  std::vector<Rect> area = BannerRects(screenPx);
  const PlexoAdmbAdsController* ads = PlexoAdmbAdsController::instance(engine_);
  // The bar counts only when the ad controller, the router and the bar itself exist and the bar is
  // active along with its parents; without a screen rectangle it adds nothing.
  const GameObject* bar = ads ? ads->bannerBackgroundGo.Get() : nullptr;
  const PointerRouter* router = engine_.Service<PointerRouter>();
  if (bar && router && bar->activeInHierarchy())
    if (std::optional<Rect> r = router->ScreenRectOf(*bar)) area.push_back(*r);
  return area;
}

// Not a pure query: composing a card can start the countdown, and composing without one resets it.
bool SimOverlay::Modal() { return Compose(Screen()).modal; }

// Order matters: later items cover earlier ones, and targets are searched from the last. The
// dialog is left out while a card is up, so a rating prompt appears once the ad is gone.
SimOverlay::Composed SimOverlay::Compose(Vec2 screen) {
  Composed c;
  ComposeBanners(c, screen);
  ComposeCard(c, screen);
  if (!c.modal) ComposeDialog(c, screen);
  return c;
}

void SimOverlay::ComposeBanners(Composed& out, Vec2 screen) {
  Simulators* s = engine_.Service<Simulators>();
  if (!s) return;
  auto strip = [&](Rect r, const std::string& label, Action action) {
    out.list.Add(DrawRect{r, kBanner});
    // The label takes 36% of the strip's height, but at least 12 pixels: 131.25 gives 47.25, while
    // a 20-pixel strip would give 7.2 and gets 12.
    Text(out.list, r, label, std::max(12.0f, r.height * 0.36f), kDark);
    out.targets.push_back({r, action});
  };
  if (s->admob)
    for (auto& banner : s->admob->VisibleBanners())
      strip(AdmobBannerRect(screen, banner->state.size, banner->state.position),
            "Test ad \xC2\xB7 AdMob banner " + std::to_string(banner->state.size.width) + "\xC3\x97" +
                std::to_string(banner->state.size.height),
            Action::AdmobBanner);
  if (s->second && s->second->bannerVisible())
    strip(SecondBannerRect(screen, s->second->bannerPosition()),
          std::string("Test ad \xC2\xB7 ") + kSecondNetworkName + " banner", Action::SecondBanner);
}

// One card at most: an AdMob ad comes before the second network's.
void SimOverlay::ComposeCard(Composed& out, Vec2 screen) {
  Simulators* s = engine_.Service<Simulators>();
  if (!s) return;
  std::string show, network, format, unit;
  bool rewarded = false, autoClose = false;
  double closesAfter = 0;
  std::vector<std::pair<std::string, Action>> buttons;
  if (auto ad = s->admob ? s->admob->Showing() : nullptr) {
    rewarded = ad->state.format == AdFormat::Rewarded;
    // The show number is part of the key, so showing the same ad again restarts the countdown.
    show = "admob:" + std::to_string(ad->state.id) + ":" + std::to_string(ad->state.showGen);
    network = "AdMob";
    format = rewarded ? "Rewarded video" : "Interstitial";
    unit = ad->ad().unitId();
    const auto& set = s->admob->settings();
    autoClose = !s->driverMode && set.autoClose;
    // The event delay is added to the closing time, so the countdown covers both waits.
    closesAfter = set.autoCloseSeconds + set.eventDelaySeconds;
    if (rewarded && s->driverMode && !ad->state.earned && !ad->state.rewardPaid)
      buttons.push_back({"Earn reward", Action::AdmobEarn});
    buttons.push_back({"Close", Action::AdmobClose});
  } else if (std::string placement = s->second ? s->second->Showing() : ""; !placement.empty()) {
    rewarded = placement == "rewardedVideo";
    show = "second:" + placement;
    network = kSecondNetworkName;
    format = rewarded ? "Rewarded video" : "Interstitial";
    unit = "placement \"" + placement + "\"";
    const auto& set = s->second->settings();
    autoClose = !s->driverMode && set.autoClose;
    closesAfter = set.autoCloseSeconds + set.eventDelaySeconds;
    buttons.push_back({"Skip", Action::SecondSkip});
    if (s->driverMode) buttons.push_back({"Finish", Action::SecondFinish});
  } else {
    // The second network's key holds just the placement, so a repeated show is told apart by this
    // reset; without it the old countdown would carry on.
    seenShow_.clear();
    return;
  }
  // The start time is taken once per show. Setting it on each compose would hold the countdown at
  // its full length.
  if (show != seenShow_) {
    seenShow_ = show;
    seenAt_ = Now();
  }

  out.modal = true;
  const float u = screen.y / 1080;
  out.list.Add(DrawRect{{0, 0, screen.x, screen.y}, kCard});
  Line(out.list, screen, screen.y * 0.90f, "Test ad \xC2\xB7 simulated", 30 * u, kGrey);
  Line(out.list, screen, screen.y * 0.74f, network, 84 * u, Color::White());
  Line(out.list, screen, screen.y * 0.62f, format, 54 * u, Color::White());
  Line(out.list, screen, screen.y * 0.54f, unit, 30 * u, kGrey);
  std::string timing;
  if (autoClose) {
    // Rounded up for display: closing after 5 s with 3.2 s gone leaves 1.8 and reads "2 s". This
    // is text alone; reaching zero here closes nothing.
    const double left = closesAfter - (Now() - seenAt_);
    timing = left > 0 ? "Closes by itself in " + std::to_string(static_cast<int>(std::ceil(left))) + " s"
                      : "Closing\xE2\x80\xA6";
  } else {
    timing = s->driverMode ? "Driver mode: it closes when told" : "It stays until closed";
  }
  Line(out.list, screen, screen.y * 0.44f, timing, 44 * u, kAmber);
  if (rewarded)
    Line(out.list, screen, screen.y * 0.36f, "The reward comes only from a video watched to its end", 30 * u,
         kGrey);

  const float bw = 340 * u, bh = 120 * u, gap = 40 * u;
  // Both branches above add a button, so the unsigned `size() - 1` cannot wrap. Two buttons at
  // 1080 pixels high make 2 x 340 + 40 = 720, starting at x 600 on a 1920-pixel width.
  const float row = static_cast<float>(buttons.size()) * bw + static_cast<float>(buttons.size() - 1) * gap;
  float x = (screen.x - row) / 2;
  for (size_t i = 0; i < buttons.size(); ++i, x += bw + gap) {
    const Rect r{x, screen.y * 0.14f, bw, bh};
    // The last button gets the primary colour: "Close" for AdMob, "Finish" in driver mode or else
    // "Skip" for the second network.
    out.list.Add(DrawRect{r, i + 1 == buttons.size() ? kPrimary : kSecondary});
    Text(out.list, r, buttons[i].first, 44 * u, Color::White());
    out.targets.push_back({r, buttons[i].second});
  }
}

void SimOverlay::ComposeDialog(Composed& out, Vec2 screen) {
  Simulators* s = engine_.Service<Simulators>();
  if (!s || !s->review) return;
  if (!s->review->promptShowing()) {
    // The notice leaves `modal` false and adds no target, so presses pass through it to the game.
    ComposeStoreNotice(out, screen, s->review->storeNotice());
    return;
  }
  out.modal = true;
  const float u = screen.y / 1080;
  out.list.Add(DrawRect{{0, 0, screen.x, screen.y}, kDim});
  const float pw = 1040 * u, ph = 600 * u;
  const Rect panel{(screen.x - pw) / 2, (screen.y - ph) / 2, pw, ph};
  out.list.Add(DrawRect{panel, kPanel});
  // `fromTop` is in units of a 1080-pixel-high screen and is scaled here, whereas `size` must come
  // in already scaled. The text's middle lies `fromTop` below the panel's top edge.
  auto row = [&](float fromTop, float size, std::string text, Color color) {
    Text(out.list, {panel.x, panel.y + ph - fromTop * u - size, pw, size * 2}, std::move(text), size, color);
  };
  row(90, 60 * u, "Enjoying Morva?", kDark);
  row(175, 34 * u, "Rate it on the store \xE2\x80\x94 it helps a lot.", kSecondary);
  row(290, 80 * u, "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85", kAmber);
  struct B {
    const char* label;
    Action action;
    Color color;
  };
  const B buttons[] = {{"Rate", Action::Rate, kPrimary},
                       {"Later", Action::Later, kSecondary},
                       {"Don't ask again", Action::Never, kSecondary}};
  const float bw = 320 * u, bh = 110 * u, gap = 20 * u;
  // Three buttons and two gaps take 1000 of the panel's 1040 units, which leaves 20 at each side.
  float x = panel.x + (pw - 3 * bw - 2 * gap) / 2;
  for (const B& b : buttons) {
    const Rect r{x, panel.y + 50 * u, bw, bh};
    out.list.Add(DrawRect{r, b.color});
    Text(out.list, r, b.label, 34 * u, Color::White());
    out.targets.push_back({r, b.action});
    x += bw + gap;
  }
}

// After "Rate": one line, for a few seconds, saying which store page a
// phone would open. It takes no input.
void SimOverlay::ComposeStoreNotice(Composed& out, Vec2 screen, const std::string& notice) {
  if (notice.empty()) return;
  const float u = screen.y / 1080;
  const Rect strip{screen.x * 0.1f, screen.y * 0.45f, screen.x * 0.8f, 110 * u};
  out.list.Add(DrawRect{strip, kDark});
  Text(out.list, strip, notice, 40 * u, Color::White());
}

SimOverlay::Action SimOverlay::TargetAt(const Composed& c, Vec2 at) {
  // Backwards, because targets are added from the bottom up and the topmost one must win.
  for (auto it = c.targets.rbegin(); it != c.targets.rend(); ++it)
    if (it->rect.Contains(at)) {
      // Under a card or dialog, the banner strips are covered.
      if (c.modal && (it->action == Action::AdmobBanner || it->action == Action::SecondBanner)) continue;
      return it->action;
    }
  return Action::None;
}

bool SimOverlay::HandlePointer(const PointerEvent& event) {
  auto pressed = pressed_.find(event.id);
  switch (event.phase) {
    case PointerPhase::Down: {
      Composed c = Compose(Screen());
      const Action hit = TargetAt(c, event.position);
      if (!c.modal && hit == Action::None) {
        // The game gets this press, so an entry left under the same id must go, or the overlay
        // would take the press's moves and its up.
        pressed_.erase(event.id);
        return false;
      }
      // Stored even when the hit is None: a press beside the buttons of a card must keep its later
      // moves and its up from the game as well.
      pressed_[event.id] = hit;
      return true;
    }
    case PointerPhase::Move:
      return pressed != pressed_.end();
    case PointerPhase::Up: {
      if (pressed == pressed_.end()) return false;
      const Action action = pressed->second;
      pressed_.erase(pressed);
      // The layout is composed again because it may have changed since the down. If the ad closed
      // meanwhile, "Close" is no longer there and nothing is performed, yet the up is still taken.
      if (action != Action::None && TargetAt(Compose(Screen()), event.position) == action) Perform(action);
      return true;
    }
  }
  return false;
}

void SimOverlay::Perform(Action action) {
  Simulators* s = engine_.Service<Simulators>();
  if (!s) return;
  const char* name = nullptr;
  switch (action) {
    case Action::AdmobClose:
      name = "admob.close";
      break;
    case Action::AdmobEarn:
      name = "admob.earn";
      break;
    case Action::SecondSkip:
      name = "second.skip";
      break;
    case Action::SecondFinish:
      name = "second.finish";
      break;
    case Action::Rate:
      name = "review.rate";
      break;
    case Action::Later:
      name = "review.later";
      break;
    case Action::Never:
      name = "review.never";
      break;
    case Action::AdmobBanner:
      name = "admob.click";
      break;
    // Returns before any simulator is called, so the tap on this banner is taken without an event
    // or a call to `onPlayerAction`.
    case Action::SecondBanner:
    case Action::None:
      return;
  }
  std::string error;
  if (!PlayerAction(*s, name, error)) {
    engine_.log().Write("SimOverlay: " + error);
    return;
  }
  // Reached only when the simulators accepted the action, so a listener does not hear of refused
  // ones; those go to the log.
  if (s->onPlayerAction) s->onPlayerAction(name);
}

}  // namespace morva
