#include "base/json_decimal.hpp"

#include <array>
#include <bit>
#include <cstddef>

namespace talvo {

namespace {

using u128 = unsigned __int128;

// [SECTION] Table of powers of ten

// 10^q as T × 2^(e - 127) with T in [2^127, 2^128): T is 10^q's leading 128
// bits rounded down (exact while 5^q fits 128 bits), e = floor(log2 10^q).
struct Pow10 {
  u64 hi = 0;
  u64 lo = 0;
  int e = 0;
};

constexpr std::size_t kPow10Count = static_cast<std::size_t>(kDecimalMaxExp10 - kDecimalMinExp10 + 1);

// A fixed-width unsigned integer, only as wide as building the table needs:
// 5^308 has 716 bits; 2^1088 / 5^342 keeps 294 bits.
struct Wide {
  static constexpr std::size_t kLimbs = 18;
  std::array<u64, kLimbs> limb{};  // least significant first

  constexpr int bit_length() const {
    for (std::size_t i = kLimbs; i-- > 0;) {
      if (limb[i] != 0) return static_cast<int>(64 * i) + 64 - std::countl_zero(limb[i]);
    }
    return 0;
  }
  constexpr void times5() {
    u64 carry = 0;
    for (auto& l : limb) {
      const u128 v = static_cast<u128>(l) * 5 + carry;
      l = static_cast<u64>(v);
      carry = static_cast<u64>(v >> 64);
    }
  }
  constexpr void divide5() {
    u64 rem = 0;
    for (std::size_t i = kLimbs; i-- > 0;) {
      const u128 v = static_cast<u128>(rem) << 64 | limb[i];
      limb[i] = static_cast<u64>(v / 5);
      rem = static_cast<u64>(v % 5);
    }
  }
  constexpr u64 bit(int i) const { return limb[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1; }
  // The 128 bits below bit `top` (exclusive), zeros past the lowest bit.
  constexpr u128 leading128(int top) const {
    u128 v = 0;
    for (int i = top - 1; i >= top - 128; --i) v = v << 1 | (i >= 0 ? bit(i) : 0);
    return v;
  }
};

constexpr auto kPow10 = [] {
  std::array<Pow10, kPow10Count> t{};
  auto put = [&t](int q, u128 m, int e) {
    t[static_cast<std::size_t>(q - kDecimalMinExp10)] = Pow10{static_cast<u64>(m >> 64), static_cast<u64>(m), e};
  };
  // 10^q = 5^q × 2^q: the leading bits are 5^q's.
  Wide five;
  five.limb[0] = 1;
  for (int q = 0; q <= kDecimalMaxExp10; ++q) {
    const int len = five.bit_length();
    put(q, five.leading128(len), q + len - 1);
    five.times5();
  }
  // 10^-k = 2^-k / 5^k: the leading bits of floor(2^N / 5^k), which is
  // floor(floor(2^N / 5^(k-1)) / 5), so one division by 5 per step.
  constexpr int kN = 1088;
  Wide inverse;
  inverse.limb[kN / 64] = u64{1} << (kN % 64);
  for (int k = 1; k <= -kDecimalMinExp10; ++k) {
    inverse.divide5();
    const int len = inverse.bit_length();
    put(-k, inverse.leading128(len), len - 1 - k - kN);
  }
  return t;
}();

static_assert(kPow10[static_cast<std::size_t>(-kDecimalMinExp10)].hi == u64{1} << 63, "10^0 is 2^127 × 2^-127");
static_assert(kPow10[static_cast<std::size_t>(-kDecimalMinExp10 + 1)].hi == u64{10} << 60 &&
                  kPow10[static_cast<std::size_t>(-kDecimalMinExp10 + 1)].e == 3,
              "10^1 is 1010b at the top, exponent 3");
static_assert(kPow10[static_cast<std::size_t>(-kDecimalMinExp10 - 1)].e == -4, "10^-1 lies in [2^-4, 2^-3)");

// Powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// [SECTION] Conversion

std::optional<double> decimal_to_double_wide(u64 digits, int exp10) {
  if (digits == 0) return 0.0;
  if (exp10 < kDecimalMinExp10 || exp10 > kDecimalMaxExp10) return std::nullopt;
  const Pow10& p = kPow10[static_cast<std::size_t>(exp10 - kDecimalMinExp10)];
  const int lz = std::countl_zero(digits);
  const u64 w = digits << lz;
  // F = w × T, 192 bits in three words. T is at most one unit below the
  // exact scaled power, so the exact product V lies in [F, F + w), less
  // than one unit of the middle word above F.
  const u128 high = static_cast<u128>(w) * p.hi;
  const u128 low = static_cast<u128>(w) * p.lo;
  const u64 f1 = static_cast<u64>(high) + static_cast<u64>(low >> 64);
  const u64 f2 = static_cast<u64>(high >> 64) + (f1 < static_cast<u64>(high) ? 1 : 0);
  // The top word holds the 53 bits of the double and the rounding bit; F's
  // leading bit is bit 63 or bit 62 of that word.
  const int top = static_cast<int>(f2 >> 63);
  const int shift = 9 + top;
  const u64 below_mask = (u64{1} << shift) - 1;
  const u64 bits54 = f2 >> shift;
  // The bits below the rounding bit: when they are all ones down to the
  // middle word, V may carry into the rounding bit; when they are all zeros
  // with the rounding bit set, V may be a tie. Neither is decided here.
  const u64 below = f2 & below_mask;
  if (below == below_mask && f1 == ~u64{0}) return std::nullopt;
  if (below == 0 && f1 == 0 && (bits54 & 1) != 0) return std::nullopt;
  // Otherwise V's bits below the rounding bit are not zero and do not carry:
  // round half up is round to nearest.
  u64 mantissa = (bits54 + 1) >> 1;
  int exponent = p.e + 63 - lz + top;
  if (mantissa == u64{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent + 1023;
  if (biased < 1 || biased > 2046) return std::nullopt;  // subnormal or infinite
  return std::bit_cast<double>(static_cast<u64>(biased) << 52 | (mantissa & ((u64{1} << 52) - 1)));
}

std::optional<double> decimal_to_double(u64 digits, int exp10) {
  if (digits <= (u64{1} << 53) && exp10 >= -22 && exp10 <= 22) {
    const double m = static_cast<double>(digits);
    return exp10 < 0 ? m / kExactPow10[static_cast<std::size_t>(-exp10)]
                     : m * kExactPow10[static_cast<std::size_t>(exp10)];
  }
  return decimal_to_double_wide(digits, exp10);
}

}  // namespace talvo
