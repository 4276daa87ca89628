/*
 * Checks the rules tied to a character's class: name parsing, abilities, skill loading, hit
 * points, armour and regeneration. Skill loading is the central path: a JSON object is read, then
 * limited by class, and unusable input is replaced as a whole by starting_skills. The skills
 * helper builds expected values for those tests and inputs for the armour and energy tests, so an
 * error in it would affect them all. Numeric tests pair ordinary levels with values just inside
 * and outside a limit.
 */
#include "proto/classes.hpp"

#include <gtest/gtest.h>

#include "proto/landscape_tables.hpp"

namespace talvo {
namespace {

// Outer white space, including the wide U+3000 blank, and ASCII case are ignored. A near miss such
// as "GUARDIANS" gives None, since the whole word must match.
TEST(Classes, ParseClassName) {
  const std::pair<const char*, ClassId> cases[] = {
      {"  Guardian ", ClassId::Guardian}, {"CONDUIT", ClassId::Conduit}, {"\texplorer\u3000", ClassId::Explorer},
      {"GUARDIANS", ClassId::None},       {"", ClassId::None},           {"guard ian", ClassId::None},
      {"\u0130xplorer", ClassId::None},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(parse_class_name(text), id) << text;
}

// The Conduit gains its third ability at level 8, so levels 7 and 8 are tested side by side. None
// and an unlisted class byte both get the default pulse ability instead of an empty list. The
// order of the vector counts in the comparison.
TEST(Classes, ClassAbilities) {
  using A = AbilityId;
  EXPECT_EQ(class_abilities(ClassId::Guardian, 1), std::vector<A>{A::BastionPulse});
  EXPECT_EQ(class_abilities(ClassId::Conduit, 7), (std::vector<A>{A::Mend, A::PhaseWard}));
  EXPECT_EQ(class_abilities(ClassId::Conduit, 8), (std::vector<A>{A::Mend, A::PhaseWard, A::ReviveSpark}));
  EXPECT_EQ(class_abilities(ClassId::Explorer, 60), std::vector<A>{A::VectorStride});
  EXPECT_EQ(class_abilities(ClassId::None, 60), std::vector<A>{A::BastionPulse});
  EXPECT_EQ(class_abilities(static_cast<ClassId>(9), 60), std::vector<A>{A::BastionPulse});
}

TEST(Classes, ParseAbilityName) {
  using A = AbilityId;
  // Words may be joined, split by one space or split by one underscore, but two spaces are
  // refused. Only the numbers 1 to 3 are accepted, and names such as "kick" and "taunt" are
  // refused even though they are skills.
  const std::pair<const char*, std::optional<A>> cases[] = {
      {"1", A::Mend},
      {" 2 ", A::PhaseWard},
      {"3", A::ReviveSpark},
      {"4", std::nullopt},
      {"MEND", A::Mend},
      {"Phase Ward", A::PhaseWard},
      {"phaseward", A::PhaseWard},
      {"ward", A::PhaseWard},
      {"rez", A::ReviveSpark},
      {"Revive_Spark", A::ReviveSpark},
      {"bastion pulse", A::BastionPulse},
      {"STRIDE", A::VectorStride},
      {"vector_stride", A::VectorStride},
      {"Solar_Lance", A::SolarLance},
      {"lance", A::SolarLance},
      {"aegis harmonic", A::AegisHarmonic},
      {"phase  ward", std::nullopt},
      {"kick", std::nullopt},
      {"taunt", std::nullopt},
      {"fish", std::nullopt},
      {"sense heading", std::nullopt},
      {"bind_wound", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, ability] : cases) EXPECT_EQ(parse_ability_name(text), ability) << text;
}

TEST(Classes, SchematicAbility) {
  EXPECT_EQ(schematic_ability(" schematic_solar_lance\n"), AbilityId::SolarLance);
  EXPECT_EQ(schematic_ability("schematic_revive_spark"), AbilityId::ReviveSpark);
  EXPECT_EQ(schematic_ability("schematic_aegis_harmonic"), AbilityId::AegisHarmonic);
  EXPECT_EQ(schematic_ability("SCHEMATIC_SOLAR_LANCE"), std::nullopt);  // case is kept
  // "mend" is an ability name, yet it has no schematic, so the part after the prefix cannot simply
  // be handed to parse_ability_name.
  EXPECT_EQ(schematic_ability("schematic_mend"), std::nullopt);
}

// Builds a full skill set in which unlisted skills are 0. They are set one by one so that expected
// values do not depend on any defaults inside CharacterSkills.
CharacterSkills skills(std::initializer_list<std::pair<SkillId, u32>> values) {
  CharacterSkills s{};
  // Walks the ids through their byte value, which requires them to be consecutive. The bound 13
  // must grow with the enum, or a new skill would keep its default here.
  for (SkillId id = SkillId::OneHandBlunt; static_cast<u8>(id) < 13; id = static_cast<SkillId>(static_cast<u8>(id) + 1)) {
    set_skill_value(s, id, 0);
  }
  for (const auto& [id, v] : values) set_skill_value(s, id, v);
  return s;
}

using S = SkillId;

TEST(Classes, SkillsFromJsonReadsAndLimitsByClass) {
  // Absent keys read 0, except four that read 1; a fishing 0 takes the character's value.
  EXPECT_EQ(skills_from_json(JsonValue::parse(R"({"fishing": 0})"), ClassId::Guardian, 37, 1),
            skills({{S::OneHandBlunt, 1}, {S::OneHandSlashing, 1}, {S::HandToHand, 1}, {S::Defense, 1},
                    {S::Kick, 1}, {S::Taunt, 1}, {S::BindWound, 1}, {S::SenseHeading, 1}, {S::Fishing, 37}}));

  // The values are chosen to hit both limits: 500 is cut to 200, 300 to the meditation limit of
  // 235, and a hand_to_hand of 0 is raised to 1. The unknown keys hold a negative number and a
  // string, which must be ignored and not make the object unusable.
  const JsonValue stored = JsonValue::parse(R"({
      "one_hand_blunt": 500, "one_hand_slashing": 50, "hand_to_hand": 0, "defense": 7, "dodge": 0,
      "channeling": 30, "meditation": 300, "kick": 9, "taunt": 4, "bind_wound": 201,
      "sense_heading": 3, "swimming": 999, "fishing": 250, "unknown_skill": -5, "spare": "x"})");
  // Slashing, kick and taunt drop to 0 for a Conduit, while channeling is kept. Dodge is raised
  // from the stored 0 to 1 because the last argument is 2; the calls below pass 1 and leave it at
  // 0.
  EXPECT_EQ(skills_from_json(stored, ClassId::Conduit, 10, 2),
            skills({{S::OneHandBlunt, 200}, {S::HandToHand, 1}, {S::Defense, 7}, {S::Dodge, 1},
                    {S::Channeling, 30}, {S::Meditation, 235}, {S::BindWound, 200}, {S::SenseHeading, 3},
                    {S::Swimming, 200}, {S::Fishing, 200}}));
  // An Explorer keeps slashing and kick but loses taunt and channeling. A Guardian, checked next,
  // keeps taunt as well.
  EXPECT_EQ(skills_from_json(stored, ClassId::Explorer, 10, 1),
            skills({{S::OneHandBlunt, 200}, {S::OneHandSlashing, 50}, {S::HandToHand, 1}, {S::Defense, 7},
                    {S::Meditation, 235}, {S::Kick, 9}, {S::BindWound, 200}, {S::SenseHeading, 3},
                    {S::Swimming, 200}, {S::Fishing, 200}}));
  EXPECT_EQ(skills_from_json(stored, ClassId::Guardian, 10, 1),
            skills({{S::OneHandBlunt, 200}, {S::OneHandSlashing, 50}, {S::HandToHand, 1}, {S::Defense, 7},
                    {S::Meditation, 235}, {S::Kick, 9}, {S::Taunt, 4}, {S::BindWound, 200},
                    {S::SenseHeading, 3}, {S::Swimming, 200}, {S::Fishing, 200}}));
  // An unlisted class byte is limited as a guardian.
  EXPECT_EQ(skills_from_json(stored, static_cast<ClassId>(4), 10, 1), skills_from_json(stored, ClassId::Guardian, 10, 1));
  // With no class the values stand as read.
  EXPECT_EQ(skills_from_json(stored, ClassId::None, 10, 1),
            skills({{S::OneHandBlunt, 500}, {S::OneHandSlashing, 50}, {S::Defense, 7}, {S::Channeling, 30},
                    {S::Meditation, 300}, {S::Kick, 9}, {S::Taunt, 4}, {S::BindWound, 201},
                    {S::SenseHeading, 3}, {S::Swimming, 999}, {S::Fishing, 250}}));
}

// A tree built in code holds a non-negative number as signed; it reads the
// same as the parsed text, and a negative one is still refused.
TEST(Classes, SkillsFromJsonReadsBothIntegerKinds) {
  JsonValue built = JsonValue::object();
  built["defense"] = i64{7};
  built["kick"] = i32{4};
  built["taunt"] = u64{2};
  // Guards the premise of the test. The integer check is true for both kinds, so the second
  // condition is what proves that the value is stored as signed.
  ASSERT_TRUE(built["defense"].is_number_integer() && !built["defense"].is_number_unsigned());
  const JsonValue parsed = JsonValue::parse(R"({"defense": 7, "kick": 4, "taunt": 2})");
  EXPECT_EQ(skills_from_json(built, ClassId::Guardian, 10, 1), skills_from_json(parsed, ClassId::Guardian, 10, 1));
  EXPECT_EQ(skills_from_json(built, ClassId::None, 10, 1).defense, 7u);

  JsonValue limit = JsonValue::object();
  // The largest u32 held as a signed number must still be accepted. With no class there is no
  // limit of 200 to hide a wrong reading.
  limit["defense"] = i64{4294967295};
  EXPECT_EQ(skills_from_json(limit, ClassId::None, 10, 1).defense, 4294967295u);

  const CharacterSkills fallback = starting_skills(ClassId::Guardian, 10, 1);
  // These are the first values outside the u32 range on either side. They must not be cast into
  // it, where -1 would become 4294967295 and 4294967296 would become 0.
  for (const i64 bad : {i64{-1}, i64{4294967296}}) {
    JsonValue v = JsonValue::object();
    v["defense"] = bad;
    EXPECT_EQ(skills_from_json(v, ClassId::Guardian, 10, 1), fallback) << bad;
  }
}

TEST(Classes, SkillsFromJsonFallsBackToStartingSkills) {
  // The fallback is not a row of fixed values: fishing comes from the argument 900, cut to 200,
  // and dodge is 1 because the last argument is 2.
  const CharacterSkills guardian = skills({{S::OneHandBlunt, 1}, {S::OneHandSlashing, 1}, {S::HandToHand, 1},
                                           {S::Defense, 1}, {S::Dodge, 1}, {S::Kick, 1}, {S::Taunt, 1},
                                           {S::BindWound, 1}, {S::SenseHeading, 1}, {S::Fishing, 200}});
  // One bad known key discards the whole object: in the last row the valid kick of 3 is lost and
  // the result has the starting value 1. Numbers must be integers, so 5.0 and "5" are refused.
  const char* unusable[] = {
      "null", "[]", "{}", "5", R"("skills")", R"([{"defense": 9}])",
      R"({"defense": -1})", R"({"defense": 4294967296})", R"({"defense": 5.0})", R"({"defense": true})",
      R"({"defense": "5"})", R"({"kick": 3, "defense": null})",
  };
  for (const char* text : unusable) {
    EXPECT_EQ(skills_from_json(JsonValue::parse(text), ClassId::Guardian, 900, 2), guardian) << text;
  }
  // A value at the u32 limit is read (then limited).
  EXPECT_EQ(skills_from_json(JsonValue::parse(R"({"defense": 4294967295})"), ClassId::Guardian, 5, 1).defense, 200u);

  // A fishing value of 0 is raised to 1, so starting fishing stays within 1 to 200.
  const CharacterSkills conduit = starting_skills(ClassId::Conduit, 0, 1);
  EXPECT_EQ(conduit, skills({{S::OneHandBlunt, 1}, {S::HandToHand, 1}, {S::Defense, 1}, {S::Channeling, 1},
                             {S::BindWound, 1}, {S::SenseHeading, 1}, {S::Fishing, 1}}));
  EXPECT_EQ(starting_skills(ClassId::Explorer, 37, 2),
            skills({{S::OneHandBlunt, 1}, {S::OneHandSlashing, 1}, {S::HandToHand, 1}, {S::Defense, 1},
                    {S::Dodge, 1}, {S::Kick, 1}, {S::BindWound, 1}, {S::SenseHeading, 1}, {S::Fishing, 37}}));
  // Without a class, dodge stays 0 even with a last argument of 9, and slashing, kick and taunt
  // are absent too.
  EXPECT_EQ(starting_skills(ClassId::None, 37, 9),
            skills({{S::OneHandBlunt, 1}, {S::HandToHand, 1}, {S::Defense, 1}, {S::BindWound, 1},
                    {S::SenseHeading, 1}, {S::Fishing, 37}}));
  EXPECT_EQ(default_privacy_public(), "public");
}

TEST(Classes, MaxHitPoints) {
  // Levels below 1 count as level 1, and None shares the Conduit's 24. The last row needs
  // arithmetic wider than 32 bits that stops at the u32 maximum instead of wrapping.
  const std::tuple<ClassId, i32, u32> cases[] = {
      {ClassId::Guardian, 1, 35},  {ClassId::Explorer, 1, 29},  {ClassId::Conduit, 1, 24},
      {ClassId::Guardian, 0, 35},  {ClassId::Guardian, -9, 35}, {ClassId::None, 1, 24},
      {ClassId::Guardian, 60, 1083}, {ClassId::Explorer, 60, 811}, {ClassId::Conduit, 60, 614},
      {ClassId::Guardian, 2147483647, 4294967295u},
  };
  for (const auto& [id, level, hp] : cases) EXPECT_EQ(max_hit_points(id, level), hp) << level;
}

// The first term of each sum is the class and level part: a Guardian has 21 at level 1 and 5 more
// per level, giving 66 at level 10. The last term is half the defense skill, rounded down, after
// the skill is capped at 5 * level + 5 and at 200.
TEST(Classes, ArmorClass) {
  const CharacterSkills defense200 = skills({{S::Defense, 200}});
  const CharacterSkills defense500 = skills({{S::Defense, 500}});
  const CharacterSkills defense150 = skills({{S::Defense, 150}});
  // Below the cap of 10, the skill of 9 counts as 9 / 2 = 4.
  EXPECT_EQ(armor_class(ClassId::Guardian, 1, skills({{S::Defense, 9}}), 0, std::nullopt), 21 + 4);
  EXPECT_EQ(armor_class(ClassId::Guardian, 0, skills({{S::Defense, 20}}), 0, std::nullopt), 21 + 5);  // cap 10 at L1
  // The level cap at 60 would be 305, so the fixed limit of 200 applies and 500 adds 100.
  EXPECT_EQ(armor_class(ClassId::Explorer, 60, defense500, 0, std::nullopt), 252 + 100);
  EXPECT_EQ(armor_class(ClassId::Conduit, 60, defense200, 0, std::nullopt), 186 + 100);
  EXPECT_EQ(armor_class(ClassId::Conduit, 38, defense200, 0, std::nullopt), 120 + 97);  // (5*38+5)/2
  EXPECT_EQ(armor_class(ClassId::Conduit, 39, defense150, 0, std::nullopt), 123 + 75);
  // The level cap is 5 * 10 + 5 = 55, which adds 27. The armour's 30 counts because its flag is
  // true; in the next check the flag is false and the negative fourth argument adds nothing rather
  // than subtracting 7.
  EXPECT_EQ(armor_class(ClassId::Guardian, 10, defense200, 7, ActiveArmour{30, true}), 66 + 7 + 30 + 27);
  EXPECT_EQ(armor_class(ClassId::Guardian, 10, defense200, -7, ActiveArmour{30, false}), 66 + 27);
  // All the large inputs together must stop at the i32 maximum, so the sum has to be formed in a
  // wider type.
  EXPECT_EQ(armor_class(ClassId::Guardian, 2147483647, defense200, 2147483647, ActiveArmour{2147483647, true}),
            2147483647);
}

// Standing gives 1 and sitting 3. The shore camp adds 3 for a seated character within a radius
// that ends between 9.5 and 9.6, and the pool adds 6 to either value.
TEST(Classes, HealthRegenTick) {
  EXPECT_EQ(health_regen_tick(0.0f, 0.0f, 0.0f, false), 1);
  EXPECT_EQ(health_regen_tick(0.0f, 0.0f, 0.0f, true), 3);
  EXPECT_EQ(health_regen_tick(SHORE_CAMP_X + 9.5f, 0.0f, SHORE_CAMP_Z, true), 6);
  EXPECT_EQ(health_regen_tick(SHORE_CAMP_X + 9.6f, 0.0f, SHORE_CAMP_Z, true), 3);
  EXPECT_EQ(health_regen_tick(SHORE_CAMP_X, 0.0f, SHORE_CAMP_Z, false), 1);
  // The pool's centre is 2.24 deep: soaking counts seated or not, within the height band.
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X, -7.0f, POOL_CENTRE_Z, false), 7);
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X, -7.0f, POOL_CENTRE_Z, true), 9);
  // Heights -4.5 and -9.3 lie above and below the soaking band, so the position over the pool's
  // centre is not enough.
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X, -4.5f, POOL_CENTRE_Z, false), 1);
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X, -9.3f, POOL_CENTRE_Z, false), 1);
  // At the rim the water is too shallow.
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X + 14.9f, -6.0f, POOL_CENTRE_Z, false), 1);
  EXPECT_EQ(health_regen_tick(POOL_CENTRE_X, -7.0f, POOL_CENTRE_Z + 14.0f, false), 1);  // outside the ellipse
}

