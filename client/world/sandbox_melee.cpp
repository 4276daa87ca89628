/*
 * Resolves one melee swing by the operator at a sandbox snake, scorpion, roaming creature or the
 * sandworm, and returns the outcome as WorldEvents. A public entry point turns either the operator
 * sheet or the frame's stats record into a Swinger, then a per-creature function checks that the
 * target is alive and in reach. Swing costs and aggression are applied next, and strike() rolls
 * skill-up, hit and damage and, on a kill, loot and experience. Creature state, the target and
 * auto-attack are changed directly in the VectorWorld, while skill and experience gains leave as
 * events. The rolls draw from the passed generator in a fixed order, so reordering them changes a
 * seeded run.
 */
#include "client/world/sandbox_melee.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "client/world/hall_collision.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/aliases.hpp"
#include "proto/levels.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

// Taken from each swing in range, hit or miss. Endurance is floored at 0 and never blocks a swing:
// with 4 left, the swing still happens and leaves 0.
constexpr f32 SWING_ENDURANCE = 6.0f;
// Upper bound put on a struck sidewinder's strike_timer: 2.0 drops to 0.85, while 0.3 stays as it
// is, so a swing never delays a bite already due sooner.
constexpr f32 SNAKE_STRIKE_CAP = 0.85f;

// Plain is kill_xp as it comes, Boosted multiplies it by 1.5, and Sandworm ignores the target's
// level and works from the operator's level alone.
enum class XpRule : u8 { Plain, Boosted, Sandworm };

// How one twin differs from the others.
struct SwingRule {
  f32 range = 0.0f;
  // Value written to the target's hit_flash when a swing lands; a miss leaves the old value.
  f32 hit_flash = 0.0f;
  f32 respawn_secs = 0.0f;
  XpRule xp = XpRule::Plain;
};

// The creature a swing strikes, as fields of its record.
struct SwingTarget {
  // The pointers lead into the world's own records, so strike() changes the creature in place.
  // Build one per swing and don't keep it: resizing the container that holds the record would
  // leave the pointers dangling.
  std::string_view name;
  i32* hp = nullptr;
  i32 max_hp = 0;
  f32* hit_flash = nullptr;
  f32* respawn_timer = nullptr;
  bool* aggro = nullptr;  // none for the sandworm
  u8 level = 1;           // for the attack roll
  MobKind loot_kind = MobKind::DesertSnake;
  // Kept apart from level because the sandworm passes SANDWORM_MELEE_LEVEL for the attack roll but
  // 25 for its loot.
  u8 loot_level = 1;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  // Copied from sentinel_assisted for sidewinders and scorpions, false for the rest. A kill with
  // it set gives neither loot nor experience.
  bool assisted = false;
};

// The striking operator as a swing reads it, from the sheet or from the
// frame's stats record.
struct Swinger {
  i32 level = 1;
  ClassId class_id = ClassId::None;
  CharacterSkills skills;
  SwingWeapon weapon;
};

Swinger swinger_of(const OperatorSheet& sheet) {
  return Swinger{sheet.level, sheet.class_id, sheet.skills, primary_weapon(sheet)};
}

Swinger swinger_of(const OperatorFrameStats& stats) {
  return Swinger{stats.level, class_of(stats), skills_of(stats),
                 SwingWeapon{static_cast<i32>(stats.weapon_damage), static_cast<i32>(stats.weapon_delay),
                             stats.weapon_skill}};
}

