#include "app/desktop/window_app.h"

#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <thread>

#include "app/desktop/link_opener.h"
#include "app/inspector.h"
#include "imports/imports.h"
#include "platform/audio/sdl/sdl_mixer_backend.h"
#include "platform/core/background.h"
#include "platform/render/gl/png_writer.h"
#include "platform/render/ui_draw.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::atomic<bool> gWindowStop{false};
extern "C" void OnWindowStopSignal(int) { gWindowStop.store(true); }

// Screenshot names become file names: letters, digits, '-', '_' and '.'
// (not leading), nothing that could leave the folder.
bool IsSafeName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

}  // namespace

std::filesystem::path ScreenshotDirFor(const AppOptions& options) {
  if (!options.screenshotDir.empty()) return options.screenshotDir;
  return ResolveAssetsDir(options).parent_path() / "build" / "screenshots";
}

// ---------------------------------------------------------------- window

std::unique_ptr<DesktopWindow> DesktopWindow::Open(std::string& reason) {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    reason = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // our own handlers end the loop
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = std::string("no display (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Without a display SDL falls back to drivers that draw nowhere; they
  // count as no display unless asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(wanted && driver == wanted)) {
    reason = "no display (SDL found only its '" + driver + "' video driver)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  std::unique_ptr<DesktopWindow> w(new DesktopWindow());
  w->window_ = SDL_CreateWindow(
      "Morva", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWidth, kDefaultHeight,
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!w->window_) {
    reason = std::string("no window (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    reason = std::string("no OpenGL 3.3 core context (") + SDL_GetError() + ")";
    return nullptr;  // the destructor closes the window
  }
  if (epoxy_gl_version() < 33) {
    reason = "OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
             std::to_string(epoxy_gl_version() % 10) + " is older than 3.3";
    return nullptr;
  }
  w->SetVsync(true);
  return w;
}

DesktopWindow::~DesktopWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopWindow::DrawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

float DesktopWindow::Dpi() const {
  float ddpi = 0;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) return ddpi;
  return 96;
}

int DesktopWindow::RefreshRate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

void DesktopWindow::SetVsync(bool on) { vsync_ = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 && on; }

void DesktopWindow::Show() { SDL_ShowWindow(window_); }

void DesktopWindow::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// ------------------------------------------------------------------ game

WindowApp::WindowApp(GameApp& app, std::unique_ptr<DesktopWindow> window)
    : app_(app), window_(std::move(window)), screenshotDir_(ScreenshotDirFor(app.options())) {
  Engine& engine = app_.engine();
  std::string error;
  auto renderer = std::make_unique<gl::FrameRenderer>(engine.log(), kFontFile, error);
  if (!renderer->ok()) {
    engine.log().Write("Render: the renderer could not be built: " + error);
    return;
  }
  // The shader variants of the first frames are built while the window is
  // still hidden, so the first frame it shows is not a stall.
  int w = 0, h = 0;
  window_->DrawableSize(w, h);
  renderer->Prepare(engine, app_.device().qualityLevel(), w, h);
  window_->Show();
  renderer_ = std::move(renderer);
  overlay_ = std::make_unique<SimOverlay>(engine);
  SimOverlay* overlay = overlay_.get();
  input_ = std::make_unique<DesktopInput>(
      engine, [overlay](const PointerEvent& e) { return overlay->HandlePointer(e); });
  input_->setRelativeMouse = [](bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); };
  // Links go to the desktop's opener too, after the journal has recorded
  // them; under the driver they are only recorded.
  if (!app_.options().driver) OpenLinksOnDesktop(app_.device(), engine);
  app_.device().platform = DevicePlatform::Desktop;
  UpdateScreen();
  renderSystem_ = engine.AddSystem(Phase::Render, [this] { DrawFrame(); });
  // Before any work comes (the first scene's requests): the frames' drawing
  // keeps the cores the workers would take.
  BackgroundWorkers::Of(engine).LimitThreads(BackgroundWorkers::kBesideFrames);
}

WindowApp::~WindowApp() {
  app_.engine().SetFrameProbe(nullptr);
  if (renderSystem_) app_.engine().RemoveSystem(renderSystem_);
  // GL objects go while the context is still current.
  renderer_.reset();
}

