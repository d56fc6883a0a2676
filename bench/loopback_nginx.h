#pragma once
// nginx in the foreground on a free loopback port, serving `dir`/html from a
// prefix of its own in `dir`, for the benchmarks that fetch over HTTP; it is
// stopped when the object goes (the folder is the caller's).
//
//   LoopbackNginx nginx;
//   if (!nginx.Start(dir, "  types { image/png png; }\n")) ...   // extra http-block lines
//   nginx.base();                                                // "http://127.0.0.1:PORT/"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace morva::bench {

class LoopbackNginx {
 public:
  LoopbackNginx() = default;
  LoopbackNginx(const LoopbackNginx&) = delete;
  LoopbackNginx& operator=(const LoopbackNginx&) = delete;
  ~LoopbackNginx() { Stop(); }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // Writes the configuration (`httpExtra` goes into its http block: log
  // formats, access logs, types) and waits up to 5 s for connections.
  bool Start(const std::filesystem::path& dir, const std::string& httpExtra) {
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "html");
    const int port = FreePort();
    const std::string d = dir.string();
    std::ofstream(dir / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log error;\n"
        << "events { worker_connections 1024; }\nhttp {\n"
        << (httpExtra.empty() ? "  access_log off;\n" : httpExtra) << "  client_body_temp_path " << d
        << "/tmp/body;\n"
        << "  proxy_temp_path " << d << "/tmp/proxy;\n"
        << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
        << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
        << "  scgi_temp_path " << d << "/tmp/scgi;\n"
        << "  keepalive_requests 100000;\n"
        << "  server { listen 127.0.0.1:" << port << " backlog=512; root " << d << "/html; }\n}\n";
    const std::string conf = d + "/nginx.conf", log = d + "/error.log";
    std::vector<const char*> argv = {"nginx",      "-p", d.c_str(),   "-c",
                                     conf.c_str(), "-e", log.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "nginx", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
      return false;
    for (int i = 0; i < 500 && !Accepts(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(port)) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return false;
    }
    pid_ = pid;
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    return true;
  }

  bool ok() const { return pid_ > 0; }
  const std::string& base() const { return base_; }

  // A `curl --config` list fetching every link to /dev/null.
  static void WriteCurlList(const std::filesystem::path& file, const std::vector<std::string>& urls) {
    std::ofstream list(file);
    for (const std::string& url : urls) list << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }

  // A port the kernel handed out a moment ago (free unless taken since).
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::system_error(errno, std::generic_category(), "bind to 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }

 private:
  static bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  pid_t pid_ = -1;
  std::string base_;
};

}  // namespace morva::bench
