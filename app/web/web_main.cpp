// The game in a web page: the same world as the desktop's `morva --driver`,
// answering the driver's commands from the page's JavaScript.
//
// The page (app/web/index.html) calls `morva_web_start` once the data
// folder has been read back from the browser's storage (and the deployment
// settings file of `?deployment=LINK` fetched, when given), then
// `morva_driver(line)` for each command line of `window.morvaDriver(line)`;
// each reply is one JSON line, as the desktop driver writes it. The data
// folder is /data, on emscripten's IndexedDB file system: after each
// command the page writes it back to the browser's storage, so what the
// preference store acknowledged survives a reload. The assets are packed
// into the page's file system at /assets by the build.
//
// `?autoplay=win` (or `lose`) has the page call `morva_autoplay` instead:
// the bot plays a world of its own, with a data folder in memory (the
// page's saved game is left as it was), and the page's title becomes the
// bot's last line.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/autoplay.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"
#include "app/web/web_input.h"
#include "platform/audio/web/web_audio_backend.h"

namespace {

std::unique_ptr<morva::GameApp> gApp;
std::unique_ptr<morva::Driver> gDriver;
std::unique_ptr<morva::WebInput> gInput;  // the page's touches, mouse and keys
std::string gReply;                       // the last reply, read by the page before the next call

morva::AppOptions PageOptions(const char* dataDir) {
  morva::AppOptions options;
  options.headless = true;
  options.dataDir = dataDir;
  options.assetsDir = "/assets";
  return options;
}

}  // namespace

extern "C" {

// Starts the world under the driver, with the deployment settings file
// `configFile` when it is not empty; returns 0, or 2 with the reason on the
// console when it cannot start.
EMSCRIPTEN_KEEPALIVE int morva_web_start(const char* configFile) {
  if (gApp) return 0;
  morva::AppOptions options = PageOptions("/data");
  options.driver = true;
  if (configFile && *configFile) options.configFile = configFile;
  auto app = std::make_unique<morva::GameApp>(options, true);
  std::string error;
  if (!app->Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return 2;
  }
  // Sound through the browser, heard from the player's first gesture on.
  morva::InstallWebAudio(app->engine(), options.assetsDir / "audio");
  gApp = std::move(app);
  gDriver = std::make_unique<morva::Driver>(*gApp);
  // The page's own input reaches the game from the start (the page is the
  // game); the driver's `window_input` switches it off and on. It is taken
  // in before each command and after each frame a command steps, so each
  // stepped frame sees what the page got before it.
  gInput = std::make_unique<morva::WebInput>(gApp->engine());
  gInput->Attach();
  gDriver->SetWindowInput([](bool on) { gInput->SetEnabled(on); });
  gDriver->SetFramePresenter([](bool) { gInput->TakeIn(); });
  return 0;
}

// Answers one driver command line; the reply stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* morva_driver(const char* line) {
  if (!gDriver) {
    gReply = R"({"ok":false,"error":"the game has not started"})";
    return gReply.c_str();
  }
  bool quit = false;
  gInput->TakeIn();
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
