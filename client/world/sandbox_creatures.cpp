/*
 * Moves the sandbox's hostile creatures, lets them fight the operator, and has the Hall Sentinels
 * cut down those near the door. A frame's step gathers the operator's stats and shelter once, then
 * runs sidewinders, slot creatures and roaming creatures; each wanders until its aggro flag is
 * set, then chases and strikes. Damage, skill gains and log lines leave as events, while
 * positions, timers, sounds and poison go straight into the world. Whoever kills a creature must
 * set its respawn timer, since only a timer running out rebuilds the slot. The Sentinels are a
 * separate step over the same slots.
 */
#include "client/world/sandbox_creatures.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "client/world/fishing.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_tables.hpp"
#include "proto/aliases.hpp"
#include "proto/classes.hpp"
#include "proto/combat.hpp"
#include "proto/levels.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

constexpr f32 CHASE_SPEED = 8.2f;
constexpr f32 RETURN_SPEED = 5.33f;
// The floor for divisions by the frame time, so a zero-length frame gives a finite speed.
constexpr f32 MIN_DT = 0.0001f;
constexpr f32 ATTACK_FLASH = 0.25f;
constexpr f32 CAVE_X = -98.0f;
constexpr f32 CAVE_Z = 150.2f;
constexpr f32 HALL_DOOR_X = 52.0f;
constexpr f32 HALL_DOOR_Z = 137.0f;
constexpr f32 HALL_OUTSIDE_Z = 136.6f;
// Scorpions follow the large snakes in the shared slot array, so this must equal the number of
// large snake rows. Sentinels use it to skip the snakes and to turn a slot into a scorpion target
// number.
constexpr std::size_t SCORPION_SLOT_FIRST = 6;

struct Plane {
  f32 x = 0.0f;
  f32 z = 0.0f;
};

// The plane's x goes first into atan2, so heading 0 looks along +z and a quarter turn looks along
// +x. Movement and facing both depend on this convention.
f32 heading_to(f32 dx, f32 dz) { return wrap_heading(std::atan2(dx, dz)); }

f32 count_down(f32 t, f32 dt) { return std::max(t - dt, 0.0f); }

// Distances are compared squared to avoid a square root, so limits tested against this must be
// squared too.
f32 dist2(f32 ax, f32 az, f32 bx, f32 bz) {
  const f32 dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz;
}

void push_cue(VectorWorld& w, SoundKind kind, f32 x, f32 y, f32 z) {
  w.frame_effects.push_back(WorldEffect{static_cast<u8>(kind), false, WorldPoint{x, y, z}, 0.0f});
}

// A point in the Hall rectangle is put back just outside its south wall.
Plane hall_clamp(Plane p) {
  // Only z changes, so a creature pressing against the Hall slides along the wall as its x follows
  // the avatar.
  if (in_hall_rect(p.x, p.z)) p.z = HALL_OUTSIDE_Z;
  return p;
}

// Creatures stay out of the cave mouth's circle.
Plane cave_push(Plane p) {
  const f32 dx = p.x - CAVE_X, dz = p.z - CAVE_Z;
  const f32 d2 = dx * dx + dz * dz;
  // 342.25 is 18.5 squared. A point 10 from the centre is moved outward along the same line to
  // 18.5.
  if (!(d2 < 342.25f)) return p;
  const f32 d = std::sqrt(d2);
  // At the centre there is no direction to push along and the division would fail, so a fixed
  // point on the circle is used.
  if (d <= 0.0001f) return Plane{CAVE_X, CAVE_Z - 18.5f};
  return Plane{CAVE_X + dx / d * 18.5f, CAVE_Z + dz / d * 18.5f};
}

// The sidewinders never enter the spawn circle.
Plane spawn_push(Plane p) {
  const f32 d = std::hypot(p.x, p.z);
  if (!(d < 9.0f)) return p;
  // The lower bound on the length keeps the division finite at the origin.
  const f32 len = std::max(d, 0.01f);
  return Plane{p.x / len * 9.0f, p.z / len * 9.0f};
}

// One step of at most `max_step` from `from` toward `to`; the step length
// is returned through `step`.
Plane step_toward(Plane from, Plane to, f32 max_step, f32& step) {
  const f32 dx = to.x - from.x, dz = to.z - from.z;
  const f32 d = std::sqrt(dx * dx + dz * dz);
  // Limiting the step to the distance prevents overshoot. From (0, 0) toward (3, 4) with a limit
  // of 2, the distance is 5 and the result is (1.2, 1.6) with a step of 2.
  step = std::min(d, max_step);
  // A zero distance or a zero step returns the start, so callers may pass coinciding points or a
  // frame time of 0.
  if (!(d > 0.0f) || !(step > 0.0f)) {
    step = 0.0f;
    return from;
  }
  return Plane{from.x + dx / d * step, from.z + dz / d * step};
}

// [SECTION] The operator's side

// What attack resolution needs of the operator this frame; the skills are a
// working copy so two skill gains in one frame report rising values.
struct Defender {
  // The stats are held by reference and must outlive the frame's step, while the skills beside
  // them are a copy that gains may change freely.
  const OperatorFrameStats& stats;
  CharacterSkills skills;
  u32 level = 1;
  ClassId class_id = ClassId::None;
  bool sitting = false;
};

