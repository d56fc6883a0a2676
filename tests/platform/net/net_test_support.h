#pragma once
// What the HTTP client tests share: a loopback server on an ephemeral port
// with one route per kind of answer, two sockets that misbehave on purpose,
// and an engine on a manual clock with the client installed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/net/curl_http.h"
#include "platform/sdk/event_journal.h"
#include "tests/platform/image/image_fixtures.h"

namespace morva::net_test {

inline constexpr size_t kMiB = size_t{1} << 20;

// 256 bytes of every value, NULs and high bytes included, twice.
inline std::string BinaryBytes() {
  std::string s;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// A TCP socket on 127.0.0.1 at a fresh port. Listening, it takes connections
// into its backlog and never reads or answers them; bound only, it refuses
// every connection (nobody listens there).
class RawSocket {
 public:
  explicit RawSocket(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::system_error(errno, std::generic_category(), "bind to 127.0.0.1");
    if (listening) ::listen(fd_, 128);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RawSocket() { ::close(fd_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// httplib listens with a backlog of 5: a hundred connections at once would
// see SYNs dropped and the kernel's back-off of seconds between retries. A
// second listen() on the server's socket (found by its port) widens it.
inline void WidenBacklog(int port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET ||
        ntohs(a.sin_port) != port)
      continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening) ::listen(fd, 512);
  }
}

// The loopback server: started on an ephemeral port, stopped when it goes.
class LoopbackServer {
 public:
  LoopbackServer() {
    auto text = [](const std::string& body, const char* type = "text/plain") {
      return [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); };
    };
    server_.Get("/text", text("hello, morva"));
    server_.Get("/empty", text(""));
    server_.Get("/binary", text(BinaryBytes(), "application/octet-stream"));
    server_.Get("/mib", text(std::string(kMiB, 'm')));
    server_.Get("/mib-plus-one", text(std::string(kMiB + 1, 'm')));
    server_.Get(R"(/item/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("item " + req.matches[1].str(), "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // Promises 100,000 bytes, sends 1,000, then closes the connection.
    server_.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        const std::string part(1000, 'r');
        sink.write(part.data(), part.size());
        return true;
      });
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/passwd");
    });
    server_.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1].str()) + 1));
    });
    server_.Get("/to-text",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    AddImageRoutes();
    // A worker per connection, so a hundred transfers at once all get one.
    server_.new_task_queue = [] { return new httplib::ThreadPool(128); };
    port_ = server_.bind_to_any_port("127.0.0.1");
    WidenBacklog(port_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Connections wait in the backlog meanwhile; stopping needs it running.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // What /image.png answers with, and the validators it honours.
  static constexpr const char* kImageEtag = "\"morva-v1\"";
  static constexpr const char* kImageLastModified = "Tue, 29 Dec 2026 10:00:00 GMT";
  static constexpr int kImageWidth = 32, kImageHeight = 24;

 private:
  static std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

  // Images: one with validators that answers 304 when they match, a JPEG,
  // a JPEG served under a PNG name and type, and bodies that do not decode.
  void AddImageRoutes() {
    using namespace morva::image_test;
    const std::string png = AsText(PngOf(Pattern(kImageWidth, kImageHeight)));
    server_.Get("/image.png", [png](const httplib::Request& req, httplib::Response& res) {
      res.set_header("ETag", kImageEtag);
      res.set_header("Last-Modified", kImageLastModified);
      if (req.get_header_value("If-None-Match") == kImageEtag ||
          (!req.has_header("If-None-Match") &&
           req.get_header_value("If-Modified-Since") == kImageLastModified)) {
        res.status = 304;
        return;
      }
      res.set_content(png, "image/png");
    });
    auto bytes = [](std::string body, const char* type) {
      return [body = std::move(body), type](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, type);
      };
    };
    server_.Get("/photo.jpg", bytes(AsText(JpegOf(Pattern(40, 30, true))), "image/jpeg"));
    server_.Get("/really-a-jpeg.png", bytes(AsText(JpegOf(Pattern(40, 30, true))), "image/png"));
    server_.Get("/error-page.png",
                bytes("<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>", "text/html"));
    server_.Get("/truncated.png", bytes(AsText(Cut(PngOf(Pattern(64, 64)), 0.5)), "image/png"));
    server_.Get("/huge-header.png", bytes(AsText(HandMadePng(1000000, 1000000, 16)), "image/png"));
    server_.Get("/no-validators.png", bytes(png, "image/png"));
    server_.Get("/over-limit.png", bytes(std::string(ImageLimits::kMaxInputBytes + 1, 'x'), "image/png"));
    server_.Get("/no-content.png", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/to-image",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/image.png"); });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// An engine on a manual clock with a device, a journal and the client.
class NetTest : public ::testing::Test {
 protected:
  static constexpr auto kPatience = std::chrono::seconds(30);

  NetTest() {
    engine.Provide(device);
    engine.Provide(journal);
    CurlHttp::Options options;
    options.journal = [this](const std::string& event, nlohmann::json details) {
      journal->Record(engine.time().realtimeSinceStartup(), "http", event, std::move(details));
    };
    http = &CurlHttp::Install(engine, std::move(options));
  }

  // Steps frames until `done` holds or kPatience of wall time has passed.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Steps `n` frames, a little wall time each.
  void StepFrames(int n) {
    for (int i = 0; i < n; ++i) {
      engine.Step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Fetches `url` to its end by stepping frames.
  HttpResult Fetch(const std::string& url) {
    HttpRequest request = http->Get(url);
    EXPECT_TRUE(StepUntil([&] { return request.done(); }))
        << "waited " << kPatience.count() << " s for " << url;
    return request.done() ? request.result() : HttpResult{};
  }

  LoopbackServer server;  // outlives the client, whose kept connections close first
  std::shared_ptr<Device> device = std::make_shared<Device>();
  std::shared_ptr<EventJournal> journal = std::make_shared<EventJournal>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  CurlHttp* http = nullptr;
};

}  // namespace morva::net_test
