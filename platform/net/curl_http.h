#pragma once
// The real HTTP client: libcurl's multi interface on one network thread.
//
//   Http& http = CurlHttp::Install(engine);  // also the engine's Http service
//   fetcher->StartRoutine(fetcher->FetchRoutine(http, "https://example.com/a.json"));
//
// (FetchRoutine is http.h's example; tests/platform/net/http_example_test.cpp
// builds and runs both.)
//
// Every transfer is handed at once to the client's own thread, which sleeps
// in curl_multi_poll and is woken for new transfers and cancellations; the
// connections of one host are kept and reused. That thread, and libcurl with
// it, start only when a request needs them, at the start of the first frame
// after the one that made it (or at once from the second frame on, or when
// `StartNetwork` asks): libcurl is loaded at run time, on that thread, so a
// launch maps none of its libraries and initialises no TLS before its first
// frame, and a run that ends sooner never does. Connections are capped, in
// all and per host (`connectionCaps()`): transfers past the cap wait in
// libcurl's queue, in order, and start as connections come free, so a
// catalogue of 1,500 images whose server holds its answers ties up a few
// dozen descriptors, not all of them, and the game can still open its own
// files (scenes, the preference store, the log). Results come back through the
// engine's main-thread queue, so the result is written and the request's
// Completion is completed on the main thread only, and never in the frame the
// request was started in: a routine that awaits `Get` always resumes in a later
// frame. A frame never waits for the network.
//
// Until libcurl is loaded, a link other than the empty one is checked on the
// network thread before its transfer starts, so a malformed link made then
// fails a few frames later rather than in the next one (with the same text);
// on a device reported offline the library is loaded at the first request,
// on the main thread, so that its answers keep their frame.
//
// What a transfer may do: http and https only, at the start and on every
// redirect (at most 10 are followed; a redirect to file:, ftp: or any other
// scheme ends as a network error and nothing local is read); TLS is verified
// against the system store, plus `Options::extraCaFile` when given. The body
// is counted as it arrives and a body over its limit (1 MiB for `Get`) ends
// as a network error. An empty or malformed link, or a request made while the
// `Device` service reports the network unreachable, ends as a network error
// without touching the network (delivered in the next frame, never inside
// `Get`). There is no time-out beyond libcurl's connect time-out.
//
// Images (`GetImage`): the body may hold ImageLimits::kMaxInputBytes; once
// it has come with a 2xx status it is decoded on the engine's background
// workers, never on the network or the main thread, and the decoded image is
// handed back like any result. A request with a PictureBudget decodes only
// with one of its permits: bodies that find none wait in the budget's line
// (the bytes as they came, no pixels yet) and are handed to the workers as
// permits come back; a request cancelled meanwhile leaves the line. Bytes that do not decode (an HTML error
// page served with 200, a truncated file, a header over the limits) end as a network error with the decoder's
// text. Validators given in `send` go out as If-None-Match and If-Modified-Since (one holding a line break or
// NUL is not sent); the answer's ETag and Last-Modified come back in `validators`; a 304 is handed back as it
// is, with no image and nothing decoded.
//
// Each request is journalled, when `Options::journal` is given, as
//   "get"   {"url": U}
//   "done"  {"url": U, "status": S, "networkError": B, "httpError": B, "bytes": N}
// (for an image, "done" comes once it is decoded; N counts the body's bytes)
// (the application hands these to its EventJournal under the sdk "http").
//
// Shutting down (destroying the client, which the engine does with its
// services) wakes and joins the network thread; transfers still open are
// dropped and their requests never complete.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/net/http.h"

