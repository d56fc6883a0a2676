// The `morva` executable: parses the command line and runs the game in a
// window, under the driver (with or without a window), or headless.
//
// Out of memory ends the game with one line on standard error, "morva: out
// of memory", and exit code 3, wherever it happens: the new-handler runs
// inside the allocation that failed (operator new, and Bullet's, which
// platform/physics sends the same way), so no hook's guard swallows it and
// nothing goes on half-built. A thread that cannot start for want of memory
// is told the same way. Preferences are saved as they are set; only a
// change still waiting behind another program's lock is lost here.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <system_error>

#include "app/desktop/window_app.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/options.h"
#include "app/session.h"

namespace {

// `make run` sets this so that a machine without a display still shows the
// game doing something: the bot plays it headless.
constexpr const char* kAutoplayWithoutDisplay = "MORVA_AUTOPLAY_WITHOUT_DISPLAY";
constexpr int kOutOfMemoryExit = 3;

[[noreturn]] void OutOfMemory() noexcept {
  static constexpr char kLine[] = "morva: out of memory\n";
  // Nothing here may allocate.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(kOutOfMemoryExit);
}

int RunMorva(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  morva::ParsedCommandLine parsed = morva::ParseCommandLine(args, morva::Driver::CommandList());
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << '\n';
    return parsed.exitCode;
  }
  morva::AppOptions options = *parsed.options;
  std::unique_ptr<morva::Session> session;
  std::filesystem::path replayData;
  if (!options.replayFile.empty()) {
    std::string error;
    session = morva::Session::ForReplay(options.replayFile, error);
    if (!session) {
      std::cerr << "morva: " << error << '\n';
      return 2;
    }
    // A replay runs headless in a fresh data folder holding the recorded
    // preferences, on the recorded seed and network state.
    session->ApplyTo(options);
    // A --data-dir given is kept (to look into after the replay).
    if (options.dataDir.empty()) {
      std::string dir = (std::filesystem::temp_directory_path() / "morva-replay-XXXXXX").string();
      if (!mkdtemp(dir.data())) {
        std::cerr << "morva: cannot make a data folder for the replay\n";
        return 2;
      }
      options.dataDir = replayData = dir;
    }
  } else if (!options.recordFile.empty()) {
    std::string error;
    session = morva::Session::ForRecording(options.recordFile, error);
    if (!session) {
      std::cerr << "morva: " << error << '\n';
      return 2;
    }
  }

  std::unique_ptr<morva::DesktopWindow> window;
  if (!options.headless) {
    std::string reason;
    window = morva::DesktopWindow::Open(reason);
    if (!window) {
      options.headless = true;
      const char* autoplay = std::getenv(kAutoplayWithoutDisplay);
      if (autoplay && *autoplay && !options.driver && options.autoplay.empty()) {
        options.autoplay = autoplay;
        std::cerr << "morva: " << reason << "; running headless with the autoplay bot (" << autoplay << ")\n";
      } else {
        std::cerr << "morva: " << reason << "; running headless\n";
      }
    }
  }

  // Play in a window is recorded from launch, for F10's bug report.
  if (!session && window) session = morva::Session::InMemory(morva::Session::kWindowCap);
  morva::GameApp app(options, options.driver, session.get());
  std::string error;
  if (!app.Init(error)) {
    std::cerr << "morva: " << error << '\n';
    return 2;
  }
  if (session) session->Attach(app);
  if (session && session->replaying()) {
    const int code = session->Replay(app, std::cout);
    std::error_code ec;
    if (!replayData.empty()) std::filesystem::remove_all(replayData, ec);
    return code;
  }
  std::unique_ptr<morva::WindowApp> windowed;
  if (window) {
    windowed = std::make_unique<morva::WindowApp>(app, std::move(window));
    if (!windowed->ok()) {
      std::cerr << "morva: the window cannot draw (see the log); running headless\n";
      windowed.reset();
    }
  }
  if (windowed && session) {
    morva::Session* s = session.get();
    windowed->SetBugReportHandler(
        [s, &app](const std::filesystem::path& file) { return s->SaveReport(app, file); });
    windowed->SetLogWriter([s, &app](const std::string& line) { s->LogFromOutside(app, line); });
  }
  int code = 0;
  if (options.driver) {
    std::ios::sync_with_stdio(false);
    morva::Driver driver(app);
    if (windowed) windowed->AttachToDriver(driver);
    code = driver.Run(std::cin, std::cout);
  } else if (windowed) {
    code = windowed->Run();
  } else {
    code = app.RunHeadless();
  }
  // Recording: the session's last line once the run is over.
  if (session) session->Finish(app);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  try {
    return RunMorva(argc, argv);
  } catch (const std::system_error& e) {
    // std::thread reports a stack it could not map as "try again".
    if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory)
      throw;
    std::cerr << "morva: out of memory (" << e.what() << ")\n";
    return kOutOfMemoryExit;
  }
}
