#pragma once
// Random draws of the game rules: U (uniform double in [0, 1)), dN (uniform
// integer 1..N) and coin(p). Rules take a `Random&` so tests can inject a
// seeded or scripted source; production code uses `thread_random()`.
#include <deque>
#include <string>
#include <vector>

#include "base/types.hpp"

namespace talvo {

class Random {
 public:
  virtual ~Random() = default;
  virtual u64 next_u64() = 0;
  // Uniform in [0, 1) with 53 random bits.
  virtual double u();
  // Uniform integer in 1..n inclusive; n == 0 counts as n == 1 (still one
  // draw, so the order of later draws does not shift).
  virtual u32 d(u32 n);
  // True with probability p (one U draw: U < p).
  virtual bool coin(double p);
};

// xoshiro256**: small, fast, good statistics; not for secrets.
class Xoshiro256 final : public Random {
 public:
  explicit Xoshiro256(u64 seed);
  u64 next_u64() override;

 private:
  u64 s_[4];
};

// The calling thread's generator, seeded once from OS randomness.
Random& thread_random();

// Fills `out` with OS randomness (getrandom). For keys use libsodium.
void os_random_bytes(void* out, std::size_t len);

// Test seam: hands out queued values and records which draws were made, so a
// test can check both the outcome and the order of draws. Running out of
// queued values is a test bug and aborts with a message.
class ScriptedRandom final : public Random {
 public:
  ScriptedRandom& push_u(double v) { us_.push_back(v); return *this; }
  ScriptedRandom& push_d(u32 v) { ds_.push_back(v); return *this; }
  ScriptedRandom& push_coin(bool v) { coins_.push_back(v); return *this; }

  u64 next_u64() override;
  double u() override;
  u32 d(u32 n) override;
  bool coin(double p) override;

  // Draws made so far, as "U", "d20", "coin(0.25)".
  const std::vector<std::string>& log() const { return log_; }
  bool exhausted() const { return us_.empty() && ds_.empty() && coins_.empty(); }

 private:
  std::deque<double> us_;
  std::deque<u32> ds_;
  std::deque<bool> coins_;
  std::vector<std::string> log_;
};

}  // namespace talvo
