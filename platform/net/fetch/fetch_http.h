#pragma once
// The web build's HTTP client: the browser's own fetch (emscripten_fetch),
// behind the same `Http` interface as the desktop's CurlHttp.
//
//   Http& http = FetchHttp::Install(engine);  // also the engine's Http service
//
// Every transfer is started on the main thread and left to the browser; its
// end comes back from the browser's event loop between two frames and is
// handed to the request through the engine's main-thread queue, so a routine
// that awaits `Get` resumes in the routine phase of a later frame, never in
// the frame that made the request. A frame never waits for the network.
//
// What the browser decides, not this client: redirects (followed as the
// browser does), connection caps, TLS, and cross-origin rules (a server on
// another origin must send Access-Control-Allow-Origin, and
// Access-Control-Expose-Headers for ETag and Last-Modified to be read). A
// transfer the browser refuses or cannot make ends as a network error with
// the text "the browser could not fetch the link" (the browser tells a page
// no more than that). Links other than http and https, an empty link and a
// request made while the `Device` service reports the network unreachable
// end as a network error without touching the network. Bodies over their
// limit (1 MiB for `Get`, ImageLimits::kMaxInputBytes for images) end as a
// network error once they have come.
//
// Images are decoded on the engine's background workers, with a
// PictureBudget's permit when one is given, as CurlHttp does. Each request
// is journalled, when `Options::journal` is given, as CurlHttp's are ("get"
// and "done"). A cancelled request, and every request still open when the
// client is destroyed, never completes: its transfer runs to its end in the
// browser and the answer is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/http.h"

namespace morva {

class BackgroundWorkers;
class Engine;

class FetchHttp : public Http {
 public:
  using Json = nlohmann::json;
  static constexpr size_t kTextLimit = size_t{1} << 20;  // 1 MiB
  static constexpr const char* kBrowserFailureText = "the browser could not fetch the link";

  struct Options {
    // Called on the main thread for every request ("get") and its end ("done").
    std::function<void(const std::string& event, Json details)> journal;
  };

  // Makes the client and provides it as the engine's `Http` and `FetchHttp`
  // services. Installing twice returns the first.
  static FetchHttp& Install(Engine& engine, Options options = {});

  FetchHttp(Engine& engine, Options options);
  ~FetchHttp() override;
  FetchHttp(const FetchHttp&) = delete;
  FetchHttp& operator=(const FetchHttp&) = delete;

  HttpRequest Get(std::string url) override;
  using Http::GetImage;
  ImageRequest GetImage(std::string url, HttpValidators send, PictureBudget budget) override;
  int inFlight() const override { return static_cast<int>(live_.size()); }

  struct Transfer;  // one fetch in the browser (fetch_http.cpp)

 private:
  template <class Result>
  BasicRequest<Result> Begin(std::string url, size_t limit, HttpValidators send, PictureBudget budget);
  void Ended(uint64_t id);
  // The "done" entry of the journal for a request of `url`.
  template <class Result>
  std::function<void(const Result&)> JournalFor(std::string url);
  // A body that came with an image's answer: decoded on the workers (with
  // a permit of `t.budget` when it is limited), or handed on as it is when
  // there is nothing to decode (an error, 304).
  void FinishImage(Transfer& t, ImageResult r, std::string body);

  Engine& engine_;
  Options options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<BackgroundWorkers> workers_;  // made on the first image request
  // The transfers open and still wanted (each owned by its browser fetch).
  std::map<uint64_t, Transfer*> live_;
  uint64_t nextId_ = 1;
};

}  // namespace morva
