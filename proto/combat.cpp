/*
 * Settles fights by dice: skill gains, ability results, creature stats, blows in both directions
 * and the text that sizes up an opponent. Level, skill and table values become a clamped chance,
 * which is compared with a draw from the caller's Random. Some branches return before drawing and
 * others throw extra dice, so moving a draw shifts the numbers later steps receive.
 * roll_mob_attack builds on mob_stat_block, and mob_attack_text words its result; consider_text
 * words the band from consider_band. roll_skill_up writes its gain back into the caller's skills.
 */
#include "proto/combat.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/float.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

struct ClassFactors {
  f64 physical = 1.0;
  f64 mental = 1.0;
};

ClassFactors class_factors(ClassId class_id) {
  switch (class_id) {
    case ClassId::Conduit:
      return {1.0, 1.2};
    case ClassId::Explorer:
      return {1.2, 1.0};
    default:
      return {};
  }
}

enum class Factor : u8 { Physical, Mental, None };

// Base is the chance for an untrained skill; the class factor and the slow-down near the cap are
// applied first, and floor and ceiling bound what comes out.
struct SkillGain {
  f64 base;
  Factor factor;
  f64 floor;
  f64 ceiling;
};

// By SkillId.
constexpr std::array<SkillGain, 13> SKILL_GAINS = {{
    {0.028, Factor::Physical, 0.008, 0.045},   // one_hand_blunt
    {0.028, Factor::Physical, 0.008, 0.045},   // one_hand_slashing
    {0.028, Factor::Physical, 0.008, 0.045},   // hand_to_hand
    {0.011, Factor::Physical, 0.004, 0.0145},  // defense
    {0.015, Factor::Physical, 0.005, 0.025},   // dodge
    {0.065, Factor::Mental, 0.018, 0.12},      // channeling
    {0.085, Factor::Mental, 0.022, 0.14},      // meditation
    {0.07, Factor::Physical, 0.02, 0.12},      // kick
    {0.07, Factor::Physical, 0.02, 0.12},      // taunt
    {0.085, Factor::Physical, 0.025, 0.14},    // bind_wound
    {0.085, Factor::Mental, 0.02, 0.14},       // sense_heading
    {0.12, Factor::Physical, 0.035, 0.18},     // swimming
    {0.14, Factor::None, 0.04, 0.16},          // fishing
}};

// Entry 0 is level 2. The formula used from level 13 on continues the row: 34 * 13 - 140 = 302,
// which is 34 above the last entry.
constexpr std::array<i32, 11> MOB_HIT_POINTS_2_TO_12 = {28, 44, 60, 82, 102, 124, 148, 176, 204, 235, 268};

// Adjustments laid over the level-based numbers in mob_stat_block: bonuses are added, percentages
// multiply. The radius is stored squared so that it compares directly with a squared distance.
struct MobKindTraits {
  f32 interval;
  u32 rating_percent;
  u32 hit_points_percent;
  i32 min_damage_bonus;
  i32 max_damage_bonus;
  f32 aggro_radius_squared;  // 0: never attacks on sight
  std::string_view verb;
  std::string_view verb_third_person;
};

// By MobKind.
constexpr std::array<MobKindTraits, 13> MOB_KIND_TRAITS = {{
    {2.5f, 100, 100, 0, 0, 72.25f, "bite", "bites"},      // desert_snake, 8.5 m
    {2.5f, 100, 100, 0, 0, 84.64f, "bite", "bites"},      // large_snake, 9.2 m
    {2.6f, 100, 100, 0, 0, 0.0f, "claw", "claws"},        // large_rat
    {2.5f, 108, 100, 0, 0, 110.25f, "sting", "stings"},   // desert_scorpion, 10.5 m
    {2.55f, 100, 100, 0, 0, 0.0f, "claw", "claws"},       // giant_rat
    {2.8f, 100, 100, 0, 0, 1764.0f, "crush", "crushes"},  // ancient_sandworm, 42 m
    {2.55f, 103, 100, 0, 0, 0.0f, "bite", "bites"},       // sandwormling
    {2.5f, 100, 100, 0, 0, 0.0f, "bite", "bites"},        // crystal_spider
    {2.6f, 105, 100, 0, 0, 0.0f, "bite", "bites"},        // grotto_beetle
    {2.6f, 105, 100, 0, 0, 0.0f, "bite", "bites"},        // prismatic_beetle
    {2.55f, 106, 100, 0, 0, 0.0f, "bite", "bites"},       // saltwater_caiman
    {2.5f, 110, 106, 1, 2, 90.25f, "bite", "bites"},      // deepwater_crocodile, 9.5 m
    {2.45f, 114, 125, 2, 4, 110.25f, "bite", "bites"},    // lockjaw_matriarch, 10.5 m
}};

