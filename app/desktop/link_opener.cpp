#include "app/desktop/link_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/device/device.h"

extern char** environ;

namespace morva {

void OpenWithDesktop(const std::string& url, Log& log) { OpenWithProgram("xdg-open", url, log); }

void OpenLinksOnDesktop(Device& device, Log& log) { OpenLinksWith(device, "xdg-open", log); }

void OpenLinksWith(Device& device, const std::string& program, Log& log) {
  device.openUrl = [before = std::move(device.openUrl), program, log = &log](const std::string& url) {
    if (before) before(url);
    OpenWithProgram(program, url, *log);
  };
}

bool OpenWithProgram(const std::string& program, const std::string& url, Log& log) {
  if (!IsWebLink(url)) {
    log.Write("OpenURL: only http and https links are opened; refused " + url);
    return false;
  }
  std::vector<std::string> args{program, url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    log.Write("OpenURL: cannot start " + program + ": " + std::strerror(error));
    return false;
  }
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace morva
