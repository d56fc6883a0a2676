#include "platform/net/curl_http.h"

#include <curl/curl.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/background.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/image/image.h"
#include "platform/net/curl_api.h"

namespace morva {

// One transfer as the network thread sees it (not in the anonymous
// namespace: CurlHttp::Network holds them).
struct CurlNetTransfer {
  uint64_t id = 0;
  CURL* easy = nullptr;
  size_t limit = 0;
  bool overLimit = false;
  bool image = false;
  PictureBudget budget;  // an image's, when its decode must wait for a permit
  std::string body;
  std::string reason;         // of the last status line
  HttpValidators validators;  // of the last response
  curl_slist* headers = nullptr;
  char errors[CURL_ERROR_SIZE] = {};
};

namespace {

using NetTransfer = CurlNetTransfer;

// A validator goes into a request header as it is; one that could end the
// line (or hold a NUL) is not sent at all.
bool HttpHeaderSafe(const std::string& v) {
  return !v.empty() && v.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The value of `line` when it is the header `name` (any case), else nothing.
std::optional<std::string> HttpHeaderValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return std::nullopt;
  std::string_view v = line.substr(name.size() + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  return std::string(v);
}

size_t HttpWriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<NetTransfer*>(user);
  const size_t n = size * count;
  if (t.body.size() + n > t.limit) {
    t.overLimit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.body.append(data, n);
  return n;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found");
// after redirects the last one is the answer's.
size_t HttpReadHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<NetTransfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (auto etag = HttpHeaderValue(line, "ETag")) t.validators.etag = std::move(*etag);
  if (auto modified = HttpHeaderValue(line, "Last-Modified"))
    t.validators.lastModified = std::move(*modified);
  if (line.starts_with("HTTP/")) {
    t.reason.clear();
    t.validators = {};
    size_t code = line.find(' ');
    size_t phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
    if (phrase != std::string_view::npos) {
      std::string_view rest = line.substr(phrase + 1);
      while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' '))
        rest.remove_suffix(1);
      t.reason = std::string(rest);
    }
  }
  return n;
}

// The soft limit on open files, or a common default when it cannot be read.
uint64_t DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

ConnectionCaps ConnectionCapsFor(uint64_t descriptors) {
  constexpr uint64_t kMostConnections = 64;
  constexpr uint64_t kMostPerHost = 16;
  constexpr uint64_t kLeastReserve = 64;
  constexpr uint64_t kDescriptorsPerConnection = 3;
  const uint64_t reserve = std::max(kLeastReserve, descriptors / 2);
  const uint64_t spare = descriptors > reserve ? descriptors - reserve : 0;
  const uint64_t total = std::clamp<uint64_t>(spare / kDescriptorsPerConnection, 1, kMostConnections);
  return ConnectionCaps{static_cast<long>(total), static_cast<long>(std::min(total, kMostPerHost))};
}

// What the main thread and the network thread share. The members above the
// mutex are the main thread's own; those below it are handed over under it.
struct CurlHttp::Core {
  struct Live {
    std::shared_ptr<HttpTransfer> text;  // one of the two
    std::shared_ptr<ImageTransfer> image;
    uint64_t frame;  // the frame the request was made in
  };
  struct Start {
    uint64_t id;
    std::string url;
    size_t limit;
    bool image = false;
    HttpValidators send;
    PictureBudget budget;
    bool checkLink = false;  // made before libcurl was loaded: the network thread checks the link
  };
  // An image body whose decode has its permit, for the network thread to
  // hand to the workers.
  struct ReadyDecode {
    uint64_t id;
    ImageResult result;
    std::string body;
    PicturePermit permit;
  };

  Engine* engine = nullptr;
  Options options;
  std::unordered_map<uint64_t, Live> live;

  std::mutex mutex;
  std::vector<Start> starts;
  std::vector<uint64_t> cancels;
  // Decodes in a budget's line, and those that have their permit. A decode
  // in the line is not work in flight: its permit comes back only once the
  // main thread has handled an earlier picture, so the driver's `settle`
  // (which waits for the jobs in flight without stepping frames) must not
  // wait for it. It becomes a job when it gets its permit.
  std::unordered_set<uint64_t> waitingDecodes;
  std::vector<ReadyDecode> readyDecodes;
  bool stopping = false;
  // Made by the network thread once libcurl is loaded; until then (and when
  // it cannot be loaded) the thread sleeps on `wake` instead.
  CURLM* multi = nullptr;
  std::condition_variable wake;

