// The real HTTP client against a loopback server: what bodies come back, how
// each way a transfer can fail is reported, and how routines await requests.
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/reflect/builder.h"
#include "tests/platform/net/net_test_support.h"

namespace morva::net_test {
namespace {

// ---- Bodies ------------------------------------------------------------------

struct BodyCase {
  // Becomes the last part of the test's name, where gtest takes only letters, digits and
  // underscores.
  const char* name;
  const char* path;
  // Left empty in the case that must fail, where it is not compared.
  std::string body;  // expected when it arrives
  bool networkError;
};

// The fixture is built anew for each case, so a count checked at the end of one cannot carry over
// from another.
class HttpBodies : public NetTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpBodies, ComeBackWholeOrEndAsANetworkErrorOverTheLimit) {
  const BodyCase& c = GetParam();
  HttpResult r = Fetch(server.Url(c.path));
  EXPECT_EQ(r.networkError, c.networkError) << r.error;
  EXPECT_FALSE(r.httpError);
  if (c.networkError) {
    // A body over the limit is reported like a failed transfer: no status, no flag for an HTTP
    // error, and none of the bytes that had already come.
    EXPECT_EQ(r.status, 0);
    // The limit itself is allowed: 1048576 is 1024 * 1024, and the case of exactly one MiB must
    // arrive whole, while the one named for a byte more must end here.
    EXPECT_EQ(r.error, "the body is over its limit of 1048576 bytes");
    EXPECT_TRUE(r.body.empty());
  } else {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body.size(), c.body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of up to a MiB; the
    // size check before it shows the lengths.
    EXPECT_TRUE(r.body == c.body);
  }
  EXPECT_EQ(http->inFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Net, HttpBodies,
                         ::testing::Values(BodyCase{"SmallText", "/text", "hello, morva", false},
                                           BodyCase{"Empty", "/empty", "", false},
                                           BodyCase{"BinaryBytes", "/binary", BinaryBytes(), false},
                                           BodyCase{"ExactlyOneMiB", "/mib", std::string(kMiB, 'm'), false},
                                           BodyCase{"OneMiBAndOneByte", "/mib-plus-one", "", true},
                                           BodyCase{"AfterARedirect", "/to-text", "hello, morva", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Transport ---------------------------------------------------------------

struct TransportCase {
  const char* name;
  // A function rather than a text, because the cases are built before any fixture exists, and the
  // address of the server or socket is known only once the test runs.
  std::function<std::string(const LoopbackServer&, const RawSocket& refusing)> url;
  // Stays 0 for each network error below, even for a transfer that broke off in the middle of its
  // body.
  long status;
  bool networkError;
  bool httpError;
  std::string error;  // the whole text for HTTP errors, a part of it otherwise
  // Last and with a default, so that a case which says nothing runs with the network reachable.
  bool offline = false;
};

class HttpTransport : public NetTest, public ::testing::WithParamInterface<TransportCase> {
 protected:
  // Made with `false`, unlike the silent sockets further down: a connection to its address is
  // expected to be refused. As a member it lasts through the whole fetch.
  RawSocket refusing{false};
};

TEST_P(HttpTransport, ReportsEachFailureWithItsFlagsAndText) {
  const TransportCase& c = GetParam();
  // Set before the fetch, since the request is made and finished inside it.
  device->SetReachable(!c.offline);
  const std::string url = c.url(server, refusing);
  HttpResult r = Fetch(url);
  EXPECT_EQ(r.status, c.status) << url;
  EXPECT_EQ(r.networkError, c.networkError) << r.error;
  EXPECT_EQ(r.httpError, c.httpError) << r.error;
  // HTTP error texts must match to the letter. Transport texts are matched by a part, as libcurl
  // may add details such as byte counts. An empty `error` would be found in any text, so a new
  // network error case needs a real one.
  if (c.httpError)
    EXPECT_EQ(r.error, c.error);
  else
    EXPECT_NE(r.error.find(c.error), std::string::npos) << "error text: " << r.error;
  EXPECT_EQ(http->inFlight(), 0);
  // One record of each kind per request, however it ends: a refused link is journalled too, and
  // the hops of a redirect loop add nothing.
  EXPECT_EQ(journal->Count("http", "get"), 1u);
  EXPECT_EQ(journal->Count("http", "done"), 1u);
}

// The returned function keeps the pointer, not a copy of the text, so `path` has to be a string
// literal or something else that outlives the cases.
auto ServerPath(const char* path) {
  return [path](const LoopbackServer& s, const RawSocket&) { return s.Url(path); };
}
auto FixedLink(const char* link) {
  return [link](const LoopbackServer&, const RawSocket&) { return std::string(link); };
}

// The offline case asks for the same /text that succeeds in the suite above, so its failure can
// come only from the device's state. The links that are empty, malformed or of another scheme must
// fail with a text of their own as well, not just with a flag.
INSTANTIATE_TEST_SUITE_P(
    Net, HttpTransport,
    ::testing::Values(
        TransportCase{"NotFound", ServerPath("/missing"), 404, false, true, "HTTP 404 Not Found"},
        TransportCase{"ServerError", ServerPath("/broken"), 500, false, true,
                      "HTTP 500 Internal Server Error"},
        TransportCase{"ConnectionRefused",
                      [](const LoopbackServer&, const RawSocket& r) { return r.Url("/text"); }, 0, true,
                      false, "Couldn't connect to server"},
        TransportCase{"ResetMidBody", ServerPath("/reset"), 0, true, false, "transfer closed with"},
        TransportCase{"RedirectToALocalFile", ServerPath("/to-file"), 0, true, false, "file"},
        TransportCase{"RedirectToFtp", ServerPath("/to-ftp"), 0, true, false, "ftp"},
        TransportCase{"RedirectLoop", ServerPath("/loop/0"), 0, true, false,
                      "Maximum (10) redirects followed"},
        TransportCase{"EmptyLink", FixedLink(""), 0, true, false,
                      "URL using bad/illegal format or missing URL"},
        TransportCase{"MalformedLink", FixedLink("http://[::1/x"), 0, true, false,
                      "URL using bad/illegal format"},
        TransportCase{"LinkWithoutAScheme", FixedLink("example.com/x"), 0, true, false,
                      "URL using bad/illegal format"},
        TransportCase{"OtherScheme", FixedLink("file:///etc/passwd"), 0, true, false, "Unsupported protocol"},
        TransportCase{"OfflineDevice", ServerPath("/text"), 0, true, false, "the network is unreachable",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

class HttpOpenRequests : public NetTest {};

TEST_F(HttpOpenRequests, AServerThatNeverAnswersLeavesTheRequestOpenUntilItIsDestroyed) {
  RawSocket silent{true};
  // Held by pointer so that the test can choose the moment the request is destroyed, which is what
  // cancels it.
  auto request = std::make_unique<HttpRequest>(http->Get(silent.Url("/text")));
  StepFrames(40);
  EXPECT_FALSE(request->done());
  EXPECT_EQ(http->inFlight(), 1);
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 1);

  // Two counts fall at different times: the client forgets the request at once, but the job ends
  // only when the network thread has let the transfer go, so that one is waited for.
  request.reset();
  EXPECT_EQ(http->inFlight(), 0);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }))
      << "waited for the network thread to drop the cancelled transfer";
  // A cancelled request leaves its "get" in the journal without a matching "done".
  EXPECT_EQ(journal->Count("http", "done"), 0u);
}

TEST_F(HttpOpenRequests, TheJournalNamesEachRequestAndHowItEnded) {
  // One after the other, so that the order of the journal's records is certain.
  Fetch(server.Url("/text"));
  Fetch(server.Url("/missing"));
  std::vector<nlohmann::json> done;
  for (const auto& e : journal->entries())
    if (e["event"] == "done") done.push_back(e);
  ASSERT_EQ(journal->Count("http", "get"), 2u);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(journal->entries()[0]["url"], server.Url("/text"));
  EXPECT_EQ(done[0]["url"], server.Url("/text"));
  EXPECT_EQ(done[0]["status"], 200);
  EXPECT_EQ(done[0]["networkError"], false);
  EXPECT_EQ(done[0]["httpError"], false);
  // The length of "hello, morva": five letters, a comma, a space and five letters.
  EXPECT_EQ(done[0]["bytes"], 12);
  EXPECT_EQ(done[0]["error"], "");
  EXPECT_EQ(done[1]["status"], 404);
  EXPECT_EQ(done[1]["httpError"], true);
  EXPECT_EQ(done[1]["error"], "HTTP 404 Not Found") << "the error text the request ended with";
}

// ---- Routines ----------------------------------------------------------------

// Owns the routines that await requests.
class NetHost : public Behaviour {
  MORVA_COMPONENT(NetHost, Behaviour)
};
MORVA_DEFINE_COMPONENT(NetHost)
void NetHost::Describe(TypeBuilder<NetHost>&) {}

// Filled in by AwaitGet and read by the test. The routine holds a plain pointer to it, so it must
// stay in place for as long as the routine can still resume.
struct Awaited {
  bool resumed = false;
  uint64_t startFrame = 0, resumeFrame = 0;
  // A default id stands for no thread, so comparing it with the test's own thread fails unless the
  // routine has resumed and set it.
  std::thread::id thread;
  HttpResult result;
};

// `url` is taken by value: the coroutine's frame then owns the text, where a reference could
// dangle once the routine is suspended.
Routine AwaitGet(Engine* engine, std::string url, Awaited* seen) {
  seen->startFrame = engine->time().frameCount();
  // The request is a temporary of this expression and lives in the suspended coroutine's frame.
  // Destroying the routine therefore destroys the request too, which cancels its transfer.
  HttpResult r = co_await engine->Service<Http>()->Get(std::move(url));
  seen->resumed = true;
  seen->resumeFrame = engine->time().frameCount();
  seen->thread = std::this_thread::get_id();
  seen->result = std::move(r);
}

class HttpRoutines : public NetTest {
 protected:
  NetHost* Host() { return engine.CreateObject("Host")->AddComponent<NetHost>(); }
};

TEST_F(HttpRoutines, ARoutineResumesOnTheMainThreadInALaterFrameNeverInsideGet) {
  // One link that succeeds, one that fails without any network work, and one that ends in an HTTP
  // error: the empty one is the likeliest to resume too early.
  for (const std::string& url : {server.Url("/text"), std::string(""), server.Url("/missing")}) {
    SCOPED_TRACE("link \"" + url + "\"");
    Awaited seen;
    engine.Step(1.0 / 60.0);
    Host()->StartRoutine(AwaitGet(&engine, url, &seen));
    // Checked before any further step, so a result delivered inside Get would show here.
    EXPECT_FALSE(seen.resumed);
    ASSERT_TRUE(StepUntil([&] { return seen.resumed; })) << "waited for the routine to resume";
    EXPECT_GT(seen.resumeFrame, seen.startFrame);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
  }
}

TEST_F(HttpRoutines, ARequestStartedInAFrameIsNotDeliveredInThatFrame) {
  // Started from a per-frame step, before that frame hands results in: even a
  // link that fails at once waits for the next frame.
  Awaited seen;
  NetHost* host = Host();
  bool started = false;
  // The system runs in every frame, so `started` keeps the second step from starting a second
  // routine that would overwrite `seen`.
  engine.AddSystem(Phase::Input, [&] {
    if (!started) host->StartRoutine(AwaitGet(&engine, "", &seen));
    started = true;
  });
  engine.Step(1.0 / 60.0);
  EXPECT_FALSE(seen.resumed);
  engine.Step(1.0 / 60.0);
  EXPECT_TRUE(seen.resumed);
  // Exactly one frame later: if the routine starts in frame 7, it resumes in frame 8, neither
  // sooner nor after a longer wait.
  EXPECT_EQ(seen.resumeFrame, seen.startFrame + 1);
}

TEST_F(HttpRoutines, DestroyingTheRoutinesObjectCancelsTheTransferAndNothingResumes) {
  RawSocket silent{true};
  Awaited seen;
  NetHost* host = Host();
  host->StartRoutine(AwaitGet(&engine, silent.Url("/text"), &seen));
  StepFrames(5);
  ASSERT_EQ(http->inFlight(), 1);

  // The object's routines go with it. One step is taken before the client's count is read, and the
  // network thread's share of the work is waited for after that.
  engine.Destroy(&host->gameObject());
  engine.Step(1.0 / 60.0);
  EXPECT_EQ(http->inFlight(), 0);
  EXPECT_TRUE(StepUntil([&] { return engine.mainThread().jobsInFlight() == 0; }))
      << "waited for the network thread to drop the cancelled transfer";
  // A few more frames, in which a result still on its way would have its chance to resume the
  // routine.
  StepFrames(5);
  EXPECT_FALSE(seen.resumed);
}

TEST_F(HttpRoutines, AHundredTransfersAtOnceAllComplete) {
  constexpr int kCount = 100;
  // Sized in full before the first routine starts, because each routine keeps a pointer to its
  // element and a growing vector would move them.
  std::vector<Awaited> seen(kCount);
  NetHost* host = Host();
  for (int i = 0; i < kCount; ++i)
    host->StartRoutine(AwaitGet(&engine, server.Url("/item/" + std::to_string(i)), &seen[i]));
  // No frame has been stepped yet: each routine has already run as far as its await, and a request
  // counts from the moment it is made.
  EXPECT_EQ(http->inFlight(), kCount);
  ASSERT_TRUE(StepUntil([&] { return http->inFlight() == 0; }))
      << "waited for 100 transfers; " << http->inFlight() << " still open";
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(seen[i].resumed) << i;
    EXPECT_EQ(seen[i].result.status, 200) << i << ": " << seen[i].result.error;
    // Each body carries its own index, so results handed to the wrong routine would be noticed.
    EXPECT_EQ(seen[i].result.body, "item " + std::to_string(i));
  }
}

TEST_F(HttpRoutines, ShuttingDownWithTransfersOpenJoinsTheNetworkThread) {
  RawSocket silent{true};
  // An engine apart from the fixture's, so that the test can destroy it halfway and then look at
  // what is left.
  auto other = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
  CurlHttp& client = CurlHttp::Install(*other);
  // Installing again on the same engine gives back the client already there. It is also the
  // engine's Http service, through which AwaitGet finds it.
  EXPECT_EQ(&client, &CurlHttp::Install(*other));
  EXPECT_EQ(other->Service<Http>(), &client);
  Awaited waiting, finishing;
  NetHost* host = other->CreateObject("Host")->AddComponent<NetHost>();
  host->StartRoutine(AwaitGet(other.get(), silent.Url("/never"), &waiting));
  host->StartRoutine(AwaitGet(other.get(), server.Url("/mib"), &finishing));
  // Held outside any routine, so it outlives both client and engine: asking whether it is done,
  // and destroying it, must still work then.
  HttpRequest outliving = client.Get(server.Url("/text"));
  other->Step(1.0 / 60.0);
  other.reset();  // the /mib transfer may end while the engine goes
  EXPECT_FALSE(waiting.resumed);
  EXPECT_FALSE(outliving.done());
}

// ---- Connections ---------------------------------------------------------------

// The caps keep half the descriptor limit (at least 64) for the game's own
// files and count three descriptors per connection, within 64 in all and 16
// to a host; however low the limit, one connection is allowed.
TEST_F(HttpOpenRequests, StartNetworkServesARequestMadeBeforeAnyFrameWithoutAFrameStepped) {
  // What the driver's `settle` relies on: it waits for transfers without
  // stepping the frame that would otherwise start the network thread.
  HttpRequest request = http->Get(server.Url("/text"));
  http->StartNetwork();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Waits without stepping, so the transfer can end only if StartNetwork got the thread going. The
  // deadline turns a hang into a failed check.
  while (engine.mainThread().jobsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(engine.mainThread().jobsInFlight(), 0);
  // The job has ended, but its result is handed over in a frame, hence one step before `done` is
  // asked.
  engine.Step(1.0 / 60.0);
  ASSERT_TRUE(request.done());
  EXPECT_EQ(request.result().body, "hello, morva");
}

// If another libcurl words this error differently, the client's copy no longer matches and this
// test shows it.
TEST(HttpLinkTexts, AnEmptyLinkIsRefusedInLibcurlsOwnWords) {
  // Said before libcurl is loaded, so the client keeps its own copy.
  EXPECT_STREQ(kCurlMalformedLinkText, curl_easy_strerror(CURLE_URL_MALFORMAT));
}

TEST(HttpConnectionCaps, FollowTheDescriptorLimitAndLeaveAReserveForTheGamesOwnFiles) {
  struct Case {
    uint64_t descriptors;
    long total, perHost;
  };
  // For 256 the reserve is max(64, 128) = 128, and the other 128 / 3 gives 42 connections. For 100
  // the reserve is 64, and 36 / 3 gives 12, which also lowers the cap per host from 16. For 1024
  // the 170 that would fit are cut to 64. At 64 and below nothing is left over, and the minimum of
  // one applies.
  for (auto [descriptors, total, perHost] : {Case{1024, 64, 16},
                                             {UINT64_MAX, 64, 16},
                                             {65536, 64, 16},
                                             {256, 42, 16},
                                             {128, 21, 16},
                                             {100, 12, 12},
                                             {70, 2, 2},
                                             {64, 1, 1},
                                             {16, 1, 1},
                                             {0, 1, 1}}) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    const ConnectionCaps caps = ConnectionCapsFor(descriptors);
    EXPECT_EQ(caps.total, total);
    EXPECT_EQ(caps.perHost, perHost);
    // 67 is the reserve of 64 plus one connection's three descriptors. Below that the guaranteed
    // connection cuts into the reserve, so the check would not hold.
    if (descriptors >= 67 && descriptors < 1u << 20) {
      EXPECT_GE(descriptors - static_cast<uint64_t>(caps.total) * 3, std::max<uint64_t>(64, descriptors / 2));
    }
  }
}

TEST(HttpConnectionCaps, TheClientTakesItsCapsFromTheDescriptorLimitUnlessGivenThem) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // "No limit" becomes the largest number, the same value the table above tests as unlimited.
  const uint64_t soft = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
  struct Case {
    ConnectionCaps given, made;
  };
  const ConnectionCaps derived = ConnectionCapsFor(soft);
  // A zero means "derive this one", for each field by itself: {0, 1} keeps its 1 per host and
  // takes the derived total. A cap per host above the total is lowered to it, so {3, 8} becomes
  // {3, 3}.
  for (auto [given, made] :
       {Case{{0, 0}, derived}, {{6, 2}, {6, 2}}, {{3, 8}, {3, 3}}, {{0, 1}, {derived.total, 1}}}) {
    SCOPED_TRACE(std::to_string(given.total) + "/" + std::to_string(given.perHost));
    // A new engine for each case, since a second Install on the same one would return the first
    // client with its old caps.
    Engine engine(Engine::Options{std::make_unique<ManualClock>()});
    CurlHttp::Options options;
    options.connections = given;
    CurlHttp& client = CurlHttp::Install(engine, options);
    EXPECT_EQ(client.connectionCaps().total, made.total);
    EXPECT_EQ(client.connectionCaps().perHost, made.perHost);
  }
}

// Thirty requests to a host that takes connections and never answers, with
// two connections allowed to a host: a request to another host still gets
// its own connection and its answer, and the thirty stay open.
TEST_F(HttpOpenRequests, AHostThatHoldsEveryAnswerTakesOnlyItsCapAndAnotherHostIsStillServed) {
  RawSocket silent{true};
  Engine other(Engine::Options{std::make_unique<ManualClock>()});
  CurlHttp::Options options;
  // Four connections in all and two to a host: the silent host can fill two, which leaves two for
  // others however many requests queue up for it.
  options.connections = {4, 2};
  CurlHttp& client = CurlHttp::Install(other, options);
  // Keeps the thirty requests alive, as destroying one would cancel it and free its place.
  std::vector<HttpRequest> held;
  for (int i = 0; i < 30; ++i) held.push_back(client.Get(silent.Url("/held/" + std::to_string(i))));
  HttpRequest answered = client.Get(server.Url("/text"));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!answered.done() && std::chrono::steady_clock::now() < deadline) {
    // The client belongs to `other`, so this is the engine to step; the fixture's own would
    // deliver nothing to it.
    other.Step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(answered.done());
  EXPECT_EQ(answered.result().body, "hello, morva");
  EXPECT_EQ(client.inFlight(), 30);
}

// ---- TLS ---------------------------------------------------------------------

// A loopback https server with a certificate of its own, made for the test.
class HttpTls : public ::testing::Test {
 protected:
  HttpTls() {
    // A writable array, because mkdtemp replaces the X's in place.
    char templ[] = "/tmp/morva-net-tls-XXXXXX";
    dir_ = ::mkdtemp(templ);
    // The address is named in subjectAltName because the link uses a bare IP address, which the
    // client checks against the certificate. `-nodes` leaves the key without a passphrase, so
    // nothing prompts for one.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        dir_ + "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
    // When openssl is absent or fails, no server or thread is made, and the test skips itself.
    made_ = std::system(command.c_str()) == 0;
    if (!made_) return;
    server_ = std::make_unique<httplib::SSLServer>((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str());
    server_->Get("/secret", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("s3cret", "text/plain");
    });
    // Bound here and not in the thread, so that `port_` is set before anyone builds a link from
    // it. The constructor then waits until the server is running.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpTls() override {
    if (server_) {
      // Stopping makes the listening call return, so the join can end. The join has to come before
      // the members are destroyed: the thread uses the server, and destroying a joinable
      // std::thread ends the program.
      server_->stop();
      thread_.join();
    }
    std::filesystem::remove_all(dir_);
  }

