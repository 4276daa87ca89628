/*
 * Checks how JSON text and bare names turn into enum values and back, and which message a bad
 * input gives. Passing cases unwrap the result of decode, while failing ones compare the whole
 * text from failure, so rewording a message or adding an accepted name to a listed enum breaks
 * them. Round trips walk each enum by index, aliases go through a table helper, and literal
 * numbers pin the ordering. The tests share no state and need no particular order.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/ids.hpp"

namespace talvo {
namespace {

using test::decode;
using test::failure;

// E can't be deduced from the braced rows, so callers name it. The helper must keep returning
// void, because a fatal gtest assertion leaves it with a plain return.
template <class E>
void expect_names(std::initializer_list<std::pair<const char*, E>> rows) {
  for (const auto& [name, want] : rows) {
    // The name is put between quotes without escaping, so a row holding a quote or backslash would
    // need escaping first.
    const std::string quoted = std::string("\"") + name + "\"";
    auto r = decode<E>(quoted);
    // Stops before the dereference below when decoding failed. It leaves only this helper, so
    // later rows are skipped but the calling test carries on with its next table.
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().to_string();
    EXPECT_EQ(*r, want) << name;
  }
}

TEST(WireIds, EveryWrittenNameReadsBackToItsIndex) {
  // The argument serves only to carry the enum type into the lambda; its value is never read.
  auto check = [](auto tag) {
    using E = decltype(tag);
    // Relies on enumerators being numbered from 0 without gaps, since each index below the count
    // is cast straight to E.
    for (std::size_t i = 0; i < wire_enum_count<E>; ++i) {
      const E v = static_cast<E>(i);
      EXPECT_EQ(wire_enum_from_name<E>(wire_name(v)), v) << wire_name(v);
    }
  };
  check(SkillId{});
  check(AbilityId{});
  check(WeaponSkill{});
  check(ArenaFaction{});
  check(NpcId{});
  check(MobKind{});
  check(SkiffKind{});
  check(SectorId{});
  check(SandwormPhase{});
  // The loop above would pass with a count that is too small, even zero, so these totals are
  // pinned separately.
  EXPECT_EQ(wire_enum_count<SkillId>, 13u);
  EXPECT_EQ(wire_enum_count<AbilityId>, 12u);
  EXPECT_EQ(wire_enum_count<MobKind>, 13u);
  EXPECT_EQ(wire_enum_count<NpcId>, 5u);
  EXPECT_EQ(wire_enum_count<SandwormPhase>, 5u);
}

TEST(WireIds, AliasNamesSelectTheSameVariant) {
  expect_names<SectorId>({{"alos04", SectorId::Alos04},
                          {"alos_04", SectorId::Alos04},
                          {"elos04", SectorId::Alos04},
                          {"elos_04", SectorId::Alos04},
                          {"term01", SectorId::Term01},
                          {"term_01", SectorId::Term01}});
  // Four spellings share one enumerator, which is why MobKind has 13 values although its failure
  // text further down lists 16 names.
  expect_names<MobKind>({{"sandwormling", MobKind::Sandwormling},
                         {"a_sandwormling", MobKind::Sandwormling},
                         {"dune_wyrmling", MobKind::Sandwormling},
                         {"a_dune_wyrmling", MobKind::Sandwormling},
                         {"crystal_spider", MobKind::CrystalSpider},
                         {"lockjaw_matriarch", MobKind::LockjawMatriarch}});
  // The first three rows are aliases whose wording differs from the enumerator they select. Note
  // that submerged_patrol gives BurrowedTravel, not SubmergedStalk.
  expect_names<SandwormPhase>({{"submerged_patrol", SandwormPhase::BurrowedTravel},
                               {"pre_breach_tremor", SandwormPhase::SubmergedStalk},
                               {"surface_eruption", SandwormPhase::ApexLoom},
                               {"submerging", SandwormPhase::Submerging}});
}

// Pins literal numbers, because the round-trip test would still pass if enumerators and their
// names were reordered together.
TEST(WireIds, NumberingIsPerEnumeration) {
  EXPECT_EQ(static_cast<int>(decode<WeaponSkill>(R"("one_hand_slashing")").value()), 0);
  EXPECT_EQ(static_cast<int>(decode<SkillId>(R"("one_hand_slashing")").value()), 1);
  // The same text has a different number in each enum: kick is 0 as an ability and 7 as a skill,
  // so an index means nothing without its type.
  EXPECT_EQ(static_cast<int>(decode<AbilityId>(R"("kick")").value()), 0);
  EXPECT_EQ(static_cast<int>(decode<SkillId>(R"("kick")").value()), 7);
  EXPECT_EQ(static_cast<int>(decode<MobKind>(R"("sandwormling")").value()), 6);
  // Index 4 is the last one, as NpcId has five values.
  EXPECT_EQ(static_cast<int>(decode<NpcId>(R"("sura_vel")").value()), 4);
  EXPECT_EQ(static_cast<int>(decode<ArenaFaction>(R"("crimson")").value()), 1);
  EXPECT_EQ(static_cast<int>(decode<SkiffKind>(R"("tandem")").value()), 1);
}

TEST(WireIds, ObjectFormTakesANullOrEmptyPayload) {
  EXPECT_EQ(decode<AbilityId>(R"({"kick":null})").value(), AbilityId::Kick);
  EXPECT_EQ(decode<AbilityId>(R"({"kick":{}})").value(), AbilityId::Kick);
  // Aliases work as object keys too, not just as plain strings.
  EXPECT_EQ(decode<SectorId>(R"({"term_01":null})").value(), SectorId::Term01);
  // A key written with escapes is matched after they are resolved.
  EXPECT_EQ(decode<AbilityId>(R"("\u006bick")").value(), AbilityId::Kick);
}

// The rows fix the order of checks: JSON kind first, then the member count, then the name, then
// the payload. An input with several faults reports the earliest, so reordering the decoder
// changes these texts.
TEST(WireIds, FailureTexts) {
  const test::FailCase cases[] = {
      {R"({"kick":1})", "invalid type: integer `1`, expected unit"},
      {R"({"kick":[]})", "invalid type: sequence, expected unit"},
      {R"({"kick":"taunt"})", "invalid type: string \"taunt\", expected unit"},
      {R"({"kick":{"taunt":null}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"kick":null,"taunt":null})", "invalid value: map, expected map with a single key"},
      // the member count is checked before the names
      {R"({"nope":null,"nada":1})", "invalid value: map, expected map with a single key"},
      {R"(0)", "invalid type: integer `0`, expected string or map"},
      {R"(true)", "invalid type: boolean `true`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"(["kick"])", "invalid type: sequence, expected string or map"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected string or map"},
      // the name is matched before the payload is looked at
      {R"({"Kick":5})",
       "unknown variant `Kick`, expected one of `kick`, `taunt`, `mend`, `phase_ward`, `revive_spark`, "
       "`sense_heading`, `bind_wound`, `fish`, `bastion_pulse`, `vector_stride`, `solar_lance`, "
       "`aegis_harmonic`"},
      {R"(" kick")",
       "unknown variant ` kick`, expected one of `kick`, `taunt`, `mend`, `phase_ward`, `revive_spark`, "
       "`sense_heading`, `bind_wound`, `fish`, `bastion_pulse`, `vector_stride`, `solar_lance`, "
       "`aegis_harmonic`"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure<AbilityId>(c.json), c.expected) << c.json;

  // Matching is exact on case and punctuation. The text lists all six accepted spellings, aliases
  // included, rather than just the two sectors.
  EXPECT_EQ(failure<SectorId>(R"("TERM01")"),
            "unknown variant `TERM01`, expected one of `alos04`, `alos_04`, `elos04`, `elos_04`, `term01`, "
            "`term_01`");
  EXPECT_EQ(failure<SectorId>(R"("term-01")"),
            "unknown variant `term-01`, expected one of `alos04`, `alos_04`, `elos04`, `elos_04`, `term01`, "
            "`term_01`");
  // With exactly two accepted names the wording is "expected A or B"; the longer lists use
  // "expected one of".
  EXPECT_EQ(failure<WeaponSkill>(R"("two_hand")"),
            "unknown variant `two_hand`, expected `one_hand_slashing` or `one_hand_blunt`");
  EXPECT_EQ(failure<ArenaFaction>(R"({"verdant":null})"), "unknown variant `verdant`, expected `ashen` or `crimson`");
  EXPECT_EQ(failure<MobKind>(R"("dragon")"),
            "unknown variant `dragon`, expected one of `desert_snake`, `large_snake`, `large_rat`, "
            "`desert_scorpion`, `giant_rat`, `ancient_sandworm`, `a_dune_wyrmling`, `a_sandwormling`, "
            "`dune_wyrmling`, `sandwormling`, `crystal_spider`, `grotto_beetle`, `prismatic_beetle`, "
            "`saltwater_caiman`, `deepwater_crocodile`, `lockjaw_matriarch`");
  EXPECT_EQ(failure<SandwormPhase>(R"("")"),
            "unknown variant ``, expected one of `burrowed_travel`, `submerged_patrol`, `pre_breach_tremor`, "
            "`submerged_stalk`, `breach_devour`, `apex_loom`, `surface_eruption`, `submerging`");
}

TEST(WireIds, OptionalFieldsTakeNullAsNone) {
  // The first value() unwraps the decode result and has_value() then asks the optional inside, so
  // null counts as a successful decode.
  EXPECT_FALSE(decode<std::optional<SandwormPhase>>("null").value().has_value());
  EXPECT_EQ(decode<std::optional<WeaponSkill>>(R"("one_hand_blunt")").value(), WeaponSkill::OneHandBlunt);
  // an unknown name is never none
  EXPECT_FALSE(decode<std::optional<SectorId>>(R"("nowhere")").has_value());
}

TEST(WireIds, WriterAndLookups) {
  // The writer appends to the string and adds no separators, so the commas come from the caller.
  std::string out;
  append_json_enum(out, AbilityId::AegisHarmonic);
  out += ',';
  append_json_enum(out, ArenaFaction::Ashen);
  out += ',';
  append_json_enum(out, WeaponSkill::OneHandBlunt);
  EXPECT_EQ(out, R"("aegis_harmonic","ashen","one_hand_blunt")");
  EXPECT_EQ(wire_name(static_cast<SkillId>(200)), "");
  // The 13 skills occupy indices 0 to 12, so 12 is the last that resolves and 13 the first that
  // gives nothing.
  EXPECT_EQ(wire_enum_from_index<SkillId>(12), SkillId::Fishing);
  EXPECT_FALSE(wire_enum_from_index<SkillId>(13).has_value());
  // These lookups take the bare name without JSON quotes, yet accept the same aliases and word
  // their failure as the decoder does.
  EXPECT_EQ(match_sector_id_variant("elos_04").value(), SectorId::Alos04);
  EXPECT_EQ(match_skiff_kind_variant("mk2").error().message, "unknown variant `mk2`, expected `mk1` or `tandem`");
}

}  // namespace
}  // namespace talvo
