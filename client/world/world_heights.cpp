/*
 * Works out heights, eye points, distances and sandworm threats from the current state without
 * changing the world. The avatar's height comes from the piloted skiff, else the aft seat's skiff,
 * else the ground or water under its feet. avatar_eye_position makes the same choice and adds an
 * eye offset, so a change to one usually needs the other. Skiff and eye bobbing follow
 * world_clock, while water is sampled at world_time_now(). The lookups return an empty optional
 * when nothing matches.
 */
#include "client/world/world_heights.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "base/float.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "proto/aliases.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 STANDING_EYE = 1.65f;
constexpr f32 SEATED_EYE = 0.78f;
constexpr f32 SWIM_LINE = 1.18f;     // below the water surface
constexpr f32 SWIM_MIN_DEPTH = 1.1f;  // shallower water is waded
// The square of 9.5, compared with x * x + z * z to avoid a square root.
constexpr f32 LAGOON_RADIUS_SQ = 90.25f;
constexpr f32 LAGOON_SURFACE = -0.14f;

bool on_pier_deck_stretch(f32 x, f32 z) {
  return std::fabs(x - PIER_X) <= PIER_HALF_WIDTH && z >= PIER_DECK_START_Z && z <= PIER_DECK_END_Z;
}

// A sandworm's danger ring for its phase (the relay's numbering, which the
// sandbox worm shares): wide while it stalks under the sand, tight around it
// once it breaks out; a worm moving faster than that widens it to its speed.
f32 worm_threat_radius(u8 phase, f32 speed) { return std::max(speed, phase == 1 ? 15.2f : 3.6f); }

// Deck height of a skiff at hover height h, with its bob.
f32 piloted_deck(const VectorWorld& w) {
  const f32 t = w.world_clock;
  const PilotedSkiff& p = w.piloted_skiff;
  const f32 b = skiff_bob_weight(p.height, p.x, p.z);
  // At full weight the two waves add at most 0.048 either way to a deck 0.1 above the hover
  // height.
  return p.height + 0.1f + std::sin(2.8f * t) * 0.036f * b + std::sin(18.0f * t) * 0.012f * b;
}

// Without a recorded seat the tandem is assumed, and the modulo keeps the index in range.
const SkiffSlot& aft_slot(const VectorWorld& w) { return w.skiffs[w.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT]; }

f32 aft_deck(const VectorWorld& w) {
  const f32 t = w.world_clock;
  const SkiffSlot& s = aft_slot(w);
  const f32 id = static_cast<f32>(s.skiff_id);
  const f32 b = skiff_bob_weight(s.hover_height, s.x, s.z);
  // The skiff id shifts both waves, so skiffs with different ids do not bob in step. Before
  // bobbing, the aft deck is 0.18 above the hover height, against 0.1 for the pilot's.
  return s.hover_height + 0.1f + std::sin(1.4f * id + 2.8f * t) * 0.036f * b +
         std::sin(18.0f * t + id) * 0.012f * b + 0.08f;
}

f32 on_foot_height(const VectorWorld& w) {
  const f32 x = w.avatar_x;
  const f32 z = w.avatar_z;
  const f64 now = world_time_now();
  // Under the pier the bed is coast_height, and jump_height plays no part. Absent water counts as
  // a surface at 0.
  if (w.under_pier_floor && on_pier_deck_stretch(x, z)) {
    const WaterSample water = water_surface(x, z, now);
    const f32 base = (water.present ? water.surface : 0.0f) - SWIM_LINE - w.swim_depth;
    const f32 h = clamp_to_swim_depth(x, base, z, true);
    return nan_max(h, coast_height(x, z));
  }
  const f32 g = ground_height(x, z);
  const f32 h = g + w.jump_height;
  const WaterSample water = water_surface(x, z, now);
  // Written as a negation so that a NaN surface also falls back to the walking height.
  if (!water.present || !(water.surface > g)) return h;
  const std::optional<f32> walkway = pier_deck_surface(x, z);
  if (water.depth < SWIM_MIN_DEPTH || (walkway && h >= *walkway)) return h;
  // From halfway into sitting the avatar rests on the bed instead of floating.
  if (w.sit_blend >= 0.5f) return h;
  const f32 line = water.surface - SWIM_LINE - std::max(w.swim_depth, 0.0f);
  // A grounded avatar in deep water floats at the swim line, raised by any jump height. Otherwise
  // the jump is measured from the bed and the swim line stops the fall: with the bed at -4, the
  // surface at 0 and no swim depth, a jump height of 3.5 gives -0.5, but 2 gives -1.18.
  if (w.grounded) return clamp_to_swim_depth(x, std::max(w.jump_height, 0.0f) + line, z, false);
  return nan_max(h, line);
}

}  // namespace

