// The switchboard server's pieces of judgement: how it reads a request head
// as it arrives, which connections it keeps when clients crowd it, and how
// it sends a file (its type, and the compressed copy of a web build's file).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/switchboard/connection_limits.h"
#include "tools/switchboard/page_files.h"
#include "tools/switchboard/request_head.h"

namespace morva::switchboard {
namespace {

using HeadState = RequestHeadRead::State;

// Requests, files and crowds of connections are played to the server's separate parts without
// opening a socket. ReadRequestHead gets bytes as they might have arrived and says whether the
// head is complete, unfinished, bad or too big; its length tells where the next request starts,
// and its acceptsGzip whether a compressed answer is allowed. ContentType and Compressible go by a
// file's name, and GzipCopies keeps a compressed copy until the file changes. ConnectionLimits is
// told the time by its caller, so the tests need no waiting, but ids and times must be passed in
// the order things happen.
TEST(SwitchboardRequestHead, HeadsAreReadAsTheyAreSent) {
  struct Case {
    const char* what;
    std::string bytes;
    HeadState state;
    // The defaults describe a plain HTTP/1.1 request: the connection is kept and there is no body.
    // Cases that end Incomplete or Bad leave them alone, as they are not compared there.
    std::string path = "";
    bool keepAlive = true;
    bool hasBody = false;
  };
  // Percent signs are decoded once, and ones without two hex digits stay: /100%25%zz% becomes
  // /100%%zz%. Decoding does not resolve dots, so /%2e%2e/a%20b comes out as /../a b and whoever
  // opens files must still check the path. The NUL case gives its length, 17 bytes of request line
  // and 11 after it, because a string built from the literal alone would end at the NUL.
  const Case cases[] = {
      {"a plain GET", "GET /main.txt HTTP/1.1\r\nHost: a\r\n\r\n", HeadState::Complete, "/main.txt"},
      {"no fields", "GET /a HTTP/1.1\r\n\r\n", HeadState::Complete, "/a"},
      {"blank lines first", "\r\n\r\nGET /a HTTP/1.1\r\n\r\n", HeadState::Complete, "/a"},
      {"LF alone", "GET /a HTTP/1.1\nHost: a\n\n", HeadState::Complete, "/a"},
      {"a query and a fragment dropped", "GET /a.txt?x=1#f HTTP/1.1\r\n\r\n", HeadState::Complete, "/a.txt"},
      {"percent-decoded", "GET /%2e%2e/a%20b HTTP/1.1\r\n\r\n", HeadState::Complete, "/../a b"},
      {"a stray percent kept", "GET /100%25%zz% HTTP/1.1\r\n\r\n", HeadState::Complete, "/100%%zz%"},
      {"absolute-form", "GET http://h:1/x/y?q HTTP/1.1\r\n\r\n", HeadState::Complete, "/x/y"},
      {"absolute-form, no path", "GET HTTPS://h:1?q HTTP/1.1\r\n\r\n", HeadState::Complete, "/"},
      {"Connection: close", "GET /a HTTP/1.1\r\nConnection: Close\r\n\r\n", HeadState::Complete, "/a", false},
      {"close among options", "GET /a HTTP/1.1\r\nconnection: te, close\r\n\r\n", HeadState::Complete, "/a",
       false},
      {"HTTP/1.0 closes", "GET /a HTTP/1.0\r\n\r\n", HeadState::Complete, "/a", false},
      {"HTTP/1.0 asking to keep", "GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", HeadState::Complete,
       "/a", true},
      {"a body", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", HeadState::Complete, "/a", true, true},
      {"an empty body", "POST /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n", HeadState::Complete, "/a", true,
       false},
      {"a chunked body", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HeadState::Complete, "/a",
       true, true},
      {"the same length twice", "GET /a HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
       HeadState::Complete, "/a"},
      {"nothing yet", "", HeadState::Incomplete},
      {"half a request line", "GET /ma", HeadState::Incomplete},
      {"no blank line yet", "GET /a HTTP/1.1\r\nHost: a\r\n", HeadState::Incomplete},
      {"a CR and no LF yet", "GET /a HTTP/1.1\r\n\r", HeadState::Incomplete},
      {"no version", "GET /a\r\n\r\n", HeadState::Bad},
      {"HTTP/2", "PRI * HTTP/2.0\r\n\r\n", HeadState::Bad},
      {"two blanks in the request line", "GET  /a HTTP/1.1\r\n\r\n", HeadState::Bad},
      {"a blank in the target", "GET /a b HTTP/1.1\r\n\r\n", HeadState::Bad},
      {"a target of another form", "GET a.txt HTTP/1.1\r\n\r\n", HeadState::Bad},
      {"a method with a slash", "GE/T /a HTTP/1.1\r\n\r\n", HeadState::Bad},
      {"a field without a colon", "GET /a HTTP/1.1\r\nHost\r\n\r\n", HeadState::Bad},
      {"a blank before the colon", "GET /a HTTP/1.1\r\nHost : a\r\n\r\n", HeadState::Bad},
      {"a folded field", "GET /a HTTP/1.1\r\nX: 1\r\n 2\r\n\r\n", HeadState::Bad},
      {"a CR inside a line", "GET /a HTTP/1.1\r\nX: 1\r2\r\n\r\n", HeadState::Bad},
      {"a NUL inside a line", std::string("GET /a HTTP/1.1\r\nX: 1\0 2\r\n\r\n", 28), HeadState::Bad},
      {"a length that is not a number", "GET /a HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", HeadState::Bad},
      {"two lengths", "GET /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", HeadState::Bad},
      {"a length and chunks", "GET /a HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       HeadState::Bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestHeadRead read = ReadRequestHead(c.bytes);
    EXPECT_EQ(read.state, c.state);
    // The head's fields are compared only for a complete head.
    if (c.state != HeadState::Complete) continue;
    EXPECT_EQ(read.head.path, c.path);
    EXPECT_EQ(read.head.keepAlive, c.keepAlive);
    EXPECT_EQ(read.head.hasBody, c.hasBody);
  }
}

TEST(SwitchboardRequestHead, TheHeadsLengthLeavesWhatFollowsForTheNextRequest) {
  const std::string first = "GET /a HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string second = "HEAD /b HTTP/1.1\r\n\r\n";
  // Two requests arrive in one piece, as from a client that sends the second before the first is
  // answered.
  RequestHeadRead read = ReadRequestHead(first + second);
  ASSERT_EQ(read.state, HeadState::Complete);
  // The length includes the blank line that ends the head, here 28 bytes, so cutting off that many
  // leaves exactly the second request.
  EXPECT_EQ(read.length, first.size());
  EXPECT_EQ(read.head.method, "GET");
  RequestHeadRead next = ReadRequestHead(std::string_view(first + second).substr(read.length));
  ASSERT_EQ(next.state, HeadState::Complete);
  EXPECT_EQ(next.head.method, "HEAD");
  EXPECT_EQ(next.head.path, "/b");
}

TEST(SwitchboardRequestHead, AHeadIsTooBigOnceItCannotEndWithinTheLimit) {
  const std::string line = "GET /a HTTP/1.1\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    HeadState state;
  };
  // This field alone is longer than the limit and has no line end, so waiting for more bytes could
  // not help.
  const std::string filler = "X: " + std::string(kMaxRequestHeadBytes, 'a');
  // The request line is 17 bytes, "X: " 3 and the two line ends 4, so limit - 17 - 7 letters fill
  // the head to exactly the limit, and one letter more makes it too big. Blank lines before the
  // request line are skipped but still count, or a client could send them for ever. At one byte
  // under the limit with no end in sight the answer is still Incomplete.
  const Case cases[] = {
      {"a head of exactly the limit",
       line + "X: " + std::string(kMaxRequestHeadBytes - line.size() - 7, 'a') + "\r\n\r\n",
       HeadState::Complete},
      {"one byte over", line + "X: " + std::string(kMaxRequestHeadBytes - line.size() - 6, 'a') + "\r\n\r\n",
       HeadState::TooBig},
      {"a field without end", line + filler, HeadState::TooBig},
      {"blank lines without end", std::string(kMaxRequestHeadBytes, '\n'), HeadState::TooBig},
      {"just under, still coming", line + std::string(kMaxRequestHeadBytes - line.size() - 1, 'a'),
       HeadState::Incomplete},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRequestHead(c.bytes).state, c.state) << c.what;
}

TEST(SwitchboardRequestHead, AcceptEncodingSaysWhetherAnAnswerMayBeGzipCompressed) {
  struct Case {
    const char* what;
    std::string fields;  // header lines, each ending in CRLF
    bool gzip;
  };
  // A weight of 0 refuses a coding, any greater one accepts it, and a weight that cannot be read
  // counts as a refusal. The star stands for gzip unless gzip is named itself: "*, gzip;q=0" is a
  // no although the star alone is a yes. Without the field nothing is compressed.
  const Case cases[] = {
      {"no Accept-Encoding", "", false},
      {"Chromium's list", "Accept-Encoding: gzip, deflate, br, zstd\r\n", true},
      {"gzip alone, in capitals", "accept-encoding: GZIP\r\n", true},
      {"x-gzip", "Accept-Encoding: x-gzip\r\n", true},
      {"identity only", "Accept-Encoding: identity\r\n", false},
      {"gzip refused", "Accept-Encoding: gzip;q=0, br\r\n", false},
      {"gzip refused, spaced and zero padded", "Accept-Encoding: br, gzip ; Q=0.000\r\n", false},
      {"gzip weighed low is still accepted", "Accept-Encoding: gzip;q=0.1\r\n", true},
      {"anything", "Accept-Encoding: *\r\n", true},
      {"anything but gzip", "Accept-Encoding: *, gzip;q=0\r\n", false},
      {"anything refused", "Accept-Encoding: *;q=0\r\n", false},
      {"a weight that is not a number", "Accept-Encoding: gzip;q=high\r\n", false},
      {"two fields make one list", "Accept-Encoding: br\r\nAccept-Encoding: gzip\r\n", true},
      {"empty", "Accept-Encoding:\r\n", false},
  };
  for (const Case& c : cases) {
    // The fields go between the request line and the closing blank line; an empty string there
    // leaves a valid head with no fields.
    RequestHeadRead read = ReadRequestHead("GET /morva.wasm HTTP/1.1\r\n" + c.fields + "\r\n");
    ASSERT_EQ(read.state, HeadState::Complete) << c.what;
    EXPECT_EQ(read.head.acceptsGzip, c.gzip) << c.what;
  }
}

TEST(SwitchboardPageFiles, EachFileHasItsTypeAndOnlyTheWebBuildsOwnAreCompressed) {
  struct Case {
    const char* file;
    const char* type;
    bool compressed;
  };
  // Only the last extension counts: morva.worker.js is a script, and morva.wasm.gz falls back to
  // the general type and is not compressed a second time. Type does not decide compression:
  // morva.data and README share one type, yet only the first is compressed, and main.txt is text
  // but is sent as it is.
  const Case cases[] = {
      {"index.html", "text/html; charset=utf-8", true},
      {"morva.js", "text/javascript", true},
      {"morva.worker.js", "text/javascript", true},
      {"morva.wasm", "application/wasm", true},
      {"morva.data", "application/octet-stream", true},
      {"style.css", "text/css", true},
      {"main.txt", "text/plain; charset=utf-8", false},
      {"more-games.json", "application/json", false},
      {"more-games/mist_ward.png", "image/png", false},
      {"more-games/night_shift.jpg", "image/jpeg", false},
      {"morva.wasm.gz", "application/octet-stream", false},
      {"README", "application/octet-stream", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentType(c.file), c.type) << c.file;
    EXPECT_EQ(Compressible(c.file), c.compressed) << c.file;
  }
}

// The bytes a gzip stream holds (zlib reads the gzip wrapper with 16 + 15 bits).
std::string Gunzipped(const std::string& gzip) {
  // Zeroed, so that zlib uses its own allocator and sees no input before it is set below.
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  // The whole stream is inflated in one call, so the output must fit in this 1 MiB; the largest
  // text here is 200007 bytes. A larger sample would need more room.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  z.avail_in = static_cast<uInt>(gzip.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END is reached only when the stream is whole and its checksum matches, so a cut or
  // damaged copy fails here.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(SwitchboardPageFiles, AFileIsCompressedOnceAndAgainOnlyOnceItChanges) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("switchboard_gzip_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // Cleans up from its destructor, because a failed ASSERT returns from the test early and would
  // skip a last line that did it.
  struct Remove {
    fs::path p;
    ~Remove() { fs::remove_all(p); }
  } remove{root};
  auto write = [](const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  };
  // What each request finds: the copy it is sent, by its own open descriptor.
  auto copyOf = [](GzipCopies& copies, const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The file's details are taken from the open descriptor and not from its path, so they belong
    // to the very file whose bytes are read, even if the path is replaced meanwhile.
    struct stat about {};
    EXPECT_EQ(::fstat(fd, &about), 0);
    std::shared_ptr<const std::string> gzip = copies.Of(file, fd, about);
    ::close(fd);
    return gzip;
  };

  GzipCopies copies;
  const fs::path module = root / "morva.wasm";
  std::string first(200000, 'a');
  // Every seventh byte is changed in a pattern that repeats after 182 bytes. The text is not one
  // letter throughout, yet it still shrinks far below the 50000 bytes allowed next.
  for (size_t i = 0; i < first.size(); i += 7) first[i] = static_cast<char>('a' + i % 26);
  write(module, first);
  std::shared_ptr<const std::string> gzip = copyOf(copies, module);
  ASSERT_TRUE(gzip);
  EXPECT_LT(gzip->size(), first.size() / 4);
  EXPECT_EQ(Gunzipped(*gzip), first);
  // Compares the pointers, not the contents: an equal copy made by compressing again would fail
  // here.
  EXPECT_EQ(copyOf(copies, module), gzip) << "the same copy for the next request";
  EXPECT_EQ(copies.Compressions(), 1u);

  // A rebuild: other bytes of another length (and a later time).
  std::string second = first + "rebuilt";
  // The size goes from 200000 to 200007, so the two versions differ in their details even if both
  // writes fall within one tick of the file clock.
  write(module, second);
  std::shared_ptr<const std::string> again = copyOf(copies, module);
  ASSERT_TRUE(again);
  EXPECT_EQ(Gunzipped(*again), second);
  EXPECT_EQ(copies.Compressions(), 2u);

  // Bytes that do not compress are sent as they are.
  const fs::path tiny = root / "tiny.js";
  write(tiny, "x");
  // The gzip wrapper alone takes 18 bytes, more than this one-byte file, so the answer is a null
  // pointer. Callers must test for it and send the file itself.
  EXPECT_FALSE(copyOf(copies, tiny));
}

// One step of a crowd of connections: a new connection from `address` at
// `time`, and what the limits do with it.
struct Arrival {
  const char* address;
  double time;
  bool admitted;
  // Ids are given from 1 up, which leaves 0 free to mean that nothing was replaced.
  int evicted = 0;  // the id of the connection it replaces, 0 for none
};

TEST(SwitchboardConnectionLimits, ANewConnectionTakesThePlaceOfOneWaitingOverASecondOrIsRefused) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;  // ids 1, 2, 3, ... in order
    // Marked only just before the last arrival, so that one meets busy connections while the
    // earlier ones are admitted among waiting ones.
    std::vector<int> busy;          // ids being answered before the last arrival
  };
  // Caps: 2 per address, 3 in all; evict after 1 s of waiting.
  const Case cases[] = {
      {"room for each", {{"a", 0, true}, {"b", 0, true}, {"a", 0, true}}, {}},
      {"an address full, its connections just arrived",
       {{"a", 0, true}, {"a", 0.5, true}, {"a", 0.9, false}},
       {}},
      {"an address full, its oldest waited a second",
       {{"a", 0, true}, {"a", 0.5, true}, {"a", 1.0, true, 1}},
       {}},
      {"an address full: another address is not touched",
       {{"b", 0, true}, {"a", 5, true}, {"a", 5.5, true}, {"a", 5.9, false}},
       {}},
      {"all full: the oldest of any address goes",
       {{"a", 0, true}, {"b", 0.5, true}, {"c", 0.7, true}, {"d", 2, true, 1}},
       {}},
      {"busy connections are never replaced",
       {{"a", 0, true}, {"b", 0, true}, {"c", 0, true}, {"d", 10, true, 3}},
       {1, 2}},
      {"all busy: refused", {{"a", 0, true}, {"b", 0, true}, {"c", 0, true}, {"d", 10, false}}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh limits for each case, as ids and times start again from the beginning.
    ConnectionLimits limits({.perAddress = 2, .total = 3, .evictAfter = 1.0});
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
      const Arrival& a = c.arrivals[i];
      if (i + 1 == c.arrivals.size())
        for (int id : c.busy) limits.Busy(id);
      // The wait is measured up to the arrival's time and the one-second bound is included: with
      // connections from 0 and 0.5, an arrival at 0.9 is refused and one at 1.0 replaces id 1.
      // When the address is full, only its own connections can give way, so a connection of b that
      // has waited 5.9 s stays although all 3 places are taken.
      ConnectionLimits::Admission admission = limits.Admit(i + 1, a.address, a.time);
      EXPECT_EQ(admission.admitted, a.admitted) << "arrival " << i + 1;
      EXPECT_EQ(admission.evicted.value_or(0), static_cast<ConnectionLimits::Id>(a.evicted))
          << "arrival " << i + 1;
    }
  }
}

TEST(SwitchboardConnectionLimits, CountsFollowClosesAndAConnectionWaitingAgainWaitsFromThen) {
  ConnectionLimits limits({.perAddress = 2, .total = 3, .evictAfter = 1.0});
  ASSERT_TRUE(limits.Admit(1, "a", 0).admitted);
  ASSERT_TRUE(limits.Admit(2, "a", 0).admitted);
  EXPECT_EQ(limits.From("a"), 2u);
  // A busy connection is not waiting; being told it waits again starts its clock anew at 10 s and
  // not at its arrival at 0 s.
  limits.Busy(1);
  limits.Waiting(1, 10);  // answered at 10 s, waits for its next request
  // At 10.5 s connection 2 has waited 10.5 s, connection 1 only 0.5 s.
  EXPECT_EQ(limits.Admit(3, "a", 10.5).evicted.value_or(0), 2u);
  // Connection 1 has now waited 0.6 s and connection 3 only 0.1 s, so neither may be replaced and
  // 4 is refused.
  EXPECT_EQ(limits.Admit(4, "a", 10.6).admitted, false);
  limits.Remove(1);
  limits.Remove(1);  // twice is once
  // What is left is connection 3. Connection 2 was dropped from the counts when 3 took its place,
  // with no Remove call, the refused 4 was never counted, and the second Remove took nothing more
  // away.
  EXPECT_EQ(limits.From("a"), 1u);
  EXPECT_EQ(limits.Total(), 1u);
  EXPECT_TRUE(limits.Admit(5, "a", 10.7).admitted);
  limits.Remove(3);
  limits.Remove(5);
  // An address whose connections are all gone counts as 0.
  EXPECT_EQ(limits.From("a"), 0u);
  EXPECT_EQ(limits.Total(), 0u);
}

}  // namespace
}  // namespace morva::switchboard
