/*
 * Turns raw 64-bit generator output into floats and bounded integers.
 */
#include "platform/core/random.h"

namespace morva {

float Random::Value() {
  // The top 53 bits divided by 2^53 - 1, so both 0 and 1 can come out.
  return static_cast<float>(static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740991.0));
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

int Random::Range(int min, int maxExclusive) {
  // An empty range draws nothing, so the generator does not advance.
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(gen_);
}

}  // namespace morva
