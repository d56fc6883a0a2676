#pragma once
// What the remote switches' tests share: an HTTP service whose answers the
// test gives, and a world with the ad controller (on the ad tests' fakes),
// an ads-state checker and that HTTP service.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/net/http.h"
#include "remote/plexo_admb_state_controller.h"
#include "tests/ads/ads_test_support.h"

namespace morva::remote_test {

// Every GET stays open until the test answers it, by link, oldest first.
class FakeHttp final : public Http {
 public:
  HttpRequest Get(std::string url) override {
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = url;
    asked.push_back(url);
    open.push_back(transfer);
    auto cancelled = cancelled_;
    return HttpRequest(transfer, [cancelled](HttpTransfer& t) { cancelled->push_back(t.url); });
  }
  int inFlight() const override {
    int n = 0;
    for (const auto& t : open) n += !t->completion.done() && !t->cancelled;
    for (const auto& t : openImages) n += !t->completion.done() && !t->cancelled;
    return n;
  }
  // Ends the oldest open request of `url` with status 200 (or `status`) and
  // `body`; false when none is open.
  bool Answer(const std::string& url, std::string body, long status = 200) {
    HttpResult r;
    r.status = status;
    r.body = std::move(body);
    r.httpError = status >= 400;
    if (r.httpError) r.error = "HTTP " + std::to_string(status) + " Not Found";
    return End(url, std::move(r));
  }
  // Ends it as a network error with `error`.
  bool Fail(const std::string& url, std::string error) {
    HttpResult r;
    r.networkError = true;
    r.error = std::move(error);
    return End(url, std::move(r));
  }
  const std::vector<std::string>& cancelled() const { return *cancelled_; }

  using Http::GetImage;
  // Image requests stay open the same way; `imagesAsked` keeps each link
  // with the validators it sent.
  ImageRequest GetImage(std::string url, HttpValidators send, PictureBudget budget) override {
    auto transfer = std::make_shared<ImageTransfer>();
    transfer->url = url;
    imagesAsked.push_back({url, send});
    openImages.push_back(transfer);
    budgets.push_back(std::move(budget));
    return ImageRequest(transfer, {});
  }
  // Once set, an answered image of a request made with a budget "decodes"
  // as the real client's does: it takes a permit for its picture's RGBA
  // bytes first (waiting in the budget's line, counted as a job of `queue`),
  // and its result, carrying the permit, is handed over through `queue`.
  MainThreadQueue* decodeQueue = nullptr;
  // When above 0, the bytes each picture's permit asks for instead of its
  // own: what a small file's header claiming a large picture would ask.
  int64_t pictureBytesClaimed = 0;
  // Images answered with a picture and handed over so far.
  int picturesHandedOver = 0;
  // Ends the oldest open image request of `url` with status 200, `image`
  // and the validators the response gives.
  bool AnswerImage(const std::string& url, RgbaImage image, HttpValidators validators = {},
                   size_t bytes = 0) {
    ImageResult r;
    r.status = 200;
    r.image = std::move(image);
    r.validators = std::move(validators);
    r.bytes = bytes;
    return EndImage(url, std::move(r));
  }
  bool AnswerNotModified(const std::string& url) {
    ImageResult r;
    r.status = 304;
    return EndImage(url, std::move(r));
  }
  bool FailImage(const std::string& url, std::string error, long status = 0) {
    ImageResult r;
    r.status = status;
    r.networkError = status == 0;
    r.httpError = status >= 400;
    r.error = std::move(error);
    return EndImage(url, std::move(r));
  }
  struct ImageAsk {
    std::string url;
    HttpValidators sent;
  };

  std::vector<std::string> asked;  // every link asked for, in order
  std::vector<std::shared_ptr<HttpTransfer>> open;
  std::vector<ImageAsk> imagesAsked;
  std::vector<std::shared_ptr<ImageTransfer>> openImages;
  std::vector<PictureBudget> budgets;  // beside openImages

 private:
  bool EndImage(const std::string& url, ImageResult r) {
    for (size_t i = 0; i < openImages.size(); ++i) {
      std::shared_ptr<ImageTransfer>& t = openImages[i];
      if (t->url != url || t->completion.done() || t->cancelled) continue;
      if (decodeQueue && budgets[i].limited() && !r.image.empty()) {
        if (t->result.status != 0) continue;  // already answered, waiting for its permit
        t->result.status = r.status;
        MainThreadQueue* queue = decodeQueue;
        queue->BeginJob();
        const int64_t units =
            pictureBytesClaimed > 0 ? pictureBytesClaimed : static_cast<int64_t>(r.image.rgba.size());
        budgets[i].Acquire(units, [this, queue, t, r](PicturePermit permit) mutable {
          r.picture = std::move(permit);
          queue->Post([this, t, r = std::move(r)]() mutable {
            ++picturesHandedOver;
            t->result = std::move(r);
            t->completion.Complete();
          });
          queue->EndJob();
        });
        return true;
      }
      if (!r.image.empty()) ++picturesHandedOver;
      t->result = std::move(r);
      t->completion.Complete();
      return true;
    }
    return false;
  }
  bool End(const std::string& url, HttpResult r) {
    for (auto& t : open) {
      if (t->url != url || t->completion.done() || t->cancelled) continue;
      t->result = std::move(r);
      t->completion.Complete();
      return true;
    }
    return false;
  }
  std::shared_ptr<std::vector<std::string>> cancelled_ = std::make_shared<std::vector<std::string>>();
};

// The ad tests' world with the HTTP service, the deployment's remote links
// and the kept ad controller and ads-state checker.
class RemoteWorld : public ads_test::AdsWorld {
 public:
  static constexpr const char* kMain = "https://switches.example/main.txt";
  static constexpr const char* kState = "https://switches.example/ads-state.txt";
  static constexpr const char* kElements = "https://switches.example/elements.txt";

  RemoteWorld() {
    Imports::Parts parts = ImportsOf(engine).given();
    parts.http = http;
    ProvideImports(engine, std::move(parts));
    deployment["mainAccsLink"] = kMain;
    deployment["adsStateLink"] = kState;
    deployment["elementsStateLink"] = kElements;
    ads = Create("AdsController");
    GameObject* holder = engine.CreateObject("AdsState");
    state = holder->AddComponent<PlexoAdmbStateController>();
  }
  // Frames of `dt` until `seconds` of real (and, at scale 1, game) time pass.
  void Pass(double seconds, double dt = 0.1) { Advance(seconds, dt); }

  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  PlexoAdmbAdsController* ads = nullptr;
  PlexoAdmbStateController* state = nullptr;
};

}  // namespace morva::remote_test
