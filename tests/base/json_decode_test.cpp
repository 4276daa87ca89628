/*
 * Checks how JSON turns into typed values and records, comparing whole failure messages rather
 * than just success or failure. The records at the top each have a JsonRecord specialisation
 * listing key, member and presence. The order of that list sets both the position a key lookup
 * returns and the element order of the array form. Later tests start from raw text, where the same
 * messages also carry a line and column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_decode.hpp"
#include "support/json_decode_helpers.hpp"

namespace talvo {

// Small records standing in for the wire records: every presence word, an
// alias key, a "usize" field, a nested record list.
struct Ping {
  u32 seq = 0;
  u64 client_ts_us = 0;
  u32 online_peers = 0;
};
template <>
struct JsonRecord<Ping> {
  static constexpr std::string_view name = "struct variant ServerWsMsg::Pong";
  // The order here is also the order of the array form: `[5,1000,2]` puts 2 in online_peers. With
  // each field defaulted, `[]` decodes too and leaves all three at 0.
  static constexpr auto fields = std::tuple{
      field("seq", &Ping::seq, Presence::Default),
      field("client_ts_us", &Ping::client_ts_us, Presence::Default),
      field("online_peers", &Ping::online_peers, Presence::Default),
  };
};

struct Entry {
  std::string alias;
  i64 score = 0;
  std::optional<std::string> detail;
  // Not zero, so a test can tell a default taken from this initialiser apart from a zeroed member.
  u32 level = 7;
  std::optional<u64> slot;
  std::vector<std::string> tags;
  JsonValue extra;
};
template <>
struct JsonRecord<Entry> {
  static constexpr std::string_view name = "struct Entry";
  // Seven fields at positions 0 to 6, so a lookup that returns 7 found no match. An alias shares
  // its field's position: "detail" and "wave_or_metric" both give 2. `slot` may be absent as a
  // key, but an array must be long enough to hold it. usize() changes the type named in its
  // errors, which say `usize` although the member is a u64.
  static constexpr auto fields = std::tuple{
      field("alias", &Entry::alias),
      field("score", &Entry::score),
      field("wave_or_metric", &Entry::detail, Presence::Optional).alias("detail"),
      field("level", &Entry::level, Presence::Default),
      field("slot", &Entry::slot, Presence::OptionalElementRequired).usize(),
      field("tags", &Entry::tags, Presence::Default),
      field("extra", &Entry::extra, Presence::Default),
  };
};

struct Board {
  u8 level = 0;
  // Nests one record in another, so a failure inside an entry can be seen coming out of the outer
  // decode.
  std::vector<Entry> entries;
};
template <>
struct JsonRecord<Board> {
  static constexpr std::string_view name = "struct Board";
  static constexpr auto fields = std::tuple{
      field("level", &Board::level),
      field("entries", &Board::entries),
  };
};

struct Single {
  std::string text;
};
template <>
struct JsonRecord<Single> {
  // Messages quote this text as it stands, so it need not match the C++ type: `[]` fails with
  // "expected struct variant ServerWsMsg::SystemNotice with 1 element".
  static constexpr std::string_view name = "struct variant ServerWsMsg::SystemNotice";
  static constexpr auto fields = std::tuple{field("text", &Single::text)};
};

// Keys that share a length and a first byte, and an alias of another
// length: each text selects exactly its own field.
struct Crowd {
  u32 ab = 0, ac = 0, bc = 0, b = 0, abc = 0;
};
template <>
struct JsonRecord<Crowd> {
  static constexpr std::string_view name = "struct Crowd";
  // Positions are ab 0, ac 1, bc 2, b 3 and abc 4. The alias "bcd" also gives 2, although it has
  // the length of "abc".
  static constexpr auto fields = std::tuple{
      field("ab", &Crowd::ab, Presence::Default),  field("ac", &Crowd::ac, Presence::Default),
      field("bc", &Crowd::bc, Presence::Default).alias("bcd"), field("b", &Crowd::b, Presence::Default),
      field("abc", &Crowd::abc, Presence::Default),
  };
};

namespace {

using test::decode;
using test::failure;

// Two uses: check_integer_cases takes an empty `expected` as "must decode", while the record
// failure tables compare it directly with what failure() returns, so rows there need a real
// message.
struct ValueCase {
  const char* json;
  const char* expected;  // failure text, or "" when it decodes
};

template <class I>
void check_integer_cases(std::initializer_list<ValueCase> cases) {
  for (const auto& c : cases) {
    auto r = decode<I>(c.json);
    if (*c.expected == '\0') {
      // The streamed part runs just when the check fails, so error() is not called on a result
      // that holds a value.
      EXPECT_TRUE(r.has_value()) << c.json << ": " << r.error().to_string();
    } else {
      ASSERT_FALSE(r.has_value()) << c.json;
      EXPECT_EQ(r.error().to_string(), c.expected) << c.json;
    }
  }
}

// Two kinds of refusal: a JSON integer outside the range is an "invalid value", while another kind
// of value is an "invalid type". Form decides, not worth: `7.0` is refused as a floating point
// number, and so is `-0`.
TEST(JsonTypedReaders, IntegerRanges) {
  check_integer_cases<u32>({
      {"4294967295", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"7.0", "invalid type: floating point `7.0`, expected u32"},
      {"-0", "invalid type: floating point `-0.0`, expected u32"},
      {"2.5", "invalid type: floating point `2.5`, expected u32"},
      {"\"7\"", "invalid type: string \"7\", expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
      {"{}", "invalid type: map, expected u32"},
  });
  check_integer_cases<u8>({{"255", ""}, {"256", "invalid value: integer `256`, expected u8"}});
  check_integer_cases<i32>({
      {"-2147483648", ""},
      {"2147483647", ""},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
  });
  // One above the maximum still fits a u64, so it stays an integer and the range error quotes its
  // exact digits. One below the minimum fits no 64-bit integer, so it becomes a double and fails
  // as a type error with a rounded number.
  check_integer_cases<i64>({
      {"9223372036854775807", ""},
      {"-9223372036854775808", ""},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e18`, expected i64"},
  });
  check_integer_cases<u64>({
      {"18446744073709551615", ""},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u64"},
  });
}

TEST(JsonTypedReaders, FloatsAndOthers) {
  EXPECT_EQ(decode<f32>("1").value(), 1.0f);
  // 1e39 is a finite double but above the largest f32, about 3.4e38. Narrowing it gives infinity,
  // not an error.
  EXPECT_EQ(decode<f32>("1e39").value(), std::numeric_limits<f32>::infinity());
  EXPECT_EQ(decode<f32>("-1e39").value(), -std::numeric_limits<f32>::infinity());
  // -0 equals 0 when compared, so the sign bit has to be checked separately.
  const f32 negzero = decode<f32>("-0").value();
  EXPECT_TRUE(negzero == 0.0f && std::signbit(negzero));
  // 16777217 is 2^24 + 1, halfway between the f32 values 16777216 and 16777218. The tie goes to
  // the even one, 16777216.
  EXPECT_EQ(decode<f32>("16777217").value(), 16777216.0f);
  EXPECT_EQ(failure<f32>("null"), "invalid type: null, expected f32");
  EXPECT_EQ(failure<f32>("\"1.5\""), "invalid type: string \"1.5\", expected f32");
  EXPECT_FALSE(decode<std::optional<f32>>("null").value().has_value());

  EXPECT_EQ(failure<bool>("0"), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(failure<bool>("\"true\""), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(failure<std::string>("null"), "invalid type: null, expected a string");
  // failure() gives "<decoded>" when the input is accepted, so this row shows that the escapes
  // parse, not what they become.
  EXPECT_EQ(failure<std::string>("\"a\\\"b\\n\""), "<decoded>");
  EXPECT_EQ(failure<std::vector<std::string>>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(failure<std::vector<std::string>>("[\"a\", 1]"), "invalid type: integer `1`, expected a string");
  EXPECT_TRUE(decode<std::vector<std::string>>("[]").value().empty());
  EXPECT_EQ(failure<i32>("1e300"), "invalid type: floating point `1e300`, expected i32");
}

TEST(JsonTypedReaders, FoundTextEscapesTheString) {
  EXPECT_EQ(failure<u8>(R"("a\"b\\c\nd\u0001")"),
            "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\", expected u8");
}

TEST(JsonValueConversion, LastKeyWinsAndKeysSortByBytes) {
  const JsonValue v = decode<JsonValue>(R"({"b":1,"a":2,"a":3,"ab":[5,-5,5.0,null],"B":{}})").value();
  ASSERT_TRUE(v.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  // Byte order puts "B" (0x42) before "a" (0x61), and "a" before the longer "ab". The repeated "a"
  // leaves a single entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_EQ(v["a"].get<u64>(), 3u);
  const JsonValue& arr = v["ab"];
  EXPECT_TRUE(arr[0].is_number_unsigned());
  // Both halves matter: -5 must count as an integer and must not count as unsigned. The 5.0 after
  // it stays a float although its value is whole.
  EXPECT_TRUE(arr[1].is_number_integer() && !arr[1].is_number_unsigned());
  EXPECT_TRUE(arr[2].is_number_float());
  EXPECT_TRUE(arr[3].is_null());
  EXPECT_TRUE(decode<JsonValue>("null").value().is_null());
}

TEST(JsonRecordObjectForm, FieldsDefaultsAndUnknownKeys) {
  // "Seq" and "seq " are unknown keys, so their 9 neither replaces the 5 nor counts as a
  // duplicate. The nested value under "extra" has to be skipped whole.
  const Ping p = decode<Ping>(R"({"seq":5,"extra":{"a":[1,{"b":null}]},"Seq":9,"seq ":9})").value();
  EXPECT_EQ(p.seq, 5u);
  EXPECT_EQ(p.client_ts_us, 0u);
  EXPECT_EQ(p.online_peers, 0u);

  const Entry e = decode<Entry>(R"({"alias":"op","score":-3,"detail":"w7","sl\u006ft":4})").value();
  EXPECT_EQ(e.alias, "op");
  EXPECT_EQ(e.score, -3);
  EXPECT_EQ(e.detail, "w7");
  EXPECT_EQ(e.level, 7u);  // the member's initialiser is the default
  EXPECT_EQ(e.slot, 4u);   // a key written with escapes selects its field
  EXPECT_TRUE(e.extra.is_null());
}

TEST(JsonRecordObjectForm, Failures) {
  // The first row repeats the same value: a record refuses a repeated key even when both agree,
  // unlike JsonValue, which keeps the last.
  const ValueCase cases[] = {
      {R"({"seq":1,"seq":1})", "duplicate field `seq`"},
      {R"({"seq":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"seq":null})", "invalid type: null, expected u32"},  // null is not absence
      {R"({"seq":-1,"seq":2})", "invalid value: integer `-1`, expected u32"},  // document order
  };
  for (const auto& c : cases) EXPECT_EQ(failure<Ping>(c.json), c.expected) << c.json;

  // An alias and its main key count as one field, and the error names the main key whichever came
  // second. `tags` has a default, yet an explicit null is still refused.
  const ValueCase entry_cases[] = {
      {R"({"score":1})", "missing field `alias`"},
      {R"({})", "missing field `alias`"},  // the first missing in declaration order
      {R"({"alias":"a","score":1,"detail":"x","wave_or_metric":"y"})", "duplicate field `wave_or_metric`"},
      {R"({"alias":"a","score":1,"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"alias":"a","score":1,"slot":-2})", "invalid value: integer `-2`, expected usize"},
      {R"("entry")", "invalid type: string \"entry\", expected struct Entry"},
      {R"(5)", "invalid type: integer `5`, expected struct Entry"},
      {R"(null)", "invalid type: null, expected struct Entry"},
  };
  for (const auto& c : entry_cases) EXPECT_EQ(failure<Entry>(c.json), c.expected) << c.json;
}

TEST(JsonRecordArrayForm, LengthRules) {
  EXPECT_EQ(decode<Ping>(R"([5,1000,2])").value().online_peers, 2u);
  EXPECT_EQ(decode<Ping>(R"([])").value().seq, 0u);
  // Arrays that are too long and too short are worded differently: too long says "expected 3
  // elements in sequence", too short names the record and its field count.
  EXPECT_EQ(failure<Ping>(R"([1,2,3,4])"), "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(failure<Single>(R"([])"),
            "invalid length 0, expected struct variant ServerWsMsg::SystemNotice with 1 element");
  EXPECT_EQ(failure<Single>(R"(["a","b"])"), "invalid length 2, expected 1 element in sequence");

  // Optional with its element required: the array must reach it.
  EXPECT_EQ(failure<Entry>(R"(["a",1,null,3])"), "invalid length 4, expected struct Entry with 7 elements");
  // Five elements just reach `slot`, whose null leaves it empty. `tags` and `extra` lie past the
  // end and take their defaults.
  const Entry e = decode<Entry>(R"(["a",1,null,3,null])").value();
  EXPECT_FALSE(e.detail.has_value());
  EXPECT_FALSE(e.slot.has_value());
  EXPECT_TRUE(e.tags.empty());
  // A required field after defaulted ones still fails when the array ends.
  EXPECT_EQ(failure<Entry>(R"(["a"])"), "invalid length 1, expected struct Entry with 7 elements");
  // Element errors come before the length errors.
  EXPECT_EQ(failure<Ping>(R"(["x",1,2,3])"), "invalid type: string \"x\", expected u32");
}

TEST(JsonRecordLists, OneBadElementFailsTheWholeList) {
  std::string text = R"({"level":3,"entries":[)";
  for (int i = 0; i < 100; ++i) {
    if (i) text += ',';
    // Element 56 alone has a string for its score. The 99 good ones do not save the list, and the
    // message is the element's own, with no index or field name.
    text += i == 56 ? R"({"alias":"x","score":"bad"})" : R"({"alias":"x","score":1})";
  }
  text += "]}";
  EXPECT_EQ(failure<Board>(text), "invalid type: string \"bad\", expected i64");
  // Mixed object and array forms in one list.
  const Board b = decode<Board>(R"({"level":1,"entries":[{"alias":"a","score":1},["b",2,"d",3,5]]})").value();
  // ASSERT, because the lines below index entries[1], which is out of bounds in a shorter list.
  ASSERT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.entries[1].detail, "d");
  EXPECT_EQ(b.entries[1].slot, 5u);
}

TEST(JsonKeyTable, SameLengthAndFirstByte) {
  // The number is the field's position, and 5, the field count, means no match. The misses sit
  // close to real keys: "abd" differs from "abc" in its last byte, and "a" is a prefix of "ab".
  const std::pair<std::string_view, u32> cases[] = {
      {"ab", 0}, {"ac", 1}, {"bc", 2}, {"bcd", 2}, {"b", 3}, {"abc", 4},
      {"a", 5},  {"ad", 5}, {"bb", 5}, {"abd", 5}, {"abcd", 5}, {"", 5}, {"cb", 5}, {"bcde", 5},
  };
  for (const auto& [key, pos] : cases) EXPECT_EQ(match_record_key<Crowd>(key), pos) << key;
  // Keys come in an order unlike the declaration, with `bc` given through its alias and the
  // unknown "abd" ignored, so a mixed-up position would put a value in the wrong member.
  auto r = test::decode<Crowd>(R"({"abc":5,"b":4,"bcd":3,"ac":2,"ab":1,"abd":9})");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->ab, 1u);
  EXPECT_EQ(r->ac, 2u);
  EXPECT_EQ(r->bc, 3u);
  EXPECT_EQ(r->b, 4u);
  EXPECT_EQ(r->abc, 5u);
  EXPECT_EQ(test::failure<Crowd>(R"({"bc":1,"bcd":2})"), "duplicate field `bc`");
}

TEST(JsonKeyTable, ExactBytesOnly) {
  EXPECT_EQ(match_record_key<Entry>("alias"), 0u);
  EXPECT_EQ(match_record_key<Entry>("detail"), 2u);
  EXPECT_EQ(match_record_key<Entry>("wave_or_metric"), 2u);
  EXPECT_EQ(match_record_key<Entry>("Alias"), 7u);
  EXPECT_EQ(match_record_key<Entry>(""), 7u);
  EXPECT_EQ(match_record_key<Entry>("alias "), 7u);
}

TEST(JsonText, DecodeFromTextAddsPositions) {
  // Columns count from 1, and the error points at the last byte read, here the closing bracket in
  // column 2.
  EXPECT_EQ(decode_json_text<Single>("[]").error().to_string(),
            "invalid length 0, expected struct variant ServerWsMsg::SystemNotice with 1 element at line 1 column 2");
  EXPECT_EQ(decode_json_text<Single>("{\"text\":\"a\"} x").error().to_string(),
            "trailing characters at line 1 column 14");
  // The payload's error wins over the trailing characters.
  EXPECT_EQ(decode_json_text<Single>("{} x").error().to_string(), "missing field `text` at line 1 column 2");
  // Whitespace after the value is accepted and does not count as trailing characters.
  EXPECT_EQ(decode_json_text<Single>("{\"text\":\"a\"}\n").value().text, "a");
}

TEST(JsonText, ReadersOverText) {
  struct OptCase {
    const char* text;
    std::optional<std::string> value;
    const char* error;
  };
  // A null `error` means the read must succeed and `value` is compared. Truncated and wrong
  // literals differ: `nul` ends early at column 3, while `nulx` fails on the byte in column 4.
  const OptCase opt_cases[] = {
      {" null", std::nullopt, nullptr},
      {"\"a\\u00e9\"", std::string("a\xC3\xA9"), nullptr},
      {"nul", std::nullopt, "EOF while parsing a value at line 1 column 3"},
      {"nulx", std::nullopt, "expected ident at line 1 column 4"},
      {"5", std::nullopt, "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : opt_cases) {
    // A new doc and parser for each case, so no case starts from what an earlier one left behind.
    BufferedDoc doc;
    JsonParser parser(c.text, doc);
    auto r = json_str_read_opt_string(parser);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    } else {
      ASSERT_TRUE(r.has_value()) << c.text << r.error().to_string();
      // `*r` is itself an optional: for ` null` the read succeeds and the value it holds is empty.
      EXPECT_EQ(*r, c.value);
    }
  }

  struct ListCase {
    const char* text;
    const char* error;
  };
  // Rows without an error check acceptance alone, not the strings read. In `["a" "b"]` column 6 is
  // the opening quote of the second string, where a comma or bracket was due.
  const ListCase list_cases[] = {
      {"[\"a\", \"b\"]", nullptr},
      {"[]", nullptr},
      {"[\"a\" \"b\"]", "expected `,` or `]` at line 1 column 6"},
      {"[\"a\", 1]", "invalid type: integer `1`, expected a string at line 1 column 7"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 2"},
      {"[\"a\"", "EOF while parsing a list at line 1 column 4"},
  };
  for (const auto& c : list_cases) {
    BufferedDoc doc;
    JsonParser parser(c.text, doc);
    auto r = json_str_read_string_list(parser);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    } else {
      EXPECT_TRUE(r.has_value()) << c.text << r.error().to_string();
    }
  }

  struct I64Case {
    const char* text;
    i64 value;
    const char* error;
  };
  // `value` is compared just for rows without an error, so the zeros beside messages are filler.
  // Type and range errors point at the value's last byte: the 19-digit number fails at column 19,
  // and `"12"` at its closing quote.
  const I64Case i64_cases[] = {
      {"-12", -12, nullptr},
      {"9223372036854775807", INT64_MAX, nullptr},
      {"9223372036854775808", 0, "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"12.0", 0, "invalid type: floating point `12.0`, expected i64 at line 1 column 4"},
      {"-0", 0, "invalid type: floating point `-0.0`, expected i64 at line 1 column 2"},
      {"\"12\"", 0, "invalid type: string \"12\", expected i64 at line 1 column 4"},
      {"", 0, "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : i64_cases) {
    BufferedDoc doc;
    JsonParser parser(c.text, doc);
    auto r = json_slice_read_i64(parser);
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error) << c.text;
    } else {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, c.value);
    }
  }
}

TEST(JsonDecodeErrors, VariantNameLists) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"ashen", "crimson"};
  const std::string_view three[] = {"a", "b", "c"};
  // The wording changes with the number of names: one stands alone, two are joined by "or", and
  // three become a "one of" list. `message` is compared directly here, without to_string().
  EXPECT_EQ(unknown_variant("x", one).message, "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", two).message, "unknown variant `x`, expected `ashen` or `crimson`");
  EXPECT_EQ(unknown_variant("x", three).message, "unknown variant `x`, expected one of `a`, `b`, `c`");
}

}  // namespace
}  // namespace talvo
