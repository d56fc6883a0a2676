// The check policy outside the engine's care: a failed check that no hook,
// delayed call or routine catches (our own start-up code, a tool) ends the
// process and says which check failed and where. Inside the frame loop the
// engine catches it instead (engine_test: errors in game code).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/core/assert.h"

namespace morva {
namespace {

void MisuseOutsideTheLoop(int children) { MORVA_ASSERT(children >= 0, "negative child count"); }

TEST(AssertPolicyDeathTest, AFailedCheckOutsideTheFrameLoopEndsTheProcessNamingTheCheck) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // A thread of its own: nothing up its stack catches, as in a program
  // whose own code fails a check before or after the frame loop.
  EXPECT_DEATH(std::thread([] { MisuseOutsideTheLoop(-1); }).join(),
               "check failed: negative child count \\(children >= 0\\) at .*assert_test\\.cpp:[0-9]+");
}

TEST(AssertPolicy, AFailedCheckIsAnExceptionTheCallerCanCatch) {
  try {
    MisuseOutsideTheLoop(-1);
    FAIL() << "the check did not fail";
  } catch (const CheckFailed& e) {
    EXPECT_NE(std::string(e.what()).find("negative child count"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(MisuseOutsideTheLoop(0));
}

}  // namespace
}  // namespace morva