struct Resolution {
  std::string_view name;
  MobKind kind = MobKind::DesertSnake;
  u8 level = 1;
  SoundKind hit_cue = SoundKind::StingStrike;
  f32 cue_x = 0.0f, cue_y = 0.0f, cue_z = 0.0f;
  bool damage_first = false;  // roaming creatures push the damage before the line
};

// The creature's blow, resolved by the rule library. Concentration is left
// to the damage event's application, so a blow checks it once and only on a
// hit.
MobAttackRoll resolve_attack(VectorWorld& w, Defender& op, const Resolution& r, Random& random,
                             std::vector<WorldEvent>& events) {
  // A seated operator neither trains these skills nor defends; the same flag is passed on below as
  // defenceless. Gains are rolled before the blow, so a raised skill already counts against it.
  if (!op.sitting) {
    for (SkillId skill : {SkillId::Dodge, SkillId::Defense}) {
      const SkillUpRoll up = roll_skill_up(op.skills, op.class_id, static_cast<i32>(op.level), skill, random);
      if (up.raised) events.push_back(world_event::SetSkill{static_cast<u8>(skill), up.value});
    }
  }
  const i32 l = static_cast<i32>(op.level);
  std::optional<ActiveArmour> ward;
  if (op.stats.phase_ward_secs != 0) ward = ActiveArmour{2 * l + 4, true};
  // This is the armour that class, level, skills and ward provide without any item bonus. Those go
  // to the roll separately, so only the excess is passed as armour: a total of 40 with 28 of its
  // own leaves 12, and a total below it leaves 0.
  const i32 own = armor_class(op.class_id, l, op.skills, 0, ward);
  AttackDefender d;
  d.level = op.level;
  d.class_id = op.class_id;
  d.defense = op.skills.defense;
  d.dodge = op.skills.dodge;
  d.armour = std::max(0, op.stats.armour - own);
  d.ward = ward;
  d.defenceless = op.sitting;
  const MobAttackRoll roll = roll_mob_attack(r.kind, r.level, d, random);

  WorldEvent line = log_line("[COMBAT] // " + mob_attack_text(r.name, r.kind, roll));
  // A blow that fails ends here with its line alone: no damage event, hit sound or hurt flash.
  // Only a dodge has a sound of its own.
  if (roll.dodged || roll.missed) {
    if (roll.dodged) w.frame_effects.push_back(sound_cue(SoundKind::Dodge));
    events.push_back(std::move(line));
    return roll;
  }
  push_cue(w, r.hit_cue, r.cue_x, r.cue_y, r.cue_z);
  if (!r.damage_first) events.push_back(std::move(line));
  events.push_back(world_event::PlayerDamaged{roll.damage});
  if (r.damage_first) events.push_back(std::move(line));
  w.hurt_flash = 1.0f;
  return roll;
}

// [SECTION] Sidewinders

struct OrbitRow {
  f32 base;
  f32 swing;
  f32 speed;
  f32 phase;
};

// Rows are indexed by sidewinder slot. Slot 0 circles between 15.1 and 19.9 from the origin, and
// over all rows the radius runs from 15.1 to 44.3, inside the clamp limits below.
constexpr std::array<OrbitRow, 6> ORBITS{{
    {17.5f, 2.4f, 0.095f, 0.35f},
    {23.0f, 3.6f, -0.078f, 1.85f},
    {29.5f, 4.0f, 0.064f, 3.1f},
    {35.0f, 4.5f, -0.054f, 4.25f},
    {40.5f, 3.8f, 0.048f, 5.4f},
    {26.0f, 3.2f, 0.072f, 2.55f},
}};

constexpr f32 ORBIT_MIN = 14.6f;
constexpr f32 ORBIT_MAX = 46.5f;
constexpr f32 SIDEWINDER_NOTICE2 = 72.25f;  // 8.5 squared
constexpr u8 SIDEWINDER_LEVEL = 1;
// The sidewinders name themselves in their own lines; the Sentinels call
// them by their kind.
constexpr std::string_view SIDEWINDER_NAME = "a_desert_sidewinder";

// Slots 1 and 3 are the rows with negative speed. Changing a speed's sign in the table needs the
// same change here, or the creature will face backwards along its circle.
f32 orbit_direction(std::size_t slot) { return slot == 1 || slot == 3 ? -1.0f : 1.0f; }

f32 tangent_yaw(std::size_t slot, f32 angle) {
  // On a circle the direction of travel at an angle is (-sin, cos), reversed for the backward
  // orbits. At angle 0 a forward sidewinder faces +z and a backward one faces -z.
  const f32 k = orbit_direction(slot);
  return wrap_heading(std::atan2(-k * std::sin(angle), k * std::cos(angle)));
}

// Both conditions matter: a creature with hit points is still not active while its respawn timer
// runs.
bool creature_alive(i32 hp, f32 respawn) { return hp >= 1 && respawn <= 0.0f; }

void respawn_sidewinder(SidewinderSlot& s, std::size_t slot) {
  const OrbitRow& row = ORBITS[slot];
  const f32 p = row.phase;
  const f32 r = std::clamp(row.base + row.swing * std::sin(p), ORBIT_MIN, ORBIT_MAX);
  // Resetting the whole slot also drops the aggro flag, the Sentinel marks and the flashes of the
  // previous life, so later fields must be set after this line.
  s = SidewinderSlot{};
  s.x = r * std::cos(p);
  s.z = r * std::sin(p);
  s.yaw = tangent_yaw(slot, p);
  s.hp = s.max_hp = SIDEWINDER_HP;
  s.phase = p;
  s.strike_timer = SIDEWINDER_STRIKE_TIMER;
}