f32 distance_3d(f32 ax, f32 ay, f32 az, f32 bx, f32 by, f32 bz) {
  const f32 dx = ax - bx, dy = ay - by, dz = az - bz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// From the avatar standing (or jumping) on the ground.
f32 slot_range_distance(const VectorWorld& w, f32 x, f32 z) {
  // Both ends sit on the terrain, so slopes and jumps add to the distance: on flat ground, 3 away
  // while 4 up in a jump measures 5 and may put the target out of reach.
  return distance_3d(x, ground_height(x, z), z, w.avatar_x, ground_height(w.avatar_x, w.avatar_z) + w.jump_height,
                     w.avatar_z);
}

// Both conditions are needed: a kill leaves hp at 0 and starts the respawn timer, and the slot
// can't be struck again until hp is back and the timer has run out.
bool slot_alive(i32 hp, f32 respawn_timer) { return hp > 0 && respawn_timer <= 0.0f; }

// Both figures are rounded to one decimal, so a near miss can read oddly: 5.04 against a range of
// 5.0 prints as 5.0m > 5.0m.
std::string too_far_line(f32 d, f32 range, bool japanese) {
  return japanese ? fmt::format("[戦闘] // 対象が遠すぎます！ ({:.1f}m > {:.1f}m)", d, range)
                  : fmt::format("[COMBAT] // Target is too far away! ({:.1f}m > {:.1f}m)", d, range);
}

// Clamped before the cast, since a negative level would turn into a huge unsigned one.
u32 level_of(const Swinger& sheet) { return static_cast<u32>(std::max(sheet.level, 1)); }

// Steps 3 (after the caller's swing costs), 5 to 9 of a swing; the range
// check and the target's own turn are done by the caller.
std::vector<WorldEvent> strike(VectorWorld& world, const SwingTarget& t, const SwingRule& rule,
                               const Swinger& sheet, Random& random, std::vector<WorldEvent> events) {
  const u32 level = level_of(sheet);
  const SwingWeapon weapon = sheet.weapon;

  // The weapon kind with its lowest bit flipped names the trained skill.
  CharacterSkills practice = sheet.skills;
  // For example, kind 0 trains skill 1, and the bare-handed kind 2 trains skill 3.
  const auto trained = static_cast<SkillId>(weapon.kind ^ 1u);
  const SkillUpRoll up = roll_skill_up(practice, sheet.class_id, static_cast<i32>(level), trained, random);
  // Sent before the attack is rolled, so a miss can still raise the skill. The attack roll below
  // reads sheet.skills, not the practised copy, so a raise doesn't help the swing that earned it.
  if (up.raised) events.push_back(world_event::SetSkill{static_cast<u8>(trained), up.value});

  const PlayerAttackRoll roll = roll_player_attack(level, sheet.class_id, sheet.skills, weapon, t.level, random);
  const std::string verb = roll.weapon_kind != 0 ? "crush" : "slash";
  // A miss changes nothing on the target here, but the endurance cost and the aggression set by
  // the caller stand.
  if (roll.missed) {
    world.frame_effects.push_back(sound_cue(SoundKind::Miss));
    events.push_back(log_line(fmt::format("[COMBAT] // You try to {} {}, but miss!", verb, t.name)));
    return events;
  }

  world.frame_effects.push_back(sound_cue(weapon.kind == 0 ? SoundKind::SlashHit : SoundKind::BluntHit, true));
  *t.hp = std::max(*t.hp - roll.damage, 0);
  *t.hit_flash = rule.hit_flash;
  events.push_back(log_line(
      fmt::format("[COMBAT] // You {} {} for {} points of damage. ({}/{} HP)", verb, t.name, roll.damage, *t.hp,
                  t.max_hp)));
  // Damage is clamped at 0 above, so a test for exactly 0 catches overkill too: 3 HP less 10
  // damage gives 0, not -7.
  if (*t.hp != 0) return events;

  // The sandworm passes no aggro flag; its caller clears worm_engaged after the strike instead.
  if (t.aggro != nullptr) *t.aggro = false;
  *t.respawn_timer = rule.respawn_secs;
  // Done ahead of the assist check, so an assisted kill also stops auto-attack and drops the
  // target.
  world.auto_attack = false;
  world.target.reset();
  if (t.assisted) {
    events.push_back(log_line(fmt::format("[COMBAT] // {} has been slain! (Hall Sentinel assist — 0 XP)", t.name)));
    return events;
  }
  // Loot rolls share the swing's generator and come after the skill-up and attack rolls; a miss, a
  // surviving target or an assisted kill draws none of them.
  loot_tables(world, t.loot_kind, t.loot_level, t.x, t.z, t.yaw, random);
  u32 xp = 0;
  switch (rule.xp) {
    case XpRule::Plain:
      xp = kill_xp(level, t.level);
      break;
    case XpRule::Boosted:
      xp = boosted_kill_xp(kill_xp(level, t.level));
      break;
    case XpRule::Sandworm:
      // Takes the raw level, not the clamped one, because sandworm_kill_xp does its own clamping.
      xp = sandworm_kill_xp(sheet.level);
      break;
  }
  events.push_back(
      log_line(fmt::format("[COMBAT] // You have slain {}! You gain experience!! (+{} XP)", t.name, xp)));
  // Sent even when xp is 0, as for a sandworm kill at level 38.
  events.push_back(world_event::XpGain{xp});
  return events;
}

// A slot creature's swing: range, costs, aggression, then the strike.
std::vector<WorldEvent> slot_swing(VectorWorld& world, const SwingTarget& t, const SwingRule& rule, f32 distance,
                                   const Swinger& sheet, bool japanese, Random& random) {
  // Out of reach costs nothing: no endurance, no swing flash and no aggression. Auto-attack stays
  // on, unlike when the target is gone.
  if (distance > rule.range) return {log_line(too_far_line(distance, rule.range, japanese))};
  world.swing_flash = 1.0f;
  world.endurance = std::max(world.endurance - SWING_ENDURANCE, 0.0f);
  *t.aggro = true;
  return strike(world, t, rule, sheet, random, {});
}

constexpr SwingRule LARGE_SNAKE_RULE{SLOT_CREATURE_MELEE_RANGE, 0.26f, 35.0f, XpRule::Plain};
constexpr SwingRule SCORPION_RULE{SLOT_CREATURE_MELEE_RANGE, 0.26f, 60.0f, XpRule::Boosted};
constexpr SwingRule DESERT_SNAKE_RULE{DESERT_SNAKE_MELEE_RANGE, 0.28f, 25.0f, XpRule::Boosted};
constexpr SwingRule SANDWORM_RULE{SANDWORM_MELEE_RANGE, 0.28f, 180.0f, XpRule::Sandworm};

// The two named kinds take 180 to respawn, as long as the sandworm; other roaming kinds take 65.
f32 roaming_respawn_secs(MobKind kind) {
  return (kind == MobKind::PrismaticBeetle || kind == MobKind::LockjawMatriarch) ? 180.0f : 65.0f;
}

}  // namespace