f32 skiff_ground_level(f32 x, f32 z) {
  const f32 g = ground_height(x, z);
  // Within the lagoon circle around the origin a skiff rides on the water: a bed at -1 counts as
  // -0.14. Elsewhere the terrain alone decides.
  return x * x + z * z <= LAGOON_RADIUS_SQ ? std::max(g, LAGOON_SURFACE) : g;
}

f32 skiff_bob_weight(f32 height, f32 x, f32 z) {
  const f32 clearance = std::max(height - skiff_ground_level(x, z), 0.0f);
  // Bobbing is full up to a clearance of 0.8, half at 1.125 and gone from 1.45.
  return 1.0f - smoothstep((clearance - 0.8f) / 0.65f);
}

f32 avatar_height(const VectorWorld& world) {
  if (world.piloting) return piloted_deck(world);
  if (world.riding_aft) return aft_deck(world);
  return on_foot_height(world);
}

// x and z are the avatar's own even when seated, whereas avatar_eye_position takes them from the
// skiff.
WorldPoint avatar_feet_position(const VectorWorld& world) {
  return WorldPoint{world.avatar_x, avatar_height(world), world.avatar_z};
}

WorldPoint avatar_eye_position(const VectorWorld& world) {
  if (world.piloting) {
    const PilotedSkiff& p = world.piloted_skiff;
    const f32 deck = piloted_deck(world);
    // Sine goes with x and cosine with z, so a yaw of 0 points along +z.
    const f32 s = std::sin(p.yaw);
    const f32 c = std::cos(p.yaw);
    // The tandem's helm sits forward of its centre, a single seat behind it.
    if (world.seat_skiff == TANDEM_SLOT) {
      return WorldPoint{p.x + s * 0.58f, deck + std::sin(p.pitch) * 0.58f + STANDING_EYE, p.z + c * 0.58f};
    }
    return WorldPoint{p.x - s * 0.42f, deck + STANDING_EYE, p.z - c * 0.42f};
  }
  if (world.riding_aft) {
    const SkiffSlot& slot = aft_slot(world);
    const f32 deck = aft_deck(world);
    // The aft seat is 0.82 behind the centre and drops as the bow rises.
    return WorldPoint{slot.x - std::sin(slot.yaw) * 0.82f, deck - std::sin(slot.pitch) * 0.82f + STANDING_EYE,
                      slot.z - std::cos(slot.yaw) * 0.82f};
  }

  const f32 x = world.avatar_x;
  const f32 z = world.avatar_z;
  const f32 feet = on_foot_height(world);
  // Must be the same bed that on_foot_height used, or the swimming test below would disagree with
  // the feet.
  const f32 g = world.under_pier_floor && on_pier_deck_stretch(x, z) ? coast_height(x, z) : ground_height(x, z);
  const WaterSample water = water_surface(x, z, world_time_now());
  if (water.present && water.surface > g) {
    const std::optional<f32> walkway = pier_deck_surface(x, z);
    const bool on_walkway = walkway && feet >= *walkway;
    if (!on_walkway && feet < water.surface - 0.35f && water.depth >= SWIM_MIN_DEPTH && world.sit_blend < 0.5f) {
      const f32 bob = std::sin(2.4f * world.world_clock) * 0.032f;
      // At the swim line the eye is 0.44 above the surface, give or take the bob, and it stays at
      // least 0.48 above the bed.
      return WorldPoint{x, nan_max(feet + STANDING_EYE - 0.03f + bob, g + 0.48f), z};
    }
  }

  const f32 s = std::clamp(world.sit_blend, 0.0f, 1.0f);
  f32 o = 0.0f;
  if (s <= 0.0f) {
    o = STANDING_EYE;
  } else if (s >= 1.0f) {
    o = SEATED_EYE;
  } else {
    const f32 pi = std::numbers::pi_v<f32>;
    // The wobble is zero at both ends, so it meets the standing and seated heights without a jump.
    // Halfway, 1.215 less 0.022 gives 1.193.
    o = STANDING_EYE - (STANDING_EYE - SEATED_EYE) * smoothstep(s) + std::sin(pi * s) * std::sin(3.0f * pi * s) * 0.022f;
  }
  // Ducking counts only when almost fully upright, taking the eye from 1.65 to about 1.0.
  if (world.ducking && world.sit_blend < 0.05f) o -= 0.65f;
  o = std::max(o, 0.55f);
  return WorldPoint{x, feet + o, z};
}

