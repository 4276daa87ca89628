// Writing a record from its decode table: the pretty layout byte for byte,
// round trips through the decoder, and the members a table does not know.
#include <gtest/gtest.h>

#include "base/json_record_write.hpp"

namespace talvo {
namespace {

// Both records default their equality, so a round trip is checked with a single comparison that
// covers each member.
struct Inner {
  u8 level = 0;
  std::optional<std::string> tag;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Outer {
  i32 delta = 0;
  bool on = false;
  f32 scale = 0.0f;
  std::string name;
  std::optional<std::string> none;
  std::vector<std::string> empty_list;
  std::vector<Inner> inners;
  std::map<std::string, u64> counts;
  JsonValue tree;
  friend bool operator==(const Outer&, const Outer&) = default;
};

}  // namespace

template <>
struct JsonRecord<Inner> {
  static constexpr std::string_view name = "struct Inner";
  // Presence::Optional goes with the std::optional member. On writing it does not drop the member:
  // an empty tag still comes out as null.
  static constexpr auto fields =
      std::tuple{field("level", &Inner::level, Presence::Default), field("tag", &Inner::tag, Presence::Optional)};
};

template <>
struct JsonRecord<Outer> {
  using O = Outer;
  static constexpr std::string_view name = "struct Outer";
  // The order of these rows is the order of the written members, so moving a row changes
  // kSampleText as well. The alias "title" matters for reading only; the writer uses "name".
  static constexpr auto fields = std::tuple{
      field("delta", &O::delta, Presence::Default),
      field("on", &O::on, Presence::Default),
      field("scale", &O::scale, Presence::Default),
      field("name", &O::name, Presence::Default).alias("title"),
      field("none", &O::none, Presence::Optional),
      field("empty_list", &O::empty_list, Presence::Default),
      field("inners", &O::inners, Presence::Default),
      field("counts", &O::counts, Presence::Default),
      field("tree", &O::tree, Presence::Default),
  };
};

namespace {

// The values are picked to show ordering and exactness. 1.5 has an exact binary form, so it
// survives the trip through text unchanged. The counts are listed b before a, yet std::map yields
// a first. 18446744073709551615 is the largest u64, which a detour through a double would round.
Outer sample() {
  Outer o;
  o.delta = -7;
  o.on = true;
  o.scale = 1.5f;
  o.name = "q\"\n\u00e9";
  o.inners = {Inner{3, "t"}, Inner{}};
  o.counts = {{"b", 2}, {"a", 18446744073709551615u}};
  o.tree = JsonValue::parse(R"({"z":[1,{"k":null}],"a":{},"e":[]})");
  return o;
}

// Each level indents by two spaces, and empty arrays and objects stay on one line as [] and {}.
// The tree is parsed with keys z, a, e but expected as a, e, z.
constexpr std::string_view kSampleText =
    "{\n"
    "  \"delta\": -7,\n"
    "  \"on\": true,\n"
    "  \"scale\": 1.5,\n"
    "  \"name\": \"q\\\"\\n\u00e9\",\n"
    "  \"none\": null,\n"
    "  \"empty_list\": [],\n"
    "  \"inners\": [\n"
    "    {\n"
    "      \"level\": 3,\n"
    "      \"tag\": \"t\"\n"
    "    },\n"
    "    {\n"
    "      \"level\": 0,\n"
    "      \"tag\": null\n"
    "    }\n"
    "  ],\n"
    "  \"counts\": {\n"
    "    \"a\": 18446744073709551615,\n"
    "    \"b\": 2\n"
    "  },\n"
    "  \"tree\": {\n"
    "    \"a\": {},\n"
    "    \"e\": [],\n"
    "    \"z\": [\n"
    "      1,\n"
    "      {\n"
    "        \"k\": null\n"
    "      }\n"
    "    ]\n"
    "  }\n"
    "}";

TEST(JsonRecordWrite, WalksTheFieldTableInThePrettyLayout) {
  EXPECT_EQ(json_record_pretty_text(sample()), kSampleText);
  EXPECT_EQ(json_record_pretty_text(Inner{}), "{\n  \"level\": 0,\n  \"tag\": null\n}");
}

TEST(JsonRecordWrite, RoundTripsThroughTheDecoder) {
  const Outer o = sample();
  EXPECT_EQ(decode_json_text<Outer>(json_record_pretty_text(o)).value(), o);
  // The default record covers the empty side: null for the empty optional and empty containers
  // have to read back as equal to what was written.
  const Outer empty;
  EXPECT_EQ(decode_json_text<Outer>(json_record_pretty_text(empty)).value(), empty);
}

TEST(JsonRecordWrite, PutsKeptMembersAfterTheFields) {
  // "later" stands before "first" on purpose: extras keep the order of the list, and sorting them
  // would swap the two. Their nested values are indented as if they were fields.
  const JsonMembers extra = {{"later", JsonValue::parse(R"({"y":[true]})")}, {"first", JsonValue(1)}};
  EXPECT_EQ(json_record_pretty_text(Inner{}, extra),
            "{\n"
            "  \"level\": 0,\n"
            "  \"tag\": null,\n"
            "  \"later\": {\n"
            "    \"y\": [\n"
            "      true\n"
            "    ]\n"
            "  },\n"
            "  \"first\": 1\n"
            "}");
}

TEST(UnknownRecordMembers, KeepsWhatTheTableDoesNotKnowInFileOrder) {
  struct Case {
    std::string_view text;
    JsonMembers expected;
  };
  // Text that is not an object, or not valid JSON at all, gives an empty list and no error.
  const Case cases[] = {
      {R"({"zz":1,"level":2,"aa":[1,2],"tag":null})", {{"zz", JsonValue(1)}, {"aa", JsonValue::parse("[1,2]")}}},
      // A repeated unknown key keeps its first place and its last value.
      {R"({"x":1,"y":2,"x":3})", {{"x", JsonValue(3)}, {"y", JsonValue(2)}}},
      {R"({"level":1})", {}},
      {"[1,null]", {}},
      {"{broken", {}},
      {R"({"Level":1})", {{"Level", JsonValue(1)}}},  // keys are exact bytes
  };
  for (const auto& c : cases) EXPECT_EQ(unknown_record_members<Inner>(c.text), c.expected) << c.text;
  // An alias selects a field: it is known.
  EXPECT_EQ(unknown_record_members<Outer>(R"({"title":"t","other":false})"),
            (JsonMembers{{"other", JsonValue(false)}}));
}

}  // namespace
}  // namespace talvo
