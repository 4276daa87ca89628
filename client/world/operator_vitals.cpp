/*
 * Advances the timers kept in VectorWorld by each frame's dt and turns every full period into a
 * WorldEvent. The operator's stats are a read-only snapshot: healing, damage and skill gains leave
 * as events, so two events from one frame are worked out from the same numbers. Casting and breath
 * run in both modes, while the poison, regeneration and practice steps produce events only
 * offline. Regeneration and practice keep the remainder of a period for the next frame, and their
 * resets decide whether an interruption pauses the count or starts it over.
 */
#include "client/world/operator_vitals.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_heights.hpp"
#include "proto/classes.hpp"
#include "proto/combat.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 SEATED_BLEND = 0.85f;
constexpr f32 OASIS_POOL_SURFACE = -6.04f;
constexpr f32 PIER_X = 440.0f;
constexpr f32 PIER_HALF_WIDTH = 3.2f;

bool seated(const VectorWorld& w) { return w.sit_blend >= SEATED_BLEND; }
bool aboard(const VectorWorld& w) { return w.piloting || w.riding_aft; }
// Raised to at least 1 before the cast, since a negative level would wrap to a huge u32.
u32 level_of(const OperatorFrameStats& s) { return static_cast<u32>(std::max(s.level, 1)); }

// Rolls on a copy of the skills; a raise leaves only as a SetSkill event carrying the new value,
// so two rolls in one frame both start from the old skill.
void practice(const OperatorFrameStats& stats, SkillId skill, Random& random, std::vector<WorldEvent>& events) {
  CharacterSkills skills = skills_of(stats);
  const SkillUpRoll up = roll_skill_up(skills, class_of(stats), static_cast<i32>(level_of(stats)), skill, random);
  if (up.raised) events.push_back(world_event::SetSkill{static_cast<u8>(skill), up.value});
}

// Standing on the pier's ramp or deck, not swimming beside it.
bool standing_on_pier(f32 x, f32 h, f32 z) {
  if (std::fabs(x - PIER_X) > PIER_HALF_WIDTH) return false;
  if (z >= 2636.0f && z < 2650.0f) {
    const f32 c = coast_height(x, z);
    const f32 t = std::clamp((z - 2636.0f) / 14.0f, 0.0f, 1.0f);
    const f32 s = t * t * (3.0f - 2.0f * t);
    // The ramp eases from the coast up to the deck at 2.18, with 0.32 of tolerance. With coast
    // height 0 at z 2643, s is 0.5 and standing starts at 1.09 - 0.32 = 0.77.
    return h >= c + s * (2.18f - c) - 0.32f;
  }
  if (z >= 2650.0f && z <= 2764.0f) return h >= 1.86f;
  return false;
}

bool in_deep_water(f32 x, f32 h, f32 z) {
  const WaterSample s = water_surface(x, z, world_time_now());
  // Feet must be at least 1.1 under the surface and at most 1.5 below the bed: with surface 0 and
  // depth 3, h runs from -4.5 to -1.1.
  return s.present && h < s.surface && s.depth > 0.005f && h >= s.surface - s.depth - 1.5f && s.surface - h >= 1.1f;
}

bool soaking_in_oasis(f32 x, f32 h, f32 z) {
  const std::optional<f32> floor = oasis_basin_floor(x, z);
  return floor && OASIS_POOL_SURFACE - *floor >= 0.32f && h >= -9.24f && h <= -4.59f;
}

}  // namespace

void tick_casting(VectorWorld& w, f32 dt, std::vector<WorldEvent>& events) {
  if (w.cast_kind == NO_CAST) return;
  // Measured from where the cast began, not from the last frame, so slow creeping adds up and
  // breaks it too.
  const f32 moved = std::hypot(w.avatar_x - w.cast_start.x, w.avatar_z - w.cast_start.z);
  if (moved > CAST_DRIFT_LIMIT || !w.grounded || aboard(w)) {
    end_cast(w);
    if (w.relay_mode) events.push_back(world_event::CancelCast{});
    else events.push_back(log_line("Your spell is interrupted."));
    return;
  }
  w.cast_elapsed += dt;
  // Online the elapsed time runs on, but completion is not decided here.
  if (w.relay_mode || w.cast_elapsed < w.cast_duration) return;
  // The event takes the cast's kind, so it must be built before cast_kind is cleared.
  events.push_back(world_event::CompleteCast{w.cast_kind, w.cast_on_self, w.cast_target_name});
  w.cast_kind = NO_CAST;
  w.cast_elapsed = 0.0f;
  w.cast_complete_flash = 0.6f;
}

void tick_poison(VectorWorld& w, f32 dt, const OperatorFrameStats& stats, std::vector<WorldEvent>& events) {
  if (w.relay_mode) return;
  if (w.poison_secs == 0) {
    w.poison_fraction = 0.0f;
    return;
  }
  w.poison_fraction += dt;
  if (w.poison_fraction < 1.0f) return;
  const f32 whole = std::floor(w.poison_fraction);
  w.poison_fraction -= whole;
  const u32 before = w.poison_secs;
  // Capped at the seconds left so the unsigned subtraction below cannot wrap.
  const u32 n = whole >= static_cast<f32>(before) ? before : static_cast<u32>(whole);
  w.poison_secs = before - n;
  // Going from 7 to 6 leaves the quotient at 2 and does no harm; going from 6 to 5 drops it to 1
  // and costs a point.
  if (before / 3 != w.poison_secs / 3 && stats.hp >= 2) events.push_back(world_event::PlayerDamaged{1});
  if (w.poison_secs == 0) events.push_back(log_line("The scorpion venom wears off."));
}