  HttpResult FetchWith(CurlHttp::Options options) {
    Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
    CurlHttp& http = CurlHttp::Install(engine, std::move(options));
    HttpRequest request = http.Get("https://127.0.0.1:" + std::to_string(port_) + "/secret");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request.done() && std::chrono::steady_clock::now() < deadline) {
      engine.Step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(request.done()) << "waited 30 s for the https request";
    // The result is read only from a finished request; after a timeout an empty one is returned,
    // and the failure has already been recorded.
    return request.done() ? request.result() : HttpResult{};
  }

  std::string dir_;
  bool made_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpTls, AnUnknownCertificateIsRefusedAndTheExtraCaFileMakesItTrusted) {
  if (!made_) GTEST_SKIP() << "openssl could not make a certificate";
  // Default options first: the same server and certificate must be refused here, so that the later
  // success can be due only to the extra CA file.
  HttpResult untrusted = FetchWith({});
  EXPECT_TRUE(untrusted.networkError);
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

  CurlHttp::Options options;
  // The certificate is self-signed, so it serves as its own authority and the same file is all the
  // client needs.
  options.extraCaFile = dir_ + "/cert.pem";
  HttpResult trusted = FetchWith(std::move(options));
  EXPECT_FALSE(trusted.networkError) << trusted.error;
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, "s3cret");
}

}  // namespace
}  // namespace morva::net_test
