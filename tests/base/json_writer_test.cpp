/*
 * Checks the JSON text writers by exact output, then reads some of it back through the decoder.
 * The number and string functions append to a string the caller owns, while JsonObjectWriter
 * builds an object in such a string and needs close() before the text is complete. The float
 * tables pin where plain decimals give way to exponents, which differs between f32 and f64. The
 * last tests cover key order in value trees and whether written text reads back to the same value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "base/json_decode.hpp"
#include "base/json_writer.hpp"

namespace talvo {
namespace {

std::string f32_text(f32 v) {
  std::string s;
  append_json_f32(s, v);
  return s;
}
std::string f64_text(f64 v) {
  std::string s;
  append_json_f64(s, v);
  return s;
}

TEST(JsonWriter, F32Layout) {
  struct Case {
    f32 value;
    const char* text;
  };
  // The pairs around each switch fix the layout limits: 1e-6 is written out but 1e-7 takes an
  // exponent, and 1e12 is written out but 1e13 does not stay plain. Whole numbers keep a ".0", and
  // negative zero keeps its sign. JSON has no form for NaN or infinity, so these become null.
  const Case cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {12.5f, "12.5"},
      {-3.25f, "-3.25"},
      {1.0f / 3.0f, "0.33333334"},
      {0.001f, "0.001"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.2e-10f, "1.2e-10"},
      {100.0f, "100.0"},
      {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {1.5e13f, "1.5e+13"},
      {std::numeric_limits<f32>::max(), "3.4028235e+38"},
      {std::numeric_limits<f32>::denorm_min(), "1e-45"},
      {std::numeric_limits<f32>::quiet_NaN(), "null"},
      {std::numeric_limits<f32>::infinity(), "null"},
      {-std::numeric_limits<f32>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, F64Layout) {
  struct Case {
    f64 value;
    const char* text;
  };
  // The limits for f64 sit elsewhere than for f32: 1e-5 is plain and 1e-6 is not, while 1e15 is
  // plain and 1e16 is not.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {123456.789, "123456.789"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f64_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, StringEscapes) {
  std::string out;
  // Only quotes, backslashes and control bytes below 0x20 are escaped. The slash, 0x7f and the two
  // UTF-8 bytes pass through as they are.
  append_json_string(out, "q\" b\\ t\t \x1f \xC3\xA9 / \x7f \b\f\n\r \x01");
  EXPECT_EQ(out, "\"q\\\" b\\\\ t\\t \\u001f \xC3\xA9 / \x7f \\b\\f\\n\\r \\u0001\"");
  out.clear();
  // The length is given explicitly because a view made from the bare literal would end at the zero
  // byte and be empty.
  append_json_string(out, std::string_view("\0", 1));
  EXPECT_EQ(out, "\"\\u0000\"");
}

TEST(JsonWriter, IntegersAndObjects) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("type", "trade_set_coins");
  w.i64_field("vepp", -5);
  w.u64_field("big", UINT64_MAX);
  w.i64_field("min", INT64_MIN);
  w.opt_string_field("target_alias", std::nullopt);
  w.f32_field("x", 12.5f);
  w.bool_field("ok", false);
  w.close();
  EXPECT_EQ(out,
            R"({"type":"trade_set_coins","vepp":-5,"big":18446744073709551615,)"
            R"("min":-9223372036854775808,"target_alias":null,"x":12.5,"ok":false})");
}

// Bytes decide the order, not the alphabet or insertion: Z (0x5A) sorts before a (0x61), and "a"
// comes before the longer key that starts with it.
TEST(JsonWriter, ValueTreeKeysInByteOrder) {
  JsonValue v = JsonValue::object();
  v["swimming"] = 3u;
  v["bind_wound"] = 1u;
  v["Z"] = JsonValue::array({1.5, -2, nullptr, "t"});
  v["a\xC3\xA9"] = JsonValue::object();
  v["a"] = JsonValue::array();
  EXPECT_EQ(write_json_value(v), R"({"Z":[1.5,-2,null,"t"],"a":[],"a)" "\xC3\xA9" R"(":{},"bind_wound":1,"swimming":3})");
}

TEST(JsonWriter, ValueTreeRoundTripsThroughTheReader) {
  // The text has to be in the writer's own form already, with sorted keys, no spaces and 1e+300
  // with its plus sign, since the result is compared as a string.
  const char* text = R"({"a":[1,-1,0.5,1e+300,"x\ny",true,null],"b":{"c":{}}})";
  auto v = decode_json_text<JsonValue>(text);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(write_json_value(*v), text);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Found by the exhaustive walk: the shortest digits of this float
// ("7.038531e-26") read as the nearest double round to the neighbouring
// float, so the writer must spend one more digit.
TEST(JsonWriter, F32DigitsSurviveTheDoubleStep) {
  // Built from its bits so that no decimal literal is rounded on the way in; the check below
  // compares bits for the same reason.
  const f32 v = std::bit_cast<f32>(u32{0x15ae43fd});
  std::string text;
  append_json_f32(text, v);
  auto back = decode_json_text<f32>(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(std::bit_cast<u32>(*back), 0x15ae43fdu) << text;
}

}  // namespace
}  // namespace talvo
