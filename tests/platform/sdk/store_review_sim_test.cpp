// The simulated store-review prompt and its do-not-ask-again flag.
#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

using SdkReview = SdkSimTest;

TEST_F(SdkReview, NeverIsRememberedInTheNextLaunch) {
  Install();
  EXPECT_FALSE(review().IsRatingRequestDisabled());
  review().RequestRating();
  EXPECT_TRUE(review().promptShowing());
  EXPECT_EQ(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "never"}}), (Json{{"ok", true}}));
  EXPECT_FALSE(review().promptShowing());
  EXPECT_TRUE(review().IsRatingRequestDisabled());

  Open();  // a later launch on the same preference file
  Install();
  EXPECT_TRUE(engine().Service<sdk::StoreReview>()->IsRatingRequestDisabled());
  review().RequestRating();
  EXPECT_FALSE(review().promptShowing());
  EXPECT_EQ(Last("review", "requestRating")["shown"], false);
  EXPECT_EQ(Last("review", "isDisabled")["result"], true);

  EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "disable"}, {"disabled", false}})["ok"]);
  Open();
  Install();
  EXPECT_FALSE(review().IsRatingRequestDisabled());
}

TEST_F(SdkReview, OnePromptAtATimeAndAnswersCloseIt) {
  Install({{"review", {{"maxPrompts", 2}}}});
  EXPECT_EQ(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "rate"}})["error"],
            "no rating prompt is showing");
  review().RequestRating();
  review().RequestRating();  // one is up already
  EXPECT_EQ(review().promptsShown(), 1);
  EXPECT_EQ(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "maybe"}})["ok"], false);
  EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "later"}})["ok"]);
  review().RequestRating();
  EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "rate"}})["ok"]);
  review().RequestRating();  // past maxPrompts for this launch
  EXPECT_EQ(review().promptsShown(), 2);
  EXPECT_FALSE(review().promptShowing());
  EXPECT_FALSE(review().IsRatingRequestDisabled());
  EXPECT_EQ(Events("review"), (Lines{"requestRating", "requestRating", "answer", "requestRating", "answer",
                                     "requestRating", "isDisabled"}));
}

TEST_F(SdkReview, WithoutAPreferenceStoreTheFlagLastsThisRun) {
  engine_ = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
  Install();
  review().SetDisabled(true);
  EXPECT_TRUE(review().IsRatingRequestDisabled());
}

}  // namespace
}  // namespace morva::sdk_test
