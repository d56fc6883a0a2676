#pragma once
// HTTP GET for game code, as an engine service.
//
//   // A routine of a behaviour, given the client to fetch with:
//   Routine Fetcher::FetchRoutine(Http& http, std::string link) {
//     HttpResult r = co_await http.Get(std::move(link));
//     if (r.networkError || r.httpError) {
//       engine().log().Write("Fetcher: " + r.error);
//       co_return;
//     }
//     text = std::move(r.body);
//   }
//   fetcher->StartRoutine(fetcher->FetchRoutine(http, "https://example.com/a.json"));
//
// (tests/platform/net/http_example_test.cpp builds and runs this example.)
//
// `Get` starts the transfer at once and never blocks the frame; the routine
// that awaits the request resumes on the main thread, in the routine phase
// of a later frame, once the transfer has ended, successfully or not. A
// request that is destroyed before it ends (its routine's object was
// destroyed, the routine was stopped) cancels the transfer; its result is
// dropped and nothing resumes.
//
// Results: the status code, the body as text, the network-error flag (no
// answer: a refused or reset connection, a bad or empty link, a scheme other
// than http and https, more than 10 redirects, a body over its limit, the
// device reported offline), the HTTP-error flag (status 400 and up), and an
// error text: the transport's own message for a network error, "HTTP 404 Not
// Found" for an HTTP error, empty on success. There is no time-out beyond
// the transport's connect time-out: a server that accepts and never answers
// leaves its request open. Requests made at once may run at once, but a
// client may cap its connections and queue the rest (CurlHttp does, so
// transfers never take the descriptors the game needs for its own files);
// a queued request starts as a connection comes free.
//
// The real client is CurlHttp (platform/net/curl_http.h); tests provide
// their own implementation of this interface.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/routine.h"
#include "platform/image/image.h"
#include "platform/image/picture_budget.h"

namespace morva {

struct HttpResult {
  long status = 0;  // 0 when no answer came
  std::string body;
  bool networkError = false;
  bool httpError = false;  // status 400 and up
  std::string error;

  // What a request gets when the engine has no HTTP client: a network error.
  static HttpResult NoClient() {
    HttpResult r;
    r.networkError = true;
    r.error = "no HTTP client";
    return r;
  }
};

// Validators a response gave for a link (ETag, Last-Modified). Sent back on
// the next request of the same link, they let the server answer 304 Not
// Modified with no body.
struct HttpValidators {
  std::string etag;
  std::string lastModified;
  bool empty() const { return etag.empty() && lastModified.empty(); }
};

// What an image request ends with: the same flags and error text as a text
// request, the decoded image, and the response's validators. Bytes that do
// not decode end as a network error with the decoder's text. A 304 answer to
// a request that sent validators is neither error: `notModified()` is true
// and the image is empty.
struct ImageResult {
  long status = 0;
  bool networkError = false;
  bool httpError = false;
  std::string error;
  RgbaImage image;
  HttpValidators validators;
  size_t bytes = 0;  // body bytes received
  // The body as it came (PNG or JPEG), kept when it decoded: a cache may
  // store the file as received rather than encode the image again.
  std::vector<uint8_t> encoded;
  // For a request made with a PictureBudget: the permit its decode took,
  // held while this result (or a copy) lives. Move it along with `image`
  // to whatever keeps the picture, and let it go when the picture goes.
  PicturePermit picture;

  bool notModified() const { return status == 304 && !networkError && !httpError; }
  static ImageResult NoClient() {
    ImageResult r;
    r.networkError = true;
    r.error = "no HTTP client";
    return r;
  }
};

// The shared state of one transfer: written by the client on the main thread,
// read by the awaiting routine.
template <class Result>
struct BasicTransfer {
  std::string url;
  Result result;
  Completion completion;
  bool cancelled = false;  // the request went away; the client drops the transfer
};

// What `Get` and `GetImage` return; `co_await` it inside a routine for the result.
template <class Result>
class BasicRequest {
 public:
  using Transfer = BasicTransfer<Result>;
  BasicRequest() = default;
  BasicRequest(std::shared_ptr<Transfer> transfer, std::function<void(Transfer&)> cancel)
      : transfer_(std::move(transfer)), cancel_(std::move(cancel)) {}
  BasicRequest(BasicRequest&&) noexcept = default;
  BasicRequest& operator=(BasicRequest&& o) noexcept {
    if (this != &o) {
      Cancel();
      transfer_ = std::move(o.transfer_);
      cancel_ = std::move(o.cancel_);
    }
    return *this;
  }
  BasicRequest(const BasicRequest&) = delete;
  BasicRequest& operator=(const BasicRequest&) = delete;
  ~BasicRequest() { Cancel(); }

