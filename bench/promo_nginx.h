#pragma once
// A loopback nginx serving promotion images (bench/promo_images.h) from a
// temporary prefix, in the foreground, on a free port; stopped and its
// folder removed when it goes. nginx gives every file an ETag and a
// Last-Modified, so a second fetch with validators is answered 304; its
// access log counts the bytes every request moved (`traffic()`).
//
//   promo::PromoNginx& n = promo::PromoNginx::Get();   // 30 images, shared by a run
//   for (const std::string& url : n.urls()) ...
//   curl --parallel --config n.curlList()              // every image to /dev/null
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/promo_images.h"

extern char** environ;

namespace morva::promo {

class PromoNginx {
 public:
  static PromoNginx& Get() {
    static PromoNginx nginx(30);
    return nginx;
  }

  explicit PromoNginx(int count) {
    char templ[] = "/tmp/morva-promo-nginx-XXXXXX";
    if (!::mkdtemp(templ)) return;
    dir_ = templ;
    std::filesystem::create_directories(dir_ / "tmp");
    names_ = WritePromoImages(dir_ / "html", count);
    for (const std::string& n : names_) totalBytes_ += std::filesystem::file_size(dir_ / "html" / n);
    const int port = FreePort();
    const std::string d = dir_.string();
    std::ofstream(dir_ / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log error;\n"
        << "events { worker_connections 1024; }\nhttp {\n"
        << "  log_format sent '$bytes_sent $request_length';\n"
        << "  access_log " << d << "/access.log sent;\n"
        << "  types { image/png png; image/jpeg jpg; }\n"
        << "  client_body_temp_path " << d << "/tmp/body;\n"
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
      return;
    for (int i = 0; i < 500 && !Accepts(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(port)) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    base_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::ofstream list(dir_ / "curl-list.txt");
    for (const std::string& n : names_) {
      urls_.push_back(base_ + n);
      list << "url = \"" << urls_.back() << "\"\noutput = \"/dev/null\"\n";
    }
  }
  ~PromoNginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PromoNginx(const PromoNginx&) = delete;
  PromoNginx& operator=(const PromoNginx&) = delete;

  bool ok() const { return pid_ > 0; }
  int count() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& urls() const { return urls_; }
  const std::string& baseUrl() const { return base_; }  // "http://127.0.0.1:PORT/"
  std::filesystem::path htmlDir() const { return dir_ / "html"; }
  std::filesystem::path curlList() const { return dir_ / "curl-list.txt"; }
  size_t totalBytes() const { return totalBytes_; }
  // Bytes nginx has sent (status lines, headers and bodies) and received
  // (requests) so far, from its access log, which it writes per request.
  struct Traffic {
    uint64_t sent = 0, received = 0;
    uint64_t requests = 0;
  };
  Traffic traffic() const {
    Traffic t;
    std::ifstream log(dir_ / "access.log");
    uint64_t sent = 0, received = 0;
    while (log >> sent >> received) {
      t.sent += sent;
      t.received += received;
      ++t.requests;
    }
    return t;
  }

 private:
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }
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

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string base_;
  std::vector<std::string> names_;
  std::vector<std::string> urls_;
  size_t totalBytes_ = 0;
};

}  // namespace morva::promo