bool sidewinder_notices(const SidewinderSlot& s, const VectorWorld& w) {
  // The level is raised to at least 1 before the cast, since a negative value would become a huge
  // unsigned one and make every sidewinder ignore the operator.
  const u32 level = static_cast<u32>(std::max(w.local_level, 1));
  return creature_alive(s.hp, s.respawn_timer) && !s.aggro && !creature_ignores(SIDEWINDER_LEVEL, level) &&
         dist2(s.x, s.z, w.avatar_x, w.avatar_z) <= SIDEWINDER_NOTICE2;
}

void sidewinder_orbit(SidewinderSlot& s, std::size_t slot, const VectorWorld& w, f32 dt) {
  const OrbitRow& row = ORBITS[slot];
  // The phase advances even while the sidewinder is far from its circle, so it walks after a
  // moving goal. In slot 0 that goal travels at about 17.5 * 0.095 = 1.7 a second, well below
  // RETURN_SPEED, so it is caught.
  s.phase = wrap_heading(s.phase + row.speed * dt);
  const f32 r = std::clamp(row.base + row.swing * std::sin(0.23f * w.world_clock + row.phase), ORBIT_MIN, ORBIT_MAX);
  const Plane goal{r * std::cos(s.phase), r * std::sin(s.phase)};
  const f32 d = std::sqrt(dist2(s.x, s.z, goal.x, goal.z));
  // Beyond 1.5 the sidewinder walks back, for instance after a chase. Within that it is set
  // straight onto the circle and faces along it.
  if (d > 1.5f) {
    f32 step = 0.0f;
    const Plane next = cave_push(step_toward({s.x, s.z}, goal, RETURN_SPEED * dt, step));
    if (next.x != s.x || next.z != s.z) s.yaw = heading_to(next.x - s.x, next.z - s.z);
    s.x = next.x;
    s.z = next.z;
  } else {
    s.x = goal.x;
    s.z = goal.z;
    s.yaw = tangent_yaw(slot, s.phase);
  }
}

// Everything one frame's creature steps share.
struct Frame {
  VectorWorld& w;
  const SandboxStep& step;
  Defender op;
  OperatorShelter shelter;
  std::vector<WorldEvent>& events;

  f32 dt() const { return step.dt; }
  u32 level() const { return op.level; }
  f32 avatar_d2(f32 x, f32 z) const { return dist2(x, z, w.avatar_x, w.avatar_z); }
};

void sidewinder_bite(Frame& f, SidewinderSlot& s) {
  VectorWorld& w = f.w;
  // The timer restarts before the roll, so a miss costs the same 2.5 seconds as a hit. On a hit,
  // armour takes off one point per full 22 but never the last one: with 66 armour and a roll of 5
  // the damage is 1 - 3 + 5 = 3, and with a roll of 1 it is held at 1.
  s.strike_timer = 2.5f;
  s.bite_flash = ATTACK_FLASH;
  const std::string_view name = SIDEWINDER_NAME;
  if (world_roll(w, 100) >= 82) {
    f.events.push_back(log_line(f.step.japanese
                                    ? fmt::format("[戦闘] // {} が飛びかかったが、外れた！", name)
                                    : fmt::format("[COMBAT] // {} tries to bite YOU, but misses!", name)));
    return;
  }
  push_cue(w, SoundKind::SnakeStrike, s.x, ground_height(s.x, s.z) + 0.35f, s.z);
  // Integer division truncates toward zero, as the armour rule wants.
  const i32 damage = std::max(1, (1 - f.op.stats.armour / 22) + static_cast<i32>(world_roll(w, 7)));
  f.events.push_back(log_line(
      f.step.japanese ? fmt::format("[戦闘] // {} が飛びかかり噛みついた！ {} ダメージ！", name, damage)
                      : fmt::format("[COMBAT] // {} lunges and bites YOU for {} points of damage!", name, damage)));
  f.events.push_back(world_event::PlayerDamaged{damage});
  w.hurt_flash = 1.0f;
}

