// One blow of a fight near the local operator, and the relay's confirmation
// of a skiff seat.
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

struct VerbForm {
  std::string_view base;
  std::string_view third_person;
};
constexpr std::array<VerbForm, 8> VERB_FORMS = {{
    {"strike", "strikes"}, {"sting", "stings"}, {"crush", "crushes"}, {"slash", "slashes"},
    {"drown", "drowns"},   {"bite", "bites"},   {"claw", "claws"},   {"kick", "kicks"},
}};

// The match is exact. A verb that is not in the table becomes "hits", so "pierce" reads "hits" in
// third-person lines, while lines about the local operator's own blow still show "pierce".
std::string_view third_person_of(std::string_view base) {
  for (const VerbForm& v : VERB_FORMS)
    if (v.base == base) return v.third_person;
  return "hits";
}

// The mob attack sound of each kind, in MobKind order.
constexpr std::array<SoundKind, 13> MOB_ATTACK_SOUNDS = {
    SoundKind::SnakeStrike, SoundKind::SnakeStrike, SoundKind::BiteStrike,  SoundKind::StingStrike,
    SoundKind::BiteStrike,  SoundKind::WormStrike,  SoundKind::WormStrike,  SoundKind::StingStrike,
    SoundKind::StingStrike, SoundKind::StingStrike, SoundKind::BiteStrike,  SoundKind::BiteStrike,
    SoundKind::BiteStrike,
};
// Step 5 of apply_combat_event indexes the table by the mob's kind, so a kind added without a
// sound must not compile. Only the length is checked; the order has to be kept by hand.
static_assert(MOB_ATTACK_SOUNDS.size() == wire_enum_count<MobKind>);

// The pointer leads into world.relay_mobs, so use it before that container changes. It is null
// when the id is not listed, and callers must test for that.
RelayMob* find_mob(VectorWorld& world, u32 mob_id) {
  for (RelayMob& m : world.relay_mobs)
    if (m.mob_id == mob_id) return &m;
  return nullptr;
}

// Within 34 units of the avatar on the plane.
bool mob_in_range_34(VectorWorld& world, u32 mob_id) {
  const RelayMob* m = find_mob(world, mob_id);
  // An unlisted mob counts as out of range. Height is ignored and the limit is inclusive: offsets
  // of 30 and 16 give exactly 34 and pass.
  return m && std::hypot(m->x - world.avatar_x, m->z - world.avatar_z) <= 34.0f;
}

// Ends whatever was steering or seating the avatar before it is moved, so that no follow,
// auto-run, skiff seat or leftover speed carries it away from the respawn point. Health and the
// other sheet values are not touched here; apply_combat_event refills them in its step 6.
void respawn_in_crystal_cave(ClientState& state) {
  VectorWorld& world = state.world;
  const bool was_following = stop_auto_follow(world);
  world.auto_run = false;
  world.auto_run_mode = 0;
  world.piloting = false;
  world.riding_aft = false;
  world.seat_skiff.reset();
  world.seat_take_grace.reset();
  world.auto_attack = false;
  world.target.reset();
  world.sit_blend = 0.0f;
  world.avatar_x = RESPAWN_X;
  world.avatar_z = RESPAWN_Z;
  world.avatar_yaw = RESPAWN_YAW;
  world.avatar_vx = world.avatar_vz = 0.0f;
  world.jump_height = world.jump_velocity = 0.0f;
  world.grounded = true;
  world.sitting = false;
  if (was_following) log_sys_line(state, "You are no longer auto-following.");
}

}  // namespace