void tick_hp_regeneration(VectorWorld& w, const VitalsStep& step, std::vector<WorldEvent>& events) {
  if (w.auto_attack && !aboard(w)) return;  // the swing takes this place; the count waits
  // Combat or full health throws the partial count away, so a whole period must pass afterwards.
  if (step.in_combat || w.relay_mode || step.stats.hp >= step.stats.max_hp) {
    w.regen_accumulator = 0.0f;
    return;
  }
  w.regen_accumulator += step.dt;
  // A long frame pays out each period it covers: 3.5 s saved plus a 5 s step gives two heals and
  // leaves 0.5 s.
  while (w.regen_accumulator >= HP_REGEN_PERIOD) {
    w.regen_accumulator -= HP_REGEN_PERIOD;
    events.push_back(world_event::HealHp{health_regen_tick(w.avatar_x, avatar_height(w), w.avatar_z, seated(w))});
  }
}

void tick_swim_practice(VectorWorld& w, const VitalsStep& step, std::vector<WorldEvent>& events) {
  if (w.relay_mode) return;
  // Stopping loses the progress, whereas boarding or leaving deep water while still moving only
  // pauses it.
  if (!w.moving) {
    w.water_tick_accumulator = 0.0f;
    return;
  }
  if (aboard(w)) return;
  const f32 h = avatar_height(w);
  if (standing_on_pier(w.avatar_x, h, w.avatar_z) || !in_deep_water(w.avatar_x, h, w.avatar_z)) return;
  w.water_tick_accumulator += step.dt;
  while (w.water_tick_accumulator >= SWIM_PRACTICE_PERIOD) {
    w.water_tick_accumulator -= SWIM_PRACTICE_PERIOD;
    practice(step.stats, SkillId::Swimming, step.random, events);
  }
}

void tick_src_regeneration(VectorWorld& w, const VitalsStep& step, std::vector<WorldEvent>& events) {
  const OperatorFrameStats& s = step.stats;
  if (w.relay_mode || step.in_combat || s.second_src >= s.second_max_src) {
    w.src_regen_accumulator = 0.0f;
    return;
  }
  w.src_regen_accumulator += step.dt;
  while (w.src_regen_accumulator >= SRC_REGEN_PERIOD) {
    w.src_regen_accumulator -= SRC_REGEN_PERIOD;
    const bool sits = seated(w);
    i32 amount = energy_regen_tick(w.avatar_x, w.avatar_z, sits, level_of(s), skills_of(s));
    if (soaking_in_oasis(w.avatar_x, avatar_height(w), w.avatar_z)) amount += 4;
    events.push_back(world_event::RestoreSrc{amount});
    // Meditation at 0 gets no roll, so sitting alone cannot teach the skill.
    if (sits && s.skills[static_cast<std::size_t>(SkillId::Meditation)] != 0)
      practice(s, SkillId::Meditation, step.random, events);
  }
}

bool tick_breath_and_drowning(VectorWorld& w, f32 dt, const OperatorFrameStats& stats, bool japanese,
                              std::vector<WorldEvent>& events) {
  // Leaves before the breath step, so the meter and drowning counters stand still at zero hit
  // points.
  if (stats.hp < 1) return false;
  const bool sitting = w.sit_blend >= 0.5f || w.sitting;
  const bool under = !in_hall_rect(w.avatar_x, w.avatar_z) &&
                     is_head_underwater(w.avatar_x, avatar_height(w), w.avatar_z, sitting, aboard(w));
  // Read before tick_breath runs, so it reflects the meter as it stood at the start of the frame.
  const bool active = under || w.endurance < 100.0f;
  const std::vector<DrowningTick> ticks =
      tick_breath(w.endurance, w.drown_accumulator, w.drown_stage, under, stats.slow_breath, stats.max_hp, dt);
  for (const DrowningTick& t : ticks) {
    if (t.warning) {
      // The warning sound plays in both modes; only the log line is kept to offline play.
      w.frame_effects.push_back(WorldEffect{DROWNING_WARNING_SOUND, false, std::nullopt, 0.0f});
      if (!w.relay_mode) events.push_back(log_line("Your lungs burn for air!"));
    } else if (t.damage >= 1 && !w.relay_mode) {
      events.push_back(log_line(japanese ? fmt::format("[戦闘] // 溺れている！ {} ダメージを受けた！", t.damage)
                                         : fmt::format("[COMBAT] // You are drowning! You take {} damage!", t.damage)));
      events.push_back(world_event::PlayerDamaged{static_cast<i32>(t.damage)});
    }
  }
  return active;
}

}  // namespace talvo