namespace morva {

class BackgroundWorkers;
class Engine;
class MainThreadQueue;

// How many connections the client keeps open at once.
struct ConnectionCaps {
  long total = 0;
  long perHost = 0;
};

// The caps under a limit of `descriptors` open files (the soft
// RLIMIT_NOFILE): at most 64 connections in all and 16 to one host, and
// never more than the descriptors left once a reserve for the game's own
// files is kept (half the limit, at least 64), counting three per connection
// (its socket and a name lookup's pair). A low limit still gets one.
ConnectionCaps ConnectionCapsFor(uint64_t descriptors);

struct CurlHttpOptions {
  // A PEM file of certificate authorities trusted besides the system's own.
  std::string extraCaFile;
  // Seconds to wait for a connection; 0 keeps libcurl's own (300 s).
  long connectTimeoutSeconds = 0;
  // Called on the main thread for every request ("get") and its end ("done").
  std::function<void(const std::string& event, nlohmann::json details)> journal;
  // Called on the main thread with each result as it is handed to its
  // request (a session's recorder keeps them): the transfer's queue tag,
  // its link, and the text or image result.
  struct Delivered {
    std::function<void(uint64_t tag, const std::string& url, const HttpResult&)> text;
    std::function<void(uint64_t tag, const std::string& url, const ImageResult&)> image;
    void operator()(uint64_t tag, const std::string& url, const HttpResult& r) const {
      if (text) text(tag, url, r);
    }
    void operator()(uint64_t tag, const std::string& url, const ImageResult& r) const {
      if (image) image(tag, url, r);
    }
    explicit operator bool() const { return text || image; }
  };
  Delivered delivered;
  // Connections at once; a cap of 0 takes ConnectionCapsFor the process's
  // descriptor limit when the client is made.
  ConnectionCaps connections;
};

// libcurl's words for an empty link, which is refused before the library is
// loaded.
inline constexpr const char* kCurlMalformedLinkText = "URL using bad/illegal format or missing URL";

class CurlHttp : public Http {
 public:
  using Json = nlohmann::json;
  static constexpr size_t kTextLimit = size_t{1} << 20;  // 1 MiB
  static constexpr int kMaxRedirects = 10;

  using Options = CurlHttpOptions;

  // Makes the client and provides it as the engine's `Http` and `CurlHttp`
  // services. Installing twice returns the first.
  static CurlHttp& Install(Engine& engine, Options options = {});

  CurlHttp(Engine& engine, Options options);
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  // A GET whose body is text, at most kTextLimit bytes.
  HttpRequest Get(std::string url) override { return Fetch(std::move(url), kTextLimit); }
  // A GET whose body (any bytes) may hold at most `bodyLimit` bytes.
  HttpRequest Fetch(std::string url, size_t bodyLimit);
  // A GET of a PNG or JPEG image of at most ImageLimits::kMaxInputBytes,
  // decoded on the engine's background workers (platform/core/background.h).
  using Http::GetImage;
  ImageRequest GetImage(std::string url, HttpValidators send, PictureBudget budget) override;
  int inFlight() const override;
  // Starts the network thread now if a request waits for it (for a caller
  // that waits for transfers without stepping frames).
  void StartNetwork();
  // The caps this client was made with.
  ConnectionCaps connectionCaps() const { return caps_; }

 private:
  struct Core;
  struct DecodeWait;
  struct Network;  // the network thread's own state (Run)
  template <class Result>
  BasicRequest<Result> Begin(std::string url, size_t bodyLimit, HttpValidators send, PictureBudget budget);
  void FinishImage(const std::weak_ptr<Core>& weak, MainThreadQueue& queue, uint64_t id, HttpResult r,
                   HttpValidators validators, const PictureBudget& budget);
  void SubmitDecode(const std::weak_ptr<Core>& weak, MainThreadQueue& queue, uint64_t id, ImageResult ir,
                    std::string body, PicturePermit permit);
  void Run();

  Engine& engine_;
  ConnectionCaps caps_;
  std::shared_ptr<Core> core_;
  std::shared_ptr<BackgroundWorkers> workers_;  // made on the first image request
  std::thread thread_;                          // started with the first request's transfer
  bool networkWanted_ = false;                  // a request has waited for the network thread
  int networkSystem_ = 0;
};

}  // namespace morva
