// The usage examples at the top of platform/net/http.h and
// platform/net/curl_http.h, written out as they stand there, so that they
// keep building against the Http interface and do what the headers say.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/core/behaviour.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/net/curl_http.h"
#include "platform/net/http.h"
#include "platform/reflect/builder.h"

namespace morva::http_example {
namespace {

class Fetcher : public Behaviour {
  MORVA_COMPONENT(Fetcher, Behaviour)
 public:
  Routine FetchRoutine(Http& http, std::string link);
  std::string text;
};

MORVA_DEFINE_COMPONENT(Fetcher)
void Fetcher::Describe(TypeBuilder<Fetcher>&) {}

// http.h's example.
Routine Fetcher::FetchRoutine(Http& http, std::string link) {
  HttpResult r = co_await http.Get(std::move(link));
  if (r.networkError || r.httpError) {
    engine().log().Write("Fetcher: " + r.error);
    co_return;
  }
  text = std::move(r.body);
}

// A client that answers every request at once with the link as its body.
class EchoHttp final : public Http {
 public:
  HttpRequest Get(std::string url) override {
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = url;
    transfer->result.status = 200;
    transfer->result.body = "body of " + url;
    transfer->completion.Complete();
    return HttpRequest(std::move(transfer), {});
  }
  int inFlight() const override { return 0; }
};

class HttpExample : public ::testing::Test {
 protected:
  HttpExample() { engine.log().AddSink(lines); }
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  std::shared_ptr<MemorySink> lines = std::make_shared<MemorySink>();
  Fetcher* fetcher = engine.CreateObject("Fetcher")->AddComponent<Fetcher>();
};

TEST_F(HttpExample, TheRoutineKeepsTheBodyOfAnAnswer) {
  EchoHttp http;
  fetcher->StartRoutine(fetcher->FetchRoutine(http, "https://example.com/a.json"));
  engine.Step(1.0 / 60.0);
  EXPECT_EQ(fetcher->text, "body of https://example.com/a.json");
  EXPECT_EQ(lines->Count("Fetcher: "), 0u);
}

// curl_http.h's example, on a device that reports the network unreachable:
// the request ends as a network error in a later frame without touching the
// network, and the routine logs it.
TEST_F(HttpExample, TheInstalledClientReachesTheRoutineWithItsError) {
  auto device = std::make_shared<Device>();
  device->SetReachable(false);
  engine.Provide(device);
  Http& http = CurlHttp::Install(engine);  // also the engine's Http service
  EXPECT_EQ(engine.Service<Http>(), &http);
  fetcher->StartRoutine(fetcher->FetchRoutine(http, "https://example.com/a.json"));
  for (int frame = 0; frame < 3000 && lines->Count("Fetcher: ") == 0; ++frame) engine.Step(1.0 / 60.0);
  EXPECT_EQ(lines->Count("Fetcher: "), 1u);
  EXPECT_EQ(fetcher->text, "");
}

}  // namespace
}  // namespace morva::http_example