// A kind outside the table (only through a cast) is treated as a plain biter
// that never attacks on sight.
constexpr MobKindTraits UNKNOWN_KIND_TRAITS = {2.5f, 100, 100, 0, 0, 0.0f, "bite", "bites"};

const MobKindTraits& traits_of(MobKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < MOB_KIND_TRAITS.size() ? MOB_KIND_TRAITS[i] : UNKNOWN_KIND_TRAITS;
}

// What follows the name, by demeanour.
constexpr std::array<std::string_view, 4> DEMEANOUR_LEADS = {
    " scowls at you, ready to attack -- ",
    " looks your way apprehensively -- ",
    " regards you indifferently -- ",
    " regards you amiably -- ",
};

// By ConsiderBand.
constexpr std::array<std::string_view, 7> BAND_PHRASES = {
    "you could probably win this fight, though it isn't worth your time.",
    "looks like a reasonably safe opponent.",
    "appears to be quite formidable, though you would probably win.",
    "looks kind of risky, but you might win.",
    "looks like an even fight.",
    "looks like quite a gamble.",
    "what would you like your tombstone to say?",
};
constexpr std::string_view TWO_LEVELS_ABOVE_PHRASE = "it would probably defeat you, but...";

// [SECTION] Helpers

// A uniform draw from lo to hi inclusive, with one dN.
i32 draw_between(Random& rng, i32 lo, i32 hi) {
  return lo - 1 + static_cast<i32>(rng.d(static_cast<u32>(hi - lo + 1)));
}

// The level-limited skill: min(skill, 5L + 5, 200).
u64 capped_skill(u64 skill, u64 level) { return std::min<u64>({skill, 5 * level + 5, 200}); }

}  // namespace

// [SECTION] Skills and abilities

SkillUpRoll roll_skill_up(CharacterSkills& skills, ClassId class_id, i32 level, SkillId skill, Random& rng) {
  // Read first because the refusals below report the unchanged value; those ahead of the draw
  // against the chance use up no random number.
  const u32 value = skill_value(skills, skill);
  const auto index = static_cast<std::size_t>(skill);
  if (index >= SKILL_GAINS.size()) return {false, value};

  // Skills the class never raises.
  switch (class_id) {
    case ClassId::Guardian:
      if (skill == SkillId::Channeling) return {false, value};
      break;
    case ClassId::Conduit:
      if (skill == SkillId::OneHandSlashing || skill == SkillId::Kick || skill == SkillId::Taunt) {
        return {false, value};
      }
      break;
    case ClassId::None:
      break;
    default:  // explorer, and any unlisted class byte
      if (skill == SkillId::Channeling || skill == SkillId::Taunt) return {false, value};
      break;
  }

  const i64 l = level;
  i64 cap;
  switch (skill) {
    case SkillId::Dodge:
      if (l < 2) return {false, value};
      cap = std::min<i64>(5 * l + 5, 200);
      break;
    case SkillId::Meditation:
      if (l < 8) return {false, value};
      cap = std::min<i64>(5 * l, 235);
      break;
    case SkillId::SenseHeading:
    case SkillId::Fishing:
      cap = 200;
      break;
    case SkillId::Swimming:
      cap = std::min<i64>(5 * l, 200);
      break;
    default:
      cap = std::min<i64>(5 * l + 5, 200);
      break;
  }
  if (static_cast<i64>(value) >= cap) return {false, value};

  // Runs from 0 at value 1 towards 1 at the cap; the inner limits keep value 0 from going negative
  // and a cap of 1 from dividing by 0.
  const f64 progress = static_cast<f64>(std::max<i64>(static_cast<i64>(value) - 1, 0)) / static_cast<f64>(std::max<i64>(cap - 1, 1));
  const f64 slow_down = 1.0 - 0.42 * std::min(progress, 1.0);
  const SkillGain& gain = SKILL_GAINS[index];
  const ClassFactors factors = class_factors(class_id);
  const f64 factor =
      gain.factor == Factor::Physical ? factors.physical : gain.factor == Factor::Mental ? factors.mental : 1.0;
  // A level 10 guardian with defense 28 has cap 55 and progress 27 / 54 = 0.5, so the slow-down is
  // 0.79 and the chance 0.011 * 0.79, about 0.0087.
  const f64 chance = std::clamp(gain.base * factor * slow_down, gain.floor, gain.ceiling);
  if (!(chance > rng.u())) return {false, value};

  // Meditation's cap may pass 200; every other skill stops there.
  const u32 raised = skill == SkillId::Meditation ? value + 1 : std::min<u32>(value + 1, 200);
  set_skill_value(skills, skill, raised);
  return {true, raised};
}