f32 sky_glow_strength(const VectorWorld& world) {
  const f32 x = world.avatar_x;
  const f32 z = world.avatar_z;
  if (in_hall_rect(x, z)) return 0.0f;
  if (ground_height(x, z) < -3.5f) return 0.0f;
  const f32 r = std::hypot(x, z);
  if (r >= 38.0f) return 0.0f;
  // Full out to 13.5 from the origin, half at 25.75 and nothing from 38.
  f32 s = r <= 13.5f ? 1.0f : 1.0f - smoothstep((r - 13.5f) / 24.5f);
  // Sitting adds up to 22 percent, but the clamp below caps the result at 1, so it shows only
  // where the glow has faded: 0.5 becomes 0.61.
  if (world.sit_blend > 0.5f) s *= 1.0f + 0.22f * clamp01((world.sit_blend - 0.5f) * 2.0f);
  return std::clamp(s, 0.0f, 1.0f);
}

f32 oasis_pulse(f32 glow, f32 world_clock) {
  // The 0.01 threshold matches the one run_world_frame uses to pick its repaint delay.
  return glow > 0.01f ? 0.18f * glow * std::sin(1.65f * world_clock) : 0.0f;
}

std::optional<f32> corpse_distance(const VectorWorld& world, u64 corpse_id) {
  for (const WorldCorpse& c : world.corpses) {
    if (c.corpse_id == corpse_id) return plane_distance(c.x, c.z, world.avatar_x, world.avatar_z);
  }
  return std::nullopt;
}

std::optional<f32> ground_item_distance(const VectorWorld& world, u64 ground_id) {
  for (const GroundItem& g : world.ground_items) {
    if (g.ground_id == ground_id) return plane_distance(g.x, g.z, world.avatar_x, world.avatar_z);
  }
  return std::nullopt;
}

std::optional<f32> mob_distance(const VectorWorld& world, u32 mob_id) {
  // A mob without HP is treated as absent.
  const auto it = std::ranges::find_if(world.relay_mobs, [&](const RelayMob& m) { return m.mob_id == mob_id && m.hp > 0; });
  if (it == world.relay_mobs.end()) return std::nullopt;
  const f32 dx = it->x - world.avatar_x;
  const f32 dz = it->z - world.avatar_z;
  // The sandworm is huge: only its plane distance counts.
  if (it->kind == MobKind::AncientSandworm) return std::hypot(dx, dz);
  // Both heights come from the terrain, so a skiff's deck or a swimmer's depth does not count,
  // only a jump. On level ground a mob 1.2 away is 1.5 away at a jump height of 0.9.
  const f32 dy = ground_height(it->x, it->z) - (ground_height(world.avatar_x, world.avatar_z) + world.jump_height);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::optional<OperatorPosition> operator_position(const VectorWorld& world, std::string_view name) {
  const std::string_view n = clean_alias_view(name);
  if (world.relay_mode) {
    for (const RemoteOperator& op : world.remote_operators) {
      if (ascii_ieq(op.client_kind, COMMS_MOBILE_KIND)) continue;
      if (ascii_ieq(strip_leading_at(op.alias), n)) return OperatorPosition{op.x, op.z};
    }
    return std::nullopt;
  }
  // Offline positions are derived from the world clock, so the same name can give another place
  // later.
  for (const SandboxOperator& op : sandbox_operator_roster(world.world_clock)) {
    if (ascii_ieq(op.name, n)) return OperatorPosition{op.x, op.z};
  }
  return std::nullopt;
}

std::optional<SandwormThreat> sandworm_threat(const VectorWorld& world) {
  if (world.relay_mode) {
    const auto it = std::ranges::find_if(
        world.relay_mobs, [](const RelayMob& m) { return m.kind == MobKind::AncientSandworm && m.hp > 0; });
    if (it == world.relay_mobs.end()) return std::nullopt;
    const RelayMob& m = *it;
    u8 p = m.sandworm_phase ? static_cast<u8>(*m.sandworm_phase) : 0;
    if (!m.sandworm_phase || p == 0) {
      // A worm in phase 0, or with none reported, is a threat only if it is partly exposed or has
      // aggro; it then gets the tight ring.
      if (m.sandworm_exposure <= 0.001f && !m.aggro) return std::nullopt;
      p = 0;
    }
    // Before phase 2 the threat becomes active only through exposure above 0.05 or a running
    // strike timer.
    const bool active = p >= 2 || m.sandworm_exposure > 0.05f || m.strike_timer > 0.0f;
    return SandwormThreat{m.x, ground_height(m.x, m.z), m.z, worm_threat_radius(p, m.speed), active};
  }
  // The sandbox worm has no exposure test: roaming or dead means no threat.
  if (world.worm_hp <= 0 || world.worm_phase == WormPhase::Roaming) return std::nullopt;
  return SandwormThreat{world.worm_x, ground_height(world.worm_x, world.worm_z), world.worm_z,
                        worm_threat_radius(static_cast<u8>(world.worm_phase), world.worm_speed),
                        world.worm_phase != WormPhase::Stalking || world.worm_strike_timer > 0.0f};
}

}  // namespace talvo