void step_sidewinders(Frame& f) {
  VectorWorld& w = f.w;
  const f32 dt = f.dt();
  if (!f.shelter.in_hall && !f.shelter.in_cave) {
    for (SidewinderSlot& s : w.sidewinders)
      if (sidewinder_notices(s, w)) s.aggro = true;
  }
  const bool protected_here = f.shelter.in_hall || f.shelter.in_cave || f.shelter.deep_feet;
  for (std::size_t i = 0; i < w.sidewinders.size(); ++i) {
    SidewinderSlot& s = w.sidewinders[i];
    s.hit_flash = count_down(s.hit_flash, dt);
    s.death_fade = count_down(s.death_fade, dt);
    s.bite_flash = count_down(s.bite_flash, dt);
    if (s.respawn_timer > 0.0f) {
      s.respawn_timer -= dt;
      if (s.respawn_timer <= 0.0f) {
        respawn_sidewinder(s, i);
        // A reborn sidewinder waits until the next frame before it moves or notices anyone.
        continue;
      }
    }
    if (!creature_alive(s.hp, s.respawn_timer)) continue;
    if (!s.aggro && !protected_here && sidewinder_notices(s, w)) s.aggro = true;
    if (!s.aggro) {
      sidewinder_orbit(s, i, w, dt);
      continue;
    }
    // Reaching the Hall or the cave ends the chase. The 1.2 second timer means a sidewinder that
    // notices the operator again cannot bite at once.
    if (f.shelter.in_hall || f.shelter.in_cave) {
      s.aggro = false;
      s.strike_timer = 1.2f;
      const std::string_view name = SIDEWINDER_NAME;
      f.events.push_back(log_line(
          f.step.japanese ? fmt::format("[戦闘] // {} は Hall of Morrowgale の外で追跡を諦めた。", name)
                          : fmt::format("[COMBAT] // {} loses your trail outside the Hall of Morrowgale.", name)));
      continue;
    }
    const f32 d = std::sqrt(f.avatar_d2(s.x, s.z));
    if (d > 0.0001f) s.yaw = heading_to(w.avatar_x - s.x, w.avatar_z - s.z);
    // The chase stops 2.1 away, inside the 2.55 bite reach, so a sidewinder can bite without
    // standing on the avatar.
    if (d > 2.1f) {
      f32 step = 0.0f;
      Plane next = step_toward({s.x, s.z}, {w.avatar_x, w.avatar_z}, std::min(d - 2.1f, CHASE_SPEED * dt), step);
      // The corrections run in this order and the last one wins, so the position always ends
      // outside the cave circle.
      next = cave_push(hall_clamp(spawn_push(next)));
      s.x = next.x;
      s.z = next.z;
    }
    // The timer runs during the whole chase, not just within reach, so a sidewinder that ran long
    // enough bites on arrival. The distance is taken again because it has just moved.
    s.strike_timer -= dt;
    if (f.avatar_d2(s.x, s.z) <= 2.55f * 2.55f && s.strike_timer <= 0.0f) sidewinder_bite(f, s);
  }
}

// [SECTION] Large snakes and scorpions

struct SlotRules {
  f32 yaw_step, yaw_base;
  f32 wander_step, wander_base;
  f32 first_cooldown;
  f32 notice2;
  f32 leash;
  f32 wander_x, wander_z, wander_rate, walk_speed, walk_gait;
  f32 chase_stop, chase_gait;
  f32 reach;
  MobKind kind;
  SoundKind hit_cue;
  f32 cue_height;
  bool poisons;
};

// Notices at 9.2, since 84.64 is 9.2 squared. The leash of 11.5 is wider than the wander path, so
// ordinary wandering never triggers the run home.
constexpr SlotRules LARGE_SNAKE{1.05f, 0.4f,  1.13f,  0.2f,  1.0f,  84.64f, 11.5f, 10.5f, 5.775f, 0.2f,
                                2.1f,  4.8f,  2.15f,  7.8f,  3.1f,  MobKind::LargeSnake, SoundKind::SnakeStrike,
                                0.42f, false};
// Notices at 10.5, since 110.25 is 10.5 squared, and is the only one of the two rule sets that
// poisons.
constexpr SlotRules SCORPION{0.87f, 0.25f, 1.29f,  0.4f,  0.85f, 110.25f, 13.5f, 12.5f, 6.875f, 0.18f,
                             2.25f, 5.2f,  2.25f,  9.5f,  3.35f, MobKind::DesertScorpion, SoundKind::StingStrike,
                             0.45f, true};

void respawn_slot(CreatureSlot& s, const SlotRow& row, std::size_t i, const SlotRules& r) {
  s = CreatureSlot{};
  s.hp = s.max_hp = row.hp;
  s.home_x = s.x = row.x;
  s.home_z = s.z = row.z;
  // Heading and phase are spread by row number so neighbours do not move in step. Large snake 2,
  // for example, starts at heading 2 * 1.05 + 0.4 = 2.5.
  s.yaw = wrap_heading(static_cast<f32>(i) * r.yaw_step + r.yaw_base);
  s.wander_phase = static_cast<f32>(i) * r.wander_step + r.wander_base;
  s.attack_cooldown = r.first_cooldown;
  s.level = row.level;
}

void poison_operator(VectorWorld& w) {
  // A new sting restarts the 12 seconds instead of adding to them, and clears the part of a second
  // already counted.
  w.poison_secs = 12;
  w.poison_fraction = 0.0f;
}