// The first worn item in the Primary slot wins. With none, the result is bare hands: no damage, no
// delay and kind 2, which takes the blunt hit sound because it isn't 0.
SwingWeapon primary_weapon(const OperatorSheet& sheet) {
  for (const InventoryItem& item : sheet.worn) {
    if (item.slot == EquipSlot::Primary) return SwingWeapon{item.dmg, static_cast<i32>(item.delay), item.weapon_kind};
  }
  return SwingWeapon{0, 0, 2};
}

// Halves round up, so 7 gives 10.5 and then 11. The limit is tested before the cast because
// converting an f64 beyond the u32 range is undefined; such amounts saturate at the u32 maximum.
u32 boosted_kill_xp(u32 amount) {
  const f64 boosted = std::round(1.5 * static_cast<f64>(amount));
  return boosted >= static_cast<f64>(std::numeric_limits<u32>::max()) ? std::numeric_limits<u32>::max()
                                                                      : static_cast<u32>(boosted);
}

// Pays 11% of the experience to the next level, rounded up, at least 1 and at most a cap that
// shrinks as the operator outgrows the worm. The cap is 513 through level 34, 257 at 35 and 36,
// and 128 at 37; from 38 on the kill pays 0. At 37, q is 12 and 37 - 25 equals it, giving 128; at
// 38, 13 exceeds 12.
u32 sandworm_kill_xp(i32 level) {
  const i32 l = std::max(level, 1);
  u64 cap = 513;
  if (level >= 26) {
    const i32 q = l / 3;
    if (l - 25 > q) return 0;
    if (l - 25 == q) cap = 128;
    else if (l - 24 == q) cap = 257;
  }
  const u64 share = static_cast<u64>(std::ceil(0.11 * static_cast<f64>(xp_to_next_level(static_cast<u32>(l)))));
  return static_cast<u32>(std::max<u64>(1, std::min(cap, share)));
}

