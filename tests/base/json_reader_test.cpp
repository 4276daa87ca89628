#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace talvo {
namespace {

struct Parsed {
  BufferedDoc doc;
  DecodeResult<BufferedValue> root;
};

std::unique_ptr<Parsed> parse(std::string_view text) {
  auto p = std::make_unique<Parsed>();
  p->root = parse_json(text, p->doc);
  return p;
}

TEST(JsonReader, NumberClasses) {
  struct Case {
    const char* text;
    JsonKind kind;
  };
  const Case cases[] = {
      {"0", JsonKind::Unsigned},
      {"18446744073709551615", JsonKind::Unsigned},
      {"18446744073709551616", JsonKind::Double},
      {"-1", JsonKind::Negative},
      {"-9223372036854775808", JsonKind::Negative},
      {"-9223372036854775809", JsonKind::Double},
      {"-0", JsonKind::Double},
      {"1.0", JsonKind::Double},
      {"2e3", JsonKind::Double},
      {"1E-2", JsonKind::Double},
      {"1e-400", JsonKind::Double},  // underflow is a zero, not an error
  };
  for (const auto& c : cases) {
    auto p = parse(c.text);
    ASSERT_TRUE(p->root.has_value()) << c.text << ": " << p->root.error().to_string();
    EXPECT_EQ(p->root->kind(), c.kind) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->root->as_unsigned(), UINT64_MAX);
  EXPECT_EQ(parse("-9223372036854775808")->root->as_negative(), INT64_MIN);
  EXPECT_TRUE(std::signbit(parse("-0")->root->as_double()));
  EXPECT_EQ(parse("18446744073709551616")->root->as_double(), 18446744073709551616.0);
  EXPECT_EQ(parse("0.1")->root->as_double(), 0.1);
}

TEST(JsonReader, ObjectsKeepOrderAndRepeatedKeys) {
  auto p = parse(R"({"b":1,"a":2,"a":3,"k\"ey":"v\u00e9"})");
  ASSERT_TRUE(p->root.has_value());
  const BufferedValue v = *p->root;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v.key(0), "b");
  EXPECT_EQ(v.key(1), "a");
  EXPECT_EQ(v.key(2), "a");
  EXPECT_EQ(v.value(2).as_unsigned(), 3u);
  EXPECT_EQ(v.key(3), "k\"ey");
  EXPECT_EQ(v.value(3).text(), "v\xC3\xA9");
}

TEST(JsonReader, NestedContainers) {
  auto p = parse(R"( [1, [2, {"x": [true, false, null]}], "s", {}] )");
  ASSERT_TRUE(p->root.has_value());
  const BufferedValue v = *p->root;
  ASSERT_EQ(v.kind(), JsonKind::Array);
  ASSERT_EQ(v.size(), 4u);
  const BufferedValue inner = v.element(1).element(1).value(0);
  ASSERT_EQ(inner.size(), 3u);
  EXPECT_TRUE(inner.element(0).as_bool());
  EXPECT_FALSE(inner.element(1).as_bool());
  EXPECT_TRUE(inner.element(2).is_null());
  EXPECT_EQ(v.element(2).text(), "s");
  EXPECT_EQ(v.element(3).size(), 0u);
}

