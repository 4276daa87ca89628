/*
 * Counts down the auto-attack timer and, once it runs out, makes one swing at the current target:
 * a request event when the world is in relay mode, a sandbox melee step otherwise. Each path
 * either sets swing_timer again or turns auto_attack off, so a spent timer cannot fire on every
 * frame. The fishing step and the check for ongoing motion work on the same world state, and the
 * latter counts a running auto-attack as motion so that frames keep coming for the timer.
 */
#include "client/world/auto_attack_swing.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "client/world/fishing.hpp"
#include "client/world/sandbox_melee.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

constexpr f32 FRESH_CORPSE_SECS = 1.25f;

void append(std::vector<WorldEvent>& events, std::vector<WorldEvent> more) {
  for (WorldEvent& e : more) events.push_back(std::move(e));
}

// A target that is not a relay mob, or has no distance, ends auto-attack. One that is merely out
// of reach keeps it on and costs no endurance: the next try comes after SWING_RETRY_SECS instead
// of the full weapon delay.
void relay_swing(VectorWorld& w, f32 delay, std::vector<WorldEvent>& events) {
  const auto* mob = w.target ? std::get_if<target::Mob>(&*w.target) : nullptr;
  if (mob == nullptr) {
    w.auto_attack = false;
    return;
  }
  const std::optional<f32> d = mob_distance(w, mob->mob_id);
  if (!d) {
    w.auto_attack = false;
    return;
  }
  f32 reach = 4.2f;
  for (const RelayMob& m : w.relay_mobs) {
    if (m.mob_id == mob->mob_id) {
      reach = relay_swing_reach(m.kind);
      break;
    }
  }
  if (*d > reach) {
    w.swing_timer = SWING_RETRY_SECS;
    return;
  }
  w.swing_timer = delay;
  w.swing_flash = 1.0f;
  // Low endurance does not stop the swing: at 4 left, the cost of 6 leaves 0 and the request still
  // goes out.
  w.endurance = std::max(w.endurance - RELAY_SWING_ENDURANCE, 0.0f);
  events.push_back(world_event::AttackMobRequest{mob->mob_id});
}

void sandbox_swing(VectorWorld& w, f32 delay, const OperatorFrameStats& stats, bool japanese, Random& random,
                   std::vector<WorldEvent>& events) {
  if (!w.target) {
    w.auto_attack = false;
    return;
  }
  // The melee calls get the whole world by mutable reference, so the visit runs on a copy: v stays
  // valid even if w.target is replaced or cleared during the swing.
  const WorldTarget t = *w.target;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, target::SandboxDesertSnake>) {
          w.swing_timer = delay;
          append(events, sandbox_melee_desert_snake(w, v.slot, stats, japanese, random));
        } else if constexpr (std::is_same_v<T, target::SandboxLargeSnake>) {
          w.swing_timer = delay;
          append(events, sandbox_melee_large_snake(w, v.slot, stats, japanese, random));
        } else if constexpr (std::is_same_v<T, target::SandboxScorpion>) {
          w.swing_timer = delay;
          append(events, sandbox_melee_scorpion(w, v.index, stats, japanese, random));
        } else if constexpr (std::is_same_v<T, target::Creature>) {
          w.swing_timer = delay;
          append(events, sandbox_melee_creature(w, v.index, stats, japanese, random));
        } else if constexpr (std::is_same_v<T, target::SandboxSandworm>) {
          w.swing_timer = delay;
          append(events, sandbox_melee_sandworm(w, stats, japanese, random));
        } else {
          // Target kinds without a branch above, relay mobs among them, end auto-attack here.
          w.auto_attack = false;
        }
      },
      t);
}

bool skiff_unsettled(const VectorWorld& w) {
  const PilotedSkiff& s = w.piloted_skiff;
  f32 g = ground_height(s.x, s.z);
  // 90.25 is 9.5 squared, so within 9.5 of the origin the ground counts as at least -0.14.
  if (s.x * s.x + s.z * s.z <= 90.25f) g = std::max(g, -0.14f);
  // At rest the skiff sits 0.6 above that ground: with g at 0, heights from about 0.585 to 0.615
  // count as settled.
  return std::fabs(s.height - g - 0.6f) > 0.015f || w.piloting || w.riding_aft ||
         std::fabs(s.vertical_velocity) > 0.02f;
}

bool creatures_near(const VectorWorld& w) {
  const bool snake = std::ranges::any_of(
      w.sidewinders, [](const SidewinderSlot& s) { return s.hp >= 1 && s.respawn_timer <= 0.0f && s.aggro; });
  return snake || (w.worm_hp >= 1 && w.worm_engaged);
}

}  // namespace

// A weapon delay of 28 gives 2.8 s; 7 is raised to 10 and gives 1 s.
f32 swing_delay_secs(u32 weapon_delay) { return static_cast<f32>(std::max(weapon_delay, 10u)) * 0.1f; }

f32 relay_swing_reach(MobKind kind) {
  if (kind == MobKind::GiantRat) return 5.0f;
  if (kind == MobKind::AncientSandworm) return 6.8f;
  return 4.2f;
}

void swing_auto_attack(VectorWorld& w, f32 dt, const OperatorFrameStats& stats, bool japanese, Random& random,
                       std::vector<WorldEvent>& events) {
  if (!w.auto_attack || w.piloting || w.riding_aft) return;
  // The timer stands still while auto-attack is off or the operator is aboard. Overshoot is
  // dropped, since a swing assigns the new delay rather than adding it: a timer at -0.03 restarts
  // at 2.8, not 2.77.
  w.swing_timer -= dt;
  if (w.swing_timer > 0.0f) return;
  const f32 delay = swing_delay_secs(stats.weapon_delay);
  if (w.relay_mode) relay_swing(w, delay, events);
  else sandbox_swing(w, delay, stats, japanese, random, events);
}

u8 hall_mask(f32 x, f32 z) {
  // All four edges count as inside. For example x 50, z 150 sets every bit and gives 15, while x
  // 30, z 150 lacks bit 2 and gives 11.
  return static_cast<u8>((z >= 137.0f ? 8 : 0) | (x >= 42.0f ? 4 : 0) | (z <= 173.0f ? 2 : 0) | (x <= 62.0f ? 1 : 0));
}

void step_fishing_in_frame(VectorWorld& w, u8 mask, bool fishing_pressed, bool moved, f32 dt, bool japanese,
                           std::vector<WorldEvent>& events) {
  if (w.fishing_state == FishingState::Idle) return;
  if (mask == HALL_MASK_INSIDE || w.piloting || w.riding_aft) {
    w.fishing_state = FishingState::Idle;
    return;
  }
  append(events, advance_fishing(w, fishing_pressed, moved, dt, japanese));
}

bool world_keeps_moving(const VectorWorld& w, bool breath_active) {
  const bool fresh_corpse =
      std::ranges::any_of(w.corpses, [](const WorldCorpse& c) { return c.age_secs < FRESH_CORPSE_SECS; });
  const bool arena_live = std::ranges::any_of(
      w.remote_operators, [](const RemoteOperator& op) { return op.in_arena && !op.is_linkdead; });
  return !w.grounded || (w.sit_blend > 0.0f && w.sit_blend < 1.0f) || w.auto_attack || w.swing_flash > 0.0f ||
         w.kick_flash > 0.0f || creatures_near(w) || skiff_unsettled(w) || w.cast_kind != NO_CAST ||
         w.hurt_flash > 0.0f || w.cast_complete_flash > 0.0f || fresh_corpse ||
         w.fishing_state != FishingState::Idle || arena_live || breath_active;
}

}  // namespace talvo
