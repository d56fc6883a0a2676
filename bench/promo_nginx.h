#pragma once
// A loopback nginx serving promotion images (bench/promo_images.h) from a
// temporary prefix, in the foreground, on a free port; stopped and its
// folder removed when it goes. nginx gives every file an ETag and a
// Last-Modified, so a second fetch with validators is answered 304; its
// access log counts the bytes every request moved (`traffic()`).
//
//   promo::PromoNginx& n = promo::PromoNginx::Get();   // 30 images, shared by a run
//   for (const std::string& url : n.urls()) ...
//   curl --parallel --config n.curlList()              // every image to /dev/null
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/loopback_nginx.h"
#include "bench/promo_images.h"

namespace morva::promo {

class PromoNginx {
 public:
  static PromoNginx& Get() {
    static PromoNginx nginx(30);
    return nginx;
  }

  explicit PromoNginx(int count) {
    char templ[] = "/tmp/morva-promo-nginx-XXXXXX";
    if (!::mkdtemp(templ)) return;
    dir_ = templ;
    names_ = WritePromoImages(dir_ / "html", count);
    for (const std::string& n : names_) totalBytes_ += std::filesystem::file_size(dir_ / "html" / n);
    if (!nginx_.Start(dir_,
                      "  log_format sent '$bytes_sent $request_length';\n"
                      "  access_log " +
                          dir_.string() +
                          "/access.log sent;\n"
                          "  types { image/png png; image/jpeg jpg; }\n"))
      return;
    base_ = nginx_.base();
    for (const std::string& n : names_) urls_.push_back(base_ + n);
    bench::LoopbackNginx::WriteCurlList(curlList(), urls_);
  }
  ~PromoNginx() {
    nginx_.Stop();  // before its folder goes
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PromoNginx(const PromoNginx&) = delete;
  PromoNginx& operator=(const PromoNginx&) = delete;

  bool ok() const { return nginx_.ok(); }
  int count() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& urls() const { return urls_; }
  const std::string& baseUrl() const { return base_; }  // "http://127.0.0.1:PORT/"
  std::filesystem::path htmlDir() const { return dir_ / "html"; }
  std::filesystem::path curlList() const { return dir_ / "curl-list.txt"; }
  size_t totalBytes() const { return totalBytes_; }
  // Bytes nginx has sent (status lines, headers and bodies) and received
  // (requests) so far, from its access log, which it writes per request.
  struct Traffic {
    uint64_t sent = 0, received = 0;
    uint64_t requests = 0;
  };
  Traffic traffic() const {
    Traffic t;
    std::ifstream log(dir_ / "access.log");
    uint64_t sent = 0, received = 0;
    while (log >> sent >> received) {
      t.sent += sent;
      t.received += received;
      ++t.requests;
    }
    return t;
  }

 private:
  std::filesystem::path dir_;
  bench::LoopbackNginx nginx_;
  std::string base_;
  std::vector<std::string> names_;
  std::vector<std::string> urls_;
  size_t totalBytes_ = 0;
};

}  // namespace morva::promo
