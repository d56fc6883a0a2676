#pragma once
// The desktop front end: Morva in an SDL2 window with an OpenGL 3.3 core
// context (through libepoxy).
//
//   DesktopWindow::Open   makes the window and context, before the game is
//                         built, so a machine without a display (or without
//                         GL 3.3) can fall back to headless with one line;
//   WindowApp             the game in that window: the Device's screen
//                         follows the window's drawable size, every engine
//                         frame is drawn (3D view, UI, the simulated SDKs'
//                         overlay) and shown; keys F11 and Alt+Enter toggle
//                         fullscreen, F12 saves a screenshot (with the
//                         panels that are shown), F9 shows or hides the
//                         inspector (app/inspector.h), F3 the frame graph
//                         (app/frame_graph.h); closing the window ends the
//                         game normally.
//
// Played by a person (Run) the clock is real and the mouse or a touch screen
// drives the game through DesktopInput. Under the driver (AttachToDriver) the
// driver steps frames and posts the pointer events; the window draws the
// last frame of each command that advances time, and in between at most the
// display's rate of frames (every frame with --draw-every-frame), and
// answers the driver's screenshot command.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/desktop/desktop_input.h"
#include "app/desktop/sim_overlay.h"
#include "app/driver.h"
#include "app/frame_graph.h"
#include "app/game_app.h"
#include "platform/render/gl/frame_renderer.h"

namespace morva {

class DesktopWindow {
 public:
  static constexpr int kDefaultWidth = 1280, kDefaultHeight = 720;
  // The window and its context, or null with `reason` (no display, no GL 3.3).
  static std::unique_ptr<DesktopWindow> Open(std::string& reason);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  SDL_Window* window() const { return window_; }
  // The drawable size in pixels (what GL draws to and pointers are in).
  void DrawableSize(int& w, int& h) const;
  float Dpi() const;
  int RefreshRate() const;
  bool vsync() const { return vsync_; }
  void SetVsync(bool on);
  void ToggleFullscreen();
  // The window is made hidden, so that nothing shows before the game can
  // draw its first frame without a stall; this shows it.
  void Show();

 private:
  DesktopWindow() = default;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool vsync_ = false;
};

class WindowApp {
 public:
  // Takes the window for `app` (already Init'ed). Check ok(): false when the
  // renderer could not be built (one log line says why).
  WindowApp(GameApp& app, std::unique_ptr<DesktopWindow> window);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;
  bool ok() const { return renderer_ != nullptr; }

  // Plays in real time until the window is closed, the game quits, a stop
  // signal arrives or `--frames` frames have run. Returns the exit code.
  int Run();
  // Draws the frames the driver steps (see above) and serves its screenshot
  // command.
  void AttachToDriver(Driver& driver);

  // Writes the window's current picture to `dir/name.png`; the reply the
  // driver gives ({"ok", "path", "width", "height"} or an error).
  Json Screenshot(const std::string& name);
  // The same picture written to `file` (its folder must exist).
  Json ScreenshotTo(const std::filesystem::path& file);
  std::filesystem::path screenshotDir() const { return screenshotDir_; }
  // F10 saves a bug report: `save` gets the file to write (in the
  // screenshot folder) and answers the line to print.
  void SetBugReportHandler(std::function<std::string(const std::filesystem::path&)> save) {
    saveBugReport_ = std::move(save);
  }
  // Log lines of the window's own (the screenshot's) go through `write`
  // (a recording session notes them); by default straight to the log.
  void SetLogWriter(std::function<void(const std::string&)> write) { writeLog_ = std::move(write); }
  // Shows or hides the inspector (F9) and the frame graph (F3).
  void ShowPanels(bool inspector, bool frameGraph);
  // Which of the two are shown ({"inspector":..., "frameGraph":...}).
  Json Panels() const;

 private:
  std::function<std::string(const std::filesystem::path&)> saveBugReport_;
  std::function<void(const std::string&)> writeLog_;
  // Handles an event that is the window's own (keys, close, resize); true
  // when it was one.
  bool HandleOwnEvent(const SDL_Event& e);
  void UpdateScreen();
  void DrawFrame();  // the Render-phase system: draw and show
  void PresentDriverFrame(bool last);
  bool Drawable() const { return width_ > 1 && height_ > 1 && !minimized_; }
  void BuildDrawList(DrawList& list);

  GameApp& app_;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<gl::FrameRenderer> renderer_;
  std::unique_ptr<SimOverlay> overlay_;
  std::unique_ptr<DesktopInput> input_;
  std::unique_ptr<Inspector> inspector_;  // made when first shown
  FrameGraph graph_;
  bool showInspector_ = false, showGraph_ = false;
  std::filesystem::path screenshotDir_;
  int renderSystem_ = 0;
  int width_ = 0, height_ = 0;
  bool minimized_ = false, reportedHidden_ = false;
  bool closeRequested_ = false;
  std::chrono::steady_clock::time_point nextDriverDraw_{};  // under the driver: no draw before this
  bool windowInput_ = false;  // under the driver: the window's input reaches the game
  long framesDrawn_ = 0;      // under the driver: stepped frames drawn so far
  bool limitRate_ = false;    // sleep to the display's rate (vsync missing or not waiting)
  int quickFrames_ = 0;       // frames in a row that vsync did not hold back
};

// Where screenshots go: `--screenshot-dir`, else build/screenshots beside
// the assets of the checkout.
std::filesystem::path ScreenshotDirFor(const AppOptions& options);

}  // namespace morva