  // Wakes the network thread for new asks; called with `mutex` held, from
  // any thread.
  void WakeLocked() {
    if (multi)
      LoadedCurl()->multi_wakeup(multi);
    else
      wake.notify_one();
  }

  void Journal(const char* event, Json details) {
    if (options.journal) options.journal(event, std::move(details));
  }

  // Hands `result` to request `id` on the main thread, never in the frame the
  // request was made in (a task found too early goes back to the queue, which
  // runs it in the next frame).
  template <class Result>
  static void PostResult(std::weak_ptr<Core> weak, MainThreadQueue& queue, uint64_t id, Result result) {
    queue.Post(id, [weak, &queue, id, result = std::move(result)]() mutable {
      if (auto core = weak.lock()) core->Deliver(weak, queue, id, std::move(result));
    });
  }

  static size_t BodyBytes(const HttpResult& r) { return r.body.size(); }
  static size_t BodyBytes(const ImageResult& r) { return r.bytes; }
  static std::shared_ptr<BasicTransfer<HttpResult>>& Slot(Live& l, const HttpResult*) { return l.text; }
  static std::shared_ptr<BasicTransfer<ImageResult>>& Slot(Live& l, const ImageResult*) { return l.image; }

  template <class Result>
  void Deliver(const std::weak_ptr<Core>& self, MainThreadQueue& queue, uint64_t id, Result result) {
    auto it = live.find(id);
    if (it == live.end()) return;  // cancelled
    if (engine->time().frameCount() <= it->second.frame) {
      PostResult(self, queue, id, std::move(result));
      return;
    }
    std::shared_ptr<BasicTransfer<Result>> t = std::move(Slot(it->second, &result));
    live.erase(it);
    if (!t) return;
    t->result = std::move(result);
    const Result& r = t->result;
    Journal("done", {{"url", t->url},
                     {"status", r.status},
                     {"networkError", r.networkError},
                     {"httpError", r.httpError},
                     {"error", r.error},
                     {"bytes", BodyBytes(r)}});
    if (options.delivered) options.delivered(id, t->url, r);
    t->completion.Complete();
  }

  void Cancel(uint64_t id, bool onNetwork) {
    live.erase(id);
    if (!onNetwork) return;
    std::vector<ReadyDecode> dropped;  // let go once the lock is given back
    {
      std::lock_guard lock(mutex);
      cancels.push_back(id);
      waitingDecodes.erase(id);
      for (size_t i = 0; i < readyDecodes.size(); ++i) {
        if (readyDecodes[i].id != id) continue;
        dropped.push_back(std::move(readyDecodes[i]));
        readyDecodes.erase(readyDecodes.begin() + static_cast<std::ptrdiff_t>(i));
        engine->mainThread().EndJob();
        break;
      }
      WakeLocked();
    }
  }
};

// A decode in a budget's line: the body as it came and what its result has
// so far. Given a permit, it moves to the client's ready decodes (unless its
// request was cancelled or the client is stopping: then the permit goes back
// at once). A budget serves its whole line, but should one ever be dropped
// unstarted, its job still ends.
struct CurlHttp::DecodeWait {
  std::weak_ptr<Core> core;
  uint64_t id = 0;
  ImageResult result;
  std::string body;
  bool started = false;

