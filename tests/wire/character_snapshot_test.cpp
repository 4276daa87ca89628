/*
 * Decodes character snapshots from their object and array forms and compares them with structs
 * built by hand, or compares the error text when decoding must fail. The expected structs grow
 * from one another: snapshot_min matches the shared JSON prefix, and later ones copy it and change
 * only what their text adds. A change to the prefix therefore has to be made in snapshot_min as
 * well.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/character_snapshot.hpp"

namespace talvo {
namespace {

using test::decode;
using test::expect_cases;
using test::failure;

// Sets the eight fields that kMin spells out and leaves the others at the struct's defaults.
OasisStateSnapshot snapshot_min() {
  OasisStateSnapshot s;
  s.level = 5;
  s.xp = 1200;
  s.fishing_skill = 3;
  s.vepp_balance = 2;
  s.equipped_json = JsonValue::object();
  s.bags_json = JsonValue::array();
  s.last_x = 10.0f;
  s.last_z = -4.0f;
  return s;
}

// Left without its closing brace so that more members can be appended.
constexpr const char* kMin =
    R"({"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":2,"equipped_json":{},"bags_json":[],"last_x":10,)"
    R"("last_z":-4)";

// The extra text is one or more members without a leading comma; an empty one would leave a
// trailing comma, which is not JSON.
std::string with(std::string_view extra) { return std::string(kMin) + "," + std::string(extra) + "}"; }

TEST(OasisStateSnapshotWire, Cases) {
  const std::string min = std::string(kMin) + "}";
  // A null in these fields reads the same as leaving them out, and level_again must not be taken
  // for level.
  const std::string nulls = with(R"("pos_y":null,"hp":null,"char_id":null,"cursor_item":null,"level_again":1)");
  const std::string equipped_null = R"({"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":2,"equipped_json":null,)"
                                    R"("bags_json":[],"last_x":10,"last_z":-4})";
  OasisStateSnapshot eq_null = snapshot_min();
  // A null that is present is kept as a null tree, whereas leaving the key out is the missing
  // field error below.
  eq_null.equipped_json = JsonValue(nullptr);
  const std::string cursor = with(R"("cursor_item":["snake_egg",3],"cursor_contents":[null,["a",1]],)"
                                  R"("skills_json":{"kick":2,"dodge":1},"scribed_waveforms":["mend"],"hp":7)");
  OasisStateSnapshot cur = snapshot_min();
  cur.cursor_item = ItemStack{"snake_egg", 3};
  // A null element is an empty slot and keeps its position, so the stack stays second.
  cur.cursor_contents = {std::nullopt, ItemStack{"a", 1}};
  // The keys stand in the other order here than in the decoded text, and the two trees must still
  // be equal.
  cur.skills_json = JsonValue::parse(R"({"dodge":1,"kick":2})");
  cur.scribed_waveforms = {"mend"};
  cur.hp = 7;
  // Eleven elements reach just as far as last_z, and the ten fields after it keep their defaults.
  // With ten elements the array is refused.
  OasisStateSnapshot arr11 = snapshot_min();
  arr11.coin_cp = 40;
  arr11.char_id = "c1";
  OasisStateSnapshot full = arr11;
  full.pos_y = 1.5f;
  full.yaw = 2.0f;
  full.hp = 9;
  full.class_id = "guardian";
  full.skills_json = JsonValue::array();
  full.veskar_empire_faction = -3;
  full.cursor_item = ItemStack{"k", 1};
  full.cursor_contents = {std::nullopt};
  full.played_seconds = 18446744073709551615u;
  full.created_at_unix = -1;
  full.scribed_waveforms = {"a", "b"};
  // The first list pairs a text with its struct, the second with its error. Several failing
  // objects also lack required members, yet the duplicate key or wrong type is what gets reported,
  // as it is met before the missing fields are looked for.
  expect_cases<OasisStateSnapshot>(
      {
          {min.c_str(), snapshot_min()},
          {nulls.c_str(), snapshot_min()},
          {equipped_null.c_str(), eq_null},
          {cursor.c_str(), cur},
          {R"([5,1200,3,2,40,"c1",{},[],10,null,-4])", arr11},
          {R"([5,1200,3,2,40,"c1",{},[],10,1.5,-4,2,9,"guardian",[],-3,["k",1],[null],18446744073709551615,-1,)"
           R"(["a","b"]])",
           full},
      },
      {
          {R"({"level":5,"fishing_skill":3,"vepp_balance":2,"equipped_json":{},"bags_json":[],"last_x":10})",
           "missing field `xp`"},  // xp and last_z missing: declaration order
          {R"({"level":5,"xp":1,"fishing_skill":3,"vepp_balance":2,"bags_json":[],"last_x":10,"last_z":0})",
           "missing field `equipped_json`"},
          {R"({"level":1,"level":1})", "duplicate field `level`"},
          {R"({"yaw":null})", "invalid type: null, expected f32"},
          {R"({"coin_cp":null})", "invalid type: null, expected i64"},
          {R"({"cursor_contents":null})", "invalid type: null, expected a sequence"},
          {R"({"scribed_waveforms":null})", "invalid type: null, expected a sequence"},
          {R"({"scribed_waveforms":["a",1]})", "invalid type: integer `1`, expected a string"},
          {R"({"played_seconds":-1})", "invalid value: integer `-1`, expected u64"},
          {R"({"level":2147483648})", "invalid value: integer `2147483648`, expected i32"},
          {R"({"level":5.0})", "invalid type: floating point `5.0`, expected i32"},
          {R"({"cursor_item":[]})", "invalid length 0, expected a tuple of size 2"},
          {R"([5,1200,3,2,40,"c1",{},[],10,null])",
           "invalid length 10, expected struct OasisStateSnapshot with 21 elements"},
          {R"([5,1200,3])", "invalid length 3, expected struct OasisStateSnapshot with 21 elements"},
          {R"([5,1200,3,2,40,"c1",{},[],10,1.5,-4,2,9,"guardian",[],-3,["k",1],[null],1,-1,[],0])",
           "invalid length 22, expected 21 elements in sequence"},
          {"5", "invalid type: integer `5`, expected struct OasisStateSnapshot"},
      });
}

TEST(OasisStateSnapshotWire, UnknownKeysRepeatedAreSkippedAndJsonIsKeptWhole) {
  // A repeated key is an error only for a known field; junk appears twice and passes.
  const std::string text = with(R"("junk":1,"junk":{"x":[1,2]},"bags_json_":5)");
  EXPECT_EQ(decode<OasisStateSnapshot>(text).value(), snapshot_min());
  const auto s = decode<OasisStateSnapshot>(
                     R"({"level":1,"xp":0,"fishing_skill":0,"vepp_balance":0,"last_x":0,"last_z":0,)"
                     R"("equipped_json":{"items":[{"id_key":"k","count":1}]},"bags_json":[null,{"b":1,"a":2}]})")
                     .value();
  EXPECT_EQ(s.equipped_json["items"][0]["id_key"].get<std::string>(), "k");
  EXPECT_EQ(s.bags_json[1].begin().key(), "a");  // objects are ordered by key bytes
  // Left out of the text, the skills tree is null and not an empty object.
  EXPECT_TRUE(s.skills_json.is_null());
}

}  // namespace
}  // namespace talvo
