/*
 * Turns class and ability words into ids and works out what a class and level allow: skills,
 * abilities, hit points, armour and regeneration. Typed names are trimmed and lower-cased, then
 * matched whole against fixed words. Stored skills pass from JSON through read_skill_object, the
 * fishing fallback and limit_to_class, and drop back to starting_skills when the object cannot be
 * read. normalize_skills does a similar job in place on skills already in memory. Nothing is kept
 * between calls.
 */
#include "proto/classes.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii.hpp"
#include "base/float.hpp"
#include "base/unicode.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

std::string lowered_trimmed(std::string_view text) {
  std::string out(trim_white_space(text));
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

// Matched exactly against trimmed, lower-cased input, so a text must itself be lower case without
// outer blanks; inner spaces are not collapsed, which is why joined, spaced and underscored
// spellings have their own rows.
struct AbilityName {
  std::string_view text;
  AbilityId ability;
};

// The digits follow the order of the conduit's list in class_abilities and mean the same for other
// classes. The size must equal the number of rows: a spare row would hold an empty text and match
// blank input.
constexpr std::array<AbilityName, 29> ABILITY_NAMES = {{
    {"1", AbilityId::Mend},
    {"2", AbilityId::PhaseWard},
    {"3", AbilityId::ReviveSpark},
    {"mend", AbilityId::Mend},
    {"ward", AbilityId::PhaseWard},
    {"phaseward", AbilityId::PhaseWard},
    {"phase ward", AbilityId::PhaseWard},
    {"phase_ward", AbilityId::PhaseWard},
    {"rez", AbilityId::ReviveSpark},
    {"revive", AbilityId::ReviveSpark},
    {"revivespark", AbilityId::ReviveSpark},
    {"revive spark", AbilityId::ReviveSpark},
    {"revive_spark", AbilityId::ReviveSpark},
    {"bastion", AbilityId::BastionPulse},
    {"bastionpulse", AbilityId::BastionPulse},
    {"bastion pulse", AbilityId::BastionPulse},
    {"bastion_pulse", AbilityId::BastionPulse},
    {"stride", AbilityId::VectorStride},
    {"vectorstride", AbilityId::VectorStride},
    {"vector stride", AbilityId::VectorStride},
    {"vector_stride", AbilityId::VectorStride},
    {"lance", AbilityId::SolarLance},
    {"solarlance", AbilityId::SolarLance},
    {"solar lance", AbilityId::SolarLance},
    {"solar_lance", AbilityId::SolarLance},
    {"aegis", AbilityId::AegisHarmonic},
    {"aegisharmonic", AbilityId::AegisHarmonic},
    {"aegis harmonic", AbilityId::AegisHarmonic},
    {"aegis_harmonic", AbilityId::AegisHarmonic},
}};

struct SchematicAbility {
  std::string_view key;
  AbilityId ability;
};

constexpr std::array<SchematicAbility, 3> SCHEMATIC_ABILITIES = {{
    {"schematic_solar_lance", AbilityId::SolarLance},
    {"schematic_revive_spark", AbilityId::ReviveSpark},
    {"schematic_aegis_harmonic", AbilityId::AegisHarmonic},
}};

constexpr i32 REVIVE_SPARK_LEVEL = 8;
constexpr u32 SKILL_MAX = 200;
constexpr u32 MEDITATION_MAX = 235;

u32 clamp_u32(u32 v, u32 lo, u32 hi) { return std::clamp(v, lo, hi); }

bool within(f32 x, f32 z, f32 cx, f32 cz, f32 radius) {
  const f32 dx = x - cx;
  const f32 dz = z - cz;
  return dx * dx + dz * dz <= radius * radius;
}

bool near_shore_camp(f32 x, f32 z) { return within(x, z, SHORE_CAMP_X, SHORE_CAMP_Z, 9.5f); }

// A u32 however the tree stores it: parsed text holds non-negative numbers
// as unsigned, a tree built in code may hold them as signed.
std::optional<u32> skill_number(const JsonValue& value) {
  u64 v = 0;
  if (value.is_number_unsigned()) {
    v = value.get<u64>();
  } else if (value.is_number_integer()) {
    const i64 s = value.get<i64>();
    // A negative number makes the whole skill object unusable, since read_skill_object gives up on
    // the first empty result.
    if (s < 0) return std::nullopt;
    v = static_cast<u64>(s);
  } else {
    return std::nullopt;
  }
  // Refused rather than cut down: 4294967296 would otherwise turn into 0.
  if (v > std::numeric_limits<u32>::max()) return std::nullopt;
  return static_cast<u32>(v);
}

// Reads one object of skills; none when a value is not a u32.
std::optional<CharacterSkills> read_skill_object(const JsonValue& skills) {
  CharacterSkills out;  // absent keys: 0, four skills 1
  for (const auto& [key, value] : skills.items()) {
    const std::optional<SkillId> skill = wire_enum_from_name<SkillId>(key);
    // Skipped before its value is looked at, so an unknown key with a bad value does not fail the
    // object.
    if (!skill) continue;
    const std::optional<u32> v = skill_number(value);
    if (!v) return std::nullopt;
    set_skill_value(out, *skill, *v);
  }
  return out;
}

// Unlike normalize_skills, an unlisted class byte is treated here as a guardian, not as an
// explorer. Skills foreign to the class are zeroed: a conduit stored with kick 50 comes out with
// 0.
void limit_to_class(CharacterSkills& s, ClassId class_id, i32 level) {
  s.one_hand_blunt = clamp_u32(s.one_hand_blunt, 1, SKILL_MAX);
  s.defense = clamp_u32(s.defense, 1, SKILL_MAX);
  s.hand_to_hand = clamp_u32(s.hand_to_hand, 1, SKILL_MAX);
  s.sense_heading = clamp_u32(s.sense_heading, 1, SKILL_MAX);
  s.bind_wound = clamp_u32(s.bind_wound, 1, SKILL_MAX);
  s.swimming = std::min(s.swimming, SKILL_MAX);
  s.fishing = std::min(s.fishing, SKILL_MAX);
  s.meditation = std::min(s.meditation, MEDITATION_MAX);
  if (s.dodge == 0 && level >= 2) s.dodge = 1;
  switch (class_id) {
    case ClassId::Conduit:
      s.channeling = clamp_u32(s.channeling, 1, SKILL_MAX);
      s.one_hand_slashing = 0;
      s.kick = 0;
      s.taunt = 0;
      break;
    case ClassId::Explorer:
      s.one_hand_slashing = clamp_u32(s.one_hand_slashing, 1, SKILL_MAX);
      s.kick = clamp_u32(s.kick, 1, SKILL_MAX);
      s.taunt = 0;
      s.channeling = 0;
      break;
    default:  // guardian, and any unlisted class byte
      s.one_hand_slashing = clamp_u32(s.one_hand_slashing, 1, SKILL_MAX);
      s.kick = clamp_u32(s.kick, 1, SKILL_MAX);
      s.taunt = clamp_u32(s.taunt, 1, SKILL_MAX);
      s.channeling = 0;
      break;
  }
}

}  // namespace