void WindowApp::UpdateScreen() {
  int w = 0, h = 0;
  window_->DrawableSize(w, h);
  minimized_ = (SDL_GetWindowFlags(window_->window()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  width_ = w, height_ = h;
  if (!Drawable()) {
    if (!reportedHidden_)
      app_.engine().log().Write("Window: " +
                                std::string(minimized_ ? "minimized"
                                                       : "too small to draw (" + std::to_string(w) + "x" +
                                                             std::to_string(h) + ")") +
                                "; the game runs on without drawing");
    reportedHidden_ = true;
    return;
  }
  reportedHidden_ = false;
  ScreenInfo& s = app_.device().screen;
  s.width = w;
  s.height = h;
  s.dpi = window_->Dpi();
  s.safeArea = {0, 0, static_cast<float>(w), static_cast<float>(h)};
}

bool WindowApp::HandleOwnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closeRequested_ = true;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
      UpdateScreen();
      return true;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e.key.keysym.sym;
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      if (e.key.repeat)
        return key == SDLK_F11 || key == SDLK_F12 || key == SDLK_F10 || key == SDLK_F9 || key == SDLK_F3 ||
               (alt && key == SDLK_RETURN);
      if (key == SDLK_F9 || key == SDLK_F3) {
        ShowPanels(showInspector_ != (key == SDLK_F9), showGraph_ != (key == SDLK_F3));
        return true;
      }
      if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
        window_->ToggleFullscreen();
        return true;
      }
      if (key == SDLK_F12) {
        char stamp[32];
        std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "morva-%Y%m%d-%H%M%S", std::localtime(&now));
        Json r = Screenshot(stamp);
        const std::string line = r.value("ok", false)
                                     ? "Screenshot: " + r["path"].get<std::string>()
                                     : "Screenshot: " + r.value("error", std::string("failed"));
        if (writeLog_)
          writeLog_(line);
        else
          app_.engine().log().Write(line);
        return true;
      }
      if (key == SDLK_F10) {
        char stamp[48];
        std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "morva-%Y%m%d-%H%M%S.replay.jsonl", std::localtime(&now));
        // Printed, not logged: the log is part of the state the report replays.
        std::cerr << "morva: "
                  << (saveBugReport_ ? saveBugReport_(screenshotDir_ / stamp)
                                     : "no session is being recorded")
                  << '\n';
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void WindowApp::BuildDrawList(DrawList& list) {
  Engine& engine = app_.engine();
  if (const PointerRouter* router = engine.Service<PointerRouter>()) BuildUiDrawList(engine, *router, list);
  const Vec2 screen{static_cast<float>(width_), static_cast<float>(height_)};
  overlay_->Build(list, screen);
  if (showInspector_) BuildInspectorPanel(InspectorRows(inspector_->Report()), list, screen);
  if (showGraph_) graph_.Build(list, screen);
}

void WindowApp::ShowPanels(bool inspector, bool frameGraph) {
  Engine& engine = app_.engine();
  if (inspector && !inspector_) inspector_ = std::make_unique<Inspector>(engine, app_.events());
  showInspector_ = inspector;
  // The graph watches the frames only while it is shown.
  if (frameGraph != showGraph_) graph_.Clear();
  showGraph_ = frameGraph;
  engine.SetFrameProbe(frameGraph ? &graph_ : nullptr);
}

Json WindowApp::Panels() const { return {{"inspector", showInspector_}, {"frameGraph", showGraph_}}; }

void WindowApp::DrawFrame() {
  if (!Drawable()) return;
  if (showGraph_) graph_.DrawBegan();
  DrawList list;
  BuildDrawList(list);
  const gl::SceneStats stats =
      renderer_->Render(app_.engine(), app_.device().qualityLevel(), list, width_, height_);
  if (showGraph_) {
    graph_.DrawEnded();
    Engine& engine = app_.engine();
    // One draw call per mesh drawn and per item of the 2D layer.
    graph_.SetCounters({ImportsOf(engine).http().inFlight(), engine.mainThread().jobsInFlight(),
                        stats.objects + static_cast<int>(list.items.size()), engine.objects().liveCount()});
  }
  SDL_GL_SwapWindow(window_->window());
}

Json WindowApp::Screenshot(const std::string& name) {
  if (!IsSafeName(name))
    return {{"ok", false}, {"error", "a screenshot name is letters, digits, '-', '_' or '.'"}};
  return ScreenshotTo(screenshotDir_ / (name + ".png"));
}

Json WindowApp::ScreenshotTo(const std::filesystem::path& file) {
  if (!Drawable()) return {{"ok", false}, {"error", "the window is too small or minimized to draw"}};
  // Draws the current state again (nothing moves between frames) and reads
  // it back before it is shown.
  DrawList list;
  BuildDrawList(list);
  renderer_->Render(app_.engine(), app_.device().qualityLevel(), list, width_, height_);
  std::vector<uint8_t> pixels = renderer_->ReadPixels(width_, height_);
  std::string error;
  if (!gl::WritePng(file, width_, height_, pixels, error)) return {{"ok", false}, {"error", error}};
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(file, ec);
  return {{"ok", true}, {"path", (ec ? file : shown).string()}, {"width", width_}, {"height", height_}};
}