void step_slot(Frame& f, CreatureSlot& s, const SlotRow& row, std::size_t i, const SlotRules& r) {
  VectorWorld& w = f.w;
  const f32 dt = f.dt();
  s.hit_flash = count_down(s.hit_flash, dt);
  s.strike = count_down(s.strike, dt);
  if (s.respawn_timer > 0.0f) {
    s.respawn_timer -= dt;
    if (s.respawn_timer <= 0.0f) {
      respawn_slot(s, row, i, r);
      return;
    }
  }
  if (!creature_alive(s.hp, s.respawn_timer)) return;
  const OperatorShelter& sh = f.shelter;
  // Deep feet only prevent a new fight from starting; a creature already chasing carries on. The
  // Hall and the cave prevent a fight and also end one, further down.
  if (!s.aggro && !sh.in_hall && !sh.in_cave && !sh.deep_feet && !creature_ignores(s.level, f.level()) &&
      f.avatar_d2(s.x, s.z) <= r.notice2)
    s.aggro = true;

  if (!s.aggro) {
    Plane goal{s.home_x, s.home_z};
    f32 speed = RETURN_SPEED;
    // Outside the leash the creature heads straight home at RETURN_SPEED and its phase stands
    // still. Inside it follows a moving goal at walking speed.
    if (dist2(s.x, s.z, s.home_x, s.home_z) <= r.leash * r.leash) {
      s.wander_phase = wrap_heading(s.wander_phase + r.wander_rate * dt);
      // The doubled angle in z makes the path a figure of eight centred on home.
      goal = {s.home_x + r.wander_x * std::cos(s.wander_phase), s.home_z + r.wander_z * std::sin(2.0f * s.wander_phase)};
      speed = r.walk_speed;
    }
    if (dist2(s.x, s.z, goal.x, goal.z) > 0.05f * 0.05f) {
      f32 step = 0.0f;
      const Plane next = cave_push(step_toward({s.x, s.z}, goal, speed * dt, step));
      s.yaw = heading_to(goal.x - s.x, goal.z - s.z);
      s.x = next.x;
      s.z = next.z;
      // The speed comes from the step before the cave correction, so a creature pressed against
      // the circle still reports that it is walking.
      s.ground_speed = step / std::max(dt, MIN_DT);
      s.gait = wrap_heading(s.gait + r.walk_gait * dt);
    } else {
      s.ground_speed = 0.0f;
    }
    return;
  }
  if (sh.in_hall || sh.in_cave) {
    s.aggro = false;
    s.ground_speed = 0.0f;
    return;
  }
  const f32 d = std::sqrt(f.avatar_d2(s.x, s.z));
  if (d > 0.0001f) s.yaw = heading_to(w.avatar_x - s.x, w.avatar_z - s.z);
  f32 step = 0.0f;
  // The same stopping distance also limits the step, so one long frame cannot carry the creature
  // past that point and into the avatar.
  if (d > r.chase_stop) {
    Plane next = step_toward({s.x, s.z}, {w.avatar_x, w.avatar_z}, std::min(d - r.chase_stop, CHASE_SPEED * dt), step);
    next = cave_push(hall_clamp(next));
    s.x = next.x;
    s.z = next.z;
  }
  s.ground_speed = step / std::max(dt, MIN_DT);
  s.gait = wrap_heading(s.gait + r.chase_gait * dt);
  s.attack_cooldown -= dt;
  // The cooldown keeps falling out of reach and may go below zero, so the first blow after a long
  // chase lands as soon as reach is gained.
  if (f.avatar_d2(s.x, s.z) > r.reach * r.reach || s.attack_cooldown > 0.0f) return;
  s.attack_cooldown = 2.5f;
  s.strike = ATTACK_FLASH;
  const Resolution res{mob_kind_name(r.kind), r.kind, s.level, r.hit_cue, s.x, ground_height(s.x, s.z) + r.cue_height,
                       s.z, false};
  const MobAttackRoll roll = resolve_attack(w, f.op, res, f.step.random, f.events);
  // Poison needs a blow that landed, so the roll's poison flag is ignored on a dodge or a miss.
  if (r.poisons && roll.poisoned && !roll.dodged && !roll.missed) poison_operator(w);
}

void step_slots(Frame& f) {
  // The large snakes take the first slots and the scorpions the rest. Each gets its row number
  // within its own table, which is what the respawn formulas expect.
  for (std::size_t i = 0; i < LARGE_SNAKE_ROWS.size(); ++i)
    step_slot(f, f.w.creature_slots[i], LARGE_SNAKE_ROWS[i], i, LARGE_SNAKE);
  for (std::size_t i = 0; i < SCORPION_ROWS.size(); ++i)
    step_slot(f, f.w.creature_slots[LARGE_SNAKE_ROWS.size() + i], SCORPION_ROWS[i], i, SCORPION);
}

// [SECTION] Roaming creatures

// Kinds that never start a fight on their own here.
bool never_notices(MobKind k) {
  // These kinds still chase and strike once something else sets their aggro flag; they are only
  // left out of the notice check.
  switch (k) {
    case MobKind::LargeRat:
    case MobKind::GiantRat:
    case MobKind::Sandwormling:
    case MobKind::CrystalSpider:
    case MobKind::GrottoBeetle:
    case MobKind::PrismaticBeetle:
    case MobKind::SaltwaterCaiman:
      return true;
    default:
      return false;
  }
}

// Whether a land creature would wade too deep into the oasis pool at (x, z).
bool too_deep_in_pool(f32 x, f32 z) {
  // The pool is an ellipse around (-103, 1722), 15 by 14 in half-widths, and points on or past its
  // rim are never too deep.
  const f32 ex = (x + 103.0f) / 15.0f, ez = (z - 1722.0f) / 14.0f;
  const f32 e2 = ex * ex + ez * ez;
  if (!(e2 < 1.0f)) return false;
  // This is 0 at the rim and reaches 1 before the centre, where the floor levels out. The pieces
  // below ease the slope in and out around a straight middle.
  const f32 u = std::clamp((1.0f - std::sqrt(e2)) / 0.86f, 0.0f, 1.0f);
  f32 e = 0.0f;
  if (u < 0.08f) e = u * u / 0.1472f;
  else if (u <= 0.92f) e = (u - 0.04f) / 0.92f;
  else e = 1.0f - (1.0f - u) * (1.0f - u) / 0.1472f;
  // Going east from the centre, 14 away gives a depth near 0.05 and is allowed, while 13 away
  // gives about 0.24 and is too deep.
  return 2.24f * e - 0.04f > 0.12f;
}

