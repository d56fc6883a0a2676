// The real HTTP client's image requests against a loopback server: what is
// decoded, how bytes that are no image end, and the validators that turn a
// repeated request into 304 Not Modified.
#include <optional>
#include <thread>
#include <vector>

#include "platform/reflect/builder.h"
#include "tests/platform/net/net_test_support.h"

namespace morva::net_test {
namespace {

class HttpImages : public NetTest {
 protected:
  ImageResult FetchImage(const std::string& path, HttpValidators send = {}) {
    ImageRequest request = http->GetImage(server.Url(path), std::move(send));
    EXPECT_TRUE(StepUntil([&] { return request.done(); })) << "waited for " << path;
    return request.done() ? request.result() : ImageResult{};
  }
  static HttpValidators Etag(std::string etag) { return {std::move(etag), ""}; }
  static HttpValidators Modified(std::string date) { return {"", std::move(date)}; }
};

// ---- What a request ends with --------------------------------------------------

struct ImageCase {
  const char* name;
  const char* path;
  HttpValidators send;
  long status;
  bool networkError;
  bool httpError;
  std::string error;  // a part of it; empty: no error
  int width = 0;      // 0: no image
  int height = 0;
};

class HttpImageResults : public HttpImages, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(HttpImageResults, EndAsADecodedImageNotModifiedOrAFailureWithItsText) {
  const ImageCase& c = GetParam();
  ImageResult r = FetchImage(c.path, c.send);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.networkError, c.networkError) << r.error;
  EXPECT_EQ(r.httpError, c.httpError);
  if (c.error.empty())
    EXPECT_EQ(r.error, "");
  else
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  EXPECT_EQ(r.image.width, c.width);
  EXPECT_EQ(r.image.height, c.height);
  EXPECT_EQ(r.image.rgba.size(), size_t(c.width) * c.height * 4);
  EXPECT_EQ(r.notModified(), c.status == 304);
  EXPECT_EQ(r.encoded.size(), c.width > 0 ? r.bytes : 0u) << "the body is kept when it decoded";
  EXPECT_EQ(http->inFlight(), 0);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
}

constexpr int kW = LoopbackServer::kImageWidth, kH = LoopbackServer::kImageHeight;
const char* const kEtag = LoopbackServer::kImageEtag;
const char* const kModified = LoopbackServer::kImageLastModified;

INSTANTIATE_TEST_SUITE_P(
    Net, HttpImageResults,
    ::testing::Values(
        ImageCase{"Png", "/image.png", {}, 200, false, false, "", kW, kH},
        ImageCase{"Jpeg", "/photo.jpg", {}, 200, false, false, "", 40, 30},
        ImageCase{"JpegServedAsPng", "/really-a-jpeg.png", {}, 200, false, false, "", 40, 30},
        ImageCase{"AfterARedirect", "/to-image", {}, 200, false, false, "", kW, kH},
        ImageCase{"MatchingEtag", "/image.png", {kEtag, ""}, 304, false, false, ""},
        ImageCase{"MatchingLastModified", "/image.png", {"", kModified}, 304, false, false, ""},
        ImageCase{"StaleEtag", "/image.png", {"\"morva-v0\"", kModified}, 200, false, false, "", kW, kH},
        // A validator that would end the header line is not sent at all.
        ImageCase{"EtagWithALineBreak",
                  "/image.png",
                  {std::string(kEtag) + "\r\nX-Extra: 1", ""},
                  200,
                  false,
                  false,
                  "",
                  kW,
                  kH},
        // An error page with status 200: a network error with the decoder's text.
        ImageCase{"HtmlPageWithStatus200",
                  "/error-page.png",
                  {},
                  200,
                  true,
                  false,
                  "not a PNG or JPEG image: it starts \"<!DOCTYPE html><\""},
        ImageCase{"Truncated", "/truncated.png", {}, 200, true, false, "PNG: "},
        ImageCase{"NoContent", "/no-content.png", {}, 204, true, false, "not a PNG or JPEG image: no bytes"},
        ImageCase{"MillionByMillionHeader",
                  "/huge-header.png",
                  {},
                  200,
                  true,
                  false,
                  "1000000x1000000 is over the limit of 16777216 pixels"},
        ImageCase{"OverTheInputLimit",
                  "/over-limit.png",
                  {},
                  0,
                  true,
                  false,
                  "the body is over its limit of 16777216 bytes"},
        ImageCase{"Missing", "/missing", {}, 404, false, true, "HTTP 404 Not Found"},
        ImageCase{"ServerError", "/broken", {}, 500, false, true, "HTTP 500 Internal Server Error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpImages, TheResponsesValidatorsComeBackAndMakeTheNextRequestNotModified) {
  ImageResult first = FetchImage("/image.png");
  ASSERT_FALSE(first.image.empty()) << first.error;
  EXPECT_EQ(first.validators.etag, kEtag);
  EXPECT_EQ(first.validators.lastModified, kModified);
  EXPECT_GT(first.bytes, 0u);

  ImageResult second = FetchImage("/image.png", first.validators);
  EXPECT_TRUE(second.notModified());
  EXPECT_EQ(second.bytes, 0u);
  EXPECT_TRUE(second.image.empty());
  EXPECT_EQ(second.validators.etag, kEtag) << "a 304 repeats the validators";

  ImageResult none = FetchImage("/no-validators.png");
  EXPECT_FALSE(none.image.empty());
  EXPECT_TRUE(none.validators.empty());
}

TEST_F(HttpImages, TheJournalHasAGetAndADoneLineForEachImage) {
  FetchImage("/image.png");
  FetchImage("/image.png", Etag(kEtag));
  FetchImage("/error-page.png");
  std::vector<nlohmann::json> done;
  for (const auto& e : journal->entries())
    if (e["event"] == "done") done.push_back(e);
  ASSERT_EQ(journal->Count("http", "get"), 3u);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0]["url"], server.Url("/image.png"));
  EXPECT_EQ(done[0]["status"], 200);
  EXPECT_GT(done[0]["bytes"].get<size_t>(), 0u);
  EXPECT_EQ(done[1]["status"], 304);
  EXPECT_EQ(done[1]["bytes"], 0);
  EXPECT_EQ(done[1]["networkError"], false);
  EXPECT_EQ(done[2]["status"], 200);
  EXPECT_EQ(done[2]["networkError"], true);
}

TEST_F(HttpImages, AnOfflineDeviceOrABadLinkFailsWithoutTheNetwork) {
  ImageRequest bad = http->GetImage("file:///etc/passwd");
  device->SetReachable(false);
  ImageRequest offline = http->GetImage(server.Url("/image.png"));
  EXPECT_FALSE(bad.done());
  EXPECT_TRUE(StepUntil([&] { return bad.done() && offline.done(); }));
  EXPECT_TRUE(bad.result().networkError);
  EXPECT_NE(bad.result().error.find("Unsupported protocol"), std::string::npos);
  EXPECT_NE(offline.result().error.find("the network is unreachable"), std::string::npos);
}

// ---- Routines ----------------------------------------------------------------

class ImageHost : public Behaviour {
  MORVA_COMPONENT(ImageHost, Behaviour)
};
MORVA_DEFINE_COMPONENT(ImageHost)
void ImageHost::Describe(TypeBuilder<ImageHost>&) {}

struct SeenImage {
  bool resumed = false;
  std::thread::id thread;
  ImageResult result;
};

Routine AwaitImage(Engine* engine, std::string url, SeenImage* seen) {
  ImageResult r = co_await engine->Service<Http>()->GetImage(std::move(url));
  seen->resumed = true;
  seen->thread = std::this_thread::get_id();
  seen->result = std::move(r);
}

// Awaiting a request the routine holds copies the result; the request keeps it.
Routine AwaitHeldImage(Engine* engine, std::string url, SeenImage* seen, int* keptWidth) {
  ImageRequest request = engine->Service<Http>()->GetImage(std::move(url));
  seen->result = co_await request;
  seen->resumed = true;
  *keptWidth = request.result().image.width;
}

TEST_F(HttpImages, AHeldRequestKeepsItsResultAfterItIsAwaited) {
  SeenImage seen;
  int kept = 0;
  ImageHost* host = engine.CreateObject("Host")->AddComponent<ImageHost>();
  host->StartRoutine(AwaitHeldImage(&engine, server.Url("/image.png"), &seen, &kept));
  ASSERT_TRUE(StepUntil([&] { return seen.resumed; }));
  EXPECT_EQ(seen.result.image.width, kW);
  EXPECT_EQ(kept, kW);
}

TEST_F(HttpImages, ARoutineAwaitingAnImageResumesOnTheMainThreadWithItDecoded) {
  SeenImage seen;
  ImageHost* host = engine.CreateObject("Host")->AddComponent<ImageHost>();
  host->StartRoutine(AwaitImage(&engine, server.Url("/photo.jpg"), &seen));
  EXPECT_FALSE(seen.resumed);
  ASSERT_TRUE(StepUntil([&] { return seen.resumed; }));
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.result.image.width, 40);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
}

