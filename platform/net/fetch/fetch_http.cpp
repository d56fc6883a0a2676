#include "platform/net/fetch/fetch_http.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <vector>

#include "platform/core/background.h"
#include "platform/core/engine.h"
#include "platform/core/main_thread_queue.h"
#include "platform/device/device.h"
#include "platform/image/image.h"

namespace morva {

namespace {

bool StartsWithIgnoringCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Why a link is not handed to the browser, or "" when it may be.
std::string LinkProblem(const std::string& url) {
  if (url.empty()) return "an empty link";
  if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://"))
    return "only http and https links are fetched";
  if (url.find_first_of(" \t\r\n") != std::string::npos) return "a link holding white space";
  return "";
}

// One header's value from the browser's "name: value\r\n" block.
std::string HeaderValue(const std::string& block, const char* name) {
  size_t at = 0;
  const size_t n = std::strlen(name);
  while (at < block.size()) {
    size_t end = block.find('\n', at);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > n && line[n] == ':' && StartsWithIgnoringCase(line, name)) {
      size_t v = n + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end + 1;
  }
  return "";
}

// The link as the browser takes it: bytes outside printable ASCII
// percent-encoded (a browser's XMLHttpRequest throws on them otherwise).
std::string BrowserLink(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7f) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

bool Sendable(const std::string& value) { return value.find_first_of("\r\n", 0) == std::string::npos; }

}  // namespace

// What the browser's callbacks find through the fetch's userData.
struct FetchHttp::Transfer {
  FetchHttp* client = nullptr;
  uint64_t id = 0;
  std::string url;
  size_t limit = 0;
  bool image = false;
  PictureBudget budget;
  std::shared_ptr<HttpTransfer> text;
  std::shared_ptr<ImageTransfer> picture;
  std::vector<std::string> headerStore;  // the request headers' own strings
  std::vector<const char*> headers;      // name, value, ..., nullptr
  std::shared_ptr<bool> alive;           // the client's: false once it is gone
  bool cancelled = false;                // the request went away; the answer is dropped
};

FetchHttp& FetchHttp::Install(Engine& engine, Options options) {
  if (FetchHttp* existing = engine.Service<FetchHttp>()) return *existing;
  auto client = std::make_shared<FetchHttp>(engine, std::move(options));
  engine.Provide<FetchHttp>(client);
  engine.Provide<Http>(client);
  return *client;
}

FetchHttp::FetchHttp(Engine& engine, Options options) : engine_(engine), options_(std::move(options)) {}

FetchHttp::~FetchHttp() {
  // The browser's transfers still open end on their own; each then finds
  // the client gone and only frees itself.
  *alive_ = false;
  for (size_t i = 0; i < live_.size(); ++i) engine_.mainThread().EndJob();
}

HttpRequest FetchHttp::Get(std::string url) { return Begin<HttpResult>(std::move(url), kTextLimit, {}, {}); }

ImageRequest FetchHttp::GetImage(std::string url, HttpValidators send, PictureBudget budget) {
  if (!workers_) workers_ = BackgroundWorkers::Shared(engine_);
  return Begin<ImageResult>(std::move(url), ImageLimits::kMaxInputBytes, std::move(send), std::move(budget));
}

namespace {

// Hands `result` to `transfer` on the main thread, in a later frame.
template <class Result>
void Deliver(MainThreadQueue& queue, std::shared_ptr<BasicTransfer<Result>> transfer, Result result,
             std::function<void(const Result&)> journal) {
  queue.Post(
      [transfer = std::move(transfer), result = std::move(result), journal = std::move(journal)]() mutable {
        if (journal) journal(result);
        if (transfer->cancelled) return;
        transfer->result = std::move(result);
        transfer->completion.Complete();
      });
}

template <class Result>
void FillOutcome(Result& r, const emscripten_fetch_t* f, size_t limit) {
  r.status = f->status;
  if (f->status == 0) {
    r.networkError = true;
    r.error = FetchHttp::kBrowserFailureText;
  } else if (f->numBytes > limit) {
    r.networkError = true;
    r.error = "the body is over its limit of " + std::to_string(limit) + " bytes";
  } else if (f->status >= 400) {
    r.httpError = true;
    const char* phrase = f->statusText[0] ? f->statusText : HttpReasonPhrase(f->status);
    r.error = "HTTP " + std::to_string(f->status) + (*phrase ? std::string(" ") + phrase : std::string());
  }
}

}  // namespace

template <class Result>
BasicRequest<Result> FetchHttp::Begin(std::string url, size_t limit, HttpValidators send,
                                      PictureBudget budget) {
  constexpr bool image = std::is_same_v<Result, ImageResult>;
  auto shared = std::make_shared<BasicTransfer<Result>>();
  shared->url = url;
  const uint64_t id = nextId_++;
  if (options_.journal) options_.journal("get", {{"url", url}});
  auto journal = JournalFor<Result>(url);

  std::string problem = LinkProblem(url);
  const Device* device = engine_.Service<Device>();
  if (problem.empty() && device && !device->reachable()) problem = "the network is unreachable";
  if (!problem.empty()) {
    Result failed;
    failed.networkError = true;
    failed.error = std::move(problem);
    Deliver<Result>(engine_.mainThread(), shared, std::move(failed), journal);
    return BasicRequest<Result>(std::move(shared), {});
  }

  auto t = std::make_unique<Transfer>();
  t->client = this;
  t->id = id;
  t->url = url;
  t->limit = limit;
  t->image = image;
  t->budget = std::move(budget);
  if constexpr (image)
    t->picture = shared;
  else
    t->text = shared;
  if (!send.etag.empty() && Sendable(send.etag))
    t->headerStore.insert(t->headerStore.end(), {"If-None-Match", send.etag});
  if (!send.lastModified.empty() && Sendable(send.lastModified))
    t->headerStore.insert(t->headerStore.end(), {"If-Modified-Since", send.lastModified});
  for (const std::string& h : t->headerStore) t->headers.push_back(h.c_str());
  t->headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.requestHeaders = t->headers.size() > 1 ? t->headers.data() : nullptr;
  attr.userData = t.get();
  // A fetch is closed only once it has ended: this emscripten's
  // emscripten_fetch_close neither aborts a transfer still open nor detaches
  // its handlers, which would later write into the freed fetch. So a
  // cancelled request leaves its transfer running and drops the answer, and
  // the Transfer, owned by the browser's fetch, is freed here at its end.
  // The close calls the error handler again when the fetch ended with an
  // error; with no userData left that call does nothing.
  auto ended = [](emscripten_fetch_t* f) {
    auto* tr = static_cast<Transfer*>(f->userData);
    if (!tr) return;
    f->userData = nullptr;
    std::unique_ptr<Transfer> owned(tr);
    if (!*tr->alive || tr->cancelled) {
      emscripten_fetch_close(f);
      return;
    }
    FetchHttp& client = *tr->client;
    MainThreadQueue& queue = client.engine_.mainThread();
    if (tr->image) {
      ImageResult r;
      FillOutcome(r, f, tr->limit);
      r.bytes = r.status ? static_cast<size_t>(f->numBytes) : 0;
      // A fetch the browser refused has no answer to read headers from.
      const size_t n = r.status && f->readyState >= 2 ? emscripten_fetch_get_response_headers_length(f) : 0;
      if (n > 0) {
        std::string block(n + 1, '\0');
        emscripten_fetch_get_response_headers(f, block.data(), block.size());
        r.validators.etag = HeaderValue(block, "etag");
        r.validators.lastModified = HeaderValue(block, "last-modified");
      }
      std::string body;
      if (!r.networkError && !r.httpError && f->data) body.assign(f->data, static_cast<size_t>(f->numBytes));
      client.FinishImage(*tr, std::move(r), std::move(body));
    } else {
      HttpResult r;
      FillOutcome(r, f, tr->limit);
      if (!r.networkError && f->status && f->data) r.body.assign(f->data, static_cast<size_t>(f->numBytes));
      Deliver<HttpResult>(queue, tr->text, std::move(r), client.JournalFor<HttpResult>(tr->url));
    }
    // The fetch may end inside emscripten_fetch (a link the browser refuses
    // at once), which then still holds it: it is closed in the next frame.
    queue.Post([f] { emscripten_fetch_close(f); });
    client.Ended(tr->id);
  };
  attr.onsuccess = ended;
  attr.onerror = ended;

  engine_.mainThread().BeginJob();  // ended when the browser's answer has been handed on
  const std::string link = BrowserLink(url);
  t->alive = alive_;
  // From here the browser's fetch owns the Transfer; `ended` frees it, and
  // may run inside emscripten_fetch.
  live_[id] = t.release();
  emscripten_fetch(&attr, link.c_str());

  std::weak_ptr<bool> alive = alive_;
  return BasicRequest<Result>(std::move(shared), [this, alive, id](BasicTransfer<Result>&) {
    if (alive.expired() || !*alive.lock()) return;
    auto it = live_.find(id);
    if (it == live_.end()) return;
    it->second->cancelled = true;
    live_.erase(it);
    engine_.mainThread().EndJob();
  });
}

template <class Result>
std::function<void(const Result&)> FetchHttp::JournalFor(std::string url) {
  return [this, alive = alive_, url = std::move(url)](const Result& r) {
    if (!*alive || !options_.journal) return;
    size_t bytes = 0;
    if constexpr (std::is_same_v<Result, ImageResult>)
      bytes = r.bytes;
    else
      bytes = r.body.size();
    options_.journal("done", {{"url", url},
                              {"status", r.status},
                              {"networkError", r.networkError},
                              {"httpError", r.httpError},
                              {"bytes", bytes}});
  };
}

void FetchHttp::FinishImage(Transfer& t, ImageResult r, std::string body) {
  MainThreadQueue& queue = engine_.mainThread();
  auto journal = JournalFor<ImageResult>(t.url);
  // Any other final answer (204) is decoded too, and so fails as bytes that
  // are no image rather than passing as a success.
  if (r.networkError || r.httpError || r.status == 304) {
    Deliver<ImageResult>(queue, t.picture, std::move(r), std::move(journal));
    return;
  }
  auto decode = [workers = workers_, &queue, transfer = t.picture, journal](ImageResult ir, std::string bytes,
                                                                            PicturePermit permit) mutable {
    queue.BeginJob();  // ended on the worker
    workers->Submit([&queue, transfer = std::move(transfer), journal = std::move(journal), ir = std::move(ir),
                     bytes = std::move(bytes), permit = std::move(permit)](bool run) mutable {
      if (run && !transfer->cancelled) {
        DecodeImageBody(ir, bytes, std::move(permit));
        Deliver<ImageResult>(queue, std::move(transfer), std::move(ir), std::move(journal));
      }
      queue.EndJob();
    });
  };
  if (!t.budget.limited()) {
    decode(std::move(r), std::move(body), PicturePermit{});
    return;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(body.data());
  const auto units = static_cast<int64_t>(DecodedImageBytes(std::span<const uint8_t>(data, body.size())));
  auto waiting = std::make_shared<std::pair<ImageResult, std::string>>(std::move(r), std::move(body));
  t.budget.Acquire(units, [decode, waiting](PicturePermit permit) mutable {
    decode(std::move(waiting->first), std::move(waiting->second), std::move(permit));
  });
}

template HttpRequest FetchHttp::Begin<HttpResult>(std::string, size_t, HttpValidators, PictureBudget);
template ImageRequest FetchHttp::Begin<ImageResult>(std::string, size_t, HttpValidators, PictureBudget);

void FetchHttp::Ended(uint64_t id) {
  if (live_.erase(id)) engine_.mainThread().EndJob();
}

}  // namespace morva
