#pragma once
// The simulated store-review prompt. RequestRating shows the prompt unless
// the player asked not to be asked again, a prompt is up already, or
// `maxPrompts` prompts were shown in this launch. The prompt stays up until
// it is answered (by the driver, or the desktop front end that draws it):
// "rate" and "later" close it, "never" also sets the do-not-ask flag, which
// is kept in the preference store under kDisabledKey and so holds in later
// launches. Without a preference store the flag lives for this run only.
// Calls and answers go to the journal as "review".
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sdk/sim/sim_settings.h"
#include "platform/sdk/store_review.h"

namespace morva {
class Engine;
class EventJournal;
}  // namespace morva

namespace morva::sdk::sim {

class StoreReviewSim final : public StoreReview {
 public:
  static constexpr const char* kDisabledKey = "sim.review.disabled";

  StoreReviewSim(Engine& engine, EventJournal& journal, ReviewSettings settings);

  bool IsRatingRequestDisabled() override;
  void RequestRating() override;

  // ---- The driver and the front end ------------------------------------
  bool disabled() const;
  void SetDisabled(bool disabled);
  bool promptShowing() const { return showing_; }
  int promptsShown() const { return shown_; }
  // Answers the prompt with "rate", "later" or "never"; false with `error`
  // set when no prompt is up or the answer is not one of those.
  bool Answer(const std::string& answer, std::string& error);
  nlohmann::json State() const;

 private:
  void Record(const std::string& event, nlohmann::json details);

  Engine& engine_;
  EventJournal& journal_;
  ReviewSettings settings_;
  bool memoryFlag_ = false;  // without a preference store
  bool showing_ = false;
  int shown_ = 0;
};

}  // namespace morva::sdk::sim
