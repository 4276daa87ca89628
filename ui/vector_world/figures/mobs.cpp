/*
 * Walks the relay's mob list once a frame and turns each living, near and visible entry into a
 * drawn body and at most one pick. The frame and the ring's pulse are computed once before the
 * loop, so targeted rings beat in step. For each survivor the target identity, level colour and
 * motion values are packed into one body state, and a switch on the kind hands that to the
 * species' draw function. The ring goes out before the body and does not depend on whether the
 * body yields a pick.
 */
#include "ui/vector_world/figures/mobs.hpp"

#include <cmath>

#include "client/world/world_lists.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/figures/rat_body.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr f32 kMobCullRadius = 185.0f;
// Indexed by the numeric value of the kind, so the entries must stay in the enum's order and a new
// kind needs a new entry here.
constexpr f32 kMobRingRadius[13] = {0.58f, 0.84f, 0.74f, 0.96f, 1.48f, 5.2f, 1.28f,
                                 0.92f, 0.88f, 1.06f, 1.24f, 1.52f, 1.82f};

std::optional<FigurePick> draw_body(const FigureScene& scene, const BodyFrame& fr, const RelayMob& mob,
                                    BodyState body) {
  switch (mob.kind) {
    case MobKind::DesertSnake: return draw_snake(fr, body, 1.0f, mob_kind_name(mob.kind));
    case MobKind::LargeSnake: return draw_snake(fr, body, 1.45f, mob_kind_name(mob.kind));
    case MobKind::LargeRat:
    case MobKind::GiantRat: return draw_rat(fr, mob, body.targeted, body.tag_colour);
    case MobKind::DesertScorpion: return draw_scorpion(fr, body);
    case MobKind::AncientSandworm: {
      // The worm is drawn from the scene and its own pose instead of the shared frame. A record
      // without a phase counts as burrowed travel.
      const SandwormPose pose{mob.x,
                              mob.z,
                              mob.yaw,
                              static_cast<u8>(mob.sandworm_phase.value_or(SandwormPhase::BurrowedTravel)),
                              mob.sandworm_phase_t,
                              mob.sandworm_exposure,
                              mob.aggro,
                              mob.hit_flash,
                              mob.strike_timer};
      return draw_sandworm(scene, pose, body.target, body.targeted, body.tag_colour);
    }
    case MobKind::Sandwormling: return draw_sandwormling(fr, body);
    case MobKind::CrystalSpider: return draw_crystal_spider(fr, body);
    case MobKind::GrottoBeetle: return draw_beetle(fr, body, false, mob_kind_name(mob.kind));
    case MobKind::PrismaticBeetle: return draw_beetle(fr, body, true, mob_kind_name(mob.kind));
    case MobKind::SaltwaterCaiman:
    case MobKind::DeepwaterCrocodile:
    case MobKind::LockjawMatriarch: return draw_crocodilian(fr, body, mob.kind);
  }
  // Reached only by a kind value that has no case; nothing is drawn and no pick results.
  return std::nullopt;
}

}  // namespace

f32 mob_ring_radius(MobKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  // A kind value past the table falls back to the first radius, 0.58, instead of reading out of
  // bounds.
  return k < 13 ? kMobRingRadius[k] : kMobRingRadius[0];
}

void draw_mobs(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  // A mob adds one pick at most, so this room on top of the picks already held is enough for the
  // whole loop.
  picks.reserve(picks.size() + lists_of(w).relay_mobs.size());
  const f32 t = fr.t;
  const f32 ring_pulse = pulse(0.75f, 0.25f, 4.6f, t);
  const f32 wobble = 0.04f * std::sin(3.8f * t);
  for (const RelayMob& mob : lists_of(w).relay_mobs) {
    if (mob.hp <= 0) continue;
    if (beyond_cull(mob.x, mob.z, scene.eye_x, scene.eye_z, kMobCullRadius)) continue;
    if (!visible_from_avatar(scene, {mob.x, ground_height(mob.x, mob.z), mob.z}, EyeReach::Below)) continue;
    // The same identity decides the highlight here and travels in the body state for the pick.
    const WorldTarget own = target::Mob{mob.mob_id};
    const bool targeted = is_targeted(w, own);
    const Rgba colour = level_colour(scene.operator_level, mob.level);
    // A worm below ground (burrowed or stalking) shows no ring.
    if (targeted && findable_sandworm_phase(mob.sandworm_phase))
      draw_target_ring(fr, mob.x, mob.z,
                       {mob_ring_radius(mob.kind) + wobble, 0.035f, 1.5f, scale_colour(colour, ring_pulse), 0.018f,
                        1.25f});
    const BodyState body{mob.x,         mob.z,         mob.yaw, mob.walk_phase, mob.speed, mob.aggro,
                         mob.hit_flash, mob.strike_timer, static_cast<f32>(mob.mob_id), own, targeted, colour};
    if (auto pick = draw_body(scene, fr, mob, body)) picks.push_back(std::move(*pick));
  }
}

}  // namespace talvo
