/*
 * Exercises the small base helpers one area at a time: error chains and early return, hex,
 * Unicode, random draws, world time and float conversion. Most tests feed literal inputs to a
 * helper and compare with literal results, with the edge cases listed next to the ordinary ones.
 * The tests share no data and can run in any order; the pinned world time reaches beyond a single
 * object, and scope exit undoes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/float.hpp"
#include "base/hex.hpp"
#include "base/random.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace {

TEST(Error, ChainReadsOutermostFirst) {
  Error e("invalid length 0");
  // wrap puts context in front of the chain, so the first message stays the root cause however
  // often the error is wrapped.
  e.wrap("Failed to deserialize verified BuildManifest JSON");
  EXPECT_EQ(e.to_string(), "Failed to deserialize verified BuildManifest JSON: invalid length 0");
  EXPECT_EQ(e.root_cause(), "invalid length 0");
}

std::string fmt_odd();
Result<int> half(int v) {
  if (v % 2) return make_error(fmt_odd());
  return v / 2;
}
std::string fmt_odd() { return "odd"; }

// Each TRY yields the value or returns the error from quarter at once. For 8 the steps are 4 and
// 2; for 6 the first gives 3 and the second fails, so both exits are covered.
Result<int> quarter(int v) {
  const int h = TRY(half(v));
  return TRY(half(h));
}

TEST(Error, TryPropagatesTheFirstFailure) {
  EXPECT_EQ(quarter(8).value(), 2);
  ASSERT_FALSE(quarter(6).has_value());
  EXPECT_EQ(quarter(6).error().to_string(), "odd");
}

TEST(Hex, EncodesLowerCaseAndDecodesStrictly) {
  const std::vector<u8> bytes{0x00, 0xab, 0xff, 0x10};
  EXPECT_EQ(hex_encode(bytes), "00abff10");
  EXPECT_EQ(hex_decode("00ABff10"), bytes);
  // Covers odd lengths, letters outside a-f and a leading space, which is refused rather than
  // skipped.
  for (const char* bad : {"0", "0g", "zz", "abc", " 00"}) {
    EXPECT_FALSE(hex_decode(bad).has_value()) << bad;
  }
  EXPECT_TRUE(hex_decode("")->empty());
  // Three valid bytes do not fit an array of two: the length must match exactly.
  EXPECT_FALSE(hex_decode_array<2>("00ab10").has_value());
}

// Only the ends are trimmed: the thin space between x and y stays although it is white space
// itself.
TEST(Unicode, TrimsEveryWhiteSpaceCodePoint) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"  abc\t\n", "abc"},
      {"\xE3\x80\x80" "key" "\xC2\xA0", "key"},  // ideographic space, no-break space
      {"\xE2\x80\xA8x\xE2\x80\x89y\xE1\x9A\x80", "x\xE2\x80\x89y"},
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},  // zero-width space is not White_Space
      {"", ""},
      {" \x0B\x0C ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Unicode, LossyDecodingReplacesMaximalSubparts) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // Truncated 3-byte sequence counts as one replacement.
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");
  // Encoded surrogate: three separate invalid bytes after ED.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // C0 80 is an overlong form of NUL, which strict UTF-8 forbids.
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
}

TEST(Random, DrawsStayInRange) {
  Xoshiro256 rng(42);
  for (int i = 0; i < 10000; ++i) {
    const double u = rng.u();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const u32 d = rng.d(6);
    ASSERT_GE(d, 1u);
    ASSERT_LE(d, 6u);
  }
  // A die with no sides yields 1 instead of dividing by zero or returning 0.
  EXPECT_EQ(rng.d(0), 1u);
}

TEST(Random, ScriptedRecordsDrawOrder) {
  ScriptedRandom r;
  // Values are queued by kind: the first draw is a d and gets 3 although 0.25 was pushed before
  // it. The log keeps the order of the draws, not of the pushes.
  r.push_u(0.25).push_d(3).push_coin(true);
  EXPECT_EQ(r.d(20), 3u);
  EXPECT_EQ(r.u(), 0.25);
  EXPECT_TRUE(r.coin(0.5));
  EXPECT_EQ(r.log(), (std::vector<std::string>{"d20", "U", "coin(0.5)"}));
  EXPECT_TRUE(r.exhausted());
}

TEST(Clock, WorldTimeOverrideIsPerScope) {
  {
    ScopedWorldTime pin(1000.5);
    EXPECT_EQ(world_time_now(), 1000.5);
    {
      ScopedWorldTime inner(7.0);
      EXPECT_EQ(world_time_now(), 7.0);
    }
    // The end of the inner scope brings back the outer pin, not the real clock.
    EXPECT_EQ(world_time_now(), 1000.5);
  }
  EXPECT_GT(world_time_now(), 1.7e9);
}

TEST(Clock, WorldTimeIsZeroForAClockBefore1970) {
  struct Case {
    f64 unix;
    f64 world;
  };
  constexpr Case cases[] = {{-86400.25, 0.0}, {-0.0, 0.0}, {0.0, 0.0}, {0.5, 0.5}, {1.7e9 + 0.125, 1.7e9 + 0.125}};
  for (const auto& c : cases) {
    const ManualClock clock(c.unix);
    const f64 t = world_time_from(clock);
    EXPECT_EQ(t, c.world) << c.unix;
    // -0.0 equals 0.0 under EXPECT_EQ, so only the sign bit shows that a negative zero was turned
    // into a plain one.
    EXPECT_FALSE(std::signbit(t)) << c.unix;
  }
}

TEST(Float, SaturatingCastsNeverOverflow) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturating_cast<i32>(1e10f), std::numeric_limits<i32>::max());
  EXPECT_EQ(saturating_cast<i32>(-1e10f), std::numeric_limits<i32>::min());
  EXPECT_EQ(saturating_cast<i32>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<u8>(300.0f), 255);
  EXPECT_EQ(saturating_cast<u8>(-3.0f), 0);
  EXPECT_EQ(saturating_cast<i32>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<u64>(inf), std::numeric_limits<u64>::max());
  // 9.3e18 lies just above the i64 maximum of about 9.22e18, where a plain cast would be
  // undefined.
  EXPECT_EQ(saturating_cast<i64>(9.3e18), std::numeric_limits<i64>::max());
  // The largest float below 2^31 still fits and must come through unclamped.
  EXPECT_EQ(saturating_cast<i32>(2147483520.0f), 2147483520);
}

TEST(Float, TotalOrderPutsNegativeZeroBeforeZeroAndNanLast) {
  const float nan = std::nanf("");
  // Plain < calls the two zeros equal; the total order also places NaN by its sign, negative first
  // and positive last.
  EXPECT_TRUE(total_order_less(-0.0f, 0.0f));
  EXPECT_TRUE(total_order_less(-1.0f, -0.5f));
  EXPECT_TRUE(total_order_less(std::numeric_limits<float>::infinity(), nan));
  EXPECT_TRUE(total_order_less(-nan, -std::numeric_limits<float>::infinity()));
  EXPECT_EQ(nan_min(nan, 2.0f), 2.0f);
  EXPECT_EQ(nan_max(1.0f, nan), 1.0f);
}

}  // namespace
}  // namespace talvo