  void Start(PicturePermit permit) {
    started = true;
    std::shared_ptr<Core> c = core.lock();
    if (!c) return;
    std::lock_guard lock(c->mutex);
    if (c->stopping || !c->waitingDecodes.erase(id)) return;  // the permit goes back after the lock
    c->engine->mainThread().BeginJob();  // ended on the worker that decodes it, or when it is dropped
    c->readyDecodes.push_back({id, std::move(result), std::move(body), std::move(permit)});
    c->WakeLocked();
  }
  ~DecodeWait() {
    if (started) return;
    if (std::shared_ptr<Core> c = core.lock()) {
      std::lock_guard lock(c->mutex);
      c->waitingDecodes.erase(id);
    }
  }
};

CurlHttp& CurlHttp::Install(Engine& engine, Options options) {
  if (CurlHttp* existing = engine.Service<CurlHttp>()) return *existing;
  auto client = std::make_shared<CurlHttp>(engine, std::move(options));
  CurlHttp& ref = *client;
  engine.Provide<Http>(client);
  engine.Provide<CurlHttp>(std::move(client));
  return ref;
}

CurlHttp::CurlHttp(Engine& engine, Options options) : engine_(engine), core_(std::make_shared<Core>()) {
  const ConnectionCaps derived = ConnectionCapsFor(DescriptorLimit());
  caps_.total = options.connections.total > 0 ? options.connections.total : derived.total;
  caps_.perHost = options.connections.perHost > 0 ? options.connections.perHost : derived.perHost;
  caps_.perHost = std::min(caps_.perHost, caps_.total);
  core_->engine = &engine;
  core_->options = std::move(options);
  // The network thread (and with it libcurl) starts with the first frame
  // that begins after a request was made: a launch's first frame, whose
  // scene makes the first requests, does not wait for either.
  networkSystem_ = engine.AddSystem(Phase::Input, [this] {
    if (networkWanted_ && !thread_.joinable() && engine_.time().frameCount() >= 2) StartNetwork();
  });
}

CurlHttp::~CurlHttp() {
  engine_.RemoveSystem(networkSystem_);
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    core_->WakeLocked();
    if (!thread_.joinable()) {
      // Requests that never reached a network thread: their jobs end here.
      for (size_t i = 0; i < core_->starts.size(); ++i) engine_.mainThread().EndJob();
    }
  }
  if (thread_.joinable()) thread_.join();
  if (core_->multi) LoadedCurl()->multi_cleanup(core_->multi);
  core_->multi = nullptr;
  core_->starts.clear();
  core_->live.clear();  // open requests never complete; their results are dropped
}