AbilityMagnitude roll_ability_magnitude(u32 level, u32 skill, u8 target_level, Random& rng) {
  const u64 l = level;
  const u64 s = std::clamp<u64>(std::min<u64>(skill, 5 * l + 5), 1, 200);
  const u64 k = std::clamp<u64>(5 * l + 5, 2, 200);
  const f64 level_gap = static_cast<f64>(static_cast<i64>(l) - std::max<i64>(target_level, 1));
  const f64 chance = std::clamp(
      0.48 + 0.16 * std::min(static_cast<f64>(s - 1) / static_cast<f64>(k - 1), 1.0) + 0.08 * level_gap, 0.18, 0.86);
  if (rng.u() >= chance) return {false, 0};
  // The die grows from a d3 at level 1 with skill 1 to a d6 at most; level 10 with skill 28 gives
  // 3 + 1 + 3 = 7, cut to 6.
  const u64 most = std::min<u64>(l / 3 + s / 20 + 3, 6);
  return {true, static_cast<i32>(rng.d(static_cast<u32>(most)))};
}

bool roll_ability_hit(u32 level, u32 skill, u8 target_level, Random& rng) {
  const i64 gap = std::max<i64>(target_level, 1) - static_cast<i64>(level);
  // A target more than five levels above the caster cannot be hit, and no number is drawn.
  if (gap > 5) return false;
  const f64 chance = std::clamp(
      0.62 + 0.0045 * static_cast<f64>(capped_skill(skill, level)) - 0.1 * static_cast<f64>(std::max<i64>(gap, 0)),
      0.15, 0.92);
  return chance > rng.u();
}

SkillCheck roll_skill_check(u32 skill, u32 level, i32 difficulty, Random& rng) {
  const f64 u = rng.u();
  // A higher difficulty value raises the chance: level 10 with skill 40 has 0.38 + 0.22 = 0.6 at
  // 75 and 0.8 at 100.
  const f64 chance = std::clamp(0.38 + 0.0055 * static_cast<f64>(capped_skill(skill, level)) +
                                    0.008 * (static_cast<f64>(difficulty) - 75.0),
                                0.15, 0.88);
  return {chance > u, u};
}

// [SECTION] Creatures

