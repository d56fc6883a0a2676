// The simulated store-review prompt: its do-not-ask-again flag, a rating
// that ends the asking, the stores' yearly rules and the store page's line.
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
  Install({{"review", {{"maxPrompts", 2}, {"promptsPerYear", 0}, {"daysBetweenPrompts", 0}}}});
  EXPECT_EQ(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "rate"}})["error"],
            "no rating prompt is showing");
  review().RequestRating();
  review().RequestRating();  // one is up already
  EXPECT_EQ(review().promptsShown(), 1);
  EXPECT_EQ(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "maybe"}})["ok"], false);
  EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "later"}})["ok"]);
  review().RequestRating();
  EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "later"}})["ok"]);
  review().RequestRating();  // past maxPrompts for this launch
  EXPECT_EQ(review().promptsShown(), 2);
  EXPECT_FALSE(review().promptShowing());
  EXPECT_FALSE(review().IsRatingRequestDisabled());
  EXPECT_EQ(Events("review"), (Lines{"requestRating", "requestRating", "answer", "requestRating", "answer",
                                     "requestRating", "isDisabled"}));
}

// A player who has rated, or declined, is not asked again, in this launch
// or a later one; "Rate" says, for a few seconds, which store page a phone
// would open.
TEST_F(SdkReview, ARatingOrARefusalEndsTheAsking) {
  struct Case {
    const char* answer;
    const char* refused;
  };
  for (Case c : {Case{"rate", "rated"}, Case{"never", "declined"}}) {
    SCOPED_TRACE(c.answer);
    Open();
    log->Clear();
    Install({{"review", {{"promptsPerYear", 0}, {"daysBetweenPrompts", 0}}}});
    review().SetDisabled(false);
    review().RequestRating();
    ASSERT_TRUE(review().promptShowing());
    EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", c.answer}})["ok"]);
    const bool rated = std::string(c.answer) == "rate";
    EXPECT_EQ(log->Count("StoreReview: \"Rate\" would open the game's page on Google Play"), rated ? 1u : 0u);
    EXPECT_EQ(review().storeNotice(), rated ? "\"Rate\" would open the game's page on Google Play" : "");
    EXPECT_EQ(Events("review").back(), rated ? "storePage" : "answer");
    Run(sim::StoreReviewSim::kStoreNoticeSeconds + 0.25);
    EXPECT_EQ(review().storeNotice(), "");
    review().RequestRating();
    EXPECT_FALSE(review().promptShowing());
    EXPECT_EQ(Last("review", "requestRating")["refused"], c.refused);

    Open();  // a later launch
    Install({{"review", {{"promptsPerYear", 0}, {"daysBetweenPrompts", 0}}}});
    EXPECT_TRUE(review().IsRatingRequestDisabled());
    EXPECT_EQ(review().rated(), rated);
    review().RequestRating();
    EXPECT_FALSE(review().promptShowing());
  }
}

// Three prompts in any 365 days and a month between two, counted on the
// calendar across launches; a request they refuse shows nothing and
// counts for nothing.
TEST_F(SdkReview, TheStoresYearlyRulesHoldAcrossLaunches) {
  constexpr int64_t kDay = 86400, kStart = 1'800'000'000;
  struct Case {
    int day;
    const char* refused;  // "" when the prompt shows
  };
  const Case cases[] = {{0, ""},   {10, "too soon"},    {31, ""},
                        {61, ""},  {100, "year limit"}, {364, "year limit"},
                        {366, ""}, {380, "year limit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    Open();
    Install();
    review().SetWallClock([&c] { return kStart + c.day * kDay; });
    review().RequestRating();
    EXPECT_EQ(Last("review", "requestRating").value("refused", ""), c.refused);
    EXPECT_EQ(review().promptShowing(), *c.refused == 0);
    if (review().promptShowing()) {
      EXPECT_TRUE(Command({{"sdk", "review"}, {"action", "answer"}, {"answer", "later"}})["ok"]);
    }
  }
  EXPECT_EQ(review().State()["promptsThisYear"], 3);
}

TEST_F(SdkReview, WithoutAPreferenceStoreTheFlagLastsThisRun) {
  engine_ = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
  Install();
  review().SetDisabled(true);
  EXPECT_TRUE(review().IsRatingRequestDisabled());
}

}  // namespace
}  // namespace morva::sdk_test