void CurlHttp::StartNetwork() {
  if (!networkWanted_ || thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

int CurlHttp::inFlight() const { return static_cast<int>(core_->live.size()); }

template <class Result>
BasicRequest<Result> CurlHttp::Begin(std::string url, size_t bodyLimit, HttpValidators send,
                                     PictureBudget budget) {
  constexpr bool image = std::is_same_v<Result, ImageResult>;
  Core& core = *core_;
  // The queue's tag names the transfer, so a recorded session knows its result.
  const uint64_t id = engine_.mainThread().NewTag();
  auto transfer = std::make_shared<BasicTransfer<Result>>();
  transfer->url = url;
  Core::Live& live = core.live[id];
  live.frame = engine_.time().frameCount();
  if constexpr (image)
    live.image = transfer;
  else
    live.text = transfer;
  core.Journal("get", {{"url", url}});

  // Until the network thread has loaded libcurl, a link only the library can
  // check is checked there, before its transfer starts. Offline, the answer
  // is due in the next frame, so the library is loaded here to check it.
  const Device* device = engine_.Service<Device>();
  const bool offline = device && !device->reachable();
  const CurlApi* curl = LoadedCurl();
  std::string loadProblem;
  if (offline && !curl && !url.empty()) curl = LoadCurl(loadProblem);
  std::optional<std::string> problem = HttpLinkProblem(curl, url);
  if (offline && (!problem || problem->empty()))
    problem = (curl ? std::string(curl->easy_strerror(CURLE_COULDNT_CONNECT)) : loadProblem) +
              " (the network is unreachable)";
  const bool onNetwork = !problem || problem->empty();
  if (onNetwork) {
    engine_.mainThread().BeginJob();  // ended by the network thread once it has posted the result
    {
      std::lock_guard lock(core.mutex);
      core.starts.push_back(
          {id, std::move(url), bodyLimit, image, std::move(send), std::move(budget), !problem.has_value()});
      core.WakeLocked();
    }
    networkWanted_ = true;
    if (engine_.time().frameCount() >= 2) StartNetwork();
  } else {
    Result failed;
    failed.networkError = true;
    failed.error = std::move(*problem);
    Core::PostResult(core_, engine_.mainThread(), id, std::move(failed));
  }

  std::weak_ptr<Core> weak = core_;
  return BasicRequest<Result>(std::move(transfer), [weak, id, onNetwork](BasicTransfer<Result>&) {
    if (auto c = weak.lock()) c->Cancel(id, onNetwork);
  });
}

HttpRequest CurlHttp::Fetch(std::string url, size_t bodyLimit) {
  return Begin<HttpResult>(std::move(url), bodyLimit, {}, {});
}

ImageRequest CurlHttp::GetImage(std::string url, HttpValidators send, PictureBudget budget) {
  if (!workers_) workers_ = BackgroundWorkers::Shared(engine_);  // on the main thread, once
  return Begin<ImageResult>(std::move(url), ImageLimits::kMaxInputBytes, std::move(send), std::move(budget));
}

// On the network thread, when an image transfer has ended: a body that came
// with a status below 400 (304 aside) is decoded on the engine's background workers (the
// network thread goes on with the other transfers), which post the decoded
// result; everything else (a failure, an HTTP error, 304 Not Modified) is
// posted as it is, with no decoding. The decoding counts as a job of its own,
// begun before the transfer's job ends. With a budget the decode first waits
// for a permit in the budget's line (DecodeWait), and its job begins only
// when the permit comes.
void CurlHttp::FinishImage(const std::weak_ptr<Core>& weak, MainThreadQueue& queue, uint64_t id, HttpResult r,
                           HttpValidators validators, const PictureBudget& budget) {
  ImageResult ir;
  ir.status = r.status;
  ir.networkError = r.networkError;
  ir.httpError = r.httpError;
  ir.error = std::move(r.error);
  ir.bytes = r.body.size();
  ir.validators = std::move(validators);
  // Any other final answer (204, a 300 with no redirect) is decoded too, and
  // so fails as bytes that are no image rather than passing as a success.
  const bool decode = !ir.networkError && !ir.httpError && ir.status != 304;
  if (!decode) {
    Core::PostResult(weak, queue, id, std::move(ir));
    return;
  }
  if (!budget.limited()) {
    queue.BeginJob();
    SubmitDecode(weak, queue, id, std::move(ir), std::move(r.body), PicturePermit{});
    return;
  }
  {
    // A request cancelled since this pass began has no place in the line.
    std::lock_guard lock(core_->mutex);
    if (std::find(core_->cancels.begin(), core_->cancels.end(), id) != core_->cancels.end()) return;
    core_->waitingDecodes.insert(id);
  }
  auto wait = std::make_shared<DecodeWait>();
  wait->core = weak;
  wait->id = id;
  wait->result = std::move(ir);
  wait->body = std::move(r.body);
  // At once (on this thread) when the picture's size fits, else when permits come back.
  const auto* bytes = reinterpret_cast<const uint8_t*>(wait->body.data());
  const auto units =
      static_cast<int64_t>(DecodedImageBytes(std::span<const uint8_t>(bytes, wait->body.size())));
  budget.Acquire(units, [wait](PicturePermit permit) { wait->Start(std::move(permit)); });
}

// Hands a body to the workers to decode; the decoded image is posted with
// `permit` in its result (a failed decode lets the permit go on the worker).
// Its job, begun by the caller, ends on the worker.
void CurlHttp::SubmitDecode(const std::weak_ptr<Core>& weak, MainThreadQueue& queue, uint64_t id,
                            ImageResult ir, std::string body, PicturePermit permit) {
  workers_->Submit([weak, &queue, id, ir = std::move(ir), body = std::move(body),
                    permit = std::move(permit)](bool run) mutable {
    if (run && !weak.expired()) {
      DecodeImageBody(ir, body, std::move(permit));
      Core::PostResult(weak, queue, id, std::move(ir));
    }
    queue.EndJob();
  });
}

// The network thread's own state: the transfers it drives, by request id,
// and the main thread's latest asks, taken under the lock.
struct CurlHttp::Network {
  // `curl` is null when libcurl could not be loaded (`problem` says why):
  // every request then ends as a network error with that text.
  Network(CurlHttp& c, const CurlApi* curl, std::string problem)
      : client(c),
        core(*c.core_),
        queue(c.engine_.mainThread()),
        weak(c.core_),
        curl(curl),
        problem(std::move(problem)),
        systemCaPath(curl ? SystemCaPath(*curl) : std::string()) {}

  // Takes what the main thread has asked for since the last turn; false
  // once the client is stopping.
  bool TakeAsks() {
    std::lock_guard lock(core.mutex);
    if (core.stopping) return false;
    starts.swap(core.starts);
    cancels.swap(core.cancels);
    ready.swap(core.readyDecodes);
    return true;
  }

  // Starts and cancels transfers, and hands decodes that have their permit
  // to the workers.
  void HandleAsks() {
    for (Core::Start& s : starts) Add(s);
    for (uint64_t id : cancels) Remove(id);
    for (Core::ReadyDecode& d : ready)
      client.SubmitDecode(weak, queue, d.id, std::move(d.result), std::move(d.body), std::move(d.permit));
    starts.clear();
    cancels.clear();
    ready.clear();
  }

  // Moves every transfer on, finishes those that are done and waits (up to
  // a second, or until woken) for more to do.
  void Drive() {
    if (!curl) {
      std::unique_lock lock(core.mutex);
      core.wake.wait(lock, [this] {
        return core.stopping || !core.starts.empty() || !core.cancels.empty() || !core.readyDecodes.empty();
      });
      return;
    }
    int running = 0;
    curl->multi_perform(core.multi, &running);
    int left = 0;
    while (CURLMsg* m = curl->multi_info_read(core.multi, &left))
      if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
    curl->multi_poll(core.multi, nullptr, 0, 1000, nullptr);
  }

  // Shutting down: what is still open is dropped, and counted as ended;
  // decodes still waiting for a permit are dropped with it (their permits
  // go back once the lock is given back).
  void Shutdown() {
    std::vector<uint64_t> open;
    for (auto& [id, t] : active) open.push_back(id);
    for (uint64_t id : open) Remove(id);
    {
      std::lock_guard lock(core.mutex);
      for (size_t i = 0; i < core.starts.size(); ++i) queue.EndJob();
      starts.swap(core.starts);
      for (size_t i = 0; i < core.readyDecodes.size(); ++i) queue.EndJob();
      core.waitingDecodes.clear();
      ready.swap(core.readyDecodes);
    }
    // What they hold goes after the lock: a budget's last copy may drop its
    // line, whose decodes come back to this lock.
    starts.clear();
    ready.clear();
  }

 private:
  static std::string SystemCaPath(const CurlApi& curl) {
    const curl_version_info_data* version = curl.version_info(CURLVERSION_NOW);
    return version && version->capath ? version->capath : "/etc/ssl/certs";
  }

  void Add(Core::Start& s) {
    // A link made before libcurl was loaded is checked now; a link that
    // cannot be fetched, or a client without libcurl, ends the request here.
    std::string failure = !curl ? problem : s.checkLink ? *HttpLinkProblem(curl, s.url) : std::string();
    if (!failure.empty()) {
      if (s.image) {
        ImageResult r;
        r.networkError = true;
        r.error = std::move(failure);
        Core::PostResult(weak, queue, s.id, std::move(r));
      } else {
        HttpResult r;
        r.networkError = true;
        r.error = std::move(failure);
        Core::PostResult(weak, queue, s.id, std::move(r));
      }
      queue.EndJob();
      return;
    }
    auto t = std::make_unique<NetTransfer>();
    t->id = s.id;
    t->limit = s.limit;
    t->image = s.image;
    t->budget = std::move(s.budget);
    if (HttpHeaderSafe(s.send.etag))
      t->headers = curl->slist_append(t->headers, ("If-None-Match: " + s.send.etag).c_str());
    if (HttpHeaderSafe(s.send.lastModified))
      t->headers = curl->slist_append(t->headers, ("If-Modified-Since: " + s.send.lastModified).c_str());
    t->easy = curl->easy_init();
    Configure(*t, s.url);
    curl->multi_add_handle(core.multi, t->easy);
    active.emplace(s.id, std::move(t));
  }

  // The options of a transfer's handle: what it fetches and how, and where
  // its headers and body go.
  void Configure(NetTransfer& t, const std::string& url) {
    CURL* e = t.easy;
    if (t.headers) curl->easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl->easy_setopt(e, CURLOPT_URL, url.c_str());
    curl->easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t.errors);
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl->easy_setopt(e, CURLOPT_USERAGENT, "Morva");
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, HttpWriteBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, HttpReadHeader);
    curl->easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (!core.options.extraCaFile.empty()) {
      // CAINFO replaces the default bundle; the system store stays trusted
      // through its hashed directory.
      curl->easy_setopt(e, CURLOPT_CAINFO, core.options.extraCaFile.c_str());
      curl->easy_setopt(e, CURLOPT_CAPATH, systemCaPath.c_str());
    }
    if (core.options.connectTimeoutSeconds > 0)
      curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT, core.options.connectTimeoutSeconds);
  }

  void Remove(uint64_t id) {
    auto it = active.find(id);
    if (it == active.end()) return;
    curl->multi_remove_handle(core.multi, it->second->easy);
    curl->easy_cleanup(it->second->easy);
    curl->slist_free_all(it->second->headers);
    active.erase(it);
    queue.EndJob();
  }

  // A transfer that is done: its result posted to the main thread (an
  // image's through its decode), and its handle let go.
  void Finish(CURL* easy, CURLcode rc) {
    NetTransfer* t = nullptr;
    curl->easy_getinfo(easy, CURLINFO_PRIVATE, &t);
    HttpResult r = ResultOf(*t, easy, rc);
    const uint64_t id = t->id;
    if (t->image)
      client.FinishImage(weak, queue, id, std::move(r), std::move(t->validators), t->budget);
    else
      Core::PostResult(weak, queue, id, std::move(r));
    Remove(id);
  }

  HttpResult ResultOf(NetTransfer& t, CURL* easy, CURLcode rc) const {
    HttpResult r;
    if (rc == CURLE_OK) {
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(t.body);
      r.httpError = r.status >= 400;
      if (r.httpError)
        r.error = "HTTP " + std::to_string(r.status) + " " +
                  (t.reason.empty() ? std::string(HttpReasonPhrase(r.status)) : t.reason);
    } else {
      r.networkError = true;
      if (t.overLimit)
        r.error = "the body is over its limit of " + std::to_string(t.limit) + " bytes";
      else
        r.error = t.errors[0] ? t.errors : curl->easy_strerror(rc);
    }
    return r;
  }

  CurlHttp& client;
  Core& core;
  MainThreadQueue& queue;
  const std::weak_ptr<Core> weak;
  const CurlApi* const curl;
  const std::string problem;
  const std::string systemCaPath;
  std::unordered_map<uint64_t, std::unique_ptr<NetTransfer>> active;
  std::vector<Core::Start> starts;
  std::vector<uint64_t> cancels;
  std::vector<Core::ReadyDecode> ready;
};

// The network thread: adds and removes transfers as the main thread asks,
// drives them all, and posts each result to the main-thread queue.
void CurlHttp::Run() {
  std::string problem;
  const CurlApi* curl = LoadCurl(problem);
  CURLM* multi = curl ? curl->multi_init() : nullptr;
  if (curl && !multi) problem = "libcurl could not make its transfer handle";
  if (multi) {
    // Past the caps libcurl queues transfers and starts them as connections
    // come free; the idle connections it keeps for reuse count in the total.
    curl->multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, caps_.total);
    curl->multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, caps_.perHost);
    curl->multi_setopt(multi, CURLMOPT_MAXCONNECTS, caps_.total);
  }
  {
    std::lock_guard lock(core_->mutex);
    core_->multi = multi;
  }
  Network network(*this, multi ? curl : nullptr, std::move(problem));
  while (network.TakeAsks()) {
    network.HandleAsks();
    network.Drive();
  }
  network.Shutdown();
}

}  // namespace morva
