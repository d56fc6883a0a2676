// The switchboard server's two pieces of judgement: how it reads a request
// head as it arrives, and which connections it keeps when clients crowd it.
#include <gtest/gtest.h>

#include <string>

#include "tools/switchboard/connection_limits.h"
#include "tools/switchboard/request_head.h"

namespace morva::switchboard {
namespace {

using HeadState = RequestHeadRead::State;

TEST(SwitchboardRequestHead, HeadsAreReadAsTheyAreSent) {
  struct Case {
    const char* what;
    std::string bytes;
    HeadState state;
    std::string path = "";
    bool keepAlive = true;
    bool hasBody = false;
  };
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
    if (c.state != HeadState::Complete) continue;
    EXPECT_EQ(read.head.path, c.path);
    EXPECT_EQ(read.head.keepAlive, c.keepAlive);
    EXPECT_EQ(read.head.hasBody, c.hasBody);
  }
}

TEST(SwitchboardRequestHead, TheHeadsLengthLeavesWhatFollowsForTheNextRequest) {
  const std::string first = "GET /a HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string second = "HEAD /b HTTP/1.1\r\n\r\n";
  RequestHeadRead read = ReadRequestHead(first + second);
  ASSERT_EQ(read.state, HeadState::Complete);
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
  const std::string filler = "X: " + std::string(kMaxRequestHeadBytes, 'a');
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

// One step of a crowd of connections: a new connection from `address` at
// `time`, and what the limits do with it.
struct Arrival {
  const char* address;
  double time;
  bool admitted;
  int evicted = 0;  // the id of the connection it replaces, 0 for none
};

TEST(SwitchboardConnectionLimits, ANewConnectionTakesThePlaceOfOneWaitingOverASecondOrIsRefused) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;  // ids 1, 2, 3, ... in order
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
    ConnectionLimits limits({.perAddress = 2, .total = 3, .evictAfter = 1.0});
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
      const Arrival& a = c.arrivals[i];
      if (i + 1 == c.arrivals.size())
        for (int id : c.busy) limits.Busy(id);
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
  limits.Busy(1);
  limits.Waiting(1, 10);  // answered at 10 s, waits for its next request
  // At 10.5 s connection 2 has waited 10.5 s, connection 1 only 0.5 s.
  EXPECT_EQ(limits.Admit(3, "a", 10.5).evicted.value_or(0), 2u);
  EXPECT_EQ(limits.Admit(4, "a", 10.6).admitted, false);
  limits.Remove(1);
  limits.Remove(1);  // twice is once
  EXPECT_EQ(limits.From("a"), 1u);
  EXPECT_EQ(limits.Total(), 1u);
  EXPECT_TRUE(limits.Admit(5, "a", 10.7).admitted);
  limits.Remove(3);
  limits.Remove(5);
  EXPECT_EQ(limits.From("a"), 0u);
  EXPECT_EQ(limits.Total(), 0u);
}

}  // namespace
}  // namespace morva::switchboard
