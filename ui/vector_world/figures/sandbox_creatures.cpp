/*
 * Draws the living creatures of the sandbox world and collects their click targets. Two passes
 * share creature_slots, snakes in the first six entries and scorpions in the rest, and a third
 * walks sandbox_creatures. Each pass skips the dead and the distant, builds a WorldTarget from the
 * index, draws a ring when that target is selected, and hands a BodyState to the model for the
 * kind, whose pick is appended if there is one.
 */
#include "ui/vector_world/figures/sandbox_creatures.hpp"

#include <cmath>

#include "client/world/vector_world.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr std::size_t kLargeSnakeSlots = 6;
constexpr f32 kLargeSnakeSize = 1.45f;

// A NaN respawn timer counts as not alive.
template <class Record>
bool alive(const Record& r) {
  return r.hp > 0 && r.respawn_timer <= 0.0f;
}

template <class Record>
BodyState body_state(const Record& r, f32 seed, WorldTarget target, bool targeted, Rgba tag_colour) {
  // Filled by position, so the order must match the fields of BodyState.
  return {r.x, r.z, r.yaw, r.gait, r.ground_speed, r.aggro, r.hit_flash, r.strike, seed, std::move(target), targeted,
          tag_colour};
}

// The ring of the snake and scorpion slots breathes in and out.
void slot_ring(const BodyFrame& fr, f32 x, f32 z, f32 radius, Rgba colour) {
  draw_target_ring(fr, x, z,
                   {radius + 0.04f * std::sin(3.8f * fr.t), 0.035f, 1.5f,
                    scale_colour(colour, pulse(0.75f, 0.25f, 4.6f, fr.t)), 0.018f, 1.25f});
}

}  // namespace

void draw_sandbox_snakes(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  // Needs creature_slots to hold at least six entries, as the bound is the constant and not the
  // size.
  for (std::size_t i = 0; i < kLargeSnakeSlots; ++i) {
    const CreatureSlot& slot = scene.world.creature_slots[i];
    if (!alive(slot) || beyond_cull(slot.x, slot.z, scene.eye_x, scene.eye_z, 135.0f)) continue;
    const WorldTarget own = target::SandboxLargeSnake{i};
    const bool targeted = is_targeted(scene.world, own);
    const Rgba colour = level_colour(scene.operator_level, slot.level);
    if (targeted) slot_ring(fr, slot.x, slot.z, 0.84f, colour);
    // The seed starts at 10 here and at 0 for scorpions, so the first snake and the first scorpion
    // do not share one.
    const BodyState body = body_state(slot, static_cast<f32>(i) + 10.0f, own, targeted, colour);
    if (auto pick = draw_snake(fr, body, kLargeSnakeSize, "a_large_snake")) picks.push_back(std::move(*pick));
  }
}

void draw_sandbox_scorpions(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  // Adding on the left avoids size() - 6, which would wrap round to a huge unsigned number with
  // fewer than six slots. i counts scorpions from 0, so slot 8 becomes SandboxScorpion{2}.
  for (std::size_t i = 0; i + kLargeSnakeSlots < scene.world.creature_slots.size(); ++i) {
    const CreatureSlot& slot = scene.world.creature_slots[i + kLargeSnakeSlots];
    if (!alive(slot) || beyond_cull(slot.x, slot.z, scene.eye_x, scene.eye_z, 185.0f)) continue;
    const WorldTarget own = target::SandboxScorpion{i};
    const bool targeted = is_targeted(scene.world, own);
    const Rgba colour = level_colour(scene.operator_level, slot.level);
    if (targeted) slot_ring(fr, slot.x, slot.z, 0.96f, colour);
    if (auto pick = draw_scorpion(fr, body_state(slot, static_cast<f32>(i), own, targeted, colour)))
      picks.push_back(std::move(*pick));
  }
}

void draw_sandbox_creatures(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const auto& list = scene.world.sandbox_creatures;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const SandboxCreature& c = list[i];
    if (!alive(c) || beyond_cull(c.x, c.z, scene.eye_x, scene.eye_z, 195.0f)) continue;
    // Only this list is also tested for sight from the avatar, at ground level under the creature;
    // one that fails gets no ring and no pick either.
    if (!visible_from_avatar(scene, {c.x, ground_height(c.x, c.z), c.z})) continue;
    // The list index identifies the creature for targeting and is its animation seed as well.
    const WorldTarget own = target::Creature{i};
    const bool targeted = is_targeted(scene.world, own);
    const Rgba colour = level_colour(scene.operator_level, c.level);
    // The radius stays fixed here and only the brightness pulses, unlike slot_ring.
    if (targeted)
      draw_target_ring(fr, c.x, c.z,
                       {0.92f, 0.04f, 1.4f, scale_colour(colour, pulse(0.75f, 0.25f, 4.4f, fr.t)), 0.016f, 1.25f});
    const BodyState body = body_state(c, static_cast<f32>(i), own, targeted, colour);
    std::optional<FigurePick> pick;
    switch (c.kind) {
      case MobKind::SaltwaterCaiman:
      case MobKind::DeepwaterCrocodile:
      case MobKind::LockjawMatriarch: pick = draw_crocodilian(fr, body, c.kind); break;
      case MobKind::Sandwormling: pick = draw_sandwormling(fr, body); break;
      case MobKind::CrystalSpider: pick = draw_crystal_spider(fr, body); break;
      default: {
        // The list only holds the two beetles here; other kinds keep the
        // beetle model under their own name.
        pick = draw_beetle(fr, body, c.kind == MobKind::PrismaticBeetle, mob_kind_name(c.kind));
        break;
      }
    }
    if (pick) picks.push_back(std::move(*pick));
  }
}

}  // namespace talvo
