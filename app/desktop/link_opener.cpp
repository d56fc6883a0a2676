#include "app/desktop/link_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device/device.h"

extern char** environ;

namespace morva {

namespace {

// xdg-open's exit code when it finds no program for the link.
constexpr int kNoProgram = 3;

// Where reaping threads hand their lines to the engine. The device's link
// hook owns a Detach; when the last copy of the hook goes (with the device,
// before the engine's main-thread queue), lines that come later are dropped.
struct ReportHub {
  std::mutex mutex;
  Engine* engine = nullptr;

  void Post(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (Engine* e = engine) e->mainThread().Post([e, line] { e->log().Write(line); });
  }
};

struct Detach {
  std::shared_ptr<ReportHub> hub;
  explicit Detach(std::shared_ptr<ReportHub> h) : hub(std::move(h)) {}
  Detach(const Detach&) = delete;
  Detach& operator=(const Detach&) = delete;
  ~Detach() {
    std::lock_guard<std::mutex> lock(hub->mutex);
    hub->engine = nullptr;
  }
};

}  // namespace

void OpenLinksOnDesktop(Device& device, Engine& engine) { OpenLinksWith(device, "xdg-open", engine); }

void OpenLinksWith(Device& device, const std::string& program, Engine& engine) {
  auto hub = std::make_shared<ReportHub>();
  hub->engine = &engine;
  device.openUrl = [before = std::move(device.openUrl), program, &engine, hub,
                    keep = std::make_shared<Detach>(hub)](const std::string& url) {
    if (before) before(url);
    OpenWithProgram(program, url, engine.log(), [hub](const std::string& line) { hub->Post(line); });
  };
}

std::string OpenerFailure(const std::string& program, const std::string& url, int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    if (code == kNoProgram) return "OpenURL: no program on this desktop can open links; not opened: " + url;
    return "OpenURL: " + program + " could not open " + url + " (exit code " + std::to_string(code) + ")";
  }
  if (WIFSIGNALED(status))
    return "OpenURL: " + program + " ended by signal " + std::to_string(WTERMSIG(status)) + " opening " + url;
  return {};
}

bool OpenWithProgram(const std::string& program, const std::string& url, Log& log, OpenerReport report) {
  if (!IsWebLink(url)) {
    log.Write("OpenURL: only http and https links are opened; refused " + url);
    return false;
  }
  std::vector<std::string> args{program, url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The opener's output (a line per browser it tries) stays off the
  // player's terminal.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) {
    log.Write("OpenURL: cannot start " + program + ": " + std::strerror(error));
    return false;
  }
  std::thread([pid, program, url, report = std::move(report)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return;
    }
    if (std::string line = OpenerFailure(program, url, status); !line.empty() && report) report(line);
  }).detach();
  return true;
}

}  // namespace morva