void respawn_roaming(SandboxCreature& c, std::size_t i) {
  // The remainder lets the creature list be longer than the table; later entries then reuse its
  // rows.
  const CreatureRow& row = CREATURE_ROWS[i % CREATURE_ROWS.size()];
  c = SandboxCreature{};
  c.hp = c.max_hp = mob_stat_block(row.kind, row.level).hit_points;
  c.home_x = c.x = row.x;
  c.home_z = c.z = row.z;
  c.yaw = wrap_heading(creature_yaw(i));
  c.wander_phase = creature_wander_phase(i);
  c.attack_cooldown = 1.0f;
  c.level = row.level;
  c.kind = row.kind;
}

void roam(SandboxCreature& c, f32 dt) {
  f32 speed = 1.55f, radius = 7.5f;
  // Sandwormling is tested first so that the kind-number test after it cannot give it the smaller
  // circle.
  if (c.kind == MobKind::Sandwormling) {
    speed = 2.05f;
    radius = 10.5f;
  } else if (static_cast<u8>(c.kind) < 10) {
    speed = 1.25f;
    radius = 2.4f;
  }
  // Speed divided by radius turns walking speed into an angular rate, so kinds with a wide path do
  // not sweep round it faster than they can follow.
  c.wander_phase = wrap_heading(c.wander_phase + speed / radius * dt);
  const Plane goal{c.home_x + radius * std::cos(c.wander_phase), c.home_z + 0.52f * radius * std::sin(2.0f * c.wander_phase)};
  c.ground_speed = 0.0f;
  if (!(dist2(c.x, c.z, goal.x, goal.z) > 0.04f * 0.04f)) return;
  f32 step = 0.0f;
  const Plane next = step_toward({c.x, c.z}, goal, speed * dt, step);
  const bool land_kind = static_cast<u8>(c.kind) < 10 && c.kind != MobKind::Sandwormling;
  // The refused step leaves the creature standing, but its phase has already moved on, so the goal
  // swings round and leads it away from the water later.
  if (land_kind && too_deep_in_pool(next.x, next.z)) return;
  c.yaw = heading_to(goal.x - c.x, goal.z - c.z);
  c.x = next.x;
  c.z = next.z;
  c.ground_speed = step / std::max(dt, MIN_DT);
  c.gait = wrap_heading(c.gait + 4.2f * dt);
}

void step_roaming(Frame& f) {
  VectorWorld& w = f.w;
  const f32 dt = f.dt();
  const OperatorShelter& sh = f.shelter;
  // Roaming creatures also respect the shelter near the spawn, which sidewinders and slot
  // creatures do not check. Deep feet make no difference to them.
  const bool sheltered = sh.in_hall || sh.in_cave || sh.in_shelter;
  for (std::size_t i = 0; i < w.sandbox_creatures.size(); ++i) {
    SandboxCreature& c = w.sandbox_creatures[i];
    c.hit_flash = count_down(c.hit_flash, dt);
    c.strike = count_down(c.strike, dt);
    if (c.respawn_timer > 0.0f) {
      c.respawn_timer -= dt;
      if (c.respawn_timer <= 0.0f) {
        respawn_roaming(c, i);
        continue;
      }
    }
    if (!creature_alive(c.hp, c.respawn_timer)) continue;
    if (!c.aggro && !sheltered && !never_notices(c.kind) &&
        mob_would_aggro(c.kind, c.level, f.level(), f.avatar_d2(c.x, c.z)))
      c.aggro = true;
    if (!c.aggro) {
      roam(c, dt);
      continue;
    }
    // Entering any shelter ends the chase in the same frame, and the creature resumes roaming from
    // where it stands on the next.
    if (sheltered) {
      c.aggro = false;
      c.ground_speed = 0.0f;
      continue;
    }
    const f32 d = std::sqrt(f.avatar_d2(c.x, c.z));
    if (d > 0.0001f) c.yaw = heading_to(w.avatar_x - c.x, w.avatar_z - c.z);
    f32 step = 0.0f;
    if (d > 2.2f) {
      const Plane next =
          step_toward({c.x, c.z}, {w.avatar_x, w.avatar_z}, std::min(d - 2.2f, CHASE_SPEED * dt), step);
      // Chasing is held to walkable ground by the shared terrain rule instead of the Hall and cave
      // corrections the other creatures use.
      const PlanarPosition walkable = constrain_to_walkable(next.x, next.z);
      c.x = walkable.x;
      c.z = walkable.z;
    }
    c.ground_speed = step / std::max(dt, MIN_DT);
    c.gait = wrap_heading(c.gait + 7.5f * dt);
    c.attack_cooldown -= dt;
    // The reach of 3.3 is wider than the stopping distance of 2.2, so a small move by the avatar
    // does not interrupt the blows.
    if (f.avatar_d2(c.x, c.z) > 3.3f * 3.3f || c.attack_cooldown > 0.0f) continue;
    c.attack_cooldown = mob_stat_block(c.kind, c.level).attack_interval;
    c.strike = ATTACK_FLASH;
    const Resolution res{mob_kind_name(c.kind), c.kind, c.level, SoundKind::StingStrike,
                         c.x, ground_height(c.x, c.z) + 0.45f, c.z, true};
    resolve_attack(w, f.op, res, f.step.random, f.events);
  }
}

// [SECTION] Hall Sentinels

