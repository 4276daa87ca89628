/*
 * Checks how the party, pal, chat and who-list records are read from JSON, in both the object form
 * and the positional array form. Each table pairs input with the expected record in its first
 * list, and input with the exact failure text in its second. Failing inputs are mostly tiny: a bad
 * value or a repeated key is reported as soon as it is read, before missing fields are looked for.
 * The list checks after some tables show that one bad element fails the whole list.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/social_records.hpp"

namespace talvo {
namespace {

using test::decode;
using test::expect_cases;
using test::failure;

TEST(PartyMemberStateWire, Cases) {
  // The members not named here keep the struct's defaults, so comparing with `min` also checks
  // what an absent field becomes.
  const PartyMemberState min{.operator_id = "o1", .alias = "Ash", .hp = 10, .max_hp = 20};
  // Positional initialisation follows declaration order, which is also the order of the array
  // form.
  PartyMemberState full{"o1", "Ash", 10, 20, 7, "conduit", 3, 4, 5, 6};
  // class_id takes null as absent, but mana does not, since it is a plain number with a default.
  // The two length failures differ: a short array names the struct, with 3 elements stopping
  // before the required max_hp, while 11 elements are one too many for its 10 fields.
  expect_cases<PartyMemberState>(
      {
          {R"({"operator_id":"o1","alias":"Ash","hp":10,"max_hp":20})", min},
          {R"({"operator_id":"o1","alias":"Ash","hp":10,"max_hp":20,"class_id":null,"x":[1]})", min},
          {R"(["o1","Ash",10,20])", min},
          {R"(["o1","Ash",10,20,7,"conduit",3,4,5,6])", full},
      },
      {
          {R"({"operator_id":"o1","alias":"Ash"})", "missing field `hp`"},
          {R"({"phase_ward_secs":-1})", "invalid value: integer `-1`, expected u32"},
          {R"({"mana":null})", "invalid type: null, expected i32"},
          {R"(["o1","Ash",10])", "invalid length 3, expected struct PartyMemberState with 10 elements"},
          {R"(["o1","Ash",10,20,7,"conduit",3,4,5,6,0])", "invalid length 11, expected 10 elements in sequence"},
      });
  EXPECT_EQ(failure<std::vector<PartyMemberState>>("[null]"), "invalid type: null, expected struct PartyMemberState");
}

TEST(PalRecordsWire, Cases) {
  // Alias and online are the required pair; the rest are left at their defaults.
  const PalEntryWire min{.alias = "Bo", .online = true};
  // A sector has several accepted spellings, so "elos_04" gives SectorId::Alos04. Null means none
  // for sector_id but is an error for the boolean is_afk.
  expect_cases<PalEntryWire>(
      {
          {R"({"alias":"Bo","online":true})", min},
          {R"({"alias":"Bo","online":true,"sector_id":null})", min},
          {R"(["Bo",true])", min},
          {R"(["Bo",false,"elos_04",9,"explorer",true])", {"Bo", false, SectorId::Alos04, 9, "explorer", true}},
      },
      {
          {R"({"alias":"Bo","online":1})", "invalid type: integer `1`, expected a boolean"},
          {R"({"alias":"Bo"})", "missing field `online`"},
          {R"({"alias":"Bo","online":true,"sector_id":"mars"})",
           "unknown variant `mars`, expected one of `alos04`, `alos_04`, `elos04`, `elos_04`, `term01`, `term_01`"},
          {R"({"is_afk":null})", "invalid type: null, expected a boolean"},
          {R"(["Bo"])", "invalid length 1, expected struct PalEntryWire with 6 elements"},
      });
  // Neither field has a default, so the array form must have exactly two elements.
  expect_cases<PalPendingWire>(
      {
          {R"({"alias":"Bo","incoming":true})", {"Bo", true}},
          {R"(["Bo",false])", {"Bo", false}},
      },
      {
          {R"({"alias":"Bo"})", "missing field `incoming`"},
          {R"(["Bo"])", "invalid length 1, expected struct PalPendingWire with 2 elements"},
          {R"(["Bo",true,1])", "invalid length 3, expected 2 elements in sequence"},
      });
  using Pals = std::vector<PalEntryWire>;
  EXPECT_TRUE(decode<Pals>("[]").value().empty());
  // an unknown sector in one entry fails the whole list
  EXPECT_FALSE(decode<Pals>(R"([["Bo",true],["Cy",true,"mars"]])").has_value());
}

TEST(ChatWireEventRecord, Cases) {
  const ChatWireEvent hi{"#say", "a", "hi", 0};
  // The `type` key in the first case is skipped as unknown, which lets a whole chat frame be read
  // as this record. When several fields are missing, the first in declaration order is named:
  // channel comes before text. Keys are case-sensitive, so `Text` does not fill text. Times must
  // be integers; 1.5 and "123" are not converted.
  expect_cases<ChatWireEvent>(
      {
          {R"({"type":"chat_broadcast","channel":"#say","from_alias":"a","text":"hi","ts_unix_ms":0})", hi},
          {R"({"channel":"#say","from_alias":"a","text":"hi","ts_unix_ms":0,"id":7})", hi},
          {R"(["#say","a","hi",0])", hi},
          {R"(["#say","a","hi",-9223372036854775808])", {"#say", "a", "hi", INT64_MIN}},
      },
      {
          {R"({"channel":"#say","from_alias":"a","text":"hi"})", "missing field `ts_unix_ms`"},
          {R"({"from_alias":"a","ts_unix_ms":0})", "missing field `channel`"},
          {R"({"channel":"#say","from_alias":"a","Text":"hi","ts_unix_ms":0})", "missing field `text`"},
          {R"({"text":"a","text":"a"})", "duplicate field `text`"},
          {R"({"ts_unix_ms":1.5})", "invalid type: floating point `1.5`, expected i64"},
          {R"({"ts_unix_ms":"123"})", "invalid type: string \"123\", expected i64"},
          {R"({"ts_unix_ms":null})", "invalid type: null, expected i64"},
          {R"(["#say","a","hi"])", "invalid length 3, expected struct ChatWireEvent with 4 elements"},
          {R"(["#say","a","hi",0,0])", "invalid length 5, expected 4 elements in sequence"},
          {"null", "invalid type: null, expected struct ChatWireEvent"},
      });
}

TEST(WhoEntryWire, Cases) {
  // Leaves is_afk and the two optionals after it at their defaults.
  const WhoEntry min{.alias = "Ash", .role = "member", .client_kind = "desk", .level = 3};
  // In the array form the fifth element is the boolean is_afk and rejects null, while the sixth
  // and seventh are optional and accept it. Level is signed, so -5 passes, but 2147483648 is one
  // above the i32 maximum. Sector names must match in lower case.
  expect_cases<WhoEntry>(
      {
          {R"({"alias":"Ash","role":"member","client_kind":"desk","level":3})", min},
          {R"(["Ash","member","desk",3])", min},
          {R"({"alias":"Ash","role":"member","client_kind":"desk","level":-5,"sector_id":"term_01"})",
           {"Ash", "member", "desk", -5, false, std::nullopt, SectorId::Term01}},
          {R"(["Ash","member","desk",3,true,null,null])", {"Ash", "member", "desk", 3, true, std::nullopt, std::nullopt}},
      },
      {
          {R"({"alias":"Ash","role":"member","client_kind":"desk","level":3,"is_afk":null})",
           "invalid type: null, expected a boolean"},
          {R"({"is_afk":1})", "invalid type: integer `1`, expected a boolean"},
          {R"({"sector_id":"TERM01"})",
           "unknown variant `TERM01`, expected one of `alos04`, `alos_04`, `elos04`, `elos_04`, `term01`, `term_01`"},
          {R"({"level":2147483648})", "invalid value: integer `2147483648`, expected i32"},
          {R"(["Ash","member","desk"])", "invalid length 3, expected struct WhoEntry with 7 elements"},
          {R"(["Ash","member","desk",3,null])", "invalid type: null, expected a boolean"},
          {R"(["Ash","member","desk",3,false,null,null,0])", "invalid length 8, expected 7 elements in sequence"},
      });
  using L = std::vector<WhoEntry>;
  EXPECT_TRUE(decode<L>("[]").value().empty());
  EXPECT_EQ(failure<L>("[null]"), "invalid type: null, expected struct WhoEntry");
  // An object is not taken as a list, even an empty one.
  EXPECT_EQ(failure<L>("{}"), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace talvo