  bool done() const { return transfer_ && transfer_->completion.done(); }
  const Result& result() const { return transfer_->result; }

  // `co_await request` copies the result out and leaves it in `result()`;
  // `co_await client.Get(url)` (a request nobody can read again) moves it
  // out, so a decoded image is never copied on the main thread.
  struct Awaiter {
    std::shared_ptr<Transfer> transfer;
    bool take = false;
    bool await_ready() const noexcept { return !transfer || transfer->completion.done(); }
    void await_suspend(Routine::Handle h) { Completion::Awaiter{&transfer->completion}.await_suspend(h); }
    Result await_resume() {
      if (!transfer) return Result{};
      if (take) return std::move(transfer->result);
      return transfer->result;
    }
  };
  Awaiter operator co_await() & { return Awaiter{transfer_, false}; }
  Awaiter operator co_await() && { return Awaiter{transfer_, true}; }

 private:
  void Cancel() {
    if (transfer_ && !transfer_->completion.done() && !transfer_->cancelled) {
      transfer_->cancelled = true;
      if (cancel_) cancel_(*transfer_);
    }
  }
  std::shared_ptr<Transfer> transfer_;
  std::function<void(Transfer&)> cancel_;
};

using HttpTransfer = BasicTransfer<HttpResult>;
using HttpRequest = BasicRequest<HttpResult>;
using ImageTransfer = BasicTransfer<ImageResult>;
using ImageRequest = BasicRequest<ImageResult>;

// The standard reason phrase of an HTTP status code ("Not Found" for 404),
// or "" for a code it does not know: the client's error text for a status
// line that carries none (HTTP/2 sends only the code), and the switchboard's
// status lines.
const char* HttpReasonPhrase(long status);

// An image request's body decoded into `result`, on a worker (either
// client): the picture, the body as it came and the permit its decode took;
// or, when it does not decode, a network error with the decoder's text (the
// permit then goes with this call).
void DecodeImageBody(ImageResult& result, const std::string& body, PicturePermit permit);

class Http {
 public:
  virtual ~Http() = default;
  // Starts a GET of `url`; the body is text, at most 1 MiB.
  virtual HttpRequest Get(std::string url) = 0;
  // Starts a GET of an image (PNG or JPEG, at most ImageLimits::kMaxInputBytes),
  // decoded off the main thread. `send` validators ask for 304 when unchanged.
  // A client without images answers every request with NoClient().
  //
  // With a limited `budget` (platform/image/picture_budget.h) the decode
  // waits for one of its permits once the body has come, and the result
  // carries that permit in `picture`: however many images are asked for,
  // no more decoded pictures than the budget allows are alive at once.
  // Waiting decodes are queued, never a blocked thread; the requests'
  // transfers go on meanwhile. A caller that holds results must let their
  // permits go (the cache does once it has written the picture), or the
  // rest of the line never decodes. Without a budget, decodes never wait.
  //
  // The shorter forms are overloads rather than default arguments: GCC 12
  // hands a coroutine's call a bitwise copy of a default argument's
  // temporary (`co_await http.GetImage(url)` would then free the validators'
  // strings twice). An implementation overrides the three-argument form and
  // says `using Http::GetImage;`; it gives its parameters no defaults.
  ImageRequest GetImage(std::string url) {
    return GetImage(std::move(url), HttpValidators{}, PictureBudget{});
  }
  ImageRequest GetImage(std::string url, HttpValidators send) {
    return GetImage(std::move(url), std::move(send), PictureBudget{});
  }
  virtual ImageRequest GetImage(std::string url, HttpValidators send, PictureBudget budget) {
    (void)url;
    (void)send;
    (void)budget;
    auto t = std::make_shared<ImageTransfer>();
    t->result = ImageResult::NoClient();
    t->completion.Complete();
    return ImageRequest(std::move(t), {});
  }
  // Transfers started and not yet ended (the driver's `settle` waits for 0).
  virtual int inFlight() const = 0;
};

}  // namespace morva
