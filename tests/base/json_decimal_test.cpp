// Decimal to double: the reader's own conversion must give the correctly
// rounded double for every number it accepts, the same as strtod.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/json_decimal.hpp"
#include "base/json_reader.hpp"

namespace talvo {
namespace {

u64 bits_of(double v) { return std::bit_cast<u64>(v); }

// strtod is correctly rounded (ties to even) and tells overflow apart.
double reference(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::optional<double> parsed(const std::string& text) {
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  if (!root) return std::nullopt;
  switch (root->kind()) {
    case JsonKind::Double: return root->as_double();
    case JsonKind::Unsigned: return static_cast<double>(root->as_unsigned());
    case JsonKind::Negative: return static_cast<double>(root->as_negative());
    default: return std::nullopt;
  }
}

// Numbers where a conversion that is nearly right goes wrong: exact ties,
// one past a tie, the ends of the normal and subnormal ranges, long
// mantissas and exponents far out.
TEST(JsonDecimal, HardCasesMatchStrtod) {
  const char* const cases[] = {
      // ties between neighbours, and one unit either side
      "9007199254740993.0", "9007199254740995.0", "9007199254740993.00000000001", "9007199254740992.99999999999",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203126",
      "1.00000000000000011102230246251565404236316680908203124", "2.0000000000000002220446049250313080847263336181640625",
      "4503599627370496.5", "4503599627370497.5", "18014398509481993e0", "18014398509481995e0",
      "0.500000000000000166533453693773481063544750213623046875", "1e23", "8.98846567431158e307",
      "5e-1", "2.5e-1", "1.25", "0.125", "12345678901234567e-17",
      // subnormals and the bottom of the range
      "4.9406564584124654e-324", "5e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-324",
      "2e-323", "3.0540412816719e-311", "2.2250738585072011e-308", "2.2250738585072012e-308",
      "2.2250738585072014e-308", "2.225073858507201136057409796709131975934819546351645648e-308",
      "1e-400", "-1e-400", "0.0000000000000000000000000000000000000000000001e-300",
      // the top of the range
      "1.7976931348623157e308", "1.7976931348623158e308", "179769313486231570000000000000000000000e270",
      "1e308", "9.999999999999999e307",
      // 17 to 19 significant digits and more
      "0.30000000000000004", "0.1000000000000000055511151231257827", "1234567890123456789e-10",
      "9999999999999999999e-5", "9999999999999999999e288", "1844674407370955161.5", "18446744073709551615.0",
      "123456789012345678901234567890e-20", "7.038531e-26", "3.14159265358979323846264338327950288",
      "2.718281828459045235360287471352662497757", "1.1920928955078125e-07", "3.4028234663852886e38",
      // zeros and signs
      "0", "0.0", "-0", "-0.0", "-0e10", "0e-10", "0e999", "-0.000000e-99999",
      // exponents at the edges of the table and past them
      "1e-342", "1e-343", "12345678901234567e-360", "1e-22", "1e22", "1e-23", "4e22", "123e-22",
      "1e-307", "1e-308", "1e-309", "17976931348623157e292", "-123.456e-300", "0.000001e-301",
  };
  for (const char* text : cases) {
    const double want = reference(text);
    const auto got = parsed(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(bits_of(*got), bits_of(want)) << text << ": " << *got << " vs " << want;
    // The same inside a list, where the word-at-a-time paths can read on.
    BufferedDoc doc;
    const std::string list = "[" + std::string(text) + ",1,2,3,4,5,6,7,8,9]";
    auto root = parse_json(list, doc);
    ASSERT_TRUE(root.has_value()) << list;
    const BufferedValue v = root->element(0);
    const double in_list = v.kind() == JsonKind::Double ? v.as_double() : static_cast<double>(v.as_unsigned());
    EXPECT_EQ(bits_of(in_list), bits_of(want)) << list;
  }
}

TEST(JsonDecimal, OverflowFailsTheParse) {
  for (const char* text : {"1.7976931348623159e308", "1e309", "-1e309", "18e307", "1e99999"}) {
    EXPECT_TRUE(std::isinf(reference(text))) << text;
    EXPECT_FALSE(parsed(text).has_value()) << text;
  }
}

// The wide step against strtod over random mantissas and powers of ten
// (fixed seed). Where it answers it must be exact; it may decline only
// rarely inside the normal range, or the fast path is not one.
TEST(JsonDecimal, WideStepMatchesStrtodOverRandomInputs) {
  std::mt19937_64 rng(60061);
  int answered = 0;
  int declined_normal = 0;
  int normal = 0;
  for (int i = 0; i < 200000; ++i) {
    u64 digits = 0;
    switch (i % 4) {
      case 0: digits = rng(); break;                                   // up to 20 digits
      case 1: digits = rng() >> (rng() % 64); break;                   // every length
      case 2: digits = rng() % 100000000000000000ULL; break;           // 17 digits
      default: {                                                       // multiples of powers of five: exact values and ties
        digits = 1 + rng() % 9;
        for (int k = static_cast<int>(rng() % 27); k > 0; --k) digits *= 5;
        break;
      }
    }
    if (digits == 0) digits = 1;
    const int exp10 = static_cast<int>(rng() % 700) - 350;
    char text[64];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), exp10);
    const double want = reference(text);
    const bool in_normal = std::isnormal(want) && exp10 > -300 && exp10 < 280;
    normal += in_normal ? 1 : 0;
    const auto got = decimal_to_double_wide(digits, exp10);
    if (!got) {
      declined_normal += in_normal ? 1 : 0;
      continue;
    }
    ++answered;
    ASSERT_EQ(bits_of(*got), bits_of(want)) << text;
  }
  EXPECT_GT(answered, 150000);
  EXPECT_LT(declined_normal, normal / 50) << "of " << normal;
}

// Both steps together, through the reader's text: random numbers of every
// length and exponent, written with a point, an exponent or both.
TEST(JsonDecimal, ReaderMatchesStrtodOverRandomTexts) {
  std::mt19937_64 rng(60062);
  for (int i = 0; i < 40000; ++i) {
    const int length = 1 + static_cast<int>(rng() % 22);
    std::string d(1, static_cast<char>('1' + rng() % 9));
    while (static_cast<int>(d.size()) < length) d += static_cast<char>('0' + rng() % 10);
    const std::size_t point = 1 + rng() % d.size();
    std::string text = (rng() & 1) ? "-" : "";
    text += d.substr(0, point);
    if (point < d.size() || rng() % 2) text += "." + (point < d.size() ? d.substr(point) : std::string("0"));
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 660) - 340);
    const double want = reference(text);
    const auto got = parsed(text);
    if (std::isinf(want)) {
      EXPECT_FALSE(got.has_value()) << text;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(bits_of(*got), bits_of(want)) << text;
  }
}

// The one-pass path for short decimals: every split of up to 8 integer
// digits and up to 15 fraction digits, with room after the number for
// word-at-a-time reads and without, must agree with strtod.
TEST(JsonDecimal, ShortDecimalsAtEverySplit) {
  std::mt19937_64 rng(60063);
  for (int whole = 1; whole <= 8; ++whole) {
    for (int fraction = 1; fraction <= 15; ++fraction) {
      for (int round = 0; round < 20; ++round) {
        std::string t = (round % 2) ? "-" : "";
        t += (round % 3 == 0) ? '0' : static_cast<char>('1' + rng() % 9);
        if (t.back() != '0') {
          for (int k = 1; k < whole; ++k) t += static_cast<char>('0' + rng() % 10);
        }
        t += '.';
        for (int k = 0; k < fraction; ++k) t += static_cast<char>('0' + rng() % 10);
        const u64 want = bits_of(reference(t));
        for (const std::string& text : {t, t + std::string(16, ' '), t + ",", "[" + t + ",1234567890123456]"}) {
          BufferedDoc doc;
          auto root = parse_json(text, doc);
          if (text.back() == ',') {
            EXPECT_FALSE(root.has_value()) << text;
            continue;
          }
          ASSERT_TRUE(root.has_value()) << text;
          const BufferedValue v = text[0] == '[' ? root->element(0) : *root;
          ASSERT_EQ(v.kind(), JsonKind::Double) << text;
          EXPECT_EQ(bits_of(v.as_double()), want) << text;
        }
      }
    }
  }
}

// Numbers that the one-pass path must hand on rather than misread.
TEST(JsonDecimal, ShortPathLeavesOddShapesToTheFullReader) {
  struct Case {
    const char* text;
    bool parses;
  };
  const Case cases[] = {
      {"[1.,2]", false},         {"[01.5,2]", false},        {"[1.5e3,2222222222]", true},
      {"[1.5E-3,222222222]", true}, {"[-0.0,22222222222222]", true}, {"[-.5,222222222222222]", false},
      {"[12345678.5,22222222]", true}, {"[1.234567890123456789,2]", true}, {"[-,2222222222222222]", false},
      {"[1234567,222222222222]", true}, {"[0.5.5,22222222222222]", false},
  };
  for (const auto& c : cases) {
    BufferedDoc doc;
    auto root = parse_json(c.text, doc);
    ASSERT_EQ(root.has_value(), c.parses) << c.text;
    if (!c.parses) continue;
    const std::string first = std::string(c.text).substr(1, std::string(c.text).find(',') - 1);
    const BufferedValue v = root->element(0);
    const double got = v.kind() == JsonKind::Double ? v.as_double() : static_cast<double>(v.as_unsigned());
    EXPECT_EQ(bits_of(got), bits_of(reference(first))) << c.text;
  }
}

}  // namespace
}  // namespace talvo