// True when the point lies in any one of the areas. The circles include their edge, while the z
// limit doesn't: z of exactly 170 is not enough by itself.
bool sandworm_safe_area(f32 x, f32 z) {
  return std::hypot(x, z) <= 90.0f || std::hypot(x - 55.0f, z - 141.5f) <= 90.0f || in_hall_rect(x, z) ||
         std::hypot(x + 98.0f, z - 150.2f) <= 26.0f || z > 170.0f || std::hypot(x - 235.0f, z + 195.0f) <= 11.5f;
}

// Empty when the slot is out of bounds or its snake is dead or respawning, which the swing code
// takes as a reason to stop auto-attack.
std::optional<f32> sidewinder_distance(const VectorWorld& world, u64 slot) {
  if (slot >= world.sidewinders.size()) return std::nullopt;
  const SidewinderSlot& s = world.sidewinders[slot];
  if (!slot_alive(s.hp, s.respawn_timer)) return std::nullopt;
  return slot_range_distance(world, s.x, s.z);
}

// Serves the large snakes, in the slots below SCORPION_SLOT_BASE. Only that bound is checked, so
// creature_slots must hold at least that many entries.
std::optional<f32> sandbox_creature_distance_lo(const VectorWorld& world, u64 slot) {
  if (slot >= SCORPION_SLOT_BASE) return std::nullopt;
  const CreatureSlot& s = world.creature_slots[slot];
  if (!slot_alive(s.hp, s.respawn_timer)) return std::nullopt;
  return slot_range_distance(world, s.x, s.z);
}

// index counts from the first scorpion, so 0 means creature_slots[SCORPION_SLOT_BASE]. The
// subtraction is unsigned and relies on creature_slots being no shorter than the base.
std::optional<f32> sandbox_creature_distance_hi(const VectorWorld& world, u64 index) {
  if (index >= world.creature_slots.size() - SCORPION_SLOT_BASE) return std::nullopt;
  const CreatureSlot& s = world.creature_slots[SCORPION_SLOT_BASE + index];
  if (!slot_alive(s.hp, s.respawn_timer)) return std::nullopt;
  return slot_range_distance(world, s.x, s.z);
}

std::optional<f32> roaming_creature_distance(const VectorWorld& world, u64 index) {
  if (index >= world.sandbox_creatures.size()) return std::nullopt;
  const SandboxCreature& c = world.sandbox_creatures[index];
  if (!slot_alive(c.hp, c.respawn_timer)) return std::nullopt;
  // Uses avatar_height for the operator's end, where the slot creatures use ground height plus
  // jump.
  return distance_3d(c.x, ground_height(c.x, c.z), c.z, world.avatar_x, avatar_height(world), world.avatar_z);
}