// The routines go while their transfers run, decode or wait to be handed
// back (no frame runs meanwhile, so none can have been delivered): however
// far each got, nothing resumes, no request is journalled as done, and every
// job ends.
TEST_F(HttpImages, StoppingTheAwaitingRoutinesDropsTheImagesAndEveryJobEnds) {
  SeenImage seen;
  ImageHost* host = engine.CreateObject("Host")->AddComponent<ImageHost>();
  for (int i = 0; i < 8; ++i) host->StartRoutine(AwaitImage(&engine, server.Url("/image.png"), &seen));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  host->StopAllRoutines();
  EXPECT_EQ(http->inFlight(), 0);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
  StepFrames(3);
  EXPECT_FALSE(seen.resumed);
  EXPECT_EQ(journal->Count("http", "done"), 0u);
}

TEST_F(HttpImages, ThirtyImagesAtOnceAllArriveDecoded) {
  std::vector<ImageRequest> requests;
  for (int i = 0; i < 30; ++i)
    requests.push_back(http->GetImage(server.Url(i % 2 ? "/photo.jpg" : "/image.png")));
  ASSERT_TRUE(StepUntil([&] {
    for (const ImageRequest& r : requests)
      if (!r.done()) return false;
    return true;
  }));
  for (const ImageRequest& r : requests) EXPECT_FALSE(r.result().image.empty()) << r.result().error;
}

