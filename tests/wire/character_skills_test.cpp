/*
 * Decodes skill records from their object and array forms, checks the defaults and the exact error
 * texts, and reads and writes single skills by id. The array positions, the SkillId values and the
 * key table share one order of 13, so the loops cast a plain index to SkillId. A skill moved in
 * one of them has to move in all.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/character_skills.hpp"

namespace talvo {
namespace {

using test::decode;
using test::failure;

TEST(CharacterSkills, EmptyFormsGiveTheDefaults) {
  const CharacterSkills fresh{};
  for (const char* text : {"{}", "[]"}) {
    const CharacterSkills s = decode<CharacterSkills>(text).value();
    EXPECT_EQ(s, fresh) << text;
  }
  // Listed in SkillId order; ids 2, 9, 10 and 12 start at 1.
  const std::array<u32, 13> want = {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(skill_value(fresh, static_cast<SkillId>(i)), want[i]) << i;
  }
}

TEST(CharacterSkills, ValuesKeysAndPositions) {
  // an explicit 0 is not replaced by the default 1
  EXPECT_EQ(decode<CharacterSkills>(R"({"fishing":0})").value().fishing, 0u);
  // The largest u32. One more is refused in the Failures test.
  EXPECT_EQ(decode<CharacterSkills>(R"({"kick":4294967295})").value().kick, 4294967295u);
  // unknown keys are skipped whatever they hold; keys are case-sensitive
  const CharacterSkills s = decode<CharacterSkills>(R"({"Kick":5,"extra":[1,{"a":2}],"taunt":3})").value();
  EXPECT_EQ(s.kick, 0u);
  EXPECT_EQ(s.taunt, 3u);
  // A short array fills the leading positions and leaves the rest at their defaults, so the two
  // skills below stay 1 and not 0.
  const CharacterSkills a = decode<CharacterSkills>("[5]").value();
  EXPECT_EQ(a.one_hand_blunt, 5u);
  EXPECT_EQ(a.hand_to_hand, 1u);
  EXPECT_EQ(a.fishing, 1u);
  const CharacterSkills full = decode<CharacterSkills>("[1,2,3,4,5,6,7,8,9,10,11,12,13]").value();
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(skill_value(full, static_cast<SkillId>(i)), i + 1);
}

TEST(CharacterSkills, Failures) {
  // Fourteen elements are refused although fewer than 13 are accepted, and null is an error for a
  // skill, not a request for its default.
  const test::FailCase cases[] = {
      {R"({"kick":3,"kick":4})", "duplicate field `kick`"},
      {R"({"kick":null})", "invalid type: null, expected u32"},
      {R"({"kick":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"kick":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"kick":"3"})", "invalid type: string \"3\", expected u32"},
      {R"({"kick":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"([null])", "invalid type: null, expected u32"},
      {R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0])", "invalid length 14, expected 13 elements in sequence"},
      {R"(null)", "invalid type: null, expected struct CharacterSkills"},
      {R"("skills")", "invalid type: string \"skills\", expected struct CharacterSkills"},
      {R"(7)", "invalid type: integer `7`, expected struct CharacterSkills"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure<CharacterSkills>(c.json), c.expected) << c.json;
}

TEST(CharacterSkills, SetByIdAndKeyTable) {
  CharacterSkills s;
  set_skill_value(s, SkillId::Swimming, 42);
  EXPECT_EQ(s.swimming, 42u);
  set_skill_value(s, static_cast<SkillId>(13), 9);  // outside the table: no write
  EXPECT_EQ(s, (CharacterSkills{.swimming = 42}));
  EXPECT_EQ(skill_value(s, static_cast<SkillId>(99)), 0u);
  // keys are the SkillId names, in the same order
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(match_record_key<CharacterSkills>(wire_name(static_cast<SkillId>(i))), i);
  }
  // 13, one past the last index, is the answer for a key that matches nothing.
  EXPECT_EQ(match_record_key<CharacterSkills>("Kick"), 13u);
}

}  // namespace
}  // namespace talvo