MobStatBlock mob_stat_block(MobKind kind, u8 level) {
  // Fixed numbers whatever the level; the table's percentages and bonuses are not applied.
  if (kind == MobKind::AncientSandworm) return {12000, 2.8f, 950, 1450, 240};

  const i32 l = std::max<i32>(level, 1);
  MobStatBlock b;
  b.min_damage = l < 3 ? 1 : l < 6 ? 2 : l < 9 ? 3 : 4;
  b.max_damage = (11 * l + 24) / 5;
  b.attack_rating = static_cast<u32>(5 * l + 4);
  if (l == 1) {
    b.hit_points = kind == MobKind::LargeRat ? 16 : 18;
  } else if (l <= 12) {
    b.hit_points = MOB_HIT_POINTS_2_TO_12[static_cast<std::size_t>(l - 2)];
  } else {
    b.hit_points = 34 * l - 140;
  }

  const MobKindTraits& t = traits_of(kind);
  b.attack_interval = t.interval;
  b.min_damage += t.min_damage_bonus;
  b.max_damage += t.max_damage_bonus;
  // Multiplied before dividing, fractions dropped: a level 10 deepwater_crocodile has rating 54 *
  // 110 / 100 = 59 and 204 * 106 / 100 = 216 hit points.
  b.attack_rating = b.attack_rating * t.rating_percent / 100;
  b.hit_points = b.hit_points * static_cast<i32>(t.hit_points_percent) / 100;
  return b;
}

MobAttackRoll roll_mob_attack(MobKind kind, u8 mob_level, const AttackDefender& defender, Random& rng) {
  const MobStatBlock block = mob_stat_block(kind, mob_level);
  const i32 lo = std::max(block.min_damage, 1);
  const i32 hi = std::max(block.max_damage, lo);
  const i64 ml = std::max<i64>(mob_level, 1);
  const i64 pl = defender.level;
  const bool explorer = defender.class_id == ClassId::Explorer;
  const f64 resist =
      std::clamp(0.36 + (explorer ? 0.06 : 0.0) - 0.05 * static_cast<f64>(ml - pl), 0.1, 0.9);
  // The second U is drawn only when the first lets the poison through.
  auto poisons = [&](f64 chance) { return rng.u() < chance && rng.u() >= resist; };

  MobAttackRoll out;
  // A defenceless target cannot dodge or be missed. It takes one of the two highest damages, and
  // the roll is reported as 20 without throwing a d20.
  if (defender.defenceless) {
    out.damage = hi > lo ? draw_between(rng, std::max(hi - 1, lo), hi) : lo;
    out.roll = 20;
    out.poisoned = kind == MobKind::DesertScorpion && poisons(0.14);
    return out;
  }

  // A level 1 defender cannot dodge, and neither level 1 nor a zero dodge skill uses up a draw.
  if (pl > 1) {
    const u64 d = std::min<u64>(defender.dodge, 5 * static_cast<u64>(pl) + 5);
    if (d > 0) {
      const f64 chance =
          std::clamp(0.03 + 0.0018 * static_cast<f64>(std::min<u64>(d, 200)) + (explorer ? 0.018 : 0.0), 0.03, 0.14);
      if (chance > rng.u()) {
        out.dodged = true;
        return out;
      }
    }
  }

  const u64 defence = pl > 1 ? capped_skill(defender.defense, static_cast<u64>(pl))
                             : std::min<u64>(defender.defense, 10);
  const f64 hit_chance =
      std::clamp(0.54 + 0.065 * static_cast<f64>(ml - pl) - 0.0012 * static_cast<f64>(defence), 0.22, 0.82);
  if (rng.u() >= hit_chance) {
    out.missed = true;
    return out;
  }

  // Armour against the creature's attack value; a ward counts twice.
  const i64 w = defender.class_id == ClassId::Guardian && pl <= 1 ? 21 : class_base_armor(defender.class_id, pl);
  const i64 ward = defender.ward && defender.ward->active ? defender.ward->amount : 0;
  // At least 18, reached at creature level 1, so the division below cannot be by 0.
  const i64 rating = (66 * ml + 114) / 10;
  // Level 10 guardian against level 10, with armour 20, defence 50 and no ward: 20 + 66 + 16 - 77
  // = 25, so g is about 0.32.
  const i64 balance = defender.armour + w + 2 * ward + static_cast<i64>(defence * 171 / 512) - rating;
  const f64 g = std::clamp(static_cast<f64>(balance) / static_cast<f64>(rating), -0.5, 0.55);

  const i32 first = static_cast<i32>(rng.d(20));
  const i32 second = static_cast<i32>(rng.d(20));
  i32 low = std::min(first, second);
  const i32 high = std::max(first, second);
  // An active ward throws a third d20 that can lower the low die but leaves the high one alone.
  if (ward > 0) low = std::min(low, static_cast<i32>(rng.d(20)));
  const f64 u = rng.u();
  // Good armour favours the low die and poor armour the high one; at g = 0 it is an even choice,
  // at g = 0.55 the low die is taken with chance 0.885.
  if (g >= 0.0) {
    out.roll = std::clamp(0.5 + 0.7 * g, 0.5, 0.92) > u ? low : high;
  } else {
    out.roll = std::clamp(0.5 - 0.75 * g, 0.5, 0.92) > u ? high : low;
  }

  // Spreads rolls 1 to 20 evenly over lo to hi, to the nearest point: with 4 to 26, roll 1 gives
  // 4, roll 11 gives 4 + 229 / 19 = 16 and roll 20 gives 26.
  out.damage = std::max(lo + ((out.roll - 1) * (hi - lo) + 9) / 19, lo);
  if (kind == MobKind::DesertScorpion && poisons(0.12)) {
    out.poisoned = true;
    out.damage = std::min(out.damage + 1, hi + 1);
  }
  out.weak = out.roll < 4;
  return out;
}

