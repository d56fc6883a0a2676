// The game in a web page, drawn on the page's canvas (app/web/page_view.h).
//
// The page (app/web/index.html) calls one of its entry points once the data
// folder has been read back from the browser's storage (and the deployment
// settings file of `?deployment=LINK` fetched, when given):
//
//   morva_web_play    the page's own play: the main menu first, on the
//                     real clock, one frame each time the browser asks for
//                     a picture (requestAnimationFrame), the page's input
//                     taken in before each (app/web/web_input.h);
//   morva_web_start   the same world as the desktop's `morva --driver`
//                     (the page's `?driver`): `morva_driver(line)` then
//                     answers each command line of
//                     `window.morvaDriver(line)`, one JSON line as the
//                     desktop driver writes it, and the frames the driver
//                     steps are drawn.
//
// The data folder is /data, on emscripten's IndexedDB file system: the page
// writes it back to the browser's storage after each driver command and,
// in play, every few seconds and when the page is hidden, so what the
// preference store acknowledged survives a reload. The assets are packed
// into the page's file system at /assets by the build.
//
// `?autoplay=win` (or `lose`) has the page call `morva_autoplay` too: the
// bot plays a world of its own, with a data folder in memory (the page's
// saved game is left as it was), and the page's title becomes the bot's
// last line.
#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/autoplay.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"
#include "app/web/page_view.h"
#include "app/web/web_input.h"
#include "platform/audio/web/web_audio_backend.h"
#include "platform/core/background.h"

namespace {

std::unique_ptr<morva::GameApp> gApp;
std::unique_ptr<morva::Driver> gDriver;
std::unique_ptr<morva::PageView> gView;
std::unique_ptr<morva::WebInput> gInput;  // the page's touches, mouse and keys
std::string gReply;                       // the last reply, read by the page before the next call

morva::AppOptions PageOptions(const char* dataDir) {
  morva::AppOptions options;
  options.headless = true;
  options.dataDir = dataDir;
  options.assetsDir = "/assets";
  return options;
}

// The world of the page's data folder; null when it cannot start (the
// reason on the console).
std::unique_ptr<morva::GameApp> StartWorld(bool driver, const char* configFile) {
  morva::AppOptions options = PageOptions("/data");
  options.driver = driver;
  if (configFile && *configFile) options.configFile = configFile;
  options.drawEveryFrame =
      EM_ASM_INT({ return new URLSearchParams(location.search).has("every-frame"); }) != 0;
  auto app = std::make_unique<morva::GameApp>(options, driver);
  std::string error;
  if (!app->Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return nullptr;
  }
  // Sound through the browser, heard from the player's first gesture on.
  morva::InstallWebAudio(app->engine(), options.assetsDir / "audio");
  return app;
}

// The page's picture; without one (no WebGL 2) the game runs on, undrawn.
void OpenView(morva::GameApp& app, bool driven) {
  std::string reason;
  gView = morva::PageView::Open(app, driven, reason);
  if (!gView) std::cerr << "morva: the page cannot draw: " << reason << '\n';
  // The page's own input reaches the game from the start (the page is the
  // game); the simulated SDKs' cards drawn over it see each pointer first.
  gInput = std::make_unique<morva::WebInput>(
      app.engine(), [](const morva::PointerEvent& e) { return gView && gView->overlay().HandlePointer(e); });
  gInput->Attach();
}

// One frame of play, when the browser asks for a picture.
void PlayFrame() {
  // A phone held upright: the game is laid out for a screen held sideways,
  // so it waits, frozen and undrawn, under the page's note to turn the
  // phone (index.html); what the fingers held is let go, and nothing they
  // do meanwhile reaches the game. The first frame after is at most the
  // engine's longest frame step.
  const bool upright = EM_ASM_INT({ return Module.morvaUpright(); }) != 0;
  if (upright == gInput->enabled()) gInput->SetEnabled(!upright);
  if (upright) return;
  if (gView) gView->FollowPageSize();
  // The page's input comes in here, before the frame that answers it.
  gInput->TakeIn();
  gApp->engine().Tick();  // the render phase draws the frame
  if (gApp->device().quitRequested()) emscripten_cancel_main_loop();
}

}  // namespace

