#pragma once
// Combat rolls of the offline sandbox (a creature's attack, the operator's
// swing, ability casts, skill checks and skill gains) and the opponent rules
// used online and offline (creature numbers, attack on sight, consider bands
// and the attack and /consider lines).
//
// Every roll takes the random source it draws from and draws only where its
// rule says so, in the rule's order; a roll that is skipped draws nothing.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/random.hpp"
#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "proto/classes.hpp"
#include "wire/character_skills.hpp"
#include "wire/ids.hpp"

namespace talvo {

// [SECTION] Skills and abilities

struct SkillUpRoll {
  bool raised = false;
  u32 value = 0;  // the skill's value after the roll
};

// Uses a skill once: may raise it by one, writing the new value into skills.
SkillUpRoll roll_skill_up(CharacterSkills& skills, ClassId class_id, i32 level, SkillId skill, Random& rng);

struct AbilityMagnitude {
  bool success = false;
  i32 amount = 0;
};

AbilityMagnitude roll_ability_magnitude(u32 level, u32 skill, u8 target_level, Random& rng);
bool roll_ability_hit(u32 level, u32 skill, u8 target_level, Random& rng);

struct SkillCheck {
  bool success = false;
  f64 roll = 0.0;  // the U drawn
};

SkillCheck roll_skill_check(u32 skill, u32 level, i32 difficulty, Random& rng);

// [SECTION] Creatures

struct MobStatBlock {
  i32 hit_points = 0;
  f32 attack_interval = 0.0f;  // seconds
  i32 min_damage = 0;
  i32 max_damage = 0;
  u32 attack_rating = 0;
};

MobStatBlock mob_stat_block(MobKind kind, u8 level);

struct MobAttackRoll {
  i32 damage = 0;
  i32 roll = 0;  // the d20 the creature kept
  bool dodged = false;
  bool missed = false;
  bool weak = false;  // roll below 4
  bool poisoned = false;
};

// The defending operator. The world view sets defenceless while seated.
struct AttackDefender {
  u32 level = 1;
  ClassId class_id = ClassId::None;
  u32 defense = 0;
  u32 dodge = 0;
  i32 armour = 0;
  std::optional<ActiveArmour> ward;
  bool defenceless = false;
};

MobAttackRoll roll_mob_attack(MobKind kind, u8 mob_level, const AttackDefender& defender, Random& rng);

// [SECTION] The operator's swing

// A weapon as a swing sees it. Kind 0 is slashing (trained by
// one_hand_slashing); any other kind is blunt (one_hand_blunt).
struct SwingWeapon {
  i32 damage = 0;
  i32 delay = 0;
  u8 kind = 0;
};

struct PlayerAttackRoll {
  i32 damage = 0;
  i32 roll = 0;
  bool missed = false;
  bool weak = false;  // roll below 5
  u8 weapon_kind = 0;
};

PlayerAttackRoll roll_player_attack(u32 level, ClassId class_id, const CharacterSkills& skills,
                                    const SwingWeapon& weapon, u8 mob_level, Random& rng);

// [SECTION] Opponents

bool mob_would_aggro(MobKind kind, u8 mob_level, u32 player_level, f32 distance_squared);

// How an opponent's level compares with the operator's, weakest first. The
// numbers are the bands' order: the consider colours pair 0 with 1 and 2 with 3.
enum class ConsiderBand : u8 {
  Trivial = 0,     // grey: not worth the time
  Safe = 1,        // just past the grey threshold, from level 10
  Formidable = 2,  // at or just inside the grey threshold
  Risky = 3,       // a little below
  Even = 4,        // the same level
  Gamble = 5,      // one or two levels above
  Deadly = 6,      // three or more above
};

inline constexpr std::array<std::string_view, 7> CONSIDER_BAND_NAMES = {
    "trivial", "safe", "formidable", "risky", "even", "gamble", "deadly"};

constexpr std::string_view consider_band_name(ConsiderBand band) {
  return CONSIDER_BAND_NAMES[static_cast<std::size_t>(band)];
}

ConsiderBand consider_band(u32 player_level, i32 other_level);

struct ConsiderResult {
  ConsiderBand band = ConsiderBand::Even;
  std::string text;
};

// Demeanour 0 scowls, 1 is apprehensive, 2 indifferent, 3 amiable; values
// above 3 read as 3.
ConsiderResult consider_text(std::string_view name, i32 player_level, i32 target_level, u8 demeanour);

std::string mob_attack_text(std::string_view name, MobKind kind, const MobAttackRoll& roll);

}  // namespace talvo