// [SECTION] The operator's swing

PlayerAttackRoll roll_player_attack(u32 level, ClassId class_id, const CharacterSkills& skills,
                                    const SwingWeapon& weapon, u8 mob_level, Random& rng) {
  PlayerAttackRoll out;
  out.weapon_kind = weapon.kind;
  const i64 l = level;
  const i64 m = std::max<i64>(mob_level, 1);
  const u32 trained = weapon.kind == 0 ? skills.one_hand_slashing : skills.one_hand_blunt;
  const i64 s = std::clamp<i64>(std::min<i64>(trained, 5 * l + 5), 1, 200);
  const i64 k = std::clamp<i64>(5 * l + 5, 2, 200);

  // Being behind costs 0.085 a level; being ahead pays 0.14 for one level, 0.2 for two, then 0.035
  // for each further level, so four ahead gives 0.27.
  const i64 d = l - m;
  f64 level_term;
  if (d < 0) {
    level_term = 0.085 * static_cast<f64>(d);
  } else if (d == 0) {
    level_term = 0.0;
  } else if (d == 1) {
    level_term = 0.14;
  } else if (d == 2) {
    level_term = 0.2;
  } else {
    level_term = 0.2 + 0.035 * static_cast<f64>(d - 2);
  }
  const f64 class_bonus = class_id == ClassId::Explorer ? 0.0225 : 0.0;
  const f64 chance = std::min(
      std::max(class_bonus + 0.42 + 0.16 * std::min(static_cast<f64>(s - 1) / static_cast<f64>(k - 1), 1.0) +
                   level_term,
               0.1),
      0.88);
  if (rng.u() >= chance) {
    out.missed = true;
    return out;
  }

  const i64 accuracy_bonus = class_id == ClassId::Guardian ? 7 : class_id == ClassId::Explorer ? 2 : 0;
  // Weighs the attacker against the creature to pick how the die is bent. A level 10 guardian with
  // skill 28 against level 9 gets 28 + 7 + 40 - 45 - 4 = 26, above 11.
  const i64 g = s + accuracy_bonus + 4 * l - 5 * m - 4;
  i32 roll = static_cast<i32>(rng.d(20));
  // Heavily outmatched: the d14 keeps the roll at 14 or less. From -7 to 11 the first d20 stands;
  // the bands on either side of that may throw a second one on a coin.
  if (g < -15) {
    const auto second = static_cast<i32>(rng.d(20));
    const auto third = static_cast<i32>(rng.d(14));
    roll = std::min({roll, second, third});
  } else if (g < -7) {
    if (rng.coin(0.5)) roll = std::min(roll, static_cast<i32>(rng.d(20)));
  } else if (g > 11) {
    if (rng.coin(0.35)) roll = std::max(roll, static_cast<i32>(rng.d(20)));
  }

  const i64 t = std::max(weapon.damage, 1);
  // Rounds up: roll 11 with damage 8 gives 97 / 10 = 9, and roll 20 gives exactly twice the
  // weapon's damage.
  const i64 base = std::max<i64>((roll * t + 9) / 10, 1);
  // Below level 10 the blow is held to 14 for weapons with a delay under 32 and to 20 for slower
  // ones. From level 10 that cap goes and a bonus starts: 1 at level 10, 3 at level 16.
  if (l < 10) {
    out.damage = saturate_i32(std::max<i64>(std::min<i64>({base, 2 * t, weapon.delay < 32 ? 14 : 20}), 1));
  } else {
    out.damage = saturate_i32(base + (l - 10) / 3 + 1);
  }
  out.roll = roll;
  out.weak = roll < 5;
  return out;
}