namespace {

// Doesn't go through slot_swing, because the snake must turn and have its strike timer cut between
// the aggression and the strike.
std::vector<WorldEvent> swing_at_desert_snake(VectorWorld& world, u64 slot, const Swinger& sheet, bool japanese,
                                              Random& random) {
  const std::optional<f32> d = sidewinder_distance(world, slot);
  if (!d) {
    world.auto_attack = false;
    return {};
  }
  SidewinderSlot& s = world.sidewinders[slot];
  if (*d > DESERT_SNAKE_RULE.range) return {log_line(too_far_line(*d, DESERT_SNAKE_RULE.range, japanese))};
  world.swing_flash = 1.0f;
  world.endurance = std::max(world.endurance - SWING_ENDURANCE, 0.0f);
  s.aggro = true;
  // The snake turns on its attacker and strikes back soon.
  const f32 dx = world.avatar_x - s.x, dz = world.avatar_z - s.z;
  // Skipped when the two practically share a spot, where no direction can be told; the snake keeps
  // its old yaw. Otherwise yaw 0 faces +z and negative angles wrap into a full turn: an operator
  // due -x gives -pi/2, stored as 3pi/2.
  if (dx * dx + dz * dz > 1e-6f) {
    f32 yaw = std::atan2(dx, dz);
    if (yaw < 0.0f) yaw += 2.0f * std::numbers::pi_v<f32>;
    s.yaw = yaw;
  }
  s.strike_timer = std::min(s.strike_timer, SNAKE_STRIKE_CAP);
  // Built after the turn because yaw is copied, so loot gets the new facing. Sidewinders count as
  // level 1 for the attack roll, loot and experience.
  const SwingTarget t{mob_kind_name(MobKind::DesertSnake), &s.hp, s.max_hp, &s.hit_flash, &s.respawn_timer, &s.aggro,
                      1, MobKind::DesertSnake, 1, s.x, s.z, s.yaw, s.sentinel_assisted};
  std::vector<WorldEvent> events = strike(world, t, DESERT_SNAKE_RULE, sheet, random, {});
  // Runs for assisted kills too, since strike() brings hp to 0 before it looks at the assist.
  if (s.hp == 0) {
    s.bite_flash = 0.0f;
    s.death_fade = 0.0f;
  }
  return events;
}

std::vector<WorldEvent> swing_at_large_snake(VectorWorld& world, u64 slot, const Swinger& sheet, bool japanese,
                                             Random& random) {
  const std::optional<f32> d = sandbox_creature_distance_lo(world, slot);
  if (!d) {
    world.auto_attack = false;
    return {};
  }
  CreatureSlot& s = world.creature_slots[slot];
  const SwingTarget t{mob_kind_name(MobKind::LargeSnake), &s.hp, s.max_hp, &s.hit_flash, &s.respawn_timer, &s.aggro,
                      s.level, MobKind::LargeSnake, s.level, s.x, s.z, s.yaw, false};
  return slot_swing(world, t, LARGE_SNAKE_RULE, *d, sheet, japanese, random);
}

std::vector<WorldEvent> swing_at_scorpion(VectorWorld& world, u64 index, const Swinger& sheet, bool japanese,
                                          Random& random) {
  const std::optional<f32> d = sandbox_creature_distance_hi(world, index);
  if (!d) {
    world.auto_attack = false;
    return {};
  }
  CreatureSlot& s = world.creature_slots[SCORPION_SLOT_BASE + index];
  const SwingTarget t{mob_kind_name(MobKind::DesertScorpion), &s.hp, s.max_hp, &s.hit_flash, &s.respawn_timer,
                      &s.aggro, s.level, MobKind::DesertScorpion, s.level, s.x, s.z, s.yaw, s.sentinel_assisted};
  return slot_swing(world, t, SCORPION_RULE, *d, sheet, japanese, random);
}

std::vector<WorldEvent> swing_at_creature(VectorWorld& world, u64 index, const Swinger& sheet, bool japanese,
                                          Random& random) {
  const std::optional<f32> d = roaming_creature_distance(world, index);
  if (!d) {
    world.auto_attack = false;
    return {};
  }
  SandboxCreature& c = world.sandbox_creatures[index];
  // Built for each swing, since the respawn time depends on the creature's kind.
  const SwingRule rule{SLOT_CREATURE_MELEE_RANGE, 0.26f, roaming_respawn_secs(c.kind), XpRule::Boosted};
  const SwingTarget t{mob_kind_name(c.kind), &c.hp, c.max_hp, &c.hit_flash, &c.respawn_timer, &c.aggro,
                      c.level, c.kind, c.level, c.x, c.z, c.yaw, false};
  return slot_swing(world, t, rule, *d, sheet, japanese, random);
}

std::vector<WorldEvent> swing_at_sandworm(VectorWorld& world, const Swinger& sheet, bool japanese, Random& random) {
  // Compares phases by their order in WormPhase: those declared before Breaching can't be struck,
  // so reordering that enum changes when the worm is open to attack.
  if (world.worm_hp < 1 || static_cast<u8>(world.worm_phase) < static_cast<u8>(WormPhase::Breaching)) {
    world.auto_attack = false;
    return {};
  }
  // Measured flat, so neither jumping nor terrain height affects the reach, unlike for the other
  // creatures.
  const f32 d = std::hypot(world.avatar_x - world.worm_x, world.avatar_z - world.worm_z);
  if (d > SANDWORM_RULE.range) return {log_line(too_far_line(d, SANDWORM_RULE.range, japanese))};
  world.swing_flash = 1.0f;
  world.endurance = std::max(world.endurance - SWING_ENDURANCE, 0.0f);
  // A swing from a safe area still costs endurance and can do damage, but it doesn't set the worm
  // on the operator.
  if (!sandworm_safe_area(world.avatar_x, world.avatar_z)) world.worm_engaged = true;
  const SwingTarget t{mob_kind_name(MobKind::AncientSandworm), &world.worm_hp, world.worm_max_hp,
                      &world.worm_hit_flash, &world.worm_respawn_timer, nullptr, SANDWORM_MELEE_LEVEL,
                      MobKind::AncientSandworm, 25, world.worm_x, world.worm_z, world.worm_yaw, false};
  std::vector<WorldEvent> events = strike(world, t, SANDWORM_RULE, sheet, random, {});
  // strike() has no aggro pointer to clear for the worm, so the engagement is ended here on a
  // kill.
  if (world.worm_hp == 0) world.worm_engaged = false;
  return events;
}

}  // namespace