struct Threat {
  bool sidewinder = false;
  std::size_t index = 0;  // sidewinder slot, or creature slot 6..19
  f32 d2 = 0.0f;
};

// The guarded circle of 26 is measured from the door and not from the Sentinel, so a Sentinel
// cannot be drawn away by a creature that keeps retreating.
bool near_hall_door(f32 x, f32 z) { return dist2(x, z, HALL_DOOR_X, HALL_DOOR_Z) <= 26.0f * 26.0f; }

std::optional<Threat> nearest_threat(const VectorWorld& w, const Sentinel& guard) {
  std::optional<Threat> best;
  auto consider = [&](bool sidewinder, std::size_t i, f32 x, f32 z) {
    const f32 d2 = dist2(x, z, guard.x, guard.z);
    // The strict comparison keeps the earlier of two equal distances, which puts sidewinders ahead
    // of scorpions. Large snakes are not considered, as the second loop starts after them.
    if (!best || d2 < best->d2) best = Threat{sidewinder, i, d2};
  };
  for (std::size_t i = 0; i < w.sidewinders.size(); ++i) {
    const SidewinderSlot& s = w.sidewinders[i];
    if (creature_alive(s.hp, s.respawn_timer) && near_hall_door(s.x, s.z)) consider(true, i, s.x, s.z);
  }
  for (std::size_t i = SCORPION_SLOT_FIRST; i < w.creature_slots.size(); ++i) {
    const CreatureSlot& s = w.creature_slots[i];
    if (creature_alive(s.hp, s.respawn_timer) && near_hall_door(s.x, s.z)) consider(false, i, s.x, s.z);
  }
  return best;
}

void walk_sentinel(Sentinel& g, Plane next, f32 step, f32 dt, f32 gait) {
  g.x = next.x;
  g.z = next.z;
  g.y = ground_height(g.x, g.z);
  g.speed = step / std::max(dt, MIN_DT);
  g.walk_phase = wrap_heading(g.walk_phase + gait * dt);
}

void sentinel_strike(VectorWorld& w, Sentinel& g, const Threat& t, std::vector<WorldEvent>& events) {
  const i32 damage = 250 + static_cast<i32>(world_roll(w, 151));
  g.strike_timer = 1.0f;
  // The next blow waits for this 1.2 second timer; the strike timer set above does not gate it.
  g.behaviour_timer = 1.2f;
  push_cue(w, SoundKind::SentinelStrike, g.x, g.y + 1.2f, g.z);
  const std::string_view name =
      t.sidewinder ? mob_kind_name(MobKind::DesertSnake) : mob_kind_name(MobKind::DesertScorpion);
  i32* hp = nullptr;
  if (t.sidewinder) {
    SidewinderSlot& s = w.sidewinders[t.index];
    // The assist mark is set on any blow, fatal or not, and stays until the slot is rebuilt.
    s.sentinel_assisted = true;
    s.hit_flash = 0.25f;
    hp = &s.hp;
  } else {
    CreatureSlot& s = w.creature_slots[t.index];
    s.sentinel_assisted = true;
    s.hit_flash = 0.25f;
    hp = &s.hp;
  }
  *hp = std::max(*hp - damage, 0);
  events.push_back(log_line(fmt::format("[COMBAT] // {} cleaves {} for {} damage!", g.name, name, damage)));
  // Everything below is for the killing blow. The respawn timer set there is what brings the
  // creature back, after 25 seconds for a sidewinder and 60 for a scorpion.
  if (*hp != 0) return;
  bool was_target = false;
  if (t.sidewinder) {
    SidewinderSlot& s = w.sidewinders[t.index];
    s.aggro = false;
    s.death_fade = 0.85f;
    s.respawn_timer = 25.0f;
    was_target = w.target == WorldTarget{target::SandboxDesertSnake{t.index}};
  } else {
    CreatureSlot& s = w.creature_slots[t.index];
    s.aggro = false;
    s.respawn_timer = 60.0f;
    // Scorpion targets are numbered from 0 within their own kind, so slot 8 is scorpion 2.
    was_target = w.target == WorldTarget{target::SandboxScorpion{t.index - SCORPION_SLOT_FIRST}};
  }
  // A target that has just died is dropped together with auto-attack, so the operator does not
  // keep swinging at an empty slot.
  if (was_target) {
    w.target.reset();
    w.auto_attack = false;
  }
  events.push_back(log_line(fmt::format("[COMBAT] // {} has been slain by {}!", name, g.name)));
}

}  // namespace

OperatorShelter operator_shelter(const VectorWorld& w) {
  OperatorShelter s;
  const f32 x = w.avatar_x, z = w.avatar_z;
  s.in_hall = in_hall_rect(x, z);
  const f32 feet = ground_height(x, z) + w.jump_height;
  // Both tests are needed: the 18 radius alone would also count someone on the surface above the
  // cave, and the depth alone would count any other low ground.
  s.in_cave = feet < -5.5f && dist2(x, z, CAVE_X, CAVE_Z) <= 324.0f;
  s.deep_feet = !(feet > -4.0f);
  const f32 body = avatar_height(w);
  // The height band keeps an avatar well above or below the shelter from counting as inside. The
  // outline and doorway repeat those of shelter_distance, so the two must change together.
  if (body >= -1.5f && body <= 7.21f) {
    const f32 dx = std::fabs(x - 235.0f), dz = std::fabs(z + 195.0f);
    const f32 octagon = std::max({dx, dz, (dx + dz) * 0.70710677f});
    const f32 door = z + 195.0f;
    s.in_shelter = octagon <= 3.85f || (dx <= 1.2f && door >= 3.2f && door <= 5.15f);
  }
  return s;
}