// Near the origin's spring, but not inside the arena hall.
bool at_origin_spring(f32 x, f32 z) {
  // The hall's edges belong to the hall, so a point right on a wall gets no spring.
  const bool in_hall = x >= HALL_MIN_X && x <= HALL_MAX_X && z >= HALL_MIN_Z && z <= HALL_MAX_Z;
  return within(x, z, 0.0f, 0.0f, 28.0f) && !in_hall;
}

bool soaking_in_grotto_pool(f32 x, f32 y, f32 z) {
  // Written as a negated range test so that a NaN height fails too.
  if (!(y >= -9.24f && y <= -4.59f)) return false;
  const std::optional<f32> floor = oasis_basin_floor(x, z);
  // Depth is taken from the basin floor at x, z and not from the feet, so shallow spots fail even
  // at a fitting height; no floor means no pool.
  return floor && POOL_SURFACE - *floor >= 0.32f;
}

ClassId parse_class_name(std::string_view text) {
  const std::string word = lowered_trimmed(text);
  if (word == "guardian") return ClassId::Guardian;
  if (word == "conduit") return ClassId::Conduit;
  if (word == "explorer") return ClassId::Explorer;
  return ClassId::None;
}

// Level matters for the conduit alone: at 7 it has two abilities, at 8 the revive spark joins as
// the third.
std::vector<AbilityId> class_abilities(ClassId class_id, i32 level) {
  switch (class_id) {
    case ClassId::Conduit:
      if (level >= REVIVE_SPARK_LEVEL) return {AbilityId::Mend, AbilityId::PhaseWard, AbilityId::ReviveSpark};
      return {AbilityId::Mend, AbilityId::PhaseWard};
    case ClassId::Explorer:
      return {AbilityId::VectorStride};
    default:
      return {AbilityId::BastionPulse};
  }
}

std::optional<AbilityId> parse_ability_name(std::string_view text) {
  const std::string word = lowered_trimmed(text);
  for (const AbilityName& n : ABILITY_NAMES) {
    if (n.text == word) return n.ability;
  }
  return std::nullopt;
}

std::optional<AbilityId> schematic_ability(std::string_view key) {
  const std::string_view k = trim_white_space(key);
  for (const SchematicAbility& s : SCHEMATIC_ABILITIES) {
    if (s.key == k) return s.ability;
  }
  return std::nullopt;
}

CharacterSkills starting_skills(ClassId class_id, i32 fishing_skill, i32 level) {
  CharacterSkills s;
  s.one_hand_blunt = 1;
  s.hand_to_hand = 1;
  s.defense = 1;
  s.bind_wound = 1;
  s.sense_heading = 1;
  s.swimming = 0;
  s.meditation = 0;
  s.fishing = static_cast<u32>(std::clamp(fishing_skill, 1, 200));
  s.dodge = level >= 2 ? 1 : 0;
  switch (class_id) {
    case ClassId::Guardian:
      s.one_hand_slashing = 1;
      s.kick = 1;
      s.taunt = 1;
      break;
    case ClassId::Conduit:
      s.channeling = 1;
      break;
    case ClassId::Explorer:
      s.one_hand_slashing = 1;
      s.kick = 1;
      break;
    default:
      // No listed class: the base skills stay, but dodge is withheld even from level 2 on.
      s.dodge = 0;
      break;
  }
  return s;
}

