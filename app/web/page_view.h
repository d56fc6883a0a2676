#pragma once
// The page's picture: a WebGL 2 context on the page's <canvas id="canvas">,
// whose drawing buffer has the canvas's CSS size times devicePixelRatio (the
// screen's own pixels), and the desktop's renderer drawing the game into it
// with the simulated SDKs' overlay on top. The Device's screen follows the
// canvas: at the start and whenever the page is resized or turned.
//
// In play the engine's render phase draws every frame; under the driver
// (AttachToDriver) the last frame of each command that advances time is
// drawn, and in between at most one every 1/30 s of wall time (every frame
// with the page's `?every-frame`), as the desktop window does, so a
// screenshot after a step shows the current frame.
#include <emscripten/html5.h>

#include <functional>
#include <memory>
#include <string>

#include "app/desktop/sim_overlay.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "platform/render/gl/frame_renderer.h"

namespace morva {

class PageView {
 public:
  // The context and the renderer, or null with `reason`. `driven`: the
  // driver steps the frames (and the canvas keeps its picture between them
  // for a screenshot); otherwise the engine's render phase draws.
  static std::unique_ptr<PageView> Open(GameApp& app, bool driven, std::string& reason);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Matches the drawing buffer and the Device's screen to the canvas's
  // size on the page now; true when it changed.
  bool FollowPageSize();
  // Draws the current state of the game.
  void Draw();
  // Under the driver: draws the frames its commands step (see above);
  // `eachFrame` runs after each stepped frame, before it is drawn.
  void AttachToDriver(Driver& driver, std::function<void()> eachFrame = {});

  int width() const { return width_; }
  int height() const { return height_; }
  long framesDrawn() const { return framesDrawn_; }
  // The simulated SDKs' cards and banners: pointers go to it first.
  SimOverlay& overlay() { return *overlay_; }

 private:
  PageView(GameApp& app, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : app_(app), context_(context) {}
  void PresentDriverFrame(bool last);

  GameApp& app_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
  std::unique_ptr<gl::FrameRenderer> renderer_;
  std::unique_ptr<SimOverlay> overlay_;
  int renderSystem_ = 0;
  int width_ = 0, height_ = 0;
  long framesDrawn_ = 0;
  double nextDriverDraw_ = 0;  // under the driver: no in-between draw before this (ms)
};

}  // namespace morva