// Meditation works when seated from level 8 on. The expected numbers fit skill / 12 + 1 on top of
// the seated 3: at level 60, 235 / 12 = 19 gives 3 + 19 + 1 = 23, and at level 8 the skill is
// capped at 5 * 8 = 40.
TEST(Classes, EnergyRegenTick) {
  const CharacterSkills meditation235 = skills({{S::Meditation, 235}});
  // Far from the origin and the camp, so that no place bonus mixes with the meditation values.
  const f32 away_x = 500.0f;
  const f32 away_z = 500.0f;
  EXPECT_EQ(energy_regen_tick(away_x, away_z, true, 60, meditation235), 23);
  EXPECT_EQ(energy_regen_tick(away_x, away_z, false, 60, meditation235), 1);
  EXPECT_EQ(energy_regen_tick(away_x, away_z, true, 7, meditation235), 3);          // below level 8
  EXPECT_EQ(energy_regen_tick(away_x, away_z, true, 8, meditation235), 3 + 3 + 1);   // m = 40
  EXPECT_EQ(energy_regen_tick(away_x, away_z, true, 60, skills({})), 3);
  // A skill of 1 still adds 1, since 1 / 12 is 0 before the extra point, while a skill of 0 adds
  // nothing.
  EXPECT_EQ(energy_regen_tick(away_x, away_z, true, 60, skills({{S::Meditation, 1}})), 4);
  // Within about 28 of the origin the place adds 2, seated or standing; at the shore camp the same
  // 2 is given only to a seated character.
  EXPECT_EQ(energy_regen_tick(27.9f, 0.0f, false, 1, skills({})), 3);
  EXPECT_EQ(energy_regen_tick(0.0f, 28.1f, false, 1, skills({})), 1);
  EXPECT_EQ(energy_regen_tick(0.0f, 0.0f, true, 60, meditation235), 25);
  EXPECT_EQ(energy_regen_tick(SHORE_CAMP_X, SHORE_CAMP_Z, true, 60, meditation235), 25);
  EXPECT_EQ(energy_regen_tick(SHORE_CAMP_X, SHORE_CAMP_Z, false, 60, meditation235), 1);
  EXPECT_EQ(energy_regen_tick(HALL_MIN_X, HALL_MIN_Z, false, 60, meditation235), 1);
}

}  // namespace
}  // namespace talvo
