#pragma once
// A read-only web host for a folder of switch files, with faults on demand
// for tests of the game's remote chain.
//
//   ServeOptions options{.folder = "assets/remote", .port = 0};
//   options.faults.status["/main.txt"] = 500;
//   SwitchServer server(options);
//   int port = server.Bind();   // listening from here on; -1 when it cannot
//   server.Run();               // answers until Stop() (from another thread)
//
// It answers GET and HEAD with the files of the folder and nothing else: no
// directory listing, no path with "..", empty or "." segments, backslashes
// or a symlink that leads out of the folder (all answer 404); other methods
// answer 405. A fault names a request path ("/main.txt") and replaces the
// normal answer for it.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace httplib {
class Server;
}

namespace morva::switchboard {

struct Faults {
  std::map<std::string, double> delaySeconds;   // answer normally after this long
  std::map<std::string, int> status;            // answer with this status and a one-line body
  std::set<std::string> stall;                  // accept the request and never answer
  std::set<std::string> reset;                  // send part of the body, then close the connection
  std::map<std::string, std::string> redirect;  // 302 to this URL
};

struct ServeOptions {
  std::filesystem::path folder;
  std::string host = "127.0.0.1";
  int port = 8765;  // 0: any free port
  Faults faults;
};

// The request path a fault switch names: "main.txt" and "/main.txt" are the
// same path.
std::string FaultPath(std::string path);

class SwitchServer {
 public:
  explicit SwitchServer(ServeOptions options);
  ~SwitchServer();
  SwitchServer(const SwitchServer&) = delete;
  SwitchServer& operator=(const SwitchServer&) = delete;

  // Binds and listens; returns the port, or -1 when it cannot.
  int Bind();
  // Answers requests until Stop(); false when it stopped on an error.
  bool Run();
  // Ends Run(): stalled and delayed requests are let go, the listener closes.
  void Stop();

 private:
  void Route();
  // Waits up to `seconds` (for ever when negative) or until Stop().
  void WaitUnlessStopped(double seconds);

  ServeOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

}  // namespace morva::switchboard
