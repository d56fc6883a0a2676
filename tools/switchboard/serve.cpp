#include "tools/switchboard/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/http.h"
#include "tools/switchboard/page_files.h"
#include "tools/switchboard/request_head.h"
#include "tools/switchboard/sources.h"

namespace morva::switchboard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSendSeconds = 10;       // an answer that cannot be sent on for this long is dropped
constexpr int kSliceMilliseconds = 100;   // how often a wait looks for Stop() and a client gone
constexpr size_t kChunk = 64 * 1024;      // bytes of a file read and sent at a time
constexpr size_t kAcceptsPerRound = 256;  // accepts between two reads of the heads already open
constexpr auto kAcceptPause = std::chrono::milliseconds(100);  // when out of descriptors

// 1xx, 204 and 304 answers have no body.
bool HasBody(int status) { return status >= 200 && status != 204 && status != 304; }

// Fields of every answer. The isolation pair lets a page served from here
// use threads (SharedArrayBuffer); it asks nothing of the switch files. The
// files are public and fetched without credentials, so any page may read
// them: "*" serves a page on any host or port (a CDN, a second loopback
// server) without echoing its Origin, which would need "Vary: Origin". It
// is on error answers too, so the page sees a 404 as a 404, not as a
// failed fetch.
constexpr std::pair<const char*, const char*> kEveryAnswer[] = {
    {"Cross-Origin-Opener-Policy", "same-origin"},
    {"Cross-Origin-Embedder-Policy", "require-corp"},
    {"Access-Control-Allow-Origin", "*"},
};

// The status line and header fields of an answer; `contentLength` is left
// out when the status has no body.
std::string AnswerHead(int status, uint64_t contentLength, bool keep,
                       std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + HttpReasonPhrase(status) + "\r\n";
  for (const auto& [name, value] : kEveryAnswer) head += std::string(name) + ": " + value + "\r\n";
  for (const auto& [name, value] : fields) head += std::string(name) + ": " + value + "\r\n";
  if (HasBody(status)) head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

// A short answer with a plain-text body, sent at once from the thread that
// reads heads: one try, the socket's buffer is empty and the answer small.
void SendNow(int fd, int status, const std::string& body) {
  std::string answer = AnswerHead(status, body.size(), false, {{"Content-Type", "text/plain"}}) + body;
  [[maybe_unused]] ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string AddressOf(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

void LogRequest(const RequestHead& head, int status, const char* note) {
  std::fprintf(stderr, "%s %s %d%s\n", head.method.c_str(), head.path.c_str(), status, note);
}

void LogConnection(const std::string& address, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", address.c_str(), what.c_str());
}

}  // namespace

std::string FaultPath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

// The transport: the head-reading loop of Run() owns every connection that
// waits for a head, and the limits; a request's thread owns its connection
// until it hands it back through `done_`.
class SwitchServer::Host {
 public:
  explicit Host(ServeOptions options) : options_(std::move(options)), limits_(options_.limits) {}
  ~Host() { Join(); }

  int Bind();
  bool Run();
  void Stop();

 private:
  using Id = ConnectionLimits::Id;
  // A descriptor closed with its owner.
  struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
      if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
      }
      return *this;
    }
    ~Descriptor() { Close(); }
    void Close() {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  };
  struct Connection {
    Id id = 0;
    Descriptor socket;
    std::string address;
    std::string buffered;  // bytes read and not yet answered
    Clock::time_point deadline;
  };
  struct Done {
    std::unique_ptr<Connection> connection;
    bool keep = false;
  };

  double Now() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }
  void AcceptSome(Clock::time_point& pausedUntil);
  void ReadFrom(Id id);
  void TakeUpHead(Id id);
  void CutOverdue();
  // Hands the connection to a thread of its own, which answers `head`, or
  // with `refusal` (a status) when the head could not be read.
  void Dispatch(std::unique_ptr<Connection> connection, RequestHead head, int refusal = 0);
  void TakeBackAnswered();
  void Join();

  // On a request's thread: answers it; true when the connection may carry
  // another request.
  bool Answer(Connection& connection, const RequestHead& head);
  bool SendAll(int fd, std::string_view data);
  bool SendFile(int socket, int file, uint64_t bytes);
  // Ends the sending side and reads what the client still sends, for a
  // moment, so that closing does not reset the connection before the client
  // has read its answer.
  void Linger(int fd);
  // Waits `seconds` (for ever when negative); false when the client has gone
  // or the server stops first.
  bool Wait(int fd, double seconds);

  ServeOptions options_;
  ConnectionLimits limits_;
  GzipCopies gzipCopies_;
  Clock::time_point started_ = Clock::now();
  Descriptor listener_, wake_;
  std::atomic<bool> stopping_{false};
  Id nextId_ = 1;
  std::map<Id, std::unique_ptr<Connection>> waiting_;  // for a head; the loop's own

  std::mutex mutex_;
  std::map<Id, std::thread> answering_;  // a thread per request being answered
  std::vector<Done> done_;               // answered, for the loop to take back
};

