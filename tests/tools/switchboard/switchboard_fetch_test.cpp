// The linter's fetching of the deployment's links: through the game's own
// client, so each answer ends as it ends for the game, and a link that never
// answers is given up at the time-out.
#include <gtest/gtest.h>

#include "tests/platform/net/net_test_support.h"
#include "tools/switchboard/game_fetch.h"

namespace morva::switchboard {
namespace {

using net_test::LoopbackServer;
using net_test::RawSocket;

TEST(SwitchboardGameFetch, EachLinkEndsAsTheGamesClientEndsIt) {
  LoopbackServer server;
  struct Case {
    std::string link;
    Fetched::State state;
    std::string bodyOrProblem;  // the body when got; the start of the problem otherwise
  };
  const std::vector<Case> cases = {
      {server.Url("/text"), Fetched::State::Got, "hello, morva"},
      {server.Url("/to-text"), Fetched::State::Got, "hello, morva"},
      {server.Url("/empty"), Fetched::State::Got, ""},
      {server.Url("/missing"), Fetched::State::Failed, "HTTP 404 Not Found"},
      {server.Url("/broken"), Fetched::State::Failed, "HTTP 500 Internal Server Error"},
      {server.Url("/to-file"), Fetched::State::Failed, "network error: "},
      {server.Url("/loop/0"), Fetched::State::Failed, "network error: "},
      {server.Url("/mib-plus-one"), Fetched::State::Failed, "network error: the body is over its limit"},
      {server.Url("/reset"), Fetched::State::Failed, "network error: "},
      {"ftp://127.0.0.1/x", Fetched::State::Failed, "network error: "},
      {"", Fetched::State::Failed, "network error: "},
  };
  std::vector<std::string> links;
  for (const Case& c : cases) links.push_back(c.link);

  GameFetcher fetcher;
  std::vector<Fetched> got = fetcher.FetchAll(links);  // all at once, answered in order

  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("link \"" + cases[i].link + "\"");
    EXPECT_EQ(got[i].name, cases[i].link);
    EXPECT_EQ(got[i].state, cases[i].state) << got[i].problem;
    if (cases[i].state == Fetched::State::Got)
      EXPECT_EQ(got[i].body, cases[i].bodyOrProblem);
    else
      EXPECT_TRUE(got[i].problem.starts_with(cases[i].bodyOrProblem)) << got[i].problem;
  }
}

TEST(SwitchboardGameFetch, ALinkThatNeverAnswersIsGivenUpAtTheTimeOut) {
  RawSocket silent(true);  // takes the connection, never answers
  GameFetcher fetcher({.timeoutSeconds = 1});

  std::vector<Fetched> got = fetcher.FetchAll({silent.Url("/main.txt")});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].state, Fetched::State::Failed);
  EXPECT_EQ(got[0].problem, "no answer within 1 s");
}  // the cancelled request goes with the fetcher

}  // namespace
}  // namespace morva::switchboard