// The sheet overloads look up the weapon among the worn items on each call, while the stats
// overloads take weapon and skills from the frame's record. The rules of the swing are the same
// for both.
std::vector<WorldEvent> sandbox_melee_desert_snake(VectorWorld& world, u64 slot, const OperatorSheet& sheet,
                                                   bool japanese, Random& random) {
  return swing_at_desert_snake(world, slot, swinger_of(sheet), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_desert_snake(VectorWorld& world, u64 slot, const OperatorFrameStats& stats,
                                                   bool japanese, Random& random) {
  return swing_at_desert_snake(world, slot, swinger_of(stats), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_large_snake(VectorWorld& world, u64 slot, const OperatorSheet& sheet,
                                                  bool japanese, Random& random) {
  return swing_at_large_snake(world, slot, swinger_of(sheet), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_large_snake(VectorWorld& world, u64 slot, const OperatorFrameStats& stats,
                                                  bool japanese, Random& random) {
  return swing_at_large_snake(world, slot, swinger_of(stats), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_scorpion(VectorWorld& world, u64 index, const OperatorSheet& sheet,
                                               bool japanese, Random& random) {
  return swing_at_scorpion(world, index, swinger_of(sheet), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_scorpion(VectorWorld& world, u64 index, const OperatorFrameStats& stats,
                                               bool japanese, Random& random) {
  return swing_at_scorpion(world, index, swinger_of(stats), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_creature(VectorWorld& world, u64 index, const OperatorSheet& sheet,
                                               bool japanese, Random& random) {
  return swing_at_creature(world, index, swinger_of(sheet), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_creature(VectorWorld& world, u64 index, const OperatorFrameStats& stats,
                                               bool japanese, Random& random) {
  return swing_at_creature(world, index, swinger_of(stats), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_sandworm(VectorWorld& world, const OperatorSheet& sheet,
                                               bool japanese, Random& random) {
  return swing_at_sandworm(world, swinger_of(sheet), japanese, random);
}

std::vector<WorldEvent> sandbox_melee_sandworm(VectorWorld& world, const OperatorFrameStats& stats,
                                               bool japanese, Random& random) {
  return swing_at_sandworm(world, swinger_of(stats), japanese, random);
}

}  // namespace talvo