int SwitchServer::Host::Bind() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(options_.host.c_str(), std::to_string(options_.port).c_str(), &hints, &found) != 0)
    return -1;
  for (addrinfo* a = found; a && listener_.fd < 0; a = a->ai_next) {
    Descriptor s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (s.fd < 0) continue;
    int on = 1;
    ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(s.fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.fd, SOMAXCONN) == 0)
      listener_ = std::move(s);
  }
  ::freeaddrinfo(found);
  if (listener_.fd < 0) return -1;
  wake_ = Descriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (wake_.fd < 0 || ::getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    listener_.Close();
    return -1;
  }
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

void SwitchServer::Host::Stop() {
  stopping_ = true;
  uint64_t one = 1;
  if (wake_.fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(wake_.fd, &one, sizeof one);
  }
}

bool SwitchServer::Host::Run() {
  if (listener_.fd < 0) return false;
  bool clean = true;
  Clock::time_point acceptPausedUntil;
  std::vector<pollfd> polled;
  std::vector<Id> polledIds;
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    polled.assign({{wake_.fd, POLLIN, 0}, {now >= acceptPausedUntil ? listener_.fd : -1, POLLIN, 0}});
    polledIds.clear();
    std::optional<Clock::time_point> next;
    if (now < acceptPausedUntil) next = acceptPausedUntil;
    for (const auto& [id, c] : waiting_) {
      polled.push_back({c->socket.fd, POLLIN, 0});
      polledIds.push_back(id);
      if (!next || c->deadline < *next) next = c->deadline;
    }
    int timeout = -1;
    if (next) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      std::perror("morva-switchboard: poll");
      clean = false;
      break;
    }
    if (polled[0].revents) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wake_.fd, &count, sizeof count);
      TakeBackAnswered();
    }
    if (polled[1].revents) AcceptSome(acceptPausedUntil);
    // A connection cut to make room is no longer waiting: looked up by id,
    // never by a descriptor number that may have been reused since.
    for (size_t i = 0; i < polledIds.size(); ++i)
      if (polled[i + 2].revents) ReadFrom(polledIds[i]);
    CutOverdue();
  }
  listener_.Close();
  waiting_.clear();
  Join();
  return clean;
}

void SwitchServer::Host::AcceptSome(Clock::time_point& pausedUntil) {
  for (size_t i = 0; i < kAcceptsPerRound; ++i) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    Descriptor s(
        ::accept4(listener_.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (s.fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the backlog waits until some connection closes.
        pausedUntil = Clock::now() + kAcceptPause;
      }
      return;
    }
    int on = 1;
    ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto c = std::make_unique<Connection>();
    c->id = nextId_++;
    c->socket = std::move(s);
    c->address = AddressOf(peer);
    c->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options_.headSeconds));
    ConnectionLimits::Admission admission = limits_.Admit(c->id, c->address, Now());
    if (auto it = admission.evicted ? waiting_.find(*admission.evicted) : waiting_.end();
        it != waiting_.end()) {
      LogConnection(it->second->address, "cut, to make room for a new connection (no request head yet)");
      if (!it->second->buffered.empty()) SendNow(it->second->socket.fd, 408, "no request head in time\n");
      waiting_.erase(it);
    }
    if (!admission.admitted) {
      LogConnection(c->address, "refused, too many connections");
      SendNow(c->socket.fd, 503, "too many connections\n");
      continue;
    }
    waiting_.emplace(c->id, std::move(c));
  }
}

void SwitchServer::Host::ReadFrom(Id id) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  Connection& c = *it->second;
  char bytes[16 * 1024];
  // No more than one byte past the longest head: enough to tell it is over.
  size_t room = kMaxRequestHeadBytes + 1 - std::min(c.buffered.size(), kMaxRequestHeadBytes);
  ssize_t n = ::recv(c.socket.fd, bytes, std::min(room, sizeof bytes), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {  // the client closed, or the connection broke
    limits_.Remove(id);
    waiting_.erase(it);
    return;
  }
  c.buffered.append(bytes, static_cast<size_t>(n));
  TakeUpHead(id);
}

