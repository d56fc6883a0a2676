#pragma once
// The engine's random source. Game code draws through it so that tests can
// fix a draw (a subclass that returns chosen values) and runs with the same
// seed repeat exactly.
#include <cstdint>
#include <random>

namespace morva {

class Random {
 public:
  explicit Random(uint64_t seed = 0x6d6f727661ull) : gen_(seed) {}
  virtual ~Random() = default;
  // A float in [0, 1].
  virtual float Value();
  // A float in [min, max].
  virtual float Range(float min, float max);
  // An integer in [min, max); `min` itself when max <= min.
  virtual int Range(int min, int maxExclusive);
  void Seed(uint64_t seed) { gen_.seed(seed); }

 private:
  std::mt19937_64 gen_;
};

}  // namespace morva
