// The timed rating prompt: the interval of real time between two prompts
// (the game's time scale does not matter), the stamp taken before the
// do-not-ask-again query, and the one controller that outlives scene loads.
#include <gtest/gtest.h>

#include <string>

#include "engagement/rating_controller_based_on_time.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

// A controller with `intervalInMinutes`, created the way a scene does.
RatingControllerBasedOnTime* MakeRating(Engine& engine, float intervalInMinutes = 3.5f) {
  GameObject* g = engine.CreateObject("Rating");
  g->SetActive(false);
  auto* rating = g->AddComponent<RatingControllerBasedOnTime>();
  rating->intervalInMinutes = intervalInMinutes;
  g->SetActive(true);
  return rating;
}

float Stamp(RatingControllerBasedOnTime* rating) {
  return rating->Type().FindField("lastPromptTime")->get(*rating).get<float>();
}

class RatingTest : public FlowTest {
 public:
  // Real time moves past 0 first: the controller takes a stamp of 0 as
  // "never stamped", and no launch asks at the very first instant.
  RatingTest() { Frames(); }
  RatingControllerBasedOnTime* Make(float intervalInMinutes = 3.5f) {
    return MakeRating(engine, intervalInMinutes);
  }
  // Moves real time on by `seconds` in one frame.
  void Wait(double seconds) { engine.Step(seconds); }
};

TEST(RatingTable, TheFirstAskPromptsAndLaterOnesOnlyAfterMoreThanTheInterval) {
  struct Case {
    float interval;  // minutes
    double wait;     // seconds after the last prompt
    bool prompts;
  };
  for (auto [interval, wait, prompts] : {Case{3.5f, 100, false},
                                         {3.5f, 210.0, false},
                                         {3.5f, 210.5, true},
                                         {1, 60.0, false},
                                         {1, 60.5, true},
                                         {10, 599, false},
                                         {10, 601, true}}) {
    SCOPED_TRACE("interval " + std::to_string(interval) + " min, " + std::to_string(wait) + " s later");
    FlowWorld world;  // a fresh launch: no stamp
    world.Frames();
    auto* rating = MakeRating(world.engine, interval);
    rating->ShowRatingDialog();
    EXPECT_EQ(world.review->requests, 1);
    const float first = Stamp(rating);
    world.engine.Step(wait);
    rating->ShowRatingDialog();
    EXPECT_EQ(world.review->requests, prompts ? 2 : 1);
    EXPECT_EQ(Stamp(rating) != first, prompts) << "the stamp moves only when the test passes";
  }
}

TEST_F(RatingTest, RealTimeCountsWhileTheGameIsFrozen) {
  auto* rating = Make();
  engine.time().SetTimeScale(0);
  const float gameTime = engine.time().time();
  rating->ShowRatingDialog();  // a level failed
  RunFor(170, 1);              // under three minutes, game time standing still
  rating->ShowRatingDialog();  // failed again
  EXPECT_EQ(review->requests, 1);
  RunFor(41, 1);  // 211 s after the first
  rating->ShowRatingDialog();
  EXPECT_EQ(review->requests, 2);
  EXPECT_EQ(engine.time().time(), gameTime);
}

TEST_F(RatingTest, WithRequestsDisabledTheStampIsStillTakenSoTheNextAskIsNotEvenQueried) {
  review->disabled = true;
  auto* rating = Make();
  rating->ShowRatingDialog();
  EXPECT_EQ(review->queries, 1);
  EXPECT_EQ(review->requests, 0);
  EXPECT_GT(Stamp(rating), 0);
  Wait(100);
  rating->ShowRatingDialog();
  EXPECT_EQ(review->queries, 1);
  Wait(111);
  rating->ShowRatingDialog();
  EXPECT_EQ(review->queries, 2);
  EXPECT_EQ(review->requests, 0);
}

TEST_F(RatingTest, WithoutAStoreReviewPromptTheStampIsTakenWithOneLogLine) {
  Imports::Parts parts = ImportsOf(engine).given();
  parts.storeReview = nullptr;
  ProvideImports(engine, std::move(parts));
  auto* rating = Make();
  rating->ShowRatingDialog();
  rating->ShowRatingDialog();
  EXPECT_GT(Stamp(rating), 0);
  EXPECT_EQ(LogCount("RatingControllerBasedOnTime: no store-review prompt"), 1u);
}

TEST_F(RatingTest, TheFirstControllerSurvivesSceneLoadsAndACopyInALoadedSceneRemovesItself) {
  Load("MainMenu");
  auto* rating = RatingControllerBasedOnTime::instance(engine);
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(rating->gameObject().sceneId(), Engine::kKeepAliveScene);
  rating->ShowRatingDialog();
  const float stamp = Stamp(rating);
  for (const char* next : {"GamePlay", "LevelSelection", "MainMenu"}) {
    SCOPED_TRACE(next);
    Wait(10);
    engine.LoadScene(next);
    Frames();
    EXPECT_EQ(RatingControllerBasedOnTime::instance(engine), rating);
    EXPECT_EQ(engine.FindComponents(RatingControllerBasedOnTime::StaticType()).size(), 1u);
    EXPECT_EQ(Stamp(rating), stamp);
  }
  rating->ShowRatingDialog();
  EXPECT_EQ(review->requests, 1) << "30 s after the first prompt";
}

TEST_F(RatingTest, ALaterControllerDestroysItsOwnObjectAtTheEndOfTheFrame) {
  auto* first = Make();
  auto* second = Make();
  Ref<GameObject> secondObject(&second->gameObject());
  EXPECT_TRUE(secondObject) << "still there until the frame ends";
  Frames();
  EXPECT_FALSE(secondObject);
  EXPECT_EQ(RatingControllerBasedOnTime::instance(engine), first);
}

}  // namespace
}  // namespace morva::flow_test
