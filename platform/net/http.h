#pragma once
// HTTP GET for game code, as an engine service.
//
//   Routine AdmoooPolicer::CheckAccsRoutine() {
//     HttpResult r = co_await engine().Service<Http>()->Get(mainAccsLink);
//     if (r.networkError || r.httpError) { Log("ERROR: " + r.error); co_return; }
//     ...
//   }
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
// leaves its request open.
//
// The real client is CurlHttp (platform/net/curl_http.h); tests provide
// their own implementation of this interface.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/routine.h"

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

// The shared state of one transfer: written by the client on the main thread,
// read by the awaiting routine.
struct HttpTransfer {
  std::string url;
  HttpResult result;
  Completion completion;
  bool cancelled = false;  // the request went away; the client drops the transfer
};

// What `Get` returns; `co_await` it inside a routine for the HttpResult.
class HttpRequest {
 public:
  HttpRequest() = default;
  HttpRequest(std::shared_ptr<HttpTransfer> transfer, std::function<void(HttpTransfer&)> cancel)
      : transfer_(std::move(transfer)), cancel_(std::move(cancel)) {}
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&& o) noexcept {
    if (this != &o) {
      Cancel();
      transfer_ = std::move(o.transfer_);
      cancel_ = std::move(o.cancel_);
    }
    return *this;
  }
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest() { Cancel(); }

  bool done() const { return transfer_ && transfer_->completion.done(); }
  const HttpResult& result() const { return transfer_->result; }

  bool await_ready() const noexcept { return !transfer_ || transfer_->completion.done(); }
  void await_suspend(Routine::Handle h) { Completion::Awaiter{&transfer_->completion}.await_suspend(h); }
  HttpResult await_resume() const { return transfer_ ? transfer_->result : HttpResult{}; }

 private:
  void Cancel() {
    if (transfer_ && !transfer_->completion.done() && !transfer_->cancelled) {
      transfer_->cancelled = true;
      if (cancel_) cancel_(*transfer_);
    }
  }
  std::shared_ptr<HttpTransfer> transfer_;
  std::function<void(HttpTransfer&)> cancel_;
};

class Http {
 public:
  virtual ~Http() = default;
  // Starts a GET of `url`; the body is text, at most 1 MiB.
  virtual HttpRequest Get(std::string url) = 0;
  // Transfers started and not yet ended (the driver's `settle` waits for 0).
  virtual int inFlight() const = 0;
};

}  // namespace morva
