/*
 * Decides whether a rating prompt may show, remembers the player's answers and the dates of past
 * prompts, and journals each request and answer. RequestRating asks Refusal, which goes through
 * the flags, the prompt already up, the launch limit and the calendar limits; if none applies, the
 * prompt counts as showing until Answer closes it. Flags and dates are read from the preference
 * store when there is one and from members otherwise. Calendar limits use the replaceable wall
 * clock, while journal times and the store notice use the engine's real time.
 */
#include "platform/sdk/sim/store_review_sim.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/sdk/event_journal.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

namespace {
constexpr int64_t kDay = 24 * 60 * 60;
// Always 365 days, 31,536,000 seconds, with no regard to leap years.
constexpr int64_t kYear = 365 * kDay;

int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

StoreReviewSim::StoreReviewSim(Engine& engine, EventJournal& journal, ReviewSettings settings)
    : engine_(engine), journal_(journal), settings_(settings), wallClock_(SystemSeconds) {}

void StoreReviewSim::Record(const std::string& event, Json details) {
  journal_.Record(engine_.time().realtimeSinceStartup(), "review", event, std::move(details));
}

double StoreReviewSim::RealNow() const { return engine_.time().realtimeSinceStartup(); }

// The store is looked up on each use: the app provides it after the
// simulators are installed.
bool StoreReviewSim::Flag(const char* key, bool memory) const {
  // When a store exists its value wins, even if the copy in memory says otherwise.
  if (const PrefStore* prefs = engine_.Service<PrefStore>()) return prefs->GetInt(key) != 0;
  return memory;
}

void StoreReviewSim::SetFlag(const char* key, bool on, bool& memory) {
  // The copy in memory is updated with or without a store, so it is there to fall back on.
  memory = on;
  if (PrefStore* prefs = engine_.Service<PrefStore>()) {
    if (on)
      prefs->SetInt(key, 1);
    else
      prefs->DeleteKey(key);
  }
}

bool StoreReviewSim::rated() const { return Flag(kRatedKey, memoryRated_); }

bool StoreReviewSim::disabled() const { return Flag(kDisabledKey, memoryDeclined_) || rated(); }

void StoreReviewSim::SetDisabled(bool disabled) {
  SetFlag(kDisabledKey, disabled, memoryDeclined_);
  // The rating has to go too, since disabled() is also true while rated() is.
  if (!disabled) SetFlag(kRatedKey, false, memoryRated_);
}

std::vector<int64_t> StoreReviewSim::ShownWithinAYear(int64_t now) const {
  std::vector<int64_t> all = memoryShown_;
  if (const PrefStore* prefs = engine_.Service<PrefStore>()) {
    // The stored list replaces the one in memory, even when it is empty.
    all.clear();
    std::istringstream in(prefs->GetString(kShownKey));
    // Reading stops at the first piece of text that is not a number; the dates before it still
    // count.
    for (int64_t t = 0; in >> t;) all.push_back(t);
  }
  std::vector<int64_t> out;
  for (int64_t t : all)
    if (t > now - kYear && t <= now) out.push_back(t);
  // Refusal takes the last element as the latest prompt, so the order matters. Dates exactly 365
  // days old, or later than `now` after the clock was set back, have been dropped above.
  std::sort(out.begin(), out.end());
  return out;
}

// Writes back the filtered list plus `now`, so dates that have left the window are removed from
// the store and the text does not grow without end.
void StoreReviewSim::NoteShown(int64_t now) {
  std::vector<int64_t> shown = ShownWithinAYear(now);
  shown.push_back(now);
  memoryShown_ = shown;
  if (PrefStore* prefs = engine_.Service<PrefStore>()) {
    std::string text;
    for (int64_t t : shown) text += (text.empty() ? "" : " ") + std::to_string(t);
    prefs->SetString(kShownKey, text);
  }
}

std::string StoreReviewSim::Refusal() {
  // Has to come before the disabled() test, which is also true for a rated game and would report
  // "declined".
  if (rated()) return "rated";
  if (disabled()) return "declined";
  if (showing_) return "showing";
  if (settings_.maxPrompts != 0 && shown_ >= settings_.maxPrompts) return "launch limit";
  const int64_t now = wallClock_();
  const std::vector<int64_t> shown = ShownWithinAYear(now);
  if (settings_.promptsPerYear != 0 && static_cast<int>(shown.size()) >= settings_.promptsPerYear)
    return "year limit";
  // With 30 days the gap is 2,592,000 seconds: one second less is refused, exactly that much is
  // allowed. The filter keeps out later dates, so the difference is never negative.
  if (!shown.empty() && static_cast<double>(now - shown.back()) < settings_.daysBetweenPrompts * kDay)
    return "too soon";
  return {};
}

bool StoreReviewSim::IsRatingRequestDisabled() {
  const bool result = disabled();
  Record("isDisabled", {{"result", result}});
  return result;
}

void StoreReviewSim::RequestRating() {
  const std::string refusal = Refusal();
  const bool show = refusal.empty();
  Json details{{"shown", show}};
  if (!show) details["refused"] = refusal;
  Record("requestRating", std::move(details));
  if (!show) return;
  showing_ = true;
  ++shown_;
  // The date is noted when the prompt appears, not when it is answered, so an unanswered prompt
  // still counts towards the limits.
  NoteShown(wallClock_());
}

std::string StoreReviewSim::StoreName() const {
  const Device* device = engine_.Service<Device>();
  // Without a device service this falls to the desktop case and the neutral name.
  switch (device ? device->platform : DevicePlatform::Desktop) {
    case DevicePlatform::Android:
      return "Google Play";
    case DevicePlatform::IPhone:
      return "the App Store";
    case DevicePlatform::Desktop:
      break;
  }
  return "the store";
}

bool StoreReviewSim::Answer(const std::string& answer, std::string& error) {
  // Checked before any state changes, so a misspelled answer leaves the prompt up.
  if (answer != "rate" && answer != "later" && answer != "never") {
    error = "\"answer\" must be \"rate\", \"later\" or \"never\"";
    return false;
  }
  if (!showing_) {
    error = "no rating prompt is showing";
    return false;
  }
  showing_ = false;
  // "later" sets no flag; only the limits on count and spacing hold back the next prompt.
  if (answer == "never") SetFlag(kDisabledKey, true, memoryDeclined_);
  Record("answer", {{"answer", answer}});
  if (answer == "rate") {
    // A phone would leave the game for the store page here; the simulator
    // says so instead.
    SetFlag(kRatedKey, true, memoryRated_);
    const std::string store = StoreName();
    notice_ = "\"Rate\" would open the game's page on " + store;
    // If "rate" comes at 100 seconds, the notice is returned until just before 104 and is empty
    // from then on.
    noticeUntil_ = RealNow() + kStoreNoticeSeconds;
    engine_.log().Write("StoreReview: " + notice_);
    Record("storePage", {{"store", store}});
  }
  return true;
}

std::string StoreReviewSim::storeNotice() const { return RealNow() < noticeUntil_ ? notice_ : std::string(); }

Json StoreReviewSim::State() const {
  return {{"disabled", disabled()},
          {"rated", rated()},
          {"promptShowing", showing_},
          {"promptsShown", shown_},
          {"promptsThisYear", ShownWithinAYear(wallClock_()).size()},
          {"storeNotice", storeNotice()}};
}

}  // namespace morva::sdk::sim