// The direction of the blow hangs on target_operator_id: set, an operator was struck; unset, the
// blow fell on a mob. The steps build on each other: the respawn moves the avatar before sounds
// and lines are made, and health from the message is stored before a defeat refills it.
void apply_combat_event(ClientState& state, const server_msg::CombatEvent& msg) {
  VectorWorld& world = state.world;
  // 1. The relay mob taking part.
  if (msg.mob_id) {
    if (RelayMob* mob = find_mob(world, *msg.mob_id)) {
      if (msg.target_operator_id) {
        mob->strike_timer = 0.25f;
        // This effect goes straight to the world's frame effects, 1.8 above the ground at the mob,
        // and does so for a missed strike too.
        if (mob->kind == MobKind::AncientSandworm)
          world.frame_effects.push_back(WorldEffect{static_cast<u8>(SoundKind::WormStrike), false,
                                                    WorldPoint{mob->x, ground_height(mob->x, mob->z) + 1.8f, mob->z}});
      } else {
        // Health is taken over even from a miss, and a negative value such as -3 is stored as 0.
        // Only the flash depends on the blow landing.
        mob->hp = msg.target_hp < 0 ? 0 : msg.target_hp;
        if (!msg.missed) mob->hit_flash = 0.24f;
        // Auto-attack ends only when the slain mob is the current target. The death of another mob
        // leaves the target and the attack running.
        if (msg.killed && world.target == WorldTarget{target::Mob{mob->mob_id}}) {
          world.target.reset();
          world.auto_attack = false;
        }
      }
    }
  }
  // 2. The world's own checks.
  if (world.local_operator_id) {
    if (msg.target_operator_id == world.local_operator_id && !msg.missed) world.hurt_flash = 1.0f;
    if (msg.respawned_operator_id == world.local_operator_id) respawn_in_crystal_cave(state);
  }
  // 3. Who is who.
  const std::optional<std::string> local_id = local_operator_id(state);
  const bool target_local = local_id && msg.target_operator_id == local_id;
  const bool respawn_local = local_id && msg.respawned_operator_id == local_id;
  // The attacker is recognised by name, through any of the aliases is_local_name accepts, and only
  // when no operator was the target.
  const bool attacker_local = !msg.target_operator_id && is_local_name(state, msg.attacker_alias);
  // 4. Local health.
  if (target_local) {
    // The maximum is set first and kept at 1 or more because std::clamp needs its lower bound not
    // above its upper one. A message with health -5 of 0 ends as 0 of 1.
    state.sheet->max_hp = msg.target_max_hp < 1 ? 1 : msg.target_max_hp;
    state.sheet->hp = std::clamp(msg.target_hp, 0, state.sheet->max_hp);
  }
  // 5. Sounds.
  if (attacker_local) {
    // A kick sounds blunt whatever weapon skill the message carries.
    const bool blunt = msg.weapon_skill == WeaponSkill::OneHandBlunt || ascii_ieq(msg.verb, "kick");
    if (msg.missed) push_world_sound(state, SoundKind::Miss);
    else push_world_sound(state, blunt ? SoundKind::BluntHit : SoundKind::SlashHit, true);
  } else if (msg.target_operator_id) {
    if (msg.dodged && target_local) push_world_sound(state, SoundKind::Dodge);
    // A blow that does 0 damage is as silent as a miss. One that hurts the local operator can
    // queue two cues: the mob's attack, placed at the mob, and DamageTaken without a place. If the
    // mob is not listed, only the second is queued.
    if (!msg.dodged && !msg.missed && msg.damage >= 1) {
      if (msg.mob_id) {
        if (const RelayMob* mob = find_mob(world, *msg.mob_id))
          push_world_sound(state, MOB_ATTACK_SOUNDS[static_cast<std::size_t>(mob->kind)], false,
                           WorldPoint{mob->x, mob->y + 0.45f, mob->z});
      }
      if (target_local) push_world_sound(state, SoundKind::DamageTaken);
    }
  }
  // 6. A local defeat refills the operator where it woke.
  if (respawn_local) {
    OperatorSheet& sheet = state.sheet;
    // This has to follow step 4, which has just stored the health of the defeat: a message with 0
    // of 80 leaves 0 there, and this line raises it to 80.
    sheet.hp = sheet.max_hp;
    sheet.src = sheet.max_src;
    sheet.ward_active = false;
    world.poison_secs = 0;
    world.poison_fraction = 0.0f;
    world.endurance = 100.0f;
    world.drown_accumulator = 0.0f;
    world.drown_stage = 0;
    reset_exchange_state(state);
    if (stop_camp_countdown(state)) log_sys_line(state, "You abandon your preparations to camp.");
    // The avatar jumped to the cave without walking there, so the movement sender is told to
    // report its position again.
    mark_move_stale(state);
  }
  // 7. Lines.
  const std::string_view trimmed_verb = trim_white_space(msg.verb);
  // A verb of nothing but white space counts as missing. The weapon skill then picks one that
  // VERB_FORMS knows, so "crush" still becomes "crushes".
  const std::string_view base =
      !trimmed_verb.empty() ? trimmed_verb : msg.weapon_skill == WeaponSkill::OneHandBlunt ? "crush" : "slash";
  const std::string_view third = third_person_of(base);
  if (attacker_local) {
    if (msg.missed) log_sys_line(state, fmt::format("[COMBAT] // You try to {} {}, but miss!", base, msg.target_name));
    else if (msg.grazed)
      log_sys_line(state, fmt::format("[COMBAT] // Your blow grazes {} for {} damage! ({}/{} HP)", msg.target_name,
                                      msg.damage, msg.target_hp, msg.target_max_hp));
    else
      log_sys_line(state, fmt::format("[COMBAT] // You {} {} for {} damage! ({}/{} HP)", base, msg.target_name,
                                      msg.damage, msg.target_hp, msg.target_max_hp));
    if (msg.killed) log_sys_line(state, fmt::format("[COMBAT] // {} has been slain!", msg.target_name));
  } else if (target_local) {
    // Dodged is tested before missed, so a message that sets both reads as a dodge.
    if (msg.dodged)
      log_sys_line(state, fmt::format("[COMBAT] // {} tries to {} YOU, but YOU dodge!", msg.attacker_alias, base));
    else if (msg.missed)
      log_sys_line(state, fmt::format("[COMBAT] // {} tries to {} YOU, but misses!", msg.attacker_alias, base));
    else
      log_sys_line(state, fmt::format("[COMBAT] // {} {} YOU for {} damage! ({}/{} HP)", msg.attacker_alias, third,
                                      msg.damage, msg.target_hp, msg.target_max_hp));
    if (respawn_local)
      log_sys_line(state, fmt::format("[COMBAT] // You have been defeated by {}. Your spirit coalesces among the "
                                      "resonant crystals of the cave.",
                                      msg.attacker_alias));
  } else {
    const std::span<const PartyMemberState> party(world.party_members);
    std::optional<std::string_view> target_id;
    if (msg.target_operator_id) target_id = *msg.target_operator_id;
    const bool party_involved = any_entry_matches_name_or_id(
        party, msg.attacker_alias, target_id, [](const PartyMemberState& m) -> const std::string& { return m.alias; },
        [](const PartyMemberState& m) -> const std::string& { return m.operator_id; });
    // Nearness is measured to the mob alone. A blow without a mob id is therefore reported only
    // when the party is involved.
    const bool near = msg.mob_id && mob_in_range_34(world, *msg.mob_id);
    if (party_involved || near) {
      // Fights of others are cut down to hits on mobs and defeats of operators. Misses, and hits
      // that leave an operator standing, write no line.
      if (!msg.target_operator_id && !msg.missed) {
        log_sys_line(state, fmt::format("[COMBAT] // {} {} {} for {} damage!", msg.attacker_alias, third,
                                        msg.target_name, msg.damage));
        if (msg.killed)
          log_sys_line(state, fmt::format("[COMBAT] // {} has been slain by {}!", msg.target_name, msg.attacker_alias));
      } else if (msg.respawned_operator_id) {
        log_sys_line(state, fmt::format("[COMBAT] // {} was defeated by {} and awakened beneath the resonant crystals!",
                                        msg.target_name, msg.attacker_alias));
      }
    }
  }
}

