/*
 * Supplies random draws from a virtual 64-bit source: the base class derives its uniform, dice and
 * coin draws from next_u64, so a generator has only to implement that one. The per-thread
 * generator is seeded from the operating system, while the scripted source overrides the derived
 * draws too and serves them from queues.
 */
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace talvo {

// Dropping 11 bits leaves an integer below 2^53, which a double holds exactly; the largest result
// is 1 - 2^-53, so rounding never yields 1.0.
double Random::u() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

u32 Random::d(u32 n) {
  if (n <= 1) {
    (void)next_u64();
    return 1;
  }
  // Lemire's multiply-shift with rejection: unbiased.
  u64 x = next_u64() >> 32;
  u64 m = x * n;
  auto low = static_cast<u32>(m);
  if (low < n) {
    // The threshold is 2^32 mod n, always below n, so the outer test skips this division for most
    // draws when n is small. For n = 6 it is 4: a low half of 0 to 3 is drawn again.
    const u32 threshold = static_cast<u32>(-n) % n;
    while (low < threshold) {
      x = next_u64() >> 32;
      m = x * n;
      low = static_cast<u32>(m);
    }
  }
  return static_cast<u32>(m >> 32) + 1;
}

bool Random::coin(double p) { return u() < p; }

namespace {
u64 splitmix64(u64& x) {
  u64 z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
u64 rotl(u64 x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Xoshiro256::Xoshiro256(u64 seed) {
  // splitmix64 advances seed through its reference, so the four words differ and cannot all be
  // zero, a state xoshiro would never leave.
  for (auto& s : s_) s = splitmix64(seed);
}

u64 Xoshiro256::next_u64() {
  const u64 result = rotl(s_[1] * 5, 7) * 9;
  const u64 t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

void os_random_bytes(void* out, std::size_t len) {
  auto* p = static_cast<unsigned char*>(out);
  while (len > 0) {
    const ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fputs("fatal: the operating system gave no randomness\n", stderr);
      std::abort();
    }
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    len -= static_cast<std::size_t>(n);
  }
}

Random& thread_random() {
  thread_local Xoshiro256 rng = [] {
    u64 seed;
    os_random_bytes(&seed, sizeof seed);
    return Xoshiro256(seed);
  }();
  return rng;
}

namespace {
[[noreturn]] void script_exhausted(const char* what) {
  std::fprintf(stderr, "ScriptedRandom: no queued value for %s\n", what);
  std::abort();
}
}  // namespace

u64 ScriptedRandom::next_u64() { script_exhausted("a raw draw"); }

double ScriptedRandom::u() {
  if (us_.empty()) script_exhausted("U");
  log_.push_back("U");
  const double v = us_.front();
  us_.pop_front();
  return v;
}

u32 ScriptedRandom::d(u32 n) {
  if (ds_.empty()) script_exhausted("dN");
  log_.push_back(fmt::format("d{}", n));
  const u32 v = ds_.front();
  ds_.pop_front();
  return v;
}

bool ScriptedRandom::coin(double p) {
  if (coins_.empty()) script_exhausted("coin");
  log_.push_back(fmt::format("coin({})", p));
  const bool v = coins_.front();
  coins_.pop_front();
  return v;
}

}  // namespace talvo
