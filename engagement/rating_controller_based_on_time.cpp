/*
 * Grants or refuses a rating request by comparing the engine's real-time clock with the stamp of
 * the last accepted call. The controller sits in a per-engine slot that Awake fills and instance()
 * reads, so callers must allow for null. A call that passes the interval test is stamped, then
 * meets two more gates, the imports table and the review service.
 */
#include "engagement/rating_controller_based_on_time.h"

#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/reflect/builder.h"
#include "platform/sdk/store_review.h"

namespace morva {

namespace {
struct RatingClassWide {
  Ref<RatingControllerBasedOnTime> instance;
};
}  // namespace

MORVA_DEFINE_COMPONENT(RatingControllerBasedOnTime)

void RatingControllerBasedOnTime::Describe(TypeBuilder<RatingControllerBasedOnTime>& t) {
  t.Field("intervalInMinutes", &RatingControllerBasedOnTime::intervalInMinutes)
      .Field("lastPromptTime", &RatingControllerBasedOnTime::lastPromptTime)
      .Method("ShowRatingDialog", &RatingControllerBasedOnTime::ShowRatingDialog);
}

RatingControllerBasedOnTime* RatingControllerBasedOnTime::instance(Engine& engine) {
  return engine.ClassWide<RatingClassWide>().instance.Get();
}

void RatingControllerBasedOnTime::Awake() {
  KeepOneInstance(*this, engine().ClassWide<RatingClassWide>().instance);
}

float RatingControllerBasedOnTime::RealNow() const { return engine().time().realtimeSinceStartup(); }

void RatingControllerBasedOnTime::ShowRatingDialog() {
  const float now = RealNow();
  // With the default 3.5 minutes the limit is 210 s: after a stamp at 100, calls up to and
  // including 310 are refused.
  if (lastPromptTime != 0 && now - lastPromptTime <= intervalInMinutes * 60) return;
  // Stamped ahead of the checks below, so a call they turn away still starts a new interval.
  lastPromptTime = RealNow();
  Imports& in = ImportsOf(*this);
  if (in.Lacks(*this, "RatingControllerBasedOnTime", Part::StoreReview, "no rating request")) return;
  sdk::StoreReview* review = in.storeReview();
  if (review->IsRatingRequestDisabled()) return;
  review->RequestRating();
}

}  // namespace morva
