#include "tools/switchboard/serve.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <httplib.h>

#include "tools/switchboard/sources.h"

namespace morva::switchboard {

namespace {

std::string ContentType(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  return "application/octet-stream";
}

void LogRequest(const httplib::Request& req, int status, const char* note) {
  std::fprintf(stderr, "%s %s %d%s\n", req.method.c_str(), req.path.c_str(), status, note);
}

}  // namespace

std::string FaultPath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

SwitchServer::SwitchServer(ServeOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
  // Stalled and delayed requests each hold a worker; give them room.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  Route();
}

SwitchServer::~SwitchServer() = default;

int SwitchServer::Bind() {
  if (options_.port == 0) return server_->bind_to_any_port(options_.host);
  return server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
}

bool SwitchServer::Run() { return server_->listen_after_bind(); }

void SwitchServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
}

void SwitchServer::WaitUnlessStopped(double seconds) {
  std::unique_lock lock(mutex_);
  if (seconds < 0)
    stopped_.wait(lock, [&] { return stopping_; });
  else
    stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_; });
}

void SwitchServer::Route() {
  const Faults& faults = options_.faults;
  server_->Get(R"(/.*)", [this, &faults](const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (faults.stall.contains(path)) {
      LogRequest(req, 0, " (stalled)");
      WaitUnlessStopped(-1);
      res.status = 503;
      return;
    }
    if (auto d = faults.delaySeconds.find(path); d != faults.delaySeconds.end()) WaitUnlessStopped(d->second);
    if (auto s = faults.status.find(path); s != faults.status.end()) {
      res.status = s->second;
      res.set_content("status " + std::to_string(s->second) + " for " + path + "\n", "text/plain");
      LogRequest(req, res.status, " (fault)");
      return;
    }
    if (auto r = faults.redirect.find(path); r != faults.redirect.end()) {
      res.set_redirect(r->second, 302);
      LogRequest(req, 302, " (fault)");
      return;
    }
    std::filesystem::path file = FileInside(options_.folder, std::string_view(path).substr(1));
    if (file.empty()) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      LogRequest(req, 404, "");
      return;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    std::string content = body.str();
    if (faults.reset.contains(path)) {
      // The full length is announced, half is sent, then the connection closes.
      auto shared = std::make_shared<std::string>(std::move(content));
      res.set_content_provider(shared->size(), ContentType(file),
                               [shared](size_t offset, size_t, httplib::DataSink& sink) {
                                 size_t half = shared->size() / 2;
                                 if (offset < half) sink.write(shared->data() + offset, half - offset);
                                 return false;
                               });
      LogRequest(req, 200, " (reset part-way)");
      return;
    }
    res.set_content(content, ContentType(file));
    LogRequest(req, 200, "");
  });
  auto refuse = [](const httplib::Request& req, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("read-only\n", "text/plain");
    LogRequest(req, 405, "");
  };
  server_->Post(R"(/.*)", refuse);
  server_->Put(R"(/.*)", refuse);
  server_->Patch(R"(/.*)", refuse);
  server_->Delete(R"(/.*)", refuse);
  server_->Options(R"(/.*)", refuse);
}

}  // namespace morva::switchboard