void SwitchServer::Host::TakeUpHead(Id id) {
  auto it = waiting_.find(id);
  Connection& c = *it->second;
  RequestHeadRead read = ReadRequestHead(c.buffered);
  switch (read.state) {
    case RequestHeadRead::State::Incomplete:
      return;
    case RequestHeadRead::State::Bad:
      LogConnection(c.address, "400, not an HTTP/1.x request head");
      break;
    case RequestHeadRead::State::TooBig:
      LogConnection(c.address, "431, a request head over " + std::to_string(kMaxRequestHeadBytes) + " bytes");
      break;
    case RequestHeadRead::State::Complete:
      c.buffered.erase(0, read.length);
      break;
  }
  std::unique_ptr<Connection> taken = std::move(it->second);
  waiting_.erase(it);
  limits_.Busy(id);
  int refusal = read.state == RequestHeadRead::State::Bad      ? 400
                : read.state == RequestHeadRead::State::TooBig ? 431
                                                               : 0;
  Dispatch(std::move(taken), std::move(read.head), refusal);
}

void SwitchServer::Host::CutOverdue() {
  Clock::time_point now = Clock::now();
  std::vector<Id> overdue;
  for (const auto& [id, c] : waiting_)
    if (c->deadline <= now) overdue.push_back(id);
  for (Id id : overdue) {
    Connection& c = *waiting_[id];
    if (!c.buffered.empty()) {
      LogConnection(c.address, "408, no whole request head within " + SecondsText(options_.headSeconds));
      SendNow(c.socket.fd, 408, "no request head in time\n");
    }
    limits_.Remove(id);
    waiting_.erase(id);
  }
}

void SwitchServer::Host::Dispatch(std::unique_ptr<Connection> connection, RequestHead head, int refusal) {
  Id id = connection->id;
  Connection* c = connection.release();  // owned by the thread from here on
  std::lock_guard lock(mutex_);
  try {
    answering_.emplace(
        id, std::thread([this, c, refusal, head = std::move(head)] {
          std::unique_ptr<Connection> owned(c);
          bool keep = false;
          if (refusal) {
            std::string body = refusal == 400 ? "bad request\n" : "request head too large\n";
            SendAll(owned->socket.fd,
                    AnswerHead(refusal, body.size(), false, {{"Content-Type", "text/plain"}}) + body);
          } else {
            keep = Answer(*owned, head);
          }
          if (!keep && (refusal || head.hasBody)) Linger(owned->socket.fd);
          {
            std::lock_guard lock(mutex_);
            done_.push_back({std::move(owned), keep});
          }
          uint64_t one = 1;
          [[maybe_unused]] ssize_t n = ::write(wake_.fd, &one, sizeof one);
        }));
  } catch (const std::system_error& e) {
    LogConnection(c->address, std::string("cannot start a thread to answer: ") + e.what());
    SendNow(c->socket.fd, 503, "busy\n");
    delete c;
    limits_.Remove(id);
  }
}

void SwitchServer::Host::TakeBackAnswered() {
  std::vector<Done> done;
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    done.swap(done_);
    for (const Done& d : done) {
      auto it = answering_.find(d.connection->id);
      ended.push_back(std::move(it->second));
      answering_.erase(it);
    }
  }
  for (std::thread& t : ended) t.join();  // each has handed its connection back and is returning
  for (Done& d : done) {
    Id id = d.connection->id;
    if (!d.keep || stopping_) {
      limits_.Remove(id);
      continue;
    }
    d.connection->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(options_.headSeconds));
    limits_.Waiting(id, Now());
    bool more = !d.connection->buffered.empty();  // a request sent before this answer ended
    waiting_.emplace(id, std::move(d.connection));
    if (more) TakeUpHead(id);
  }
}

void SwitchServer::Host::Join() {
  std::map<Id, std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(answering_);
  }
  for (auto& [id, t] : threads) t.join();
  std::lock_guard lock(mutex_);
  done_.clear();
}

bool SwitchServer::Host::Wait(int fd, double seconds) {
  Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
  for (;;) {
    if (stopping_) return false;
    int slice = kSliceMilliseconds;
    if (seconds >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return true;
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    pollfd gone{fd, POLLRDHUP, 0};
    if (::poll(&gone, 1, slice) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  }
}

bool SwitchServer::Host::SendAll(int fd, std::string_view data) {
  Clock::time_point lastProgress = Clock::now();
  while (!data.empty()) {
    if (stopping_) return false;
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() - lastProgress > std::chrono::duration<double>(kSendSeconds)) return false;
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, kSliceMilliseconds);
      continue;
    }
    return false;
  }
  return true;
}

