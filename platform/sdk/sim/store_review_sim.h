#pragma once
// The simulated store-review prompt, with the display rules of the real
// stores. RequestRating shows the prompt unless
//   - the player has rated ("rate") or asked not to be asked again
//     ("never"): both are kept in the preference store and hold in later
//     launches, and IsRatingRequestDisabled reports them;
//   - a prompt is up already;
//   - `maxPrompts` prompts were shown in this launch;
//   - `promptsPerYear` prompts were shown in the last 365 days, or the last
//     one was shown less than `daysBetweenPrompts` days ago (the dates of
//     the prompts shown are kept in the preference store under kShownKey).
// The prompt stays up until it is answered (by the driver, or the desktop
// front end that draws it): "rate" and "later" close it, "never" also sets
// the do-not-ask flag. "rate" stands for the store page a phone would open:
// one log line says so and `storeNotice()` holds that line for a few
// seconds of real time, for the front end to show. Without a preference
// store the flags and dates live for this run only. Calls and answers go to
// the journal as "review"; a refused request says why.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  static constexpr const char* kDisabledKey = "sim.review.disabled";  // 1: "never" was answered
  static constexpr const char* kRatedKey = "sim.review.rated";        // 1: "rate" was answered
  static constexpr const char* kShownKey = "sim.review.shownAt";      // Unix seconds, space-separated
  // How long the store page's line stays up after "rate", in real seconds.
  static constexpr double kStoreNoticeSeconds = 4;

  // Seconds since the Unix epoch: the calendar the yearly rules count on.
  using WallClock = std::function<int64_t()>;

  StoreReviewSim(Engine& engine, EventJournal& journal, ReviewSettings settings);

  bool IsRatingRequestDisabled() override;
  void RequestRating() override;

  // ---- The driver and the front end ------------------------------------
  // Declined or rated.
  bool disabled() const;
  bool rated() const;
  // Sets or clears the do-not-ask flag; clearing also forgets a rating.
  void SetDisabled(bool disabled);
  bool promptShowing() const { return showing_; }
  int promptsShown() const { return shown_; }
  // Answers the prompt with "rate", "later" or "never"; false with `error`
  // set when no prompt is up or the answer is not one of those.
  bool Answer(const std::string& answer, std::string& error);
  // The store page's line while it is up after "rate", else empty.
  std::string storeNotice() const;
  nlohmann::json State() const;

  // For tests: another calendar.
  void SetWallClock(WallClock clock) { wallClock_ = std::move(clock); }

 private:
  void Record(const std::string& event, nlohmann::json details);
  // Why a request now shows nothing, or empty when it shows the prompt.
  std::string Refusal();
  // The dates of the prompts shown in the 365 days before `now`, oldest first.
  std::vector<int64_t> ShownWithinAYear(int64_t now) const;
  void NoteShown(int64_t now);
  void SetFlag(const char* key, bool on, bool& memory);
  bool Flag(const char* key, bool memory) const;
  std::string StoreName() const;
  double RealNow() const;

  Engine& engine_;
  EventJournal& journal_;
  ReviewSettings settings_;
  WallClock wallClock_;
  // Without a preference store.
  bool memoryDeclined_ = false, memoryRated_ = false;
  std::vector<int64_t> memoryShown_;
  bool showing_ = false;
  int shown_ = 0;
  std::string notice_;
  double noticeUntil_ = 0;
};

}  // namespace morva::sdk::sim
