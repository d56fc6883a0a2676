#include "tools/switchboard/game_fetch.h"

#include <chrono>
#include <thread>

#include "platform/core/engine.h"
#include "platform/net/curl_http.h"
#include "platform/reflect/builder.h"

namespace morva::switchboard {

namespace {

// Owns the routines that await the linter's requests, as a controller of the
// game owns its own.
class SwitchFileFetcher : public Behaviour {
  MORVA_COMPONENT(SwitchFileFetcher, Behaviour)
};

struct Awaited {
  bool ended = false;
  HttpResult result;
};

Routine AwaitSwitchFile(Http* http, std::string link, Awaited* into) {
  HttpResult r = co_await http->Get(std::move(link));
  into->result = std::move(r);
  into->ended = true;
}

Fetched FromResult(const std::string& link, const Awaited& awaited, int timeoutSeconds) {
  if (!awaited.ended) return Failed(link, "no answer within " + std::to_string(timeoutSeconds) + " s");
  const HttpResult& r = awaited.result;
  if (r.networkError) return Failed(link, "network error: " + r.error);
  if (r.httpError) return Failed(link, r.error);
  return Got(link, r.body);
}

}  // namespace

MORVA_DEFINE_COMPONENT(SwitchFileFetcher)
void SwitchFileFetcher::Describe(TypeBuilder<SwitchFileFetcher>&) {}

GameFetcher::GameFetcher(FetchOptions options) : options_(options) {
  Engine::Options engineOptions;
  engineOptions.clock = std::make_unique<SteadyClock>();
  engine_ = std::make_unique<Engine>(std::move(engineOptions));
  CurlHttp::Options http;
  // The game keeps libcurl's own connect time-out; the linter gives up sooner.
  http.connectTimeoutSeconds = options_.timeoutSeconds;
  CurlHttp::Install(*engine_, std::move(http));
}

GameFetcher::~GameFetcher() = default;

std::vector<Fetched> GameFetcher::FetchAll(const std::vector<std::string>& links) {
  Engine& engine = *engine_;
  Http* http = engine.Service<Http>();
  GameObject* host = engine.CreateObject("SwitchFileFetcher");
  auto* fetcher = host->AddComponent<SwitchFileFetcher>();
  std::vector<Awaited> awaited(links.size());  // never resized: the routines point into it
  for (size_t i = 0; i < links.size(); ++i)
    fetcher->StartRoutine(AwaitSwitchFile(http, links[i], &awaited[i]));

  auto allEnded = [&] {
    for (const Awaited& a : awaited)
      if (!a.ended) return false;
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
  while (!allEnded() && std::chrono::steady_clock::now() < deadline) {
    engine.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Requests still open are cancelled with their routines at the end of the
  // next frame; only then may `awaited` go.
  engine.Destroy(host);
  engine.Tick();

  std::vector<Fetched> out;
  out.reserve(links.size());
  for (size_t i = 0; i < links.size(); ++i)
    out.push_back(FromResult(links[i], awaited[i], options_.timeoutSeconds));
  return out;
}

}  // namespace morva::switchboard
