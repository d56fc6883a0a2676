// The game in a web page: the same world as the desktop's `morva --driver`,
// answering the driver's commands from the page's JavaScript.
//
// The page (app/web/index.html) calls `morva_web_start` once the data
// folder has been read back from the browser's storage, then
// `morva_driver(line)` for each command line of `window.morvaDriver(line)`;
// each reply is one JSON line, as the desktop driver writes it. The data
// folder is /data, on emscripten's IndexedDB file system: after each
// command the page writes it back to the browser's storage, so what the
// preference store acknowledged survives a reload. The assets are packed
// into the page's file system at /assets by the build.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"

namespace {

std::unique_ptr<morva::GameApp> gApp;
std::unique_ptr<morva::Driver> gDriver;
std::string gReply;  // the last reply, read by the page before the next call

}  // namespace

extern "C" {

// Starts the world under the driver; returns 0, or 2 with the reason on the
// console when it cannot start.
EMSCRIPTEN_KEEPALIVE int morva_web_start() {
  if (gApp) return 0;
  morva::AppOptions options;
  options.headless = true;
  options.driver = true;
  options.dataDir = "/data";
  options.assetsDir = "/assets";
  auto app = std::make_unique<morva::GameApp>(options, true);
  std::string error;
  if (!app->Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return 2;
  }
  gApp = std::move(app);
  gDriver = std::make_unique<morva::Driver>(*gApp);
  return 0;
}

// Answers one driver command line; the reply stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* morva_driver(const char* line) {
  if (!gDriver) {
    gReply = R"({"ok":false,"error":"the game has not started"})";
    return gReply.c_str();
  }
  bool quit = false;
  morva::Json reply = gDriver->Handle(line ? line : "", quit);
  gReply = reply.dump(-1, ' ', false, morva::Json::error_handler_t::replace);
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