TEST(JsonReader, EscapesResolve) {
  auto p = parse(R"(["\"\\\/\b\f\n\r\t", "\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(p->root.has_value());
  EXPECT_EQ(p->root->element(0).text(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(p->root->element(1).text(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(p->root->element(2).text(), std::string_view("\0", 1));
}

// Failure texts and positions, as a table.
TEST(JsonReader, SyntaxFailures) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul1", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[\n\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {std::string("[\0]", 3), "expected value at line 1 column 2"},
      {"[1]\n\n  }", "trailing characters at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto p = parse(c.text);
    ASSERT_FALSE(p->root.has_value()) << c.text;
    EXPECT_EQ(p->root.error().to_string(), c.message) << c.text;
  }
  // Numbers with bytes after them take the word-at-a-time path; a malformed
  // one must fail there the same way.
  const Case padded[] = {
      {"[01, 2222222]", "invalid number at line 1 column 3"},
      {"[-01, 222222]", "invalid number at line 1 column 4"},
      {"[1.e5, 22222]", "invalid number at line 1 column 4"},
      {"[1., 2222222]", "invalid number at line 1 column 4"},
      {"[-x, 2222222]", "invalid number at line 1 column 3"},
      {"[1e+, 222222]", "invalid number at line 1 column 5"},
      {"[1.5e400, 22]", "number out of range at line 1 column 2"},
      {"[1234567 8, 2]", "expected `,` or `]` at line 1 column 10"},
  };
  for (const auto& c : padded) {
    auto p = parse(c.text);
    ASSERT_FALSE(p->root.has_value()) << c.text;
    EXPECT_EQ(p->root.error().to_string(), c.message) << c.text;
  }
}

TEST(JsonReader, NestingLimitIs127Levels) {
  for (const char* pair : {"[]", "{}"}) {
    auto nest = [&](int depth) {
      std::string s;
      for (int i = 0; i < depth; ++i) s += pair[0] == '[' ? "[" : (i + 1 < depth ? "{\"a\":" : "{");
      for (int i = 0; i < depth; ++i) s += pair[1];
      return s;
    };
    EXPECT_TRUE(parse(nest(127))->root.has_value()) << pair;
    auto deep = parse(nest(128));
    ASSERT_FALSE(deep->root.has_value()) << pair;
    EXPECT_EQ(deep->root.error().message, "recursion limit exceeded");
  }
  // A hostile depth must fail fast, not overflow the stack.
  auto hostile = parse(std::string(1'000'000, '['));
  ASSERT_FALSE(hostile->root.has_value());
  EXPECT_EQ(hostile->root.error().message, "recursion limit exceeded");
}

// The public conformance corpus: y_ accepted, n_ refused, i_ either way
// without crashing. It lives in a folder beside the checkout, which a
// user's clone does not have: skipped there, and failed when
// TALVO_REQUIRE_TESTDATA is set (CI's .ci/run sets it, so a runner that lost
// the folder cannot pass without reading the corpus).
TEST(JsonReader, ConformanceCorpus) {
  const std::filesystem::path dir = std::filesystem::path(TALVO_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  if (!std::filesystem::is_directory(dir)) {
    const char* required = std::getenv("TALVO_REQUIRE_TESTDATA");
    if (required != nullptr && *required != '\0' && std::string_view(required) != "0") {
      FAIL() << "TALVO_REQUIRE_TESTDATA is set and there is no JSON conformance corpus at "
             << std::filesystem::absolute(dir);
    }
    GTEST_SKIP() << "no JSON conformance corpus at " << std::filesystem::absolute(dir)
                 << " (json-test-suite/test_parsing of the public corpus, in ../shared/testdata beside the checkout)";
  }
  int counted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    auto p = parse(text);
    ++counted;
    if (name.starts_with("y_")) {
      EXPECT_TRUE(p->root.has_value()) << name << ": " << p->root.error().to_string();
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(p->root.has_value()) << name;
    }
  }
  EXPECT_GT(counted, 300);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Hostile sizes: none may crash, hang or read past the end.
TEST(JsonReader, HugeInputsFailOrParseCleanly) {
  struct Case {
    std::string text;
    const char* message;  // nullptr: parses
  };
  const std::string many_zeros(200'000, '0');
  const Case cases[] = {
      {"1" + many_zeros, "number out of range at line 1 column 1"},
      {"-1" + many_zeros, "number out of range at line 1 column 1"},
      {"0." + many_zeros + "1", nullptr},
      {"1e99999999999999999999", "number out of range at line 1 column 1"},
      {"1e-99999999999999999999", nullptr},
      {"0e99999999999999999999", nullptr},
      {"\"" + std::string(1'000'000, 'a') + "\"", nullptr},
      {"\"" + std::string(1'000'000, 'a'), "EOF while parsing a string at line 1 column 1000001"},
      {"[" + std::string(100'000, ' ') + "1,", "EOF while parsing a value at line 1 column 100003"},
      {std::string("\"\\u00"), "EOF while parsing a string at line 1 column 5"},
      {std::string("\"\\ud800\\u"), "EOF while parsing a string at line 1 column 9"},
      {std::string("\"\xE2\x82\"", 4), "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& c : cases) {
    BufferedDoc doc;
    auto root = parse_json(c.text, doc);
    if (c.message) {
      ASSERT_FALSE(root.has_value()) << c.text.substr(0, 40);
      EXPECT_EQ(root.error().to_string(), c.message) << c.text.substr(0, 40);
    } else {
      EXPECT_TRUE(root.has_value()) << c.text.substr(0, 40) << ": " << root.error().to_string();
    }
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Short decimals take a one-step conversion; every number must still give
// exactly the double from_chars gives, on both sides of the step's limits
// (2^53 digits, 19 digits, 10^±22).
TEST(JsonReader, DecimalsMatchFromChars) {
  std::vector<std::string> texts = {
      "0.0", "-0.0", "0.1", "0.5", "1.5", "-2.25", "3.14159", "1e22", "1e23", "1e-22", "1e-23",
      "9007199254740992.0", "9007199254740993.0", "9007199254740991e1", "9007199254740993e-5",
      "1234567890123456789.0", "12345678901234567890.0", "0.1234567890123456789", "0.12345678901234567891",
      "0.000000000000000000001", "0.0000000000000000000000001", "4.9e-324", "2.2250738585072014e-308",
      "1.7976931348623157e308", "123456789e-22", "123456789e-30", "0.30000000000000004", "1765630000.125",
      "-1e-7", "1E+5", "1e+022", "5e-1", "100e-2", "7.038531e-26", "1.00000000000000011102230246251565404236316680908203125",
  };
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 5000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 20);
    const std::string sign = (rng() & 1) ? "-" : "";
    std::string d;
    for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + rng() % 10);
    while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
    const std::size_t point = rng() % (d.size() + 1);
    std::string t;
    if (rng() % 4 == 0) t = sign + "0." + std::string(rng() % 25, '0') + d;
    else if (point == 0 || point == d.size()) t = sign + d + ".0";
    else t = sign + d.substr(0, point) + "." + d.substr(point);
    if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    double want = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), want);
    ASSERT_EQ(res.ec, std::errc()) << t;
    // Alone (too near the end for eight bytes at once) and inside a list,
    // where every digit run can be read a word at a time.
    for (const std::string& text : {t, "[" + t + ",1,2,3,4,5,6,7]"}) {
      auto p = parse(text);
      ASSERT_TRUE(p->root.has_value()) << text;
      const BufferedValue v = text[0] == '[' ? p->root->element(0) : *p->root;
      ASSERT_EQ(v.kind(), JsonKind::Double) << text;
      EXPECT_EQ(std::bit_cast<u64>(v.as_double()), std::bit_cast<u64>(want)) << text;
    }
  }
}

// Numbers read as f32 (short decimals take their own path) give the f32
// nearest the correctly rounded double, bit for bit, and stop after the
// number. Short decimals are drawn at random and as the decimals nearest
// the midpoints between adjacent f32 values, where a rounding error would
// show first.
TEST(JsonReader, F32ReadsMatchTheDoubleRoundedToF32) {
  std::vector<std::string> texts = {
      "0.0", "-0.0", "0.1", "0.5", "-2.25", "1800.000", "0.12300", "16777215.0", "1677721.5", "1677721.6",
      "8388608.5", "8388609.5", "16777217.0", "0.0000001", "9.9999999", "1234567.1234567", "0.00000001",
      "3.4028235e38", "3.5e38", "1e-46", "-1e-46", "1.4e-45", "0", "-0", "7", "-7", "16777217", "-16777217",
      "18446744073709551615", "-9223372036854775808", "1e7", "1.5E-3", "123456789012345678901234567890.5",
      // f32 midpoints exactly: ties to even, which a product near them can miss
      "1537389.56250", "6097992.25000", "-884840.65625",
  };
  std::mt19937_64 rng(20261215);
  auto decimal = [](u64 d, int m) {
    u64 scale = 1;
    for (int k = 0; k < m; ++k) scale *= 10;
    std::string frac = std::to_string(d % scale);
    return std::to_string(d / scale) + "." + std::string(static_cast<std::size_t>(m) - frac.size(), '0') + frac;
  };
  for (int i = 0; i < 20000; ++i) {
    const int m = 1 + static_cast<int>(rng() % 7);
    const std::string sign = (rng() & 1) ? "-" : "";
    texts.push_back(sign + decimal(rng() % (u64{1} << 24), m));
  }
  for (int i = 0; i < 20000; ++i) {
    const int m = 1 + static_cast<int>(rng() % 7);
    const double scale = std::pow(10.0, m);
    const double top = static_cast<double>(u64{1} << 24) / scale;
    const auto f = static_cast<f32>(std::ldexp(static_cast<double>(rng() >> 11), -53) * top);
    const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
    const auto near = static_cast<i64>(std::floor(mid * scale));
    for (i64 d = near - 1; d <= near + 2; ++d) {
      if (d >= 0 && d < (i64{1} << 24)) texts.push_back(decimal(static_cast<u64>(d), m));
    }
  }
  for (const auto& t : texts) {
    double wide = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), wide);
    ASSERT_EQ(res.ec, std::errc()) << t;
    const auto want = static_cast<f32>(wide);
    for (const std::string& text : {t, t + ",1,2,3,4,5,6,7]"}) {
      BufferedDoc doc;
      JsonParser parser(text, doc);
      f32 got = 0;
      ASSERT_TRUE(parser.read_f32(got)) << text;
      EXPECT_EQ(std::bit_cast<u32>(got), std::bit_cast<u32>(want)) << text;
      EXPECT_EQ(parser.position(), t.size()) << text;
    }
  }
  for (const std::string_view text : {"\"1.5\"", "true", "null", "[1.5]", "-", "01.5", "1.", ".5", "1.5e", "-.5"}) {
    BufferedDoc doc;
    JsonParser parser(text, doc);
    f32 got = 0;
    EXPECT_FALSE(parser.read_f32(got)) << text;
  }
}

// The short integer path takes one to seven digits and leaves every other
// form, cursor unmoved, to read_scalar; what it takes read_scalar agrees with.
TEST(JsonReader, ShortIntegersAgreeWithTheScalarRead) {
  struct Case {
    std::string_view text;
    bool taken;
    bool negative;
    u64 magnitude;
  };
  const Case cases[] = {
      {"0", true, false, 0},          {"7", true, false, 7},
      {"-7", true, true, 7},          {"1234567", true, false, 1234567},
      {"-1234567", true, true, 1234567}, {" \n\t42", true, false, 42},
      {"12345678", false, false, 0},  {"-0", false, false, 0},
      {"01", false, false, 0},        {"1.0", false, false, 0},
      {"1e2", false, false, 0},       {"1E2", false, false, 0},
      {"-", false, false, 0},         {"", false, false, 0},
      {"true", false, false, 0},      {"\"5\"", false, false, 0},
      {"-a", false, false, 0},
  };
  for (const auto& c : cases) {
    for (const std::string& text : {std::string(c.text), std::string(c.text) + ",1,2,3,4,5,6,7]"}) {
      BufferedDoc doc;
      JsonParser parser(text, doc);
      bool negative = false;
      u64 magnitude = 0;
      const bool lone = text.size() == c.text.size();
      const bool taken = parser.read_short_integer(negative, magnitude);
      // Alone, a number has fewer than eight bytes after its sign.
      EXPECT_EQ(taken, c.taken && !lone) << text;
      if (!taken) {
        EXPECT_EQ(parser.position(), text.find_first_not_of(" \n\t") == std::string::npos
                                         ? text.size() : text.find_first_not_of(" \n\t")) << text;
        continue;
      }
      EXPECT_EQ(negative, c.negative) << text;
      EXPECT_EQ(magnitude, c.magnitude) << text;
      BufferedDoc doc2;
      JsonParser scalar(text, doc2);
      JsonKind kind{};
      u64 payload = 0;
      std::string_view unused;
      ASSERT_TRUE(scalar.read_scalar(kind, payload, unused)) << text;
      EXPECT_EQ(kind, negative ? JsonKind::Negative : JsonKind::Unsigned) << text;
      EXPECT_EQ(payload, negative ? u64{0} - magnitude : magnitude) << text;
      EXPECT_EQ(parser.position(), scalar.position()) << text;
    }
  }
}

TEST(JsonReader, BooleansReadAtTheCursor) {
  struct Case {
    std::string_view text;
    std::optional<bool> value;  // none: refused
    std::size_t end;
  };
  const Case cases[] = {
      {"true", true, 4},   {"false", false, 5}, {" true,", true, 5}, {"\nfalse}", false, 6},
      {"tru", std::nullopt, 0},  {"fals", std::nullopt, 0}, {"True", std::nullopt, 0},
      {"null", std::nullopt, 0}, {"1", std::nullopt, 0},    {"\"true\"", std::nullopt, 0},
      {"", std::nullopt, 0},     {"trUe", std::nullopt, 0}, {"falsE", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    BufferedDoc doc;
    JsonParser parser(c.text, doc);
    bool got = !c.value.value_or(false);
    ASSERT_EQ(parser.read_bool(got), c.value.has_value()) << c.text;
    if (c.value) {
      EXPECT_EQ(got, *c.value) << c.text;
      EXPECT_EQ(parser.position(), c.end) << c.text;
    }
  }
}

// Integers of every length from 1 to 20 digits, alone and followed by more
// text, keep their kind and value.
TEST(JsonReader, IntegersOfEveryLength) {
  std::mt19937_64 rng(20261214);
  for (int digits = 1; digits <= 20; ++digits) {
    for (int round = 0; round < 50; ++round) {
      std::string d(1, static_cast<char>('1' + rng() % 9));
      while (static_cast<int>(d.size()) < digits) d += static_cast<char>('0' + rng() % 10);
      const bool negative = rng() & 1;
      const std::string t = (negative ? "-" : "") + d;
      for (const std::string& text : {t, "[" + t + ",12345678]"}) {
        auto p = parse(text);
        ASSERT_TRUE(p->root.has_value()) << text;
        const BufferedValue v = text[0] == '[' ? p->root->element(0) : *p->root;
        u64 magnitude = 0;
        const auto res = std::from_chars(d.data(), d.data() + d.size(), magnitude);
        if (res.ec != std::errc() || (negative && magnitude > (u64{1} << 63))) {
          EXPECT_EQ(v.kind(), JsonKind::Double) << text;
        } else if (negative) {
          ASSERT_EQ(v.kind(), JsonKind::Negative) << text;
          EXPECT_EQ(u64{0} - static_cast<u64>(v.as_negative()), magnitude) << text;
        } else {
          ASSERT_EQ(v.kind(), JsonKind::Unsigned) << text;
          EXPECT_EQ(v.as_unsigned(), magnitude) << text;
        }
      }
    }
  }
}

// Strings are scanned in blocks: a stop byte (quote, escape, control byte,
// non-ASCII) must be found at every offset of a block and across blocks.
TEST(JsonReader, StringStopsAtEveryOffset) {
  // The tree views its text: each text is kept while its result is read.
  auto ok = [](const std::string& text, const std::string& want) {
    auto p = parse(text);
    ASSERT_TRUE(p->root.has_value()) << p->root.error().to_string();
    EXPECT_EQ(p->root->text(), want);
  };
  auto fails = [](const std::string& text, const std::string& want) {
    auto p = parse(text);
    ASSERT_FALSE(p->root.has_value());
    EXPECT_EQ(p->root.error().to_string(), want);
  };
  for (std::size_t at = 0; at < 70; ++at) {
    const std::string pad(at, 'a');
    SCOPED_TRACE("offset " + std::to_string(at));
    ok("\"" + pad + "\"", pad);
    ok("\"" + pad + "\\n" + pad + "\"", pad + "\n" + pad);
    ok("\"" + pad + "\xC3\xA9" + pad + "\"", pad + "\xC3\xA9" + pad);
    const std::string col = std::to_string(at + 2);
    fails("\"" + pad + "\x01" + pad + "\"",
          "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + col);
    fails("\"" + pad + "\xFF" + pad + "\"", "invalid unicode code point at line 1 column " + col);
    fails("\"" + pad, "EOF while parsing a string at line 1 column " + std::to_string(at + 1));
  }
}

// One doc reused across documents gives each document exactly what a fresh
// doc gives, after large and small ones and after failures.
TEST(JsonReader, ReusedDocMatchesFreshDoc) {
  std::string big = "[";
  for (int i = 0; i < 500; ++i) big += (i ? "," : "") + std::string(R"({"k":[1,-2,3.5,"t\u00e9"],"n":null})");
  big += "]";
  const std::string texts[] = {big, R"({"a":{"b":[true,false]},"c":"x\"y"})", "[1,", big, "7", R"(["é",{"":[]}])"};
  BufferedDoc reused;
  for (const auto& t : texts) {
    BufferedDoc fresh;
    auto a = parse_json(t, reused);
    auto b = parse_json(t, fresh);
    ASSERT_EQ(a.has_value(), b.has_value()) << t.substr(0, 40);
    if (!a) {
      EXPECT_EQ(a.error(), b.error());
      continue;
    }
    // Compare the trees through their descriptions and texts, node by node.
    std::function<void(BufferedValue, BufferedValue)> same = [&](BufferedValue x, BufferedValue y) {
      ASSERT_EQ(x.kind(), y.kind());
      EXPECT_EQ(x.describe(), y.describe());
      if (x.kind() == JsonKind::Array) {
        ASSERT_EQ(x.size(), y.size());
        for (u32 i = 0; i < x.size(); ++i) same(x.element(i), y.element(i));
      } else if (x.kind() == JsonKind::Object) {
        ASSERT_EQ(x.size(), y.size());
        for (u32 i = 0; i < x.size(); ++i) {
          EXPECT_EQ(x.key(i), y.key(i));
          same(x.value(i), y.value(i));
        }
      }
    };
    same(*a, *b);
  }
}

// A string's length is held in 32 bits: one byte more is refused, not cut to
// its low bits. The text is a view of one small buffer mapped again and
// again, so the test needs 4 GiB of address space but little memory.
TEST(JsonReader, RefusesStringsLongerThan32BitLengths) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::size_t content = std::size_t{1} << 32;  // one byte over the limit
  const std::size_t total = content + 2;
  const std::size_t chunks = (total + kChunk - 1) / kChunk;
  const int fd = memfd_create("json_long_string", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kChunk)), 0);
  {
    const std::string fill(kChunk, 'a');
    ASSERT_EQ(pwrite(fd, fill.data(), fill.size(), 0), static_cast<ssize_t>(fill.size()));
  }
  void* region = mmap(nullptr, chunks * kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  auto* base = static_cast<char*>(region);
  bool mapped = true;
  for (std::size_t i = 0; i < chunks && mapped; ++i) {
    // Private, writable maps: only the two pages given quotes get copied.
    mapped = mmap(base + i * kChunk, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
  }
  close(fd);
  ASSERT_TRUE(mapped);
  base[0] = '"';
  base[total - 1] = '"';
  BufferedDoc doc;
  auto root = parse_json(std::string_view(base, total), doc);
  munmap(region, chunks * kChunk);
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().to_string(), "length exceeds 4294967295 bytes while parsing a string at line 1 column 1");
}

// Each level takes room for its nodes when its first node comes, less at
// each deeper level: however deep the text, the doc holds a small multiple
// of it, not a text's worth per level.
TEST(JsonReader, DeepTextsTakeASmallMultipleOfTheirSize) {
  const auto nested = [](std::string_view open, std::string_view close, std::size_t levels, std::size_t pad) {
    std::string s = "[\"" + std::string(pad, 'p') + "\",";
    for (std::size_t i = 0; i < levels; ++i) s += open;
    s += '0';
    for (std::size_t i = 0; i < levels; ++i) s += close;
    return s + "]";
  };
  const std::string texts[] = {
      nested("[", "]", kJsonMaxDepth - 1, 1 << 20),
      nested("{\"k\":", "}", kJsonMaxDepth - 1, 1 << 20),
      nested("[1,", "]", kJsonMaxDepth - 1, 1 << 20),
      nested("[", "]", 8, 1 << 20),
  };
  for (const auto& t : texts) {
    BufferedDoc doc;
    ASSERT_TRUE(parse_json(t, doc).has_value()) << t.substr(t.size() - 40);
    EXPECT_LT(doc.capacity_bytes(), 3 * t.size() + (64 << 10)) << t.substr(t.size() - 40);
  }
}

// Values read and dropped one at a time (as a record read straight from the
// text skips or buffers one field) leave none of their nodes behind.
TEST(JsonReader, DroppedValuesLeaveNoNodesBelow) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::string(R"([1,{"a":[2,[3]],"b":{}},[],"t"])");
  text += "]";
  BufferedDoc doc;
  JsonParser p(text, doc);
  ASSERT_TRUE(p.open_container('['));
  int values = 0;
  std::size_t held = 0;  // after the first value
  for (bool first = true;; first = false) {
    bool end = false;
    ASSERT_TRUE(p.next_item(first, ']', end));
    if (end) break;
    BufferedValue v;
    ASSERT_TRUE(p.value_node(v));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v.element(1).value(0).element(1).element(0).as_unsigned(), 3u);
    p.drop_value();
    if (values++ == 0) held = doc.capacity_bytes();
  }
  EXPECT_EQ(values, 20000);
  EXPECT_EQ(doc.capacity_bytes(), held);
}

}  // namespace
}  // namespace talvo
