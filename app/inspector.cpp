/*
 * Builds a JSON snapshot of the game's remote downloads, ads, promoted games, rating prompt and
 * reporting SDKs, then turns it into toned text rows and draws them as a panel. Report must come
 * first: it folds new journal entries into the per-link and per-placement records and stores the
 * simulators' state in sims_, and the section methods then combine these with component fields
 * read by name. A missing component gives null fields, which become empty text, zero or false.
 * InspectorRows works from the finished report alone, and BuildInspectorPanel from the finished
 * rows, so neither touches the engine.
 */
#include "app/inspector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/plexo_admb_ads_controller.h"
#include "engagement/facebook_controller.h"
#include "engagement/more_g_manager.h"
#include "engagement/panel_more_g_user.h"
#include "engagement/rating_controller_based_on_time.h"
#include "formats/ads_state_file.h"
#include "formats/switch_words.h"
#include "imports/imports.h"
#include "platform/device/data_folder.h"
#include "platform/sdk/sim/simulators.h"
#include "remote/admooo_policer.h"
#include "remote/plexo_admb_state_controller.h"
#include "remote/some_elements_manager.h"

namespace morva {

namespace {

using Json = nlohmann::json;

// A field or property of a component by its type-table name; null without
// the component or the name.
Json Field(const Component* c, const char* name) {
  if (!c) return nullptr;
  // Looked up by name at run time, so a renamed field still compiles here and the report just
  // shows null for it.
  const FieldInfo* f = c->Type().FindField(name);
  return f ? f->get(*c) : Json();
}

// Text, Number and Flag turn a value of the wrong type into a neutral default instead of throwing.
// This lets the sections chain them onto Field without checking the component first: a missing
// manager gives an empty link, which Link reports as "no link".
std::string Text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
double Number(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
bool Flag(const Json& v) { return v.is_boolean() && v.get<bool>(); }

// Seconds still to run of a wait of `length` that began at `since`.
double Left(double since, double length, double now) { return std::max(0.0, since + length - now); }

// The second network's placements of the ad kinds (the ad controller's names).
constexpr const char* kInterstitialPlacement = "video";
constexpr const char* kRewardedPlacement = "rewardedVideo";

// An AdMob ad's phase in the simulator as the report words it.
std::string AdState(const std::string& phase) {
  // Several phases fold into one word because ToneOf and the panel know the report's words, not
  // the simulator's. Phases that are passed through unchanged must be spelled as ToneOf spells
  // them, or their row falls back to the plain tone.
  if (phase == "loaded") return "ready";
  if (phase == "closing") return "showing";
  if (phase == "idle") return "none";
  return phase;  // loading, failed, showing, closed
}

std::string Seconds(double s) {
  // One decimal is kept, so 12.34 becomes "12.3 s". snprintf cuts an overlong number to fit the
  // buffer and still ends it with a null.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- the journal

void Inspector::ReadJournal() {
  // Reads on from where the last call stopped. read_ is a member and moves past each entry once,
  // so the event counters don't count an entry twice however often a report is made. This relies
  // on the journal only growing at its end: if entries were removed from the front, the index
  // would skip unread ones.
  const auto& all = events_.entries();
  for (; read_ < all.size(); ++read_) {
    const Json& e = all[read_];
    const std::string sdk = Text(e.value("sdk", Json())), event = Text(e.value("event", Json()));
    const double t = Number(e.value("t", Json()));
    if (sdk == "http") {
      // Transfers are keyed by URL, and operator[] creates the record on first sight. An entry
      // without a text URL lands under the empty key, which Link and its empty-link test keep out
      // of the report.
      Transfer& x = transfers_[Text(e.value("url", Json()))];
      if (event == "get") {
        // A new request replaces the whole record and keeps just the raised count. A link asked a
        // second time therefore goes back to waiting, with asked at 2 and no status or error left
        // over from the first answer.
        x = Transfer{x.asked + 1, false, t};
      } else if (event == "done") {
        x.done = true;
        x.answeredAt = t;
        // The 0L default also fixes the type that value() converts to, so an answer without a
        // status is stored as 0.
        x.status = e.value("status", 0L);
        // A transport problem and an HTTP error status both count as a failure. The status is kept
        // beside the flag, and Link tests the flag first.
        x.failed = e.value("networkError", false) || e.value("httpError", false);
        x.error = Text(e.value("error", Json()));
      }
    } else if (sdk == "admob" && event == "failedToLoad") {
      // The newest message per ad format replaces the older one, and a later successful load
      // doesn't clear it. The report can therefore show a ready ad together with its last error;
      // the second network's errors below behave the same way.
      admobErrors_[Text(e.value("format", Json()))] = Text(e.value("message", Json()));
    } else if (sdk == "second" && event == "error") {
      secondErrors_[Text(e.value("placement", Json()))] = Text(e.value("message", Json()));
    } else if (sdk == "social" && event == "logAppEvent") {
      ++appEvents_;
    } else if (sdk == "analytics" && event != "initialize") {
      // Initialisation is left out of the count because Report takes it from the simulator's own
      // state.
      ++analyticsEvents_;
    }
  }
}

// Describes one link as a row whose keys depend on how far the transfer got: askedAt and requests
// once asked, answeredAt and status once answered, error on failure. InspectorRows tests for these
// keys, so adding one early with a null value would change the text of the panel.
Json Inspector::Link(const std::string& name, const std::string& link) const {
  Json row = {{"name", name}, {"link", link}};
  auto it = transfers_.find(link);
  // Tested before the lookup result, because the empty key can hold a record of its own.
  if (link.empty()) {
    row["state"] = "no link";
  } else if (it == transfers_.end()) {
    row["state"] = "not asked";
  } else {
    const Transfer& x = it->second;
    row["askedAt"] = x.askedAt;
    row["requests"] = x.asked;
    if (!x.done) {
      row["state"] = "waiting";
    } else {
      // Failure wins over the status. Among the rest, 304 (Not Modified) is told apart from an
      // answer that carried a new body.
      row["state"] = x.failed ? "failed" : x.status == 304 ? "served 304" : "answered";
      row["answeredAt"] = x.answeredAt;
      row["status"] = x.status;
      if (x.failed) row["error"] = x.error;
    }
  }
  return row;
}

// ---------------------------------------------------------------- sections

Json Inspector::Remote() {
  Engine& e = engine_;
  Imports& in = ImportsOf(e);
  Json links = Json::array();

  // Any of these components may be absent. Field then yields null and the link is still listed, as
  // "no link", so the fixed rows stay in the same places.
  const AdmoooPolicer* policer = AdmoooPolicer::instance(e);
  links.push_back(Link("main list", Text(Field(policer, "mainAccsLink"))));
  const Json accounts = Field(policer, "accsLinks");
  const Json verdicts = Field(policer, "finalPolice");
  if (accounts.is_array()) {
    for (size_t i = 0; i < accounts.size(); ++i) {
      // Verdicts are stored under text keys that count from 1, while the links are an array that
      // counts from 0: accounts[0] pairs with verdict "1". Without a verdict the row gets null,
      // which the panel shows as "-".
      const std::string key = std::to_string(i + 1);
      Json row = Link("account " + key, Text(accounts[i]));
      row["verdict"] = verdicts.is_object() && verdicts.contains(key) ? verdicts[key] : Json();
      links.push_back(std::move(row));
    }
  }
  const PlexoAdmbStateController* state = PlexoAdmbStateController::instance(e);
  links.push_back(Link("ads-state file", Text(Field(state, "stateLink"))));
  const SomeElementsManager* toggle = SomeElementsManager::instance(e);
  links.push_back(Link("toggle", Text(Field(toggle, "stateLink"))));
  const MoreGManager* more = MoreGManager::instance(e);
  links.push_back(Link("activator", Text(Field(more, "activatorLink"))));
  links.push_back(Link("catalogue", Text(Field(more, "jSONLink"))));

  // The ads-state file as the game understood it.
  Json adsState = Json::object();
  // adsState stays an empty object until the controller holds at least one field. InspectorRows
  // leaves out the row in that case, and the identifier lookup below then finds no remote values.
  const Json fields = Field(state, "stateFields");
  if (state && fields.is_array() && !fields.empty()) {
    const std::string indexText = Text(Field(state, "accountIndexText"));
    const std::string word = Text(Field(state, "adsStateText"));
    // The index is optional: text that gives no index is reported as null, which keeps it apart
    // from a real index of 0.
    const std::optional<int> index = ReadAccountIndex(indexText);
    adsState = {{"fields", fields.size()},
                {"complete", fields.size() >= AdsStateFile::kFieldCount},
                {"accountIndex", index ? Json(*index) : Json()},
                {"ads", IsSwitchOn(word)    ? "on"
                        : IsSwitchOff(word) ? "off"
                                            : "neither"},
                {"appId", Text(Field(state, "stateAppId"))},
                {"bannerId", Text(Field(state, "stateBannerId"))},
                {"interstitialId", Text(Field(state, "stateInterstitialId"))},
                {"rewardedId", Text(Field(state, "stateRewardedId"))}};
  }

  Json toggleState = Json::object();
  if (toggle)
    toggleState = {{"body", Field(toggle, "lastStateText")},
                   {"saved", Field(toggle, "ManagerDiamondsRewardsButtonsState")}};

  // The identifiers in use and where each came from.
  Json identifiers = Json::object();
  const PlexoAdmbAdsController* ads = PlexoAdmbAdsController::instance(e);
  const DeploymentSettings& d = in.deployment();
  PrefStore& prefs = in.prefs();
  // The saved app id stands for the whole set. If that one key is missing, none of the four stored
  // identifiers is read, and no identifier can be reported as saved or as coming from the remote
  // file.
  const bool saved = prefs.HasKey(PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID);
  // Ties together the names one identifier has in different places: the controller's field, the
  // preference key, the key in adsState above and the deployment value. The last is a reference,
  // so the table must not outlive the settings it points into.
  struct Id {
    const char* name;
    const char* field;
    const char* pref;
    const char* remote;
    const std::string& deployed;
  };
  const Id ids[] = {
      {"app", "admobAppId", PlexoAdmbAdsController::PREF_SAVED_ADMOB_APP_ID, "appId", d.admobAppId},
      {"banner", "admobBannerId", PlexoAdmbAdsController::PREF_SAVED_ADMOB_BANNER_ID, "bannerId",
       d.admobBannerId},
      {"interstitial", "admobInterstitialId", PlexoAdmbAdsController::PREF_SAVED_ADMOB_INTERSTITIAL_ID,
       "interstitialId", d.admobInterstitialId},
      {"rewarded", "admobRewardedId", PlexoAdmbAdsController::PREF_SAVED_ADMOB_REWARDEDVIDEO_ID, "rewardedId",
       d.admobRewardedId},
  };
  for (const Id& id : ids) {
    const std::string inUse = Text(Field(ads, id.field));
    const std::string fromFile = adsState.is_object() ? adsState.value(id.remote, std::string()) : "";
    const std::string kept = saved ? prefs.GetString(id.pref) : "";
    // The source is worked out by comparing values, so the order of the tests matters. Empty comes
    // first, since an empty id would otherwise match an empty saved one. "remote file" needs the
    // saved and the file value to agree and so precedes plain "saved": with A in use, A saved and
    // B in the file, the answer is "saved". An id that is both saved and deployed also counts as
    // saved. Whatever matches nothing is put down to the scene.
    std::string from = "scene";
    if (inUse.empty())
      from = "none";
    else if (saved && inUse == kept && inUse == fromFile)
      from = "remote file";
    else if (saved && inUse == kept)
      from = "saved";
    else if (inUse == id.deployed)
      from = "deployment";
    identifiers[id.name] = {{"value", inUse}, {"from", from}};
  }
  return {{"links", links}, {"adsState", adsState}, {"toggle", toggleState}, {"identifiers", identifiers}};
}

Json Inspector::Ads() {
  Engine& e = engine_;
  const double now = ImportsOf(e).now();
  const PlexoAdmbAdsController* c = PlexoAdmbAdsController::instance(e);
  // Set by Report just before this runs; calling this method on its own would show the state of
  // the previous report.
  const Json& sims = sims_;
  Json out = {{"controller", c != nullptr}};
  // Without a controller the report holds this one key, and InspectorRows checks it before it
  // reads any other.
  if (!c) return out;
  auto f = [&](const char* name) { return Field(c, name); };
  out["active"] = f("adsActive");
  // Times are in seconds on the same clock as now. With a last interstitial at 100, a cool-down of
  // 30 and now at 110, 20 seconds are left; from 130 on the result stays at 0.
  out["gate"] = {
      {"callbackHeld", f("interstitialCloseCallback")},
      {"callbackRun", f("interstitialCallbackExecuted")},
      {"cooldownLeft", Left(Number(f("lastInterstitialTime")), Number(f("_interstitialCooldown")), now)}};
  out["testSwitches"] = {
      {"activatePlexoTestMode", f("activatePlexoTestMode")},
      {"testingAdmobOnly", f("testingAdmobOnly")},
      {"activateAdsDirectly", f("activateAdsDirectly")},
      {"secondNetworkTestMode", sims.value("second", Json::object()).value("testMode", false)}};

  // AdMob: the controller's slots, the simulator's latest ad of each kind.
  const Json admob = sims.value("admob", Json::object());
  // The simulator may list several ads of one format, and the highest id wins whatever their
  // order. With id 3 loaded and id 5 loading, the format is reported as "loading".
  std::map<std::string, std::string> phase;
  std::map<std::string, long> newest;
  for (const Json& ad : admob.value("ads", Json::array())) {
    const std::string format = Text(ad.value("format", Json()));
    const long id = ad.value("id", 0L);
    // The count test comes first so that a first ad with id 0, or with no id, is still taken. It
    // also keeps newest[format] from creating an entry that would hide it.
    if (!newest.count(format) || id > newest[format]) {
      newest[format] = id;
      phase[format] = AdState(Text(ad.value("state", Json())));
    }
  }
  // The strings are names of controller fields, read through f. A null pointer marks something the
  // kind doesn't have, and it must be tested before f is called with it.
  struct Kind {
    const char* name;
    const char* unit;
    const char* lastShown;
    const char* cooldown;
    const char* lastRequest;
    const char* delay;
    const char* pending;
  };
  const Kind kinds[] = {
      {"banner", "admobBannerId", nullptr, nullptr, "lastBannerRequestTime", "bannerRequestInterval",
       nullptr},
      {"interstitial", "admobInterstitialId", "lastAdmobInterstitialTime", "_AdmobInterstitialCooldown",
       "lastInterstitialRequestTime", "AdmobInterstitialRequestDelay", "interstitialLoadPending"},
      {"rewarded", "admobRewardedId", "lastAdmobRewardedTime", "_AdmobRewardedVideoCooldown",
       "lastRewardedRequestTime", "AdmobRewardedVideoRequestDelay", "rewardedLoadPending"},
  };
  Json admobKinds = Json::array();
  for (const Kind& k : kinds) {
    Json row = {{"kind", k.name},
                {"unit", f(k.unit)},
                {"state", phase.count(k.name) ? phase[k.name] : "none"},
                {"throttleLeft", Left(Number(f(k.lastRequest)), Number(f(k.delay)), now)}};
    // Null means that the kind has no cool-down at all, while 0 means that it has run out.
    // InspectorRows prints the second and leaves out the first.
    row["cooldownLeft"] =
        k.cooldown ? Json(Left(Number(f(k.lastShown)), Number(f(k.cooldown)), now)) : Json();
    row["requestWaiting"] = k.pending ? f(k.pending) : Json(false);
    auto error = admobErrors_.find(k.name);
    row["lastError"] = error == admobErrors_.end() ? Json() : Json(error->second);
    admobKinds.push_back(std::move(row));
  }
  const Json second = sims.value("second", Json::object());
  const Json placements = second.value("placements", Json::object());
  const std::string bannerPlacement = Text(f("adsBannerPlacement"));
  Json secondKinds = Json::array();
  // The first pair is spelled out in full because the list's element type is deduced from it; the
  // braces after it then convert to that type.
  for (const auto& [kind, placement] : {std::pair<std::string, std::string>{"banner", bannerPlacement},
                                        {"interstitial", kInterstitialPlacement},
                                        {"rewarded", kRewardedPlacement}}) {
    const Json p = placements.value(placement, Json::object());
    auto error = secondErrors_.find(placement);
    std::string state = "none";
    // The banner's visibility is kept in an object of its own, not among the placements, so it is
    // either "showing" or "none". For the other two kinds the current state is tested before the
    // stored error, since errors are never cleared: a placement that failed once and has loaded
    // since reads "ready", with lastError still filled.
    if (kind == "banner") {
      const Json banner = second.value("banner", Json::object());
      if (Flag(banner.value("visible", Json()))) state = "showing";
    } else if (Flag(p.value("showing", Json()))) {
      state = "showing";
    } else if (Flag(p.value("ready", Json()))) {
      state = "ready";
    } else if (Flag(p.value("loading", Json()))) {
      state = "loading";
    } else if (error != secondErrors_.end()) {
      state = "failed";
    }
    secondKinds.push_back({{"kind", kind},
                           {"placement", placement},
                           {"state", state},
                           {"lastError", error == secondErrors_.end() ? Json() : Json(error->second)}});
  }
  out["networks"] = Json::array({
      {{"network", "admob"},
       {"initialized", f("admobInitialized")},
       {"allowed", f("admobAllowed")},
       {"kinds", admobKinds}},
      {{"network", "second"},
       {"initialized", second.value("initialized", false)},
       {"gameId", f("adsGameId")},
       {"kinds", secondKinds}},
  });
  return out;
}

// Judges an image by its download alone. The reason is written just for a failed transfer and
// otherwise left as the caller set it, so the caller must pass in an empty string.
std::string Inspector::ImageState(const std::string& link, std::string& why) const {
  auto it = transfers_.find(link);
  if (it == transfers_.end()) return "not asked";
  const Transfer& x = it->second;
  if (!x.done) return "downloading";
  if (x.failed) {
    why = x.error;
    return "failed";
  }
  // "cached" is provisional here: MoreGames turns it into "writing" while the file isn't on disk.
  return x.status == 304 ? "served 304" : "cached";
}

Json Inspector::MoreGames() {
  Engine& e = engine_;
  const MoreGManager* m = MoreGManager::instance(e);
  if (!m) return {{"manager", false}};
  const std::filesystem::path folder = ImportsOf(e).device().dataDir;
  Json images = Json::array();
  const Json promoted = Field(m, "PROMOTABLE_GAMESDATA");
  // Both arms of the conditional give a temporary, so this loops over a copy that lives until the
  // loop ends. A field that isn't an array gives no images.
  for (const Json& g : promoted.is_array() ? promoted : Json::array()) {
    const std::string file = Text(g.value("textureFullName", Json()));
    const std::string link = Text(g.value("advertisingImageLink", Json()));
    std::string why;
    std::string state;
    // The cache's own naming rule, judged as the manager judges it.
    const DataFolderPath path = JoinDataFolderPath(folder, file);
    // With no data folder there is no cache to judge, so neither the path check nor the file check
    // below applies and the download state stands alone.
    if (!folder.empty() && !path.ok()) {
      state = "refused";
      why = path.refusal;
    } else {
      state = ImageState(link, why);
      // Answered, but its file is not in the cache yet: the write runs off
      // the main thread (or failed, which the log says).
      std::error_code ec;
      // The error_code overload doesn't throw. If the check itself fails it returns false, and the
      // image is reported as still being written.
      if (state == "cached" && !folder.empty() && !std::filesystem::exists(path.path, ec)) state = "writing";
    }
    Json row = {
        {"game", g.value("gameIdentifier", Json())}, {"file", file}, {"link", link}, {"state", state}};
    if (!why.empty()) row["why"] = why;
    images.push_back(std::move(row));
  }
  const Json ready = Field(m, "texturesReady");
  Json spots = Json::array();
  for (const Component* c : e.FindComponents(PanelMoreGUser::StaticType(), true)) {
    // A null value iterates as an empty list, so a panel without this field adds no spots.
    for (const Json& spot : Field(c, "moreGamesSpots")) {
      // A path that isn't text or finds no object is still listed, as not shown, so the total in
      // the panel counts every configured spot.
      const GameObject* g = spot.is_string() ? e.FindPath(spot.get<std::string>()) : nullptr;
      spots.push_back({{"path", spot}, {"shown", g && g->activeInHierarchy()}});
    }
  }
  return {{"manager", true},
          {"recordsRead", m->recordsRead()},
          {"promoted", promoted.is_array() ? promoted.size() : 0},
          {"texturesReady", ready.is_array() ? ready.size() : 0},
          {"hasGrabbedData", Field(m, "HAS_GRABBED_DATA")},
          {"readyChecksDone", Field(m, "readyChecksDone")},
          {"images", images},
          {"spots", spots}};
}

Json Inspector::Rating() {
  Engine& e = engine_;
  const RatingControllerBasedOnTime* r = RatingControllerBasedOnTime::instance(e);
  if (!r) return {{"controller", false}};
  const double now = ImportsOf(e).now();
  const double last = Number(Field(r, "lastPromptTime"));
  // The field is in minutes and everything reported here is in seconds: 2 minutes become 120.
  const double interval = Number(Field(r, "intervalInMinutes")) * 60;
  const Json review = sims_.value("review", Json::object());
  // Refused while no more than the interval has passed since the stamp.
  const bool stamped = last != 0;
  // A stamp of 0 means that there has been no prompt yet, so nothing is left to wait for. With a
  // stamp of 1000, an interval of 120 and now at 1030, nextAfter is 1120 and secondsLeft is 90.
  return {{"controller", true},
          {"lastPromptTime", stamped ? Json(last) : Json()},
          {"intervalSeconds", interval},
          {"nextAfter", stamped ? last + interval : 0.0},
          {"secondsLeft", stamped ? Left(last, interval, now) : 0.0},
          {"requestsDisabled", review.value("disabled", false)},
          {"promptsShown", review.value("promptsShown", 0)}};
}

Json Inspector::Report() {
  // The journal and the simulators' state are brought up to date before the sections are built,
  // because Remote, Ads and MoreGames read the journal records, and Ads and Rating read sims_.
  // Moving a section above these two steps would mix old and new state in one report.
  ReadJournal();
  Engine& e = engine_;
  sims_ = sdk::sim::State(e);  // the simulators' state, read once per report
  const Json& sims = sims_;
  const Json social = sims.value("social", Json::object());
  const Json analytics = sims.value("analytics", Json::object());
  const bool reporting = !e.FindComponents(FacebookController::StaticType(), false).empty();
  return {{"now", ImportsOf(e).now()},
          {"remote", Remote()},
          {"ads", Ads()},
          {"moreGames", MoreGames()},
          {"rating", Rating()},
          {"social",
           {{"controller", reporting},
            {"initialized", social.value("initialized", false)},
            {"activations", social.value("activations", 0)},
            {"eventsSent", appEvents_}}},
          {"analytics",
           {{"initialized", analytics.value("initializations", 0) > 0},
            {"initializations", analytics.value("initializations", 0)},
            {"eventsSent", analyticsEvents_}}}};
}

// ---------------------------------------------------------------- the panel

RowTone ToneOf(const std::string& state) {
  // Holds the state words written by the sections above, so a new or reworded state must be added
  // here too. Unknown words, such as "neither" for the ads switch, get the plain tone. The map is
  // static and built once, on the first call.
  static const std::map<std::string, RowTone> tones{
      {"answered", RowTone::Good},   {"ready", RowTone::Good},     {"cached", RowTone::Good},
      {"served 304", RowTone::Good}, {"showing", RowTone::Good},   {"on", RowTone::Good},
      {"waiting", RowTone::Busy},    {"loading", RowTone::Busy},   {"downloading", RowTone::Busy},
      {"writing", RowTone::Busy},    {"failed", RowTone::Bad},     {"refused", RowTone::Bad},
      {"off", RowTone::Bad},         {"not asked", RowTone::Idle}, {"no link", RowTone::Idle},
      {"none", RowTone::Idle},       {"closed", RowTone::Idle},
  };
  auto it = tones.find(state);
  return it == tones.end() ? RowTone::Plain : it->second;
}

namespace {

// The JSON number type decides the wording. A floating-point value is taken as seconds and an
// integer is printed as it is: 3.0 gives "3.0 s" and 200 gives "200". Storing a count as a double
// in the report would therefore show it as a time.
std::string Show(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  if (v.is_number_float()) return Seconds(v.get<double>());
  return v.dump();
}

// False is shown as idle rather than bad, since something that hasn't started yet is no failure.
// Null and other types count as false.
RowTone YesNo(const Json& v) { return Flag(v) ? RowTone::Good : RowTone::Idle; }

}  // namespace

// Needs a JSON object, as value() throws on any other type. Missing sections are tolerated: an
// empty object still gives the headings, with rows saying what isn't there.
std::vector<InspectorRow> InspectorRows(const Json& report) {
  std::vector<InspectorRow> rows;
  auto heading = [&](std::string text) { rows.push_back({std::move(text), RowTone::Heading}); };
  auto row = [&](std::string text, RowTone tone) { rows.push_back({std::move(text), tone}); };

  const Json remote = report.value("remote", Json::object());
  heading("Remote switches");
  for (const Json& l : remote.value("links", Json::array())) {
    const std::string state = Show(l.value("state", Json()));
    std::string text = Show(l.value("name", Json())) + ": " + state;
    // The optional keys are tested with contains because operator[] on a const object requires the
    // key to exist. An account that was answered reads like "account 1: answered at 3.2 s (200),
    // verdict ...".
    if (l.contains("answeredAt")) text += " at " + Show(l["answeredAt"]);
    // After a failure the status is left out, and the error text that follows explains the row
    // instead.
    if (l.contains("status") && state != "failed") text += " (" + Show(l["status"]) + ")";
    if (l.contains("error")) text += " - " + Show(l["error"]);
    if (l.contains("verdict")) text += ", verdict " + Show(l["verdict"]);
    row(text, ToneOf(state));
  }
  const Json adsState = remote.value("adsState", Json::object());
  if (!adsState.empty())
    row("ads-state: account " + Show(adsState.value("accountIndex", Json())) + ", ads " +
            Show(adsState.value("ads", Json())) + ", " + Show(adsState.value("fields", Json())) + " fields",
        ToneOf(Show(adsState.value("ads", Json()))));
  const Json toggle = remote.value("toggle", Json::object());
  if (!toggle.empty())
    row("toggle: body \"" + Show(toggle.value("body", Json())) + "\", saved " +
            Show(toggle.value("saved", Json())),
        RowTone::Plain);
  const Json identifiers = remote.value("identifiers", Json::object());
  // items() refers to the object it is called on, so that object is first kept in a local. Calling
  // it directly on the result of value() could leave the loop with a destroyed temporary.
  for (const auto& [name, id] : identifiers.items())
    row(name + " id: " + Show(id.value("value", Json())) + " (" + Show(id.value("from", Json())) + ")",
        id.value("from", std::string()) == "none" ? RowTone::Idle : RowTone::Plain);

  const Json ads = report.value("ads", Json::object());
  heading("Ads");
  if (ads.value("controller", false)) {
    const Json gate = ads.value("gate", Json::object());
    row("ads active: " + Show(ads.value("active", Json())), YesNo(ads.value("active", Json())));
    row("gate: callback held " + Show(gate.value("callbackHeld", Json())) + ", cool-down " +
            Show(gate.value("cooldownLeft", Json())),
        Flag(gate.value("callbackHeld", Json())) ? RowTone::Busy : RowTone::Plain);
    // The bare prefix also serves as the test for "nothing is on", so the comparison below must
    // repeat this text exactly.
    std::string switches = "test switches:";
    const Json testSwitches = ads.value("testSwitches", Json::object());
    for (const auto& [name, on] : testSwitches.items())
      if (Flag(on)) switches += " " + name;
    row(switches == "test switches:" ? "test switches: none" : switches, RowTone::Plain);
    for (const Json& n : ads.value("networks", Json::array())) {
      const std::string network = Show(n.value("network", Json()));
      row(network + ": initialised " + Show(n.value("initialized", Json())),
          YesNo(n.value("initialized", Json())));
      for (const Json& k : n.value("kinds", Json::array())) {
        const std::string state = Show(k.value("state", Json()));
        std::string text = "  " + Show(k.value("kind", Json())) + ": " + state;
        // value() with a null default covers both cases without a cool-down: the AdMob banner,
        // where the key is null, and the second network, where there is no key.
        if (!k.value("cooldownLeft", Json()).is_null()) text += ", cool-down " + Show(k["cooldownLeft"]);
        if (k.contains("throttleLeft")) text += ", throttle " + Show(k["throttleLeft"]);
        if (!k.value("lastError", Json()).is_null()) text += " - " + Show(k["lastError"]);
        row(text, ToneOf(state));
      }
    }
  } else {
    row("no ad controller", RowTone::Idle);
  }

  const Json more = report.value("moreGames", Json::object());
  heading("More games");
  if (more.value("manager", false)) {
    row("records " + Show(more.value("recordsRead", Json())) + ", promoted " +
            Show(more.value("promoted", Json())) + ", texturesReady " +
            Show(more.value("texturesReady", Json())) + ", ready " +
            Show(more.value("hasGrabbedData", Json())),
        YesNo(more.value("hasGrabbedData", Json())));
    for (const Json& i : more.value("images", Json::array())) {
      const std::string state = Show(i.value("state", Json()));
      std::string text = "  " + Show(i.value("game", Json())) + ": " + state;
      if (i.contains("why")) text += " - " + Show(i["why"]);
      row(text, ToneOf(state));
    }
    int shown = 0, spots = 0;
    for (const Json& s : more.value("spots", Json::array())) {
      ++spots;
      shown += Flag(s.value("shown", Json())) ? 1 : 0;
    }
    row("spots: " + std::to_string(shown) + " of " + std::to_string(spots) + " shown", RowTone::Plain);
  } else {
    row("no more-games manager", RowTone::Idle);
  }

  const Json rating = report.value("rating", Json::object());
  heading("Rating, social, analytics");
  if (rating.value("controller", false)) {
    // The default of 0 reads as "may show now", which is also what the report gives when no prompt
    // has been stamped.
    const double left = rating.value("secondsLeft", 0.0);
    row("rating prompt: " + (left > 0 ? "may show in " + Seconds(left) : std::string("may show now")) +
            (rating.value("requestsDisabled", false) ? " (requests disabled)" : ""),
        left > 0 ? RowTone::Busy : RowTone::Good);
  } else {
    row("no rating controller", RowTone::Idle);
  }
  const Json social = report.value("social", Json::object());
  row("social: initialised " + Show(social.value("initialized", Json())) + ", events sent " +
          Show(social.value("eventsSent", Json())),
      YesNo(social.value("initialized", Json())));
  const Json analytics = report.value("analytics", Json::object());
  row("analytics: initialised " + Show(analytics.value("initialized", Json())) + ", events sent " +
          Show(analytics.value("eventsSent", Json())),
      YesNo(analytics.value("initialized", Json())));
  return rows;
}

void BuildInspectorPanel(const std::vector<InspectorRow>& rows, DrawList& list, Vec2 screen) {
  constexpr Color kPanel{0.04f, 0.05f, 0.07f, 0.86f};
  const float size = std::max(10.0f, std::round(screen.y / 56));
  const float line = std::round(size * 1.35f);
  const float margin = size, columnWidth = std::min(screen.x * 0.48f, size * 46);
  // At least one row per column, since the count is a divisor here and in the loop below. At 1080
  // high, (1080 - 38) / 26 gives 40 rows.
  const int perColumn = std::max(1, static_cast<int>((screen.y - 2 * margin) / line));
  // Rounds up and stops at two columns. With 40 per column, 60 rows give (60 + 39) / 40 = 2. The
  // background is as high as the fuller first column, and with no rows it shrinks to a small
  // square of the margin's size.
  const int columns = std::min(2, (static_cast<int>(rows.size()) + perColumn - 1) / perColumn);
  const float height = line * static_cast<float>(std::min<int>(perColumn, static_cast<int>(rows.size())));
  list.Add(DrawRect{{margin / 2, screen.y - margin / 2 - height - margin,
                     columnWidth * static_cast<float>(columns) + margin, height + margin},
                    kPanel});
  const size_t column = static_cast<size_t>(perColumn);
  // Rows that don't fit in two columns are dropped without a mark, so on a short screen the last
  // sections are the ones that disappear.
  for (size_t i = 0; i < rows.size() && i < column * 2; ++i) {
    const InspectorRow& r = rows[i];
    // Fills the first column from top to bottom before the second. With 40 per column, row 45 goes
    // to column 1 at place 5.
    const size_t col = i / column, at = i % column;
    const float x = margin + columnWidth * static_cast<float>(col);
    // y falls as the place grows, and the extra 1 makes it the far edge of the line: at 1080 high,
    // row 0 sits at 1035 and row 39 at 21, both inside the margins.
    const float y = screen.y - margin - line * static_cast<float>(at + 1);
    // This starting colour is the one plain rows keep, which is why their case below does nothing.
    Color color{0.86f, 0.87f, 0.9f, 1};
    switch (r.tone) {
      case RowTone::Heading:
        color = {1, 1, 1, 1};
        break;
      case RowTone::Good:
        color = {0.35f, 0.85f, 0.45f, 1};
        break;
      case RowTone::Busy:
        color = {1, 0.75f, 0.25f, 1};
        break;
      case RowTone::Bad:
        color = {1, 0.35f, 0.32f, 1};
        break;
      case RowTone::Idle:
        color = {0.55f, 0.57f, 0.62f, 1};
        break;
      case RowTone::Plain:
        break;
    }
    // Headings start at the column's edge, slightly larger and without a dot; the continue skips
    // the dot and the indented text that the other rows get.
    if (r.tone == RowTone::Heading) {
      list.Add(DrawText{{x, y, columnWidth, line}, r.text, size * 1.05f, color, "left"});
      continue;
    }
    // The dot is 0.6 of the text size and centred in the line's height. The text then starts 1.2
    // sizes in, past the dot, and its width is cut by 1.4 so that it ends short of the next
    // column.
    list.Add(
        DrawRect{{x + size * 0.2f, y + (line - size * 0.6f) / 2, size * 0.6f, size * 0.6f}, color, "circle"});
    list.Add(DrawText{{x + size * 1.2f, y, columnWidth - size * 1.4f, line}, r.text, size, color, "left"});
  }
}

}  // namespace morva
