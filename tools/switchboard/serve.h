#pragma once
// A read-only web host for a folder of switch files, with faults on demand
// for tests of the game's remote chain. It is a test and development server
// for loopback; production serves the files from a static host (README).
//
//   ServeOptions options{.folder = "assets/remote", .port = 0};
//   options.faults.status["/main.txt"] = 500;
//   SwitchServer server(options);
//   int port = server.Bind();   // listening from here on; -1 when it cannot
//   server.Run();               // answers until Stop() (from another thread)
//
// It answers GET and HEAD with the files of the folder and nothing else: no
// directory listing, no path with "..", empty or "." segments, backslashes
// or a symlink that leads out of the folder, nothing but regular files (all
// answer 404); a folder's path ("/", "/a/") answers with its index.html;
// other methods answer 405. A fault names a request path ("/main.txt") and
// replaces the normal answer for it. Connections are kept open between
// requests (HTTP/1.1).
//
// It serves the game's web build (a folder like build-web/) as a real host
// does: every answer carries the cross-origin isolation headers and
// Access-Control-Allow-Origin: *, each file its type, and the build's own
// files go gzip-compressed to a client that accepts it (page_files.h).
//
// Slow and hostile clients: one thread reads the request heads of every
// connection, and each request is answered on a thread of its own, so a
// client that sends its head slowly holds nothing but its connection, and no
// request waits for another. A connection must deliver a whole request head
// within `headSeconds` of being accepted (or of the end of its last answer)
// or it is cut (408 when a head had begun); a head is at most 16 KiB (431).
// At most `limits.perAddress` connections from one client address and
// `limits.total` in all are kept; a new one that finds no room takes the
// place of the one that has waited longest, at least `limits.evictAfter`
// seconds, for its head, or is refused (503) when none has (see
// connection_limits.h). An answer that cannot be sent on for 10 s (a client
// that does not read) ends its connection.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "tools/switchboard/connection_limits.h"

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
  double headSeconds = 10;  // from accept (or the last answer) to the end of a request head
  ConnectionLimits::Caps limits{.perAddress = 64, .total = 256, .evictAfter = 1.0};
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
  // Answers requests until Stop(); false when it stopped on an error (or was
  // never bound). Returns once every request's thread has ended.
  bool Run();
  // Ends Run() (from any thread): stalled and delayed requests are let go
  // unanswered, the listener and every connection close.
  void Stop();

 private:
  class Host;
  std::unique_ptr<Host> host_;
};

}  // namespace morva::switchboard