bool creature_ignores(u32 mob_level, u32 operator_level) {
  const u32 m = std::max(mob_level, 1u);
  // The first test also protects the unsigned subtraction from wrapping. With a threshold of 5, a
  // level 12 operator is ignored by level 6 (difference 6) but not by level 7 (difference 5).
  return m < operator_level && operator_level - m > grey_threshold(operator_level);
}

void step_sandbox_creatures(VectorWorld& world, const SandboxStep& step, std::vector<WorldEvent>& events) {
  const u32 level = static_cast<u32>(std::max(step.stats.level, 1));
  // Halfway through the sitting motion already counts as seated, so the operator becomes
  // defenceless before the animation ends and remains so during the first half of rising.
  const bool sitting = world.sit_blend >= 0.5f || world.sitting;
  // Shelter and skills are worked out once here and shared by the three steps, so a skill raised
  // by one creature's blow counts in the next one's.
  Frame f{world, step, Defender{step.stats, skills_of(step.stats), level, class_of(step.stats), sitting},
          operator_shelter(world), events};
  step_sidewinders(f);
  step_slots(f);
  step_roaming(f);
}

void step_hall_sentinels(VectorWorld& w, f32 dt, std::vector<WorldEvent>& events) {
  for (Sentinel& g : w.sentinels) {
    g.behaviour_timer = count_down(g.behaviour_timer, dt);
    // The search runs afresh for each Sentinel, so a creature felled by the previous one is no
    // longer chosen.
    const std::optional<Threat> threat = nearest_threat(w, g);
    if (!threat) {
      const f32 d = std::sqrt(dist2(g.x, g.z, g.home_x, g.home_z));
      if (d > 0.05f) {
        f32 step = 0.0f;
        const Plane next = step_toward({g.x, g.z}, {g.home_x, g.home_z}, CHASE_SPEED * dt, step);
        g.yaw = heading_to(next.x - g.x, next.z - g.z);
        walk_sentinel(g, next, step, dt, 8.5f);
      } else {
        g.x = g.home_x;
        g.z = g.home_z;
        g.speed = 0.0f;
        // Turns by a share of the remaining angle each frame, a fifth of it at 0.025 seconds. The
        // cap at 1 prevents a long frame from turning past the home heading.
        g.yaw = wrap_heading(g.yaw + heading_delta(0.0f, g.home_yaw - g.yaw) * std::min(8.0f * dt, 1.0f));
      }
      continue;
    }
    f32 tx = 0.0f, tz = 0.0f;
    u8* marked = nullptr;
    if (threat->sidewinder) {
      SidewinderSlot& s = w.sidewinders[threat->index];
      tx = s.x;
      tz = s.z;
      marked = &s.sentinel_marked;
    } else {
      CreatureSlot& s = w.creature_slots[threat->index];
      tx = s.x;
      tz = s.z;
      marked = &s.sentinel_marked;
    }
    // The mark belongs to the creature and not to the Sentinel, so a second Sentinel stays quiet
    // about the same one. It clears when the slot respawns.
    if (*marked == 0) {
      *marked = 1;
      const std::string_view name =
          threat->sidewinder ? mob_kind_name(MobKind::DesertSnake) : mob_kind_name(MobKind::DesertScorpion);
      events.push_back(world_event::SpeakerLine{
          g.name, fmt::format("Hey! These monsters are NOT allowed inside the hall of morrowgale, the portal must "
                              "stay secured. {} must be vanquished!",
                              name)});
    }
    const f32 d = std::sqrt(dist2(g.x, g.z, tx, tz));
    if (d > 0.05f) g.yaw = heading_to(tx - g.x, tz - g.z);
    f32 step = 0.0f;
    Plane next{g.x, g.z};
    // Sentinels run faster than CHASE_SPEED here, so they gain on their quarry. The clamp keeps
    // them from following it into the Hall.
    if (d > 2.2f) next = hall_clamp(step_toward({g.x, g.z}, {tx, tz}, std::min(d - 2.2f, 11.07f * dt), step));
    walk_sentinel(g, next, step, dt, 11.0f);
    // A Sentinel stops 2.2 away but strikes from 4.2, so it can hit while still closing in.
    if (dist2(g.x, g.z, tx, tz) <= 4.2f * 4.2f && g.behaviour_timer <= 0.0f) sentinel_strike(w, g, *threat, events);
  }
}

bool operator_in_combat(const VectorWorld& w) {
  // With the relay connected only its mobs count, and the sandbox records are not consulted.
  if (w.relay_mode) {
    return std::ranges::any_of(w.relay_mobs, [](const RelayMob& m) { return m.hp >= 1 && m.aggro; });
  }
  auto fighting = [](const auto& r) { return creature_alive(r.hp, r.respawn_timer) && r.aggro; };
  // The sandworm keeps its state in separate world fields without a respawn timer here, so it
  // needs its own test.
  return std::ranges::any_of(w.sidewinders, fighting) || std::ranges::any_of(w.creature_slots, fighting) ||
         std::ranges::any_of(w.sandbox_creatures, fighting) || (w.worm_hp >= 1 && w.worm_engaged);
}

}  // namespace talvo