void WindowApp::AttachToDriver(Driver& driver) {
  window_->SetVsync(false);  // the driver steps as fast as it asks
  driver.SetScreenshotHandler([this](const std::string& name, const std::filesystem::path& file) {
    return name.empty() ? ScreenshotTo(file) : Screenshot(name);
  });
  // The driver decides which stepped frames are drawn, so the engine's
  // render phase does not draw on its own.
  if (renderSystem_) app_.engine().RemoveSystem(renderSystem_);
  renderSystem_ = 0;
  driver.SetFramePresenter([this](bool last) { PresentDriverFrame(last); });
  driver.SetPanelsHandler([this](const Json& cmd) {
    const Json shown = Panels();
    ShowPanels(cmd.value("inspector", shown["inspector"].get<bool>()),
               cmd.value("frameGraph", shown["frameGraph"].get<bool>()));
    return Panels();
  });
  driver.SetWindowInput([this](bool on) { windowInput_ = on; });
  driver.SetWindowState([this] {
    return Json{{"framesDrawn", framesDrawn_}, {"drawEveryFrame", app_.options().drawEveryFrame}};
  });
}

void WindowApp::PresentDriverFrame(bool last) {
  using clock = std::chrono::steady_clock;
  const auto now = clock::now();
  SDL_Event e;
  if (windowInput_ && input_) {
    // The window's own input, let in by the driver: every frame, as in play
    // (the stick's look does not move: the driver's frames have no wall time).
    while (SDL_PollEvent(&e))
      if (!HandleOwnEvent(e)) input_->HandleEvent(e, width_, height_);
    input_->BeginFrame(0);
  }
  if (!last && !app_.options().drawEveryFrame && now < nextDriverDraw_) return;
  // Otherwise the driver owns input; the window only keeps itself alive.
  while (SDL_PollEvent(&e)) HandleOwnEvent(e);
  if (closeRequested_ && !app_.device().quitRequested()) app_.device().Quit();
  DrawFrame();
  ++framesDrawn_;
  // Between a command's last frames, at most the display's rate, and never
  // more than a third of the wall time when one draw is slow (a software
  // renderer on a small machine): the steps the driver asked for go on.
  const auto spent = clock::now() - now;
  const auto period = std::chrono::microseconds(1'000'000 / std::max(24, window_->RefreshRate()));
  nextDriverDraw_ = now + std::max<clock::duration>(period, spent * 3);
}

int WindowApp::Run() {
  std::signal(SIGINT, OnWindowStopSignal);
  std::signal(SIGTERM, OnWindowStopSignal);
  InstallSdlMixerAudio(app_.engine(), ResolveAssetsDir(app_.options()) / "audio");
  app_.Start();
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  auto next = last;
  if (!window_->vsync()) {
    limitRate_ = true;
    app_.engine().log().Write("Window: no vsync; pacing to the display's rate");
  }
  const std::optional<long> frames = app_.options().frames;
  long frame = 0;
  while (!gWindowStop.load() && !closeRequested_ && !app_.device().quitRequested()) {
    if (frames && frame++ >= *frames) break;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (!HandleOwnEvent(e)) input_->HandleEvent(e, width_, height_);
    if (closeRequested_) break;
    auto now = clock::now();
    input_->BeginFrame(std::chrono::duration<float>(now - last).count());
    last = now;
    app_.engine().Tick();  // draws and shows the frame in its render phase
    // With working vsync the swap has already waited for the display. When
    // it does not wait (no vsync, a display that ignores it, minimized or
    // too small to draw) sleep to the display's rate so an idle menu does
    // not spin a core.
    const auto period = std::chrono::microseconds(1'000'000 / std::max(24, window_->RefreshRate()));
    now = clock::now();
    if (!limitRate_ && window_->vsync() && Drawable()) {
      quickFrames_ = now - last < period / 2 ? quickFrames_ + 1 : 0;
      if (quickFrames_ > 30) {
        limitRate_ = true;
        app_.engine().log().Write(
            "Window: vsync does not hold frames back here; pacing to the display's rate");
      }
    }
    if (limitRate_ || !window_->vsync() || !Drawable()) {
      next += period;
      if (next < now - period * 4) next = now;
      if (next > now) std::this_thread::sleep_until(next);
    } else {
      next = now;
    }
  }
  app_.engine().log().Write("Window: closed; goodbye");
  return 0;
}

}  // namespace morva
