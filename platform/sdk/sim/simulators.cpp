/*
 * Builds the simulator set, registers it with the engine, and turns JSON commands and named player
 * actions into calls on it. Install has to run first: State and HandleCommand look the set up as
 * an engine service, and without it one returns an empty object and the other an error.
 * HandleCommand checks the two strings that commands need, then passes the command to the function
 * for its SDK, which reads further arguments, calls the simulator and wraps the outcome with Ok or
 * Fail. PlayerAction skips the JSON and the lookup and works on the set it is given.
 */
#include "platform/sdk/sim/simulators.h"

#include "platform/core/engine.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

namespace {

// Each simulator's own random stream, apart from the others'.
constexpr uint64_t kSecondStream = 0x5345434f4e44ull;

Json Fail(std::string error) { return {{"ok", false}, {"error", std::move(error)}}; }

// Copies the keys of `more` next to "ok", so a "reward" entry gives {"ok":true,"reward":...}. A
// key named "ok" in `more` would replace the true set here.
Json Ok(Json more = Json::object()) {
  Json r = {{"ok", true}};
  for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
  return r;
}

// A missing key and a value of another type give the same error, and `out` is then left as it was.
// An empty string passes, so a caller that needs text must check for that itself.
bool ReadString(const Json& cmd, const char* key, std::string& out, std::string& error) {
  auto it = cmd.find(key);
  if (it == cmd.end() || !it->is_string()) {
    error = std::string("\"") + key + "\" (a string) is required";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// Accepts JSON booleans only: 0, 1 and "true" are refused. On failure `out` is not written, and
// callers pass an uninitialised bool, so they must return before using it.
bool ReadBool(const Json& cmd, const char* key, bool& out, std::string& error) {
  auto it = cmd.find(key);
  if (it == cmd.end() || !it->is_boolean()) {
    error = std::string("\"") + key + "\" must be true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

Json UnknownAction(const std::string& sdk, const std::string& action, const char* known) {
  return Fail("unknown " + sdk + " action \"" + action + "\" (" + known + ")");
}

Json AdmobCommand(Simulators& s, const std::string& action) {
  std::string error;
  if (action == "close") {
    if (!s.admob->Close(error)) return Fail(error);
    // Tells the driver whether to expect a closed event: with the neverClose fault on, the close
    // succeeds but the reply says false.
    return Ok({{"closedEvent", !s.admob->settings().neverClose}});
  }
  if (action == "earn") {
    std::string when;
    if (!s.admob->Earn(error, when)) return Fail(error);
    return Ok({{"reward", when}});
  }
  if (action == "click") {
    if (!s.admob->Click(error)) return Fail(error);
    return Ok();
  }
  if (action == "failNextLoad") {
    s.admob->FailNextLoad();
    return Ok();
  }
  return UnknownAction("admob", action, "close, earn, click, failNextLoad or state");
}

Json SecondCommand(Simulators& s, const Json& cmd, const std::string& action) {
  std::string error;
  if (action == "finish") {
    std::string placement, result;
    // The placement may be left out, which hands Finish an empty name, but one that is present
    // must be a string.
    if (cmd.contains("placement") && !ReadString(cmd, "placement", placement, error)) return Fail(error);
    if (!ReadString(cmd, "result", result, error)) return Fail(error);
    // Starts without a value; the chain below either assigns it or returns, and a new result name
    // must keep that so.
    ShowResult r;
    if (result == "failed")
      r = ShowResult::Failed;
    else if (result == "skipped")
      r = ShowResult::Skipped;
    else if (result == "finished")
      r = ShowResult::Finished;
    else
      return Fail("\"result\" must be \"failed\", \"skipped\" or \"finished\"");
    if (!s.second->Finish(placement, r, error)) return Fail(error);
    return Ok();
  }
  if (action == "ready") {
    std::string placement;
    bool ready;
    // The second read runs only if the first succeeded, so `error` describes the first bad
    // argument and `ready` is set whenever this check is passed.
    if (!ReadString(cmd, "placement", placement, error) || !ReadBool(cmd, "ready", ready, error))
      return Fail(error);
    if (placement.empty()) return Fail("\"placement\" must not be empty");
    s.second->ForceReady(placement, ready);
    return Ok();
  }
  if (action == "failNextLoad") {
    s.second->FailNextLoad();
    return Ok();
  }
  return UnknownAction("second", action, "finish, ready, failNextLoad or state");
}

Json ReviewCommand(Simulators& s, const Json& cmd, const std::string& action) {
  std::string error;
  if (action == "disable") {
    bool disabled;
    if (!ReadBool(cmd, "disabled", disabled, error)) return Fail(error);
    s.review->SetDisabled(disabled);
    return Ok();
  }
  if (action == "answer") {
    std::string answer;
    // Answer is reached only with a string in hand. Both calls report through `error`, so one
    // return covers a malformed command and a refusal by the simulator.
    if (!ReadString(cmd, "answer", answer, error) || !s.review->Answer(answer, error)) return Fail(error);
    return Ok();
  }
  return UnknownAction("review", action, "disable, answer or state");
}

Json SocialCommand(Simulators& s, const Json& cmd, const std::string& action) {
  std::string error;
  if (action == "hideGame") {
    bool shown;
    if (!ReadBool(cmd, "shown", shown, error) || !s.social->HideGame(shown, error)) return Fail(error);
    return Ok();
  }
  return UnknownAction("social", action, "hideGame or state");
}

}  // namespace

// The settings are parsed into the shared set first, because `s` refers into it while the
// simulators are built. The returned reference outlives this function only because the engine
// holds the shared pointer given to Provide.
Simulators& Install(Engine& engine, const Json& settings, EventJournal& journal, bool driverMode) {
  auto sims = std::make_shared<Simulators>();
  sims->settings = ParseSimSettings(settings, engine.log());
  sims->driverMode = driverMode;
  const SimSettings& s = sims->settings;
  // Must exist before the ad networks and the social SDK, which share this one pump. The review
  // and analytics simulators get none.
  sims->pump = EventPump::Create(engine, s.threadedEvents);
  sims->admob = std::make_shared<AdmobSim>(engine, sims->pump, journal, s.admob, s.seed, driverMode);
  // XOR with a nonzero constant gives this network a seed that differs from AdMob's for every
  // value of `seed`, while the same settings still give the same two seeds.
  sims->second = std::make_shared<SecondNetworkSim>(engine, sims->pump, journal, s.second,
                                                    s.seed ^ kSecondStream, driverMode);
  sims->review = std::make_shared<StoreReviewSim>(engine, journal, s.review);
  sims->social = std::make_shared<SocialSim>(engine, sims->pump, journal, s.social);
  sims->analytics = std::make_shared<AnalyticsSim>(engine, journal);

  // The interface and the concrete type are registered with the same object, so what the driver
  // does through one is seen by the game through the other.
  engine.Provide<AdmobSdk>(sims->admob);
  engine.Provide<SecondAdNetwork>(sims->second);
  engine.Provide<StoreReview>(sims->review);
  engine.Provide<SocialSdk>(sims->social);
  engine.Provide<AnalyticsSdk>(sims->analytics);
  engine.Provide<AdmobSim>(sims->admob);
  engine.Provide<SecondNetworkSim>(sims->second);
  engine.Provide<StoreReviewSim>(sims->review);
  engine.Provide<SocialSim>(sims->social);
  engine.Provide<AnalyticsSim>(sims->analytics);
  engine.Provide<EventPump>(sims->pump);
  engine.Provide<Simulators>(sims);
  return *sims;
}

Json State(Engine& engine) {
  Simulators* s = engine.Service<Simulators>();
  if (!s) return Json::object();
  return {{"driverMode", s->driverMode},         {"threadedEvents", s->pump->threaded()},
          {"pendingEvents", s->pump->pending()}, {"admob", s->admob->State()},
          {"second", s->second->State()},        {"review", s->review->State()},
          {"social", s->social->State()},        {"analytics", s->analytics->State()}};
}

Json HandleCommand(Engine& engine, const Json& cmd) {
  Simulators* s = engine.Service<Simulators>();
  if (!s) return Fail("the SDK simulators are not installed");
  std::string sdk, action, error;
  if (!ReadString(cmd, "sdk", sdk, error) || !ReadString(cmd, "action", action, error)) return Fail(error);
  // Answered before `sdk` is compared with the known names, so any string will do there, but the
  // key must still be present.
  if (action == "state") return Ok(State(engine));
  if (sdk == "admob") return AdmobCommand(*s, action);
  if (sdk == "second") return SecondCommand(*s, cmd, action);
  if (sdk == "review") return ReviewCommand(*s, cmd, action);
  if (sdk == "social") return SocialCommand(*s, cmd, action);
  if (sdk == "any") return Fail("\"any\" takes the \"state\" action only");
  return Fail("unknown sdk \"" + sdk + "\" (admob, second, review, social or any)");
}

// Does not call onPlayerAction, so actions replayed through here are not reported to the recorder
// a second time.
bool PlayerAction(Simulators& sims, const std::string& action, std::string& error) {
  std::string when;
  if (action == "admob.close") return sims.admob->Close(error);
  if (action == "admob.earn") return sims.admob->Earn(error, when);
  if (action == "admob.click") return sims.admob->Click(error);
  if (action == "second.skip") return sims.second->Finish("", ShowResult::Skipped, error);
  if (action == "second.finish") return sims.second->Finish("", ShowResult::Finished, error);
  // "review." is 7 characters long, so "review.never" passes "never" on to Answer.
  if (action == "review.rate" || action == "review.later" || action == "review.never")
    return sims.review->Answer(action.substr(7), error);
  error = "no player action " + action;
  return false;
}

}  // namespace morva::sdk::sim