void SwitchServer::Host::Linger(int fd) {
  ::shutdown(fd, SHUT_WR);
  char scratch[16 * 1024];
  size_t drained = 0;
  Clock::time_point end = Clock::now() + std::chrono::seconds(1);
  while (!stopping_ && drained < (size_t{1} << 20) && Clock::now() < end) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, kSliceMilliseconds) <= 0) continue;
    ssize_t n = ::recv(fd, scratch, sizeof scratch, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

bool SwitchServer::Host::SendFile(int socket, int file, uint64_t bytes) {
  std::vector<char> chunk(kChunk);
  while (bytes > 0) {
    ssize_t n = ::read(file, chunk.data(), static_cast<size_t>(std::min<uint64_t>(bytes, chunk.size())));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // shorter than it said: the answer cannot be completed
    if (!SendAll(socket, std::string_view(chunk.data(), static_cast<size_t>(n)))) return false;
    bytes -= static_cast<uint64_t>(n);
  }
  return true;
}

bool SwitchServer::Host::Answer(Connection& connection, const RequestHead& head) {
  const int fd = connection.socket.fd;
  const Faults& faults = options_.faults;
  const std::string& path = head.path;
  // A request body is not read: the connection ends with the answer.
  bool keep = head.keepAlive && !head.hasBody;
  auto answerText = [&](int status, const std::string& body, const char* note,
                        std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string answer = AnswerHead(status, body.size(), keep, fields);
    if (head.method != "HEAD" && HasBody(status)) answer += body;
    LogRequest(head, status, note);
    return SendAll(fd, answer) && keep;
  };

  if (head.method != "GET" && head.method != "HEAD")
    return answerText(405, "read-only\n", "", {{"Allow", "GET, HEAD"}, {"Content-Type", "text/plain"}});
  if (faults.stall.contains(path)) {
    LogRequest(head, 0, " (stalled)");
    Wait(fd, -1);
    return false;
  }
  if (auto d = faults.delaySeconds.find(path); d != faults.delaySeconds.end() && !Wait(fd, d->second))
    return false;
  if (auto s = faults.status.find(path); s != faults.status.end())
    return answerText(s->second, "status " + std::to_string(s->second) + " for " + path + "\n", " (fault)",
                      {{"Content-Type", "text/plain"}});
  if (auto r = faults.redirect.find(path); r != faults.redirect.end())
    return answerText(302, "", " (fault)", {{"Location", r->second}});

  // A folder's path ("/", "/game/") names its index.html, as on a static host.
  std::string relative = path.starts_with('/') ? path.substr(1) : "";
  if (path.ends_with('/')) relative += "index.html";
  std::filesystem::path file = path.starts_with('/') ? FileInside(options_.folder, relative) : "";
  // Opened without waiting and checked again: only a regular file is sent.
  Descriptor opened(file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat about {};
  if (opened.fd < 0 || ::fstat(opened.fd, &about) != 0 || !S_ISREG(about.st_mode))
    return answerText(404, "not found\n", "", {{"Content-Type", "text/plain"}});

  uint64_t size = static_cast<uint64_t>(about.st_size);
  if (faults.reset.contains(path)) {
    // The full length is announced, half is sent, then the connection closes.
    LogRequest(head, 200, " (reset part-way)");
    if (!SendAll(fd, AnswerHead(200, size, false, {{"Content-Type", ContentType(file)}}))) return false;
    if (head.method != "HEAD") SendFile(fd, opened.fd, size / 2);
    return false;
  }
  if (Compressible(file)) {
    // Vary on both forms, so a cache between never hands one client's form to another.
    std::shared_ptr<const std::string> gzip =
        head.acceptsGzip ? gzipCopies_.Of(file, opened.fd, about) : nullptr;
    if (gzip) {
      LogRequest(head, 200, " (gzip)");
      if (!SendAll(fd, AnswerHead(200, gzip->size(), keep,
                                  {{"Content-Type", ContentType(file)},
                                   {"Content-Encoding", "gzip"},
                                   {"Vary", "Accept-Encoding"}})))
        return false;
      return (head.method == "HEAD" || SendAll(fd, *gzip)) && keep;
    }
    LogRequest(head, 200, "");
    if (!SendAll(fd, AnswerHead(200, size, keep,
                                {{"Content-Type", ContentType(file)}, {"Vary", "Accept-Encoding"}})))
      return false;
  } else {
    LogRequest(head, 200, "");
    if (!SendAll(fd, AnswerHead(200, size, keep, {{"Content-Type", ContentType(file)}}))) return false;
  }
  if (head.method == "HEAD") return keep;
  return SendFile(fd, opened.fd, size) && keep;
}

SwitchServer::SwitchServer(ServeOptions options) : host_(std::make_unique<Host>(std::move(options))) {}
SwitchServer::~SwitchServer() = default;
int SwitchServer::Bind() { return host_->Bind(); }
bool SwitchServer::Run() { return host_->Run(); }
void SwitchServer::Stop() { host_->Stop(); }

}  // namespace morva::switchboard
