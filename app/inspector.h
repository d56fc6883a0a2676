#pragma once
// The inspector of the money layer: what the remote switches, the ads, the
// more-games cache, the rating prompt and the reporting SDKs are doing now,
// as one JSON report (the driver's `inspect`) and as rows of a panel (F9 in
// the window). It only reads: the controllers' type tables and kept
// instances, the preference store, the deployment settings, the SDK
// simulators' state and the SDK journal (where the HTTP client records each
// request and how it ended). Nothing it does reaches the game.
//
// The report, one member per section (every time in seconds of real time,
// `now` being the real time of the report):
//   remote     links: one row per link (main list, each account, ads-state
//              file, toggle, activator, catalogue) with its state, when it
//              was asked and answered, the status and the error text, and
//              for an account its verdict; adsState: the ads-state file's
//              fields as the game read them; toggle: the body the toggle
//              got and the saved state; identifiers: the four AdMob
//              identifiers in use and where each came from
//   ads        the gate (callback held, cool-down left), the test switches,
//              and per network and kind (banner, interstitial, rewarded) the
//              ad's state with its last error, the cool-down and request
//              throttle still to run
//   moreGames  records read and promoted, `texturesReady`, each promoted
//              image's state (and why, when it failed or was refused), the
//              panel's spots
//   rating     when the prompt may next show
//   social, analytics   initialised, events sent
//
// A link's state: "no link" (empty), "not asked", "waiting", "answered",
// "failed" (with `error`), "served 304". An image's: "not asked",
// "downloading", "writing" (answered, its file not written yet), "cached",
// "served 304", "failed", "refused" (the last two with `why`). An ad's:
// "none", "loading", "ready", "showing", "failed", "closed".
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/draw_list.h"
#include "platform/sdk/event_journal.h"

namespace morva {

class Inspector {
 public:
  using Json = nlohmann::json;
  // Reads `engine` and the journal `events`; both must outlive it.
  Inspector(Engine& engine, const EventJournal& events) : engine_(engine), events_(events) {}

  // The report as it stands now.
  Json Report();

 private:
  // What the journal says of one link's latest request.
  struct Transfer {
    int asked = 0;
    bool done = false;
    double askedAt = 0, answeredAt = 0;
    long status = 0;
    bool failed = false;
    std::string error;
  };
  // Reads the journal entries added since the last report.
  void ReadJournal();
  Json Link(const std::string& name, const std::string& link) const;
  std::string ImageState(const std::string& link, std::string& why) const;
  Json Remote();
  Json Ads();
  Json MoreGames();
  Json Rating();

  Engine& engine_;
  const EventJournal& events_;
  size_t read_ = 0;
  std::map<std::string, Transfer> transfers_;
  std::map<std::string, std::string> admobErrors_;   // format -> last load error
  std::map<std::string, std::string> secondErrors_;  // placement -> last error
  int appEvents_ = 0, analyticsEvents_ = 0;
  Json sims_;  // the SDK simulators' state of the report being made
};

// How a row of the panel is coloured.
enum class RowTone { Heading, Good, Busy, Bad, Idle, Plain };

struct InspectorRow {
  std::string text;
  RowTone tone = RowTone::Plain;
};

// The panel's rows for a report, section by section.
std::vector<InspectorRow> InspectorRows(const nlohmann::json& report);
// The tone of a state word of the report ("answered" is Good, "waiting" Busy, ...).
RowTone ToneOf(const std::string& state);
// The panel over the game on a screen of `screen` pixels: the rows in
// columns from the top left, each with a dot of its tone's colour.
void BuildInspectorPanel(const std::vector<InspectorRow>& rows, DrawList& list, Vec2 screen);

}  // namespace morva