// ---- A budget of decoded pictures -----------------------------------------------

// Requests made with a budget, the ones still held.
struct BudgetedRequests {
  std::vector<std::optional<ImageRequest>> requests;
  int Done() const {
    int n = 0;
    for (const auto& r : requests) n += r && r->done();
    return n;
  }
  // Lets go of a done request (its result and the permit it carries).
  bool DropADoneOne() {
    for (auto& r : requests)
      if (r && r->done()) {
        r.reset();
        return true;
      }
    return false;
  }
};

// Five images with a budget of one: every transfer ends, one is decoded and
// handed back, and the other four wait in the budget's line (no pixels yet)
// for as long as that result is held; letting it go decodes the next one.
TEST_F(HttpImages, WithABudgetOfOneEachDecodeWaitsUntilTheHeldPictureIsLetGo) {
  PictureBudget budget(1);
  BudgetedRequests held;
  for (int i = 0; i < 5; ++i)
    held.requests.emplace_back(http->GetImage(server.Url(i % 2 ? "/photo.jpg" : "/image.png"), {}, budget));
  for (int left = 5; left > 0; --left) {
    SCOPED_TRACE(std::to_string(left) + " left");
    ASSERT_TRUE(
        StepUntil([&] { return held.Done() == 1 && budget.waiting() == static_cast<size_t>(left - 1); }));
    StepFrames(2);
    EXPECT_EQ(held.Done(), 1) << "one picture at a time";
    EXPECT_EQ(budget.held(), 1);
    for (const auto& r : held.requests)
      if (r && r->done()) {
        EXPECT_FALSE(r->result().image.empty()) << r->result().error;
        EXPECT_TRUE(r->result().picture.held());
      }
    ASSERT_TRUE(held.DropADoneOne());
  }
  EXPECT_EQ(budget.held(), 0);
  // Each permit asked for its decode's bytes (over the allowance of 1), so
  // the most ever out is one picture's, never two: the larger of the photo's
  // 40 x 30 and the PNG's 32 x 24 with its scanlines.
  const auto pngDecode =
      static_cast<int64_t>(DecodedImageBytes(image_test::PngOf(image_test::Pattern(kW, kH))));
  EXPECT_EQ(budget.peak(), std::max<int64_t>(pngDecode, 40 * 30 * 4));
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
}

// Requests waiting in the line go away: their decodes never run, their jobs
// end, and the permit passes to the one request still wanted. A decode that
// fails gives its permit straight back.
TEST_F(HttpImages, RequestsThatGoWhileWaitingForAPermitLeaveTheLineAndTheirJobsEnd) {
  PictureBudget budget(1);
  BudgetedRequests held;
  held.requests.emplace_back(http->GetImage(server.Url("/error-page.png"), {}, budget));
  ASSERT_TRUE(StepUntil([&] { return held.Done() == 1; }));
  EXPECT_TRUE(held.requests[0]->result().networkError);
  EXPECT_FALSE(held.requests[0]->result().picture.held());
  EXPECT_EQ(budget.held(), 0) << "a failed decode holds no permit";

  held.requests[0].emplace(http->GetImage(server.Url("/image.png"), {}, budget));
  ASSERT_TRUE(StepUntil([&] { return held.requests[0]->done(); }));
  for (int i = 0; i < 3; ++i)
    held.requests.emplace_back(http->GetImage(server.Url("/photo.jpg"), {}, budget));
  held.requests.emplace_back(http->GetImage(server.Url("/image.png"), {}, budget));
  // Four decodes in line and none of them work in flight: their transfers'
  // jobs have ended, and a decode's own job begins only with its permit, so
  // the driver's `settle` never waits for a permit only a frame can free.
  // (The transfers' jobs end just after their decodes join the line.)
  ASSERT_TRUE(StepUntil([&] {
    return budget.waiting() == 4 && http->inFlight() == 4 && engine.mainThread().jobsInFlight() == 0;
  }));
  for (int i = 1; i <= 3; ++i) held.requests[i].reset();
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 0);
  EXPECT_EQ(http->inFlight(), 1);
  held.requests[0].reset();  // the permit comes back: the cancelled three pass it on
  ASSERT_TRUE(StepUntil([&] { return held.requests[4]->done(); }));
  EXPECT_EQ(held.requests[4]->result().image.width, kW);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }));
  EXPECT_EQ(budget.held(), 1);
  // A cancelled one behind it in the line (the line runs in the order the
  // transfers ended) passes the permit on when its turn comes.
  held.requests[4].reset();
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_EQ(budget.held(), 0);
  EXPECT_EQ(journal->Count("http", "done"), 3u) << "the three that went are never done";
}

}  // namespace
}  // namespace morva::net_test