void apply_skiff_mount_ack(ClientState& state, const server_msg::SkiffMountAck& msg) {
  VectorWorld& world = state.world;
  const Instant now = state.now();
  // While this grace runs, a confirmation that arrives late would put the operator back on the
  // skiff it has just left.
  if (world.seat_leave_grace_until && now < *world.seat_leave_grace_until) return;
  // The remainder keeps the slot index within the skiffs: an id equal to SKIFF_COUNT lands on slot
  // 0.
  const u8 k = static_cast<u8>(msg.skiff_id % SKIFF_COUNT);
  const f32 yaw_n = normalize_yaw(msg.yaw);
  if (msg.seat == 1 && k == TANDEM_SLOT) {
    SkiffSlot& s = world.skiffs[TANDEM_SLOT];
    const f32 h = skiff_hover_height(msg.x, msg.z);
    s.server_x = msg.x;
    s.server_height = h;
    s.server_z = msg.z;
    s.server_yaw = yaw_n;
    s.updated = now;
    const f32 dx = msg.x - s.x;
    const f32 dz = msg.z - s.z;
    // The limit is 4 units, squared. A rider already aft keeps the shown pose for small
    // differences, so a repeated confirmation causes no jump: offsets 3 and 2 give 13 and stay, 4
    // and 1 give 17 and snap. A new rider always takes the relay's pose.
    if (dx * dx + dz * dz > 16.0f || !world.riding_aft) {
      s.x = msg.x;
      s.height = h;
      s.z = msg.z;
      s.yaw = yaw_n;
      s.hover_height = h;
    }
    s.passenger_id = world.local_operator_id;
    s.passenger_alias = world.local_alias;
    world.piloting = false;
    world.riding_aft = true;
    world.seat_skiff = TANDEM_SLOT;
    world.seat_take_grace.reset();
    world.avatar_yaw = yaw_n;
    place_avatar_on_aft_seat(world, TANDEM_SLOT);
    return;
  }
  // A pilot already in this seat keeps the pose being steered. Taking the message's position would
  // pull the skiff back to where the relay last saw it.
  if (world.piloting && world.seat_skiff == k) {
    world.seat_take_grace.reset();
    return;
  }
  mount_skiff_as_pilot(world, k, now);
  PilotedSkiff& p = world.piloted_skiff;
  // The relay's pose is written after mounting so that it is the one that stands, and before
  // store_piloted_skiff_pose, which would otherwise run on the earlier values.
  p.x = msg.x;
  p.z = msg.z;
  p.yaw = yaw_n;
  p.height = skiff_hover_height(msg.x, msg.z);
  world.avatar_x = msg.x;
  world.avatar_z = msg.z;
  world.avatar_yaw = yaw_n;
  store_piloted_skiff_pose(world, now);
  world.seat_take_grace.reset();
}

}  // namespace talvo
