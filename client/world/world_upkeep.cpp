/*
 * Moves the world's timers, fades and drawn positions on by dt, in one pass that starts at
 * step_world_upkeep. The helpers share one local busy flag that they only raise, and it reaches
 * frame_busy at the end, so a true set by the caller survives. Sounds are not played here: they
 * are queued in frame_effects with the place they come from. In relay mode corpses are not removed
 * and NPCs are not turned home, while timers and fades still run. The local operator's own flashes
 * run down without marking the frame busy.
 */
#include "client/world/world_upkeep.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/ascii.hpp"
#include "client/world/avatar_motion.hpp"
#include "client/world/motion_smoothing.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_heights.hpp"

namespace talvo {

namespace {

constexpr std::size_t AMBIENT_PARTICLE_LIMIT = 10;
// Timers stepped by dt / SWING_SECS count in whole swings, not seconds: a value of 1 lasts 0.38 s,
// and a frame of 0.019 s takes 0.05 off it.
constexpr f32 SWING_SECS = 0.38f;
constexpr f32 HIT_FLASH_SECS = 0.22f;
constexpr f32 SIT_SECS = 0.55f;
constexpr f32 FRESH_CORPSE_SECS = 1.25f;

// Runs a timer down by `by`, not below 0; true when it was running.
bool run_down(f32& t, f32 by) {
  // The negated test also turns away NaN. The frame in which a timer reaches 0 still returns true,
  // so its last change counts as busy.
  if (!(t > 0.0f)) return false;
  t = std::max(t - by, 0.0f);
  return true;
}

void age_particles(VectorWorld& w, f32 dt, bool& busy) {
  for (SkyStreak& s : w.sky_streaks) s.age += dt;
  // A streak's `size` is its lifetime.
  std::erase_if(w.sky_streaks, [](const SkyStreak& s) { return !(s.life > s.age); });

  std::size_t i = 0;
  while (i < w.sky_flares.size()) {
    SkyFlare& f = w.sky_flares[i];
    f.life -= dt;
    if (f.life > 0.0f) {
      ++i;
      continue;
    }
    // The cue has to be queued before the slot is overwritten below, because f refers to that
    // slot.
    if (f.active) {
      w.frame_effects.push_back(WorldEffect{DELAYED_FLARE_SOUND, true, WorldPoint{f.x, f.y, f.z}});
    }
    // The last flare fills the gap and i stays put, so the moved flare is aged in this same pass.
    // Order in the list is not kept.
    w.sky_flares[i] = w.sky_flares.back();
    w.sky_flares.pop_back();
  }

  w.streak_timer -= dt;
  if (w.streak_timer <= 0.0f) {
    // A draw of 0.5 gives 3.0 + 7.0 * 0.5 = 6.5 seconds. The timer restarts even when the limit
    // blocks the emission, so that turn is skipped, not postponed.
    w.streak_timer = static_cast<f32>(3.0 + 7.0 * world_random(w));
    if (w.sky_streaks.size() < AMBIENT_PARTICLE_LIMIT) emit_particles(w, false);
  }
  w.flare_timer -= dt;
  if (w.flare_timer <= 0.0f) {
    w.flare_timer = static_cast<f32>(30.0 + 55.0 * world_random(w));
    if (w.sky_streaks.size() < AMBIENT_PARTICLE_LIMIT) emit_particles(w, true);
  }
  if (!w.sky_streaks.empty() || !w.sky_flares.empty()) busy = true;
}

bool skips_water_sounds(const RemoteOperator& op) {
  return op.is_linkdead || op.in_arena || op.skiff_id.has_value() || ascii_ieq(op.client_kind, COMMS_MOBILE_KIND);
}

// A remote operator's water sounds: a splash as it enters water, then
// wading steps and swimming strokes by the distance its drawn figure moved
// (`before` is where it was drawn last frame). Its record keeps the water
// over its feet (swim_depth, first set when the relay shows it).
void remote_water_sounds(VectorWorld& w, RemoteOperator& op, const WorldPoint& before, const WorldPoint& listener) {
  if (skips_water_sounds(op)) {
    // Clearing both keeps an old depth or stride from carrying over; the next frame with sounds
    // compares against a depth of 0.
    op.swim_depth = op.stride_distance = 0.0f;
    return;
  }
  const f32 immersion = immersion_depth(op.x, op.z, op.y);
  const f32 previous = op.swim_depth;
  op.swim_depth = immersion;
  const f32 plane = std::hypot(op.x - before.x, op.z - before.z);
  const f32 climb = std::fabs(op.y - before.y);
  const f32 dx = op.x - listener.x;
  const f32 dy = op.y - listener.y;
  const f32 dz = op.z - listener.z;
  const f32 range = REMOTE_WATER_SOUND_RANGE;
  // Hearing gates only the cue. Depth and stride are kept up out of range too, so someone wading
  // into earshot does not set off a false splash.
  const bool heard = dx * dx + dy * dy + dz * dz <= range * range;
  const auto cue = [&](WaterSound kind, f32 lift, f32 intensity = 0.0f) {
    if (heard) {
      w.frame_effects.push_back(WorldEffect{static_cast<u8>(kind), false, WorldPoint{op.x, op.y + lift, op.z}, intensity});
    }
  };
  // Only the crossing of 0.16 splashes, not standing in water. From 0.10 to 0.50 the intensity is
  // 0.40; from 0.15 to 0.17 it is raised to 0.35.
  if (previous < 0.16f && immersion >= 0.16f) {
    cue(WaterSound::Splash, 0.45f, std::clamp(immersion - previous, 0.35f, 1.0f));
    op.stride_distance = 0.0f;
  } else if (immersion > 0.85f) {
    op.stride_distance += plane + 0.85f * climb;
    if (op.stride_distance >= 1.35f) {
      // The remainder is kept so strokes stay evenly spaced. A jump to 3.0 gives one cue, not two,
      // and leaves 0.3.
      op.stride_distance = std::fmod(op.stride_distance, 1.35f);
      cue(WaterSound::SwimStroke, 0.55f);
    }
  } else if (immersion >= 0.02f) {
    op.stride_distance += plane;
    if (op.stride_distance >= 1.65f) {
      op.stride_distance = std::fmod(op.stride_distance, 1.65f);
      cue(WaterSound::WadingStep, 0.25f);
    }
  } else {
    op.stride_distance = 0.0f;
  }
}

void step_remote_operators(VectorWorld& w, f32 dt, Instant now, bool& busy) {
  const WorldPoint listener = avatar_feet_position(w);
  for (RemoteOperator& op : w.remote_operators) {
    // Copied before smoothing moves the figure, since the stride is measured from this point.
    const WorldPoint before{op.x, op.y, op.z};
    const bool moved = smooth_remote_operator(op, dt, now);
    if (moved) busy = true;
    remote_water_sounds(w, op, before, listener);

    const f32 swing = dt / SWING_SECS;
    // The |= always evaluates its right side; a short-circuiting || would stop the later timers
    // once busy is true.
    busy |= run_down(op.attack_flash, swing);
    busy |= run_down(op.kick_flash, swing);
    busy |= run_down(op.cast_flash, dt);
    busy |= run_down(op.heal_flash, dt);

    const f32 goal = op.sitting ? 1.0f : 0.0f;
    const f32 before_fade = op.sit_blend;
    const f32 step = dt / SIT_SECS;
    // The inner clamp limits the change to one step and stops it overshooting the goal: at dt
    // 0.055 the blend moves by 0.1, so sitting down fully takes 0.55 s.
    op.sit_blend = std::clamp(op.sit_blend + std::clamp(goal - op.sit_blend, -step, step), 0.0f, 1.0f);
    if (std::fabs(op.sit_blend - before_fade) > 0.001f || op.casting_ability) busy = true;

    if (moved || ascii_ieq(op.client_kind, COMMS_MOBILE_KIND) || op.skiff_id || (op.in_arena && !op.is_linkdead)) {
      busy = true;
    }
  }
}

void step_corpses(VectorWorld& w, f32 dt, bool& busy) {
  for (WorldCorpse& c : w.corpses) {
    c.age_secs += dt;
    if (c.age_secs < FRESH_CORPSE_SECS) busy = true;
    if (c.sandbox_made && c.empty_timer) *c.empty_timer -= dt;
  }
  if (w.relay_mode) return;
  const std::size_t before = w.corpses.size();
  std::erase_if(w.corpses, [](const WorldCorpse& c) {
    return c.sandbox_made && (c.age_secs >= c.decay_secs || (c.empty_timer && *c.empty_timer <= 0.0f));
  });
  // The target can only have lost its corpse if something was erased just now.
  if (w.corpses.size() == before || !w.target) return;
  if (const auto* t = std::get_if<target::Corpse>(&*w.target)) {
    if (!corpse_distance(w, t->corpse_id)) w.target.reset();
  }
}

}  // namespace

void step_world_upkeep(VectorWorld& w, f32 dt, Instant now, bool& frame_busy) {
  if (!(dt > 0.0f)) return;
  bool busy = false;
  age_particles(w, dt, busy);

  for (f32& c : w.ability_cooldowns) busy |= run_down(c, dt);

  step_remote_operators(w, dt, now, busy);

  for (RelayMob& m : w.relay_mobs) {
    busy |= run_down(m.hit_flash, dt);
    busy |= run_down(m.strike_timer, dt);
    bool moved = false;
    // A mob with no hp left is no longer moved, though its flash and strike timers above still run
    // out.
    if (m.hp >= 1) moved = smooth_relay_mob(m, dt, now);
    if (moved || m.aggro) busy = true;
  }

  for (Sentinel& s : w.sentinels) {
    busy |= run_down(s.strike_timer, dt / SWING_SECS);
    if (w.relay_mode && smooth_sentinel(s, dt, now)) busy = true;
  }

  step_corpses(w, dt, busy);

  // The local operator's own animation timers.
  run_down(w.swing_flash, dt / SWING_SECS);
  run_down(w.kick_flash, dt / SWING_SECS);
  run_down(w.cast_complete_flash, dt);
  run_down(w.self_heal_flash, dt);
  run_down(w.hurt_flash, dt / HIT_FLASH_SECS);

  // Offline a fixed NPC turns back to its post after a conversation (online
  // the relay's snapshots say where it faces).
  for (WorldNpcState& npc : w.npcs) {
    // Once the timer is at 0 the NPC is passed over, so home_yaw is written only in the frame the
    // countdown ends and does not override later turns.
    if (w.relay_mode || !(npc.convo_reset_timer > 0.0f)) continue;
    busy = true;
    npc.convo_reset_timer = std::max(npc.convo_reset_timer - dt, 0.0f);
    if (npc.convo_reset_timer <= 0.0f) npc.facing_yaw = npc.home_yaw;
  }

  if (busy) frame_busy = true;
}

}  // namespace talvo
