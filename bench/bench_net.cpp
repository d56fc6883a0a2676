// The HTTP client: a hundred small files from a loopback nginx, by our client
// and, beside it in the same run, by `curl --parallel --parallel-max 50` on the
// same list; and what a frame costs the main thread while a hundred transfers
// are open.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/loopback_nginx.h"
#include "platform/net/curl_http.h"

namespace morva::bench {
namespace {

constexpr int kFiles = 100;

// A TCP socket on 127.0.0.1 at a port the kernel picks; listening, it queues
// connections and never answers them.
struct LoopbackSocket {
  int fd = -1;
  int port = 0;
  explicit LoopbackSocket(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::system_error(errno, std::generic_category(), "bind to 127.0.0.1");
    if (listening) ::listen(fd, 512);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackSocket() { ::close(fd); }
};

// nginx serving kFiles small files from a temporary prefix, in the
// foreground, on a free loopback port; stopped when the program ends.
class Nginx {
 public:
  static Nginx& Get() {
    static Nginx nginx;
    return nginx;
  }
  bool ok() const { return nginx_.ok(); }
  const std::vector<std::string>& urls() const { return urls_; }
  const std::filesystem::path& dir() const { return dir_; }

  ~Nginx() {
    nginx_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  Nginx() {
    char templ[] = "/tmp/morva-bench-nginx-XXXXXX";
    if (!::mkdtemp(templ)) return;
    dir_ = templ;
    std::filesystem::create_directories(dir_ / "html");
    std::filesystem::create_directories(dir_ / "tmp");
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(dir_ / "html" / ("file" + std::to_string(i) + ".json"))
          << "{\"file\": " << i << ", \"text\": \"" << std::string(200, 'a' + i % 26) << "\"}\n";
    if (!nginx_.Start(dir_, "")) return;
    for (int i = 0; i < kFiles; ++i) urls_.push_back(nginx_.base() + "file" + std::to_string(i) + ".json");
    LoopbackNginx::WriteCurlList(dir_ / "curl-list.txt", urls_);
  }

  std::filesystem::path dir_;
  LoopbackNginx nginx_;
  std::vector<std::string> urls_;
};

// Our client: a hundred GETs at once, frames stepped until all have ended.
// The client (and its kept connections) lives across iterations, as in a game.
void BM_Http100SmallFiles(benchmark::State& state) {
  Nginx& nginx = Nginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  Engine engine(ManualOptions());
  CurlHttp& http = CurlHttp::Install(engine);
  std::vector<HttpRequest> requests;
  requests.reserve(kFiles);
  size_t bytes = 0;
  for (auto _ : state) {
    requests.clear();
    for (const std::string& url : nginx.urls()) requests.push_back(http.Get(url));
    StepUntilTransfersEnd(engine, http);
    for (const HttpRequest& r : requests) {
      if (r.result().status != 200) state.SkipWithError(("a transfer failed: " + r.result().error).c_str());
      bytes += r.result().body.size();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Http100SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The same with a new client each time: its thread starts and every
// connection is opened afresh, as the curl tool below must do.
void BM_Http100SmallFilesNewClient(benchmark::State& state) {
  Nginx& nginx = Nginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  for (auto _ : state) {
    Engine engine(ManualOptions());
    CurlHttp& http = CurlHttp::Install(engine);
    std::vector<HttpRequest> requests;
    for (const std::string& url : nginx.urls()) requests.push_back(http.Get(url));
    StepUntilTransfersEnd(engine, http);
    for (const HttpRequest& r : requests)
      if (r.result().status != 200) state.SkipWithError(("a transfer failed: " + r.result().error).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Http100SmallFilesNewClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The same list by the curl tool, a process per iteration (its start-up is
// part of the figure): `curl --parallel --parallel-max 50`.
void BM_Curl100SmallFilesParallel50(benchmark::State& state) {
  Nginx& nginx = Nginx::Get();
  if (!nginx.ok()) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  const std::string command = "curl --silent --fail --parallel --parallel-max 50 --config " +
                              (nginx.dir() / "curl-list.txt").string() + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Curl100SmallFilesParallel50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The main thread's frame while a hundred transfers wait on a server that
// never answers: the client adds no per-frame work of its own.
void BM_FrameWith100TransfersInFlight(benchmark::State& state) {
  LoopbackSocket silent(true);
  Engine engine(ManualOptions());
  CurlHttp& http = CurlHttp::Install(engine);
  std::vector<HttpRequest> requests;
  for (int i = 0; i < kFiles; ++i)
    requests.push_back(
        http.Get("http://127.0.0.1:" + std::to_string(silent.port) + "/x" + std::to_string(i)));
  for (int i = 0; i < 30; ++i) {  // let the connections open and the requests go out
    engine.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto _ : state) engine.Step(kFrame);
  if (http.inFlight() != kFiles) state.SkipWithError("a transfer ended early");
  state.counters["inFlight"] = http.inFlight();
}
BENCHMARK(BM_FrameWith100TransfersInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morva::bench
