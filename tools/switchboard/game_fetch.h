#pragma once
// Fetching switch files exactly as the game does: through the game's own HTTP
// client (CurlHttp) in an engine of the linter's own, on a steady clock.
//
//   GameFetcher fetcher({.timeoutSeconds = 30});
//   std::vector<Fetched> got = fetcher.FetchAll({mainLink, stateLink, elementsLink});
//
// Every link of one call is requested at once from a routine of a small
// behaviour, as the game's controllers request theirs; frames are stepped,
// with a short sleep between them, until every request has ended or the
// time-out has passed. The client's rules are then the game's: http and https
// only, at most 10 redirects, a body of at most 1 MiB, TLS verified against
// the system store. The client and its kept connections live as long as the
// fetcher, so the accounts fetched after the main list reuse its connection,
// as in the game.
#include <memory>
#include <string>
#include <vector>

#include "tools/switchboard/lint.h"

namespace morva {
class Engine;
}

namespace morva::switchboard {

struct FetchOptions {
  int timeoutSeconds = 30;  // the game waits for ever; the linter does not
};

class GameFetcher {
 public:
  explicit GameFetcher(FetchOptions options = {});
  ~GameFetcher();
  GameFetcher(const GameFetcher&) = delete;
  GameFetcher& operator=(const GameFetcher&) = delete;

  // One Fetched per link, in order, named by its link. A network error or a
  // status of 400 and up is a failure with the client's own text
  // ("network error: Couldn't connect to server", "HTTP 404 Not Found"); a
  // request still open when the time-out passes is cancelled and fails with
  // "no answer within N s".
  std::vector<Fetched> FetchAll(const std::vector<std::string>& links);
  Fetched Fetch(const std::string& link) { return FetchAll({link}).front(); }

 private:
  FetchOptions options_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace morva::switchboard