// [SECTION] Opponents

bool mob_would_aggro(MobKind kind, u8 mob_level, u32 player_level, f32 distance_squared) {
  const f32 radius_squared = traits_of(kind).aggro_radius_squared;
  if (radius_squared <= 0.0f) return false;
  const i64 below = static_cast<i64>(player_level) - std::max<i64>(mob_level, 1);
  // A creature exactly at the threshold still attacks; one level further down it holds back. For a
  // creature above the player the difference is negative and passes.
  if (below > static_cast<i64>(grey_threshold(player_level))) return false;
  return distance_squared <= radius_squared;
}

// Levels above are judged by fixed steps, levels below against grey_threshold. With a threshold of
// 3 at player level 10, a gap of 1 would be Risky, 2 and 3 Formidable, 4 Safe and 5 Trivial.
ConsiderBand consider_band(u32 player_level, i32 other_level) {
  const i64 p = player_level;
  const i64 o = std::max<i64>(other_level, 1);
  if (o - p > 2) return ConsiderBand::Deadly;
  if (o - p > 0) return ConsiderBand::Gamble;
  if (o == p) return ConsiderBand::Even;
  const i64 gap = p - o;
  const i64 t = grey_threshold(player_level);
  if (gap > t) return gap == t + 1 && p >= 10 ? ConsiderBand::Safe : ConsiderBand::Trivial;
  return (gap == t && p >= 5) || (gap == t - 1 && p >= 4) ? ConsiderBand::Formidable : ConsiderBand::Risky;
}

ConsiderResult consider_text(std::string_view name, i32 player_level, i32 target_level, u8 demeanour) {
  const auto p = static_cast<u32>(std::max(player_level, 1));
  const ConsiderBand band = consider_band(p, target_level);
  // Any byte can arrive here; past the table it reads as the last row.
  const std::string_view lead = DEMEANOUR_LEADS[std::min<std::size_t>(demeanour, DEMEANOUR_LEADS.size() - 1)];
  std::string_view phrase = BAND_PHRASES[static_cast<std::size_t>(band)];
  // Gamble covers one and two levels above; two has its own phrase. The target level is floored at
  // 1 as in consider_band, so both see the same difference.
  if (band == ConsiderBand::Gamble && static_cast<i64>(std::max(target_level, 1)) - p == 2) {
    phrase = TWO_LEVELS_ABOVE_PHRASE;
  }
  std::string text(name);
  text += lead;
  text += phrase;
  return {band, std::move(text)};
}

// A dodge or miss is worded without looking at the damage, and the dodge is tested first. The name
// is passed as an argument, so braces in it are printed as they are.
std::string mob_attack_text(std::string_view name, MobKind kind, const MobAttackRoll& roll) {
  const MobKindTraits& t = traits_of(kind);
  if (roll.dodged) return fmt::format("{} tries to {} YOU, but YOU dodge!", name, t.verb);
  if (roll.missed) return fmt::format("{} tries to {} YOU, but misses!", name, t.verb);
  return fmt::format("{} {} YOU for {} points of damage.", name, t.verb_third_person, roll.damage);
}

}  // namespace talvo
