#include "platform/sdk/sim/store_review_sim.h"

#include "platform/core/engine.h"
#include "platform/prefs/pref_store.h"
#include "platform/sdk/event_journal.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

StoreReviewSim::StoreReviewSim(Engine& engine, EventJournal& journal, ReviewSettings settings)
    : engine_(engine), journal_(journal), settings_(settings) {}

void StoreReviewSim::Record(const std::string& event, Json details) {
  journal_.Record(engine_.time().realtimeSinceStartup(), "review", event, std::move(details));
}

// The store is looked up on each use: the app provides it after the
// simulators are installed.
bool StoreReviewSim::disabled() const {
  if (const PrefStore* prefs = engine_.Service<PrefStore>()) return prefs->GetInt(kDisabledKey) != 0;
  return memoryFlag_;
}

void StoreReviewSim::SetDisabled(bool disabled) {
  memoryFlag_ = disabled;
  if (PrefStore* prefs = engine_.Service<PrefStore>()) {
    if (disabled)
      prefs->SetInt(kDisabledKey, 1);
    else
      prefs->DeleteKey(kDisabledKey);
  }
}

bool StoreReviewSim::IsRatingRequestDisabled() {
  const bool result = disabled();
  Record("isDisabled", {{"result", result}});
  return result;
}

void StoreReviewSim::RequestRating() {
  const bool show = !disabled() && !showing_ && (settings_.maxPrompts == 0 || shown_ < settings_.maxPrompts);
  Record("requestRating", {{"shown", show}});
  if (!show) return;
  showing_ = true;
  ++shown_;
}

bool StoreReviewSim::Answer(const std::string& answer, std::string& error) {
  if (answer != "rate" && answer != "later" && answer != "never") {
    error = "\"answer\" must be \"rate\", \"later\" or \"never\"";
    return false;
  }
  if (!showing_) {
    error = "no rating prompt is showing";
    return false;
  }
  showing_ = false;
  if (answer == "never") SetDisabled(true);
  Record("answer", {{"answer", answer}});
  return true;
}

Json StoreReviewSim::State() const {
  return {{"disabled", disabled()}, {"promptShowing", showing_}, {"promptsShown", shown_}};
}

}  // namespace morva::sdk::sim
