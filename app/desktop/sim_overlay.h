#pragma once
// The simulated SDKs drawn over the game on the desktop, and their buttons.
//
//   ad card        while an AdMob interstitial or rewarded ad, or a second
//                  network ad, is showing: an opaque full-screen card
//                  (nothing of the game shows through) with the
//                  network's name, the format, the unit or placement, the
//                  seconds left when the ad closes on its own, and buttons:
//                    AdMob           "Close" (and "Earn reward" on a
//                                    rewarded ad in driver mode, where the
//                                    reward waits for the viewer)
//                    second network  "Skip" (and "Finish" in driver mode,
//                                    where the ad never ends on its own)
//   banner strip   each visible banner in its simulated size (dp, one dp
//                  being the screen height / 411, as on a 1080-pixel phone
//                  at 420 dpi) at its simulated position; a tap is the
//                  AdMob simulator's click (the second network's banner
//                  takes the tap and does nothing)
//   rating dialog  while the review simulator shows its prompt: "Rate",
//                  "Later" and "Don't ask again" (answers rate, later,
//                  never); after "Rate", the simulator's line saying which
//                  store page a phone would open, for a few seconds
//
// Every button goes through the simulator's own path, the one the driver's
// `sdk` command takes, so the game gets exactly the events it expects (in
// the next frame) and the simulator's reward rule holds: closing a rewarded
// ad before it has paid pays nothing.
//
// A card or the dialog takes every pointer down (even off its buttons);
// the banner strip takes downs on it. A button acts on the up of the press
// that began on it, when the up is still on it. Layout is in screen pixels
// (origin bottom-left), scaled with the screen height.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/draw_list.h"
#include "platform/sdk/admob.h"
#include "platform/sdk/second_network.h"

namespace morva {

// Where a banner's strip lies on a screen of `screenPx` (pixels, origin
// bottom-left): AdMob's of `size` at `position`, and the second network's
// standard 320 x 50 banner at its position. The screens' layouts keep what a
// player reads or taps out of these.
Rect AdmobBannerRect(Vec2 screenPx, sdk::AdSize size, sdk::AdPosition position);
Rect SecondBannerRect(Vec2 screenPx, sdk::BannerPosition position);
// How far down from the top of a screen of `screenPx` the top areas `areas`
// (pixels, origin bottom-left) reach: what the screens' content keeps below
// (PointerRouter::SetTopInset). 0 without areas, at most the screen height.
float TopInsetOf(Vec2 screenPx, const std::vector<Rect>& areas);

class SimOverlay {
 public:
  explicit SimOverlay(Engine& engine);

  // Appends what is up now to `list` (over what is already there), and
  // sets the UI's top inset to the banner area (see BannerArea) so that the
  // next frame's screens lie below it.
  void Build(DrawList& list, Vec2 screenPx);
  // A pointer event (screen pixels); true when the overlay takes it.
  bool HandlePointer(const PointerEvent& event);

  // The visible banners' strips on a screen of `screenPx` (for tests and
  // the window's layout).
  std::vector<Rect> BannerRects(Vec2 screenPx);
  // What the banner takes on the screen now: the visible banners' strips and
  // the ad controller's bar behind them while it is shown (pixels).
  std::vector<Rect> BannerArea(Vec2 screenPx);
  // True while a card or the rating dialog is up.
  bool Modal();

 private:
  enum class Action {
    None,
    AdmobClose,
    AdmobEarn,
    SecondSkip,
    SecondFinish,
    Rate,
    Later,
    Never,
    AdmobBanner,
    SecondBanner
  };
  struct Element {
    Rect rect;
    Action action = Action::None;
  };
  struct Composed {
    bool modal = false;
    DrawList list;
    std::vector<Element> targets;  // buttons and banner strips, topmost last
  };

  Composed Compose(Vec2 screenPx);
  void ComposeCard(Composed& out, Vec2 screen);
  void ComposeDialog(Composed& out, Vec2 screen);
  void ComposeStoreNotice(Composed& out, Vec2 screen, const std::string& notice);
  void ComposeBanners(Composed& out, Vec2 screen);
  Vec2 Screen() const;
  double Now() const;
  void Perform(Action action);
  static Action TargetAt(const Composed& c, Vec2 at);

  Engine& engine_;
  std::optional<Vec2> lastScreen_;
  // The show the card is about (network, ad and show) and when it was first
  // seen, for the countdown.
  std::string seenShow_;
  double seenAt_ = 0;
  std::map<int, Action> pressed_;  // pointers whose down was taken, with the button they pressed
};

}  // namespace morva
