// How the game reads its own preference keys: every 32-bit value the store
// may hold comes back inside the key's range, with the meaning the rules
// give values outside it.
#include <gtest/gtest.h>

#include <limits>

#include "game/flow/game_prefs.h"

namespace morva::flow_test {
namespace {

TEST(GamePrefs, EveryStoredValueIsReadInItsKeysRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* key;
    int stored, read;
  };
  const Case cases[] = {
      // Levels 1..4; 0 none chosen and 5 past the last open no level.
      {flow::kPrefLevelNo, 0, 0},
      {flow::kPrefLevelNo, 1, 1},
      {flow::kPrefLevelNo, 4, 4},
      {flow::kPrefLevelNo, 5, 5},
      {flow::kPrefLevelNo, 6, 5},
      {flow::kPrefLevelNo, kMax, 5},
      {flow::kPrefLevelNo, -1, 0},
      {flow::kPrefLevelNo, kMin, 0},
      // Any negative value: nothing unlocked; 4 and beyond: all four.
      {flow::kPrefUnlockLevels, -1, -1},
      {flow::kPrefUnlockLevels, kMin, -1},
      {flow::kPrefUnlockLevels, 0, 0},
      {flow::kPrefUnlockLevels, 3, 3},
      {flow::kPrefUnlockLevels, 5, 5},
      {flow::kPrefUnlockLevels, kMax, 5},
      // Flags: 0, 1, or neither.
      {flow::kPrefSound, 0, 0},
      {flow::kPrefSound, 1, 1},
      {flow::kPrefSound, 2, flow::kPrefNeither},
      {flow::kPrefSound, -1, flow::kPrefNeither},
      {flow::kPrefSound, kMin, flow::kPrefNeither},
      {flow::kPrefPrivacyCheck, 1, 1},
      {flow::kPrefPrivacyCheck, kMax, flow::kPrefNeither},
      // Quality levels 0..5, 1, 2 and 4 included.
      {flow::kPrefQuality, 0, 0},
      {flow::kPrefQuality, 1, 1},
      {flow::kPrefQuality, 5, 5},
      {flow::kPrefQuality, 6, 5},
      {flow::kPrefQuality, kMax, 5},
      {flow::kPrefQuality, -3, 0},
      // Captions: 1 hides them; anything else shows them.
      {flow::kPrefCaptionsOff, 0, 0},
      {flow::kPrefCaptionsOff, 1, 1},
      {flow::kPrefCaptionsOff, 7, 0},
      {flow::kPrefCaptionsOff, kMin, 0},
      // Keys that are not the game's are left alone.
      {"CHECKED_STs", kMax, kMax},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flow::GamePrefInRange(c.key, c.stored), c.read) << c.key << " " << c.stored;
}

}  // namespace
}  // namespace morva::flow_test
