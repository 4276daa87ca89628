#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
// without crashing.
TEST(JsonReader, ConformanceCorpus) {
  const std::filesystem::path dir = std::filesystem::path(TALVO_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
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