extern "C" {

// Starts the world under the driver, with the deployment settings file
// `configFile` when it is not empty; returns 0, or 2 with the reason on the
// console when it cannot start.
EMSCRIPTEN_KEEPALIVE int morva_web_start(const char* configFile) {
  if (gApp) return 0;
  auto app = StartWorld(true, configFile);
  if (!app) return 2;
  gApp = std::move(app);
  gDriver = std::make_unique<morva::Driver>(*gApp);
  OpenView(*gApp, true);
  // Under the driver the page's input is taken in before each command and
  // after each frame a command steps, so each stepped frame sees what the
  // page got before it; `window_input` switches it off and on.
  gDriver->SetWindowInput([](bool on) { gInput->SetEnabled(on); });
  if (gView)
    gView->AttachToDriver(*gDriver, [] { gInput->TakeIn(); });
  else
    gDriver->SetFramePresenter([](bool) { gInput->TakeIn(); });
  return 0;
}

// Starts the page's own play (the main menu first) and its frame loop;
// returns 0, or 2 with the reason on the console when it cannot start.
EMSCRIPTEN_KEEPALIVE int morva_web_play(const char* configFile) {
  if (gApp) return 0;
  auto app = StartWorld(false, configFile);
  if (!app) return 2;
  gApp = std::move(app);
  OpenView(*gApp, false);
  gApp->Start();
  // 0 frames a second: each frame when the browser asks for a picture.
  emscripten_set_main_loop(PlayFrame, 0, 0);
  return 0;
}

// Frames drawn on the page's canvas so far (0 without a picture).
EMSCRIPTEN_KEEPALIVE long morva_frames_drawn() { return gView ? gView->framesDrawn() : 0; }

// Answers one driver command line; the reply stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* morva_driver(const char* line) {
  if (!gDriver) {
    gReply = gApp ? R"({"ok":false,"error":"the page plays the game; open it with ?driver for the driver"})"
                  : R"({"ok":false,"error":"the game has not started"})";
    return gReply.c_str();
  }
  bool quit = false;
  if (gInput) gInput->TakeIn();
  morva::Json reply = gDriver->Handle(line ? line : "", quit);
  gReply = reply.dump(-1, ' ', false, morva::Json::error_handler_t::replace);
  return gReply.c_str();
}

// The jobs and transfers still open (the page's `settle` waits for none
// between frames, where the browser can hand back what the network sent).
EMSCRIPTEN_KEEPALIVE int morva_work_in_flight() {
  if (!gApp) return 0;
  return gApp->engine().mainThread().jobsInFlight();
}

// Runs a slice of the background jobs in the build without threads (where
// the frame's Idle phase runs them too); returns how many ran, none in the
// threaded build. The page's `settle` calls it while it waits.
EMSCRIPTEN_KEEPALIVE int morva_background_slice() {
  if (!gApp) return 0;
  return static_cast<int>(morva::RunBackgroundSlice(gApp->engine()));
}

// Plays the bot in `mode` ("win" or "lose") to its end; the bot's lines, the
// exit code first ("0\nlevel 1: won in ..."), stay valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* morva_autoplay(const char* mode) {
  morva::AppOptions options = PageOptions("/autoplay-data");
  options.autoplay = mode ? mode : "win";
  morva::GameApp app(options, false);
  std::string error;
  if (!app.Init(error)) {
    gReply = "2\nmorva: " + error;
    return gReply.c_str();
  }
  std::ostringstream out;
  const int code = morva::RunAutoplay(app, out);
  gReply = std::to_string(code) + "\n" + out.str();
  return gReply.c_str();
}

}  // extern "C"

int main() {
  // The page starts the world once the data folder is back (index.html);
  // the runtime stays up after main returns.
  EM_ASM({
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    FS.syncfs(
        true, function(err) {
          if (err) console.error('morva: the data folder could not be read back: ' + err);
          Module.morvaDataReady();
        });
  });
  return 0;
}