CharacterSkills skills_from_json(const JsonValue& skills, ClassId class_id, i32 fishing_skill, i32 level) {
  const u32 fishing = static_cast<u32>(std::clamp(fishing_skill, 1, 200));
  if (!skills.is_object() || skills.empty()) return starting_skills(class_id, fishing_skill, level);
  std::optional<CharacterSkills> read = read_skill_object(skills);
  if (!read) return starting_skills(class_id, fishing_skill, level);
  // A fishing of 0 stands for not stored; the character's separate value, already within 1 to 200,
  // takes its place.
  if (read->fishing == 0) read->fishing = fishing;
  // ClassId::None is kept out because the default branch of limit_to_class would give it a
  // guardian's kick and taunt.
  if (class_id != ClassId::None) limit_to_class(*read, class_id, level);
  return *read;
}

void normalize_skills(CharacterSkills& s, ClassId class_id, u32 level) {
  const auto raise = [](u32& v) { v = clamp_u32(v, 1, SKILL_MAX); };
  raise(s.one_hand_blunt);
  raise(s.hand_to_hand);
  raise(s.defense);
  raise(s.bind_wound);
  raise(s.sense_heading);
  raise(s.fishing);
  s.swimming = std::min(s.swimming, SKILL_MAX);
  s.meditation = std::min(s.meditation, MEDITATION_MAX);
  if (level >= 2 && s.dodge == 0) s.dodge = 1;
  switch (class_id) {
    case ClassId::Guardian:
      raise(s.one_hand_slashing);
      s.channeling = 0;
      raise(s.kick);
      raise(s.taunt);
      break;
    case ClassId::Conduit:
      s.one_hand_slashing = 0;
      raise(s.channeling);
      s.kick = 0;
      s.taunt = 0;
      break;
    default:
      raise(s.one_hand_slashing);
      s.channeling = 0;
      raise(s.kick);
      s.taunt = 0;
      break;
  }
}

u32 max_hit_points(ClassId class_id, i32 level) {
  const i64 l = std::max(level, 1);
  i64 hp;
  switch (class_id) {
    case ClassId::Guardian:
      // Multiplied before dividing, so the fraction is dropped once: level 10 gives 140 + 37 + 18
      // = 195.
      hp = 14 * l + 15 * l / 4 + 18;
      break;
    case ClassId::Explorer:
      hp = 12 * l + 5 * l / 4 + 16;
      break;
    default:
      hp = 10 * l + 14;
      break;
  }
  // Very high levels would pass the u32 range, so the result stops there instead of wrapping.
  return static_cast<u32>(std::min<i64>(hp, std::numeric_limits<u32>::max()));
}

i64 class_base_armor(ClassId class_id, i64 level) {
  switch (class_id) {
    case ClassId::Guardian:
      return 5 * level + 16;
    case ClassId::Explorer:
      return 4 * level + 12;
    default:
      return 3 * level + 6;
  }
}

// A guardian of level 10 with defense 60, bonus 12 and no ward gets 66 + 12 + 27 = 105: the skill
// is first limited to 5 * 10 + 5 = 55, then halved.
i32 armor_class(ClassId class_id, i32 level, const CharacterSkills& skills, i32 bonus,
                std::optional<ActiveArmour> extra) {
  const i64 l = std::max(level, 1);
  i64 ac = class_base_armor(class_id, l);
  if (bonus > 0) ac += bonus;
  if (extra && extra->active) ac += extra->amount;
  ac += std::min<i64>({skills.defense, 5 * l + 5, SKILL_MAX}) / 2;
  return saturate_i32(ac);
}

// The camp needs a seated operator, the pool does not: standing in the pool gives 7, and the
// highest sum is 3 + 3 + 6 = 12.
u8 health_regen_tick(f32 x, f32 y, f32 z, bool seated) {
  u8 hp = seated ? 3 : 1;
  if (seated && near_shore_camp(x, z)) hp += 3;
  if (soaking_in_grotto_pool(x, y, z)) hp += 6;
  return hp;
}

u8 energy_regen_tick(f32 x, f32 z, bool seated, u32 level, const CharacterSkills& skills) {
  const u64 l = std::max<u32>(level, 1);
  // Meditation counts from level 8, and no more than 5 points per level.
  const u64 m = l < 8 ? 0 : std::min<u64>({skills.meditation, 5 * l, MEDITATION_MAX});
  const bool spring = at_origin_spring(x, z);
  if (!seated) return spring ? 3 : 1;
  u64 source = 3;
  // For m up to 235 the fraction equals m / 12 rounded down. Level 10 with meditation 60 gives m =
  // 50, so 4 + 1 are added to the seated 3. The largest total, 3 + 20 + 2 + 2 = 27, fits the u8.
  if (m > 0) source += m * 171 / 2048 + 1;
  if (spring) source += 2;
  if (near_shore_camp(x, z)) source += 2;
  return static_cast<u8>(source);
}

}  // namespace talvo
