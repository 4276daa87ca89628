// The relay's world snapshot merged into the world model, and an operator's
// departure. Known entities keep their drawn pose and only get a new target,
// which the world view eases toward; an entity more than 25 units off snaps.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "client/chat/chat_words.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo {

namespace {

// This is 25 squared, so the squared distance can be compared without a square root. With dx 15
// and dz 20 the sum is 225 + 400 = 625, which is not greater, so the entity still eases; with dx
// 16 it is 656 and it snaps.
constexpr f32 SNAP_DISTANCE_SQ = 625.0f;
constexpr std::string_view COMMS_MOBILE = "comms_mobile";

bool is_comms_mobile(std::string_view client_kind) { return ascii_ieq(client_kind, COMMS_MOBILE); }

// The pose a snapshot gives an entity, and the target update on the world's
// field names (server_* is the target, the plain fields the drawn pose).
struct Pose {
  f32 x, y, z, yaw, vx, vz;
};

// The field names of the entity type pick the branch at compile time: a type with target_x takes
// the first, others must have the server_* fields. Of server_y and server_height, whichever exists
// receives p.y. The drawn pose is left alone here.
template <class E>
void set_target(E& e, const Pose& p, Instant at) {
  if constexpr (requires { e.target_x; }) {
    e.target_x = p.x;
    e.target_y = p.y;
    e.target_z = p.z;
    e.target_yaw = p.yaw;
  } else {
    e.server_x = p.x;
    if constexpr (requires { e.server_y; }) e.server_y = p.y;
    if constexpr (requires { e.server_height; }) e.server_height = p.y;
    e.server_z = p.z;
    e.server_yaw = p.yaw;
  }
  e.vx = p.vx;
  e.vz = p.vz;
  e.updated = at;
}

// Height goes to y or height, whichever the type has. A type with neither still compiles and
// simply gets no height.
template <class E>
void set_drawn(E& e, const Pose& p) {
  e.x = p.x;
  if constexpr (requires { e.y; }) e.y = p.y;
  if constexpr (requires { e.height; }) e.height = p.y;
  e.z = p.z;
  e.yaw = p.yaw;
}

// The distance runs from the drawn pose, not from the previous target, and ignores height: a
// purely vertical jump of any size is never a snap.
template <class E>
bool snaps(const E& e, const Pose& p) {
  const f32 dx = p.x - e.x;
  const f32 dz = p.z - e.z;
  return dx * dx + dz * dz > SNAP_DISTANCE_SQ;
}

// Target update, then the snap rule; true when it snapped.
template <class E>
bool retarget(E& e, const Pose& p, Instant at) {
  // The target is written on both paths, so after a snap the drawn pose equals it and nothing is
  // left to ease.
  set_target(e, p, at);
  if (!snaps(e, p)) return false;
  set_drawn(e, p);
  return true;
}

// Starts an entity with target and drawn pose equal, so it does not glide in from elsewhere. Speed
// is the horizontal length of the velocity: vx 3 and vz 4 give 5. merge_mobs also uses this to
// restart a mob that came back to life.
template <class E>
void new_motion(E& e, const Pose& p, Instant at) {
  set_target(e, p, at);
  set_drawn(e, p);
  e.walk_phase = 0.0f;
  e.speed = std::hypot(p.vx, p.vz);
}

void push_effect(VectorWorld& world, SoundKind kind, f32 x, f32 y, f32 z) {
  world.frame_effects.push_back(WorldEffect{static_cast<u8>(kind), false, WorldPoint{x, y, z}});
}

// Returns how far the operator's y lies below the water surface, or 0 for one on a skiff, on a
// pier deck or of the comms_mobile kind.
f32 swim_depth_of(const RemoteOperatorState& op, f64 world_time) {
  if (op.skiff_id || is_comms_mobile(op.client_kind)) return 0.0f;
  const f32 x = op.x, y = op.y, z = op.z;
  if (stands_on_pier_deck(x, y, z)) return 0.0f;
  const WaterSample w = water_surface(x, z, world_time);
  // The last test allows y to be up to 1.5 below the water's floor. With surface 2.0 and depth 3.0
  // the lower limit is -2.5: y 0.5 gives a swim depth of 1.5, while y -3 counts as not in this
  // water and gives 0.
  if (w.present && w.surface > y && w.depth > 0.005f && y >= w.surface - w.depth - 1.5f) return w.surface - y;
  return 0.0f;
}

// The sequence counters and the running cast are copied without pushing effects. An operator who
// comes into view therefore does not replay old attacks or heals, and the next update compares
// against these values.
RemoteOperator new_remote_operator(const RemoteOperatorState& op, std::string key, const Pose& p, Instant at,
                                   f64 world_time) {
  RemoteOperator r;
  r.entity_key = std::move(key);
  r.operator_id = op.operator_id;
  r.alias = op.alias;
  r.client_kind = op.client_kind;
  r.class_id = op.class_id;
  r.equipped_chest_id = op.equipped_chest_id;
  r.combat_target_mob_id = op.combat_target_mob_id;
  new_motion(r, p, at);
  // The blend starts at its end value, so an operator first seen sitting has no transition from
  // standing.
  r.sit_blend = op.sitting ? 1.0f : 0.0f;
  r.xp = op.xp;
  r.hp = op.hp;
  r.max_hp = op.max_hp;
  r.level = op.level;
  r.attack_seq = op.attack_seq;
  r.kick_seq = op.kick_seq;
  r.mana = op.mana;
  r.max_mana = op.max_mana;
  r.cast_progress = op.cast_progress;
  r.cast_complete_seq = op.cast_complete_seq;
  r.heal_effect_seq = op.heal_effect_seq;
  r.phase_ward_secs = op.phase_ward_secs;
  r.poisoned_secs = op.poisoned_secs;
  r.swim_depth = swim_depth_of(op, world_time);
  r.skiff_id = op.skiff_id;
  r.sitting = op.sitting;
  r.ducking = op.ducking;
  r.is_linkdead = op.is_linkdead;
  r.is_afk = op.is_afk;
  r.in_arena = op.in_arena;
  r.casting_ability = op.casting_ability;
  r.skiff_seat = op.skiff_seat;
  return r;
}

void update_remote_operator(VectorWorld& world, RemoteOperator& r, const RemoteOperatorState& op, const Pose& p,
                            Instant at) {
  r.alias = op.alias;
  // This must come before the effect position is read below: after a snap the effects then start
  // at the new place, otherwise at the pose still being drawn.
  retarget(r, p, at);
  r.skiff_id = op.skiff_id;
  r.sitting = op.sitting;
  r.ducking = op.ducking;
  r.skiff_seat = op.skiff_seat;
  r.combat_target_mob_id = op.combat_target_mob_id;
  r.hp = op.hp;
  r.max_hp = op.max_hp;
  r.level = op.level;
  r.is_linkdead = op.is_linkdead;
  r.is_afk = op.is_afk;
  r.in_arena = op.in_arena;
  r.class_id = op.class_id;
  r.equipped_chest_id = op.equipped_chest_id;
  r.phase_ward_secs = op.phase_ward_secs;
  r.poisoned_secs = op.poisoned_secs;
  const f32 ex = r.x, ey = r.y + 1.1f, ez = r.z;
  // The counters are compared for inequality, so one that restarts from a lower value also
  // triggers. A jump from 4 to 7 between two snapshots gives one flash and one sound, not three.
  if (r.attack_seq != op.attack_seq) {
    r.attack_seq = op.attack_seq;
    r.attack_flash = 1.0f;
    // class_id was already replaced above, so the sound follows the class in this snapshot. An
    // operator without a class gets the slash.
    const bool conduit = r.class_id && ascii_ieq(*r.class_id, "conduit");
    push_effect(world, conduit ? SoundKind::BluntHit : SoundKind::SlashHit, ex, ey, ez);
  }
  if (r.kick_seq != op.kick_seq) {
    r.kick_seq = op.kick_seq;
    r.kick_flash = 1.0f;
    push_effect(world, SoundKind::KickSwing, ex, ey, ez);
  }
  // Compare before the next line overwrites the old ability. Only a change from no ability to some
  // ability counts: going straight from one cast to another pushes no begin sound.
  const bool began_casting = !r.casting_ability && op.casting_ability;
  r.casting_ability = op.casting_ability;
  r.cast_progress = op.cast_progress;
  if (began_casting) push_effect(world, SoundKind::CastBegin, ex, ey, ez);
  if (r.cast_complete_seq != op.cast_complete_seq) {
    r.cast_complete_seq = op.cast_complete_seq;
    r.cast_flash = 0.6f;
  }
  if (r.heal_effect_seq != op.heal_effect_seq) {
    r.heal_effect_seq = op.heal_effect_seq;
    r.heal_flash = HEAL_FLASH_SECS;
    push_effect(world, SoundKind::SpellRelease, ex, ey, ez);
  }
}

// The local operator's own entry, remembered for the vitals and the seat.
struct LocalEntry {
  // take_local_entry fills these fields by position. hp, max_hp and level share a type, so
  // reordering them here without changing that call would still compile and mix up the values.
  std::optional<u8> skiff_id;
  u8 skiff_seat = 0;
  i32 hp = 0;
  i32 max_hp = 0;
  i32 level = 0;
  u64 xp = 0;
};

// Copies the local operator's own values into the world and into out. heal_rule is false for the
// companion device, whose heal counter must neither start the flash nor replace the remembered
// one.
void take_local_entry(VectorWorld& world, const RemoteOperatorState& op, bool heal_rule, LocalEntry& out) {
  out = LocalEntry{op.skiff_id, op.skiff_seat, op.hp, op.max_hp, op.level, op.xp};
  world.self_echo = SelfEcho{op.class_id, op.mana, op.max_mana, op.phase_ward_secs, op.is_afk};
  world.local_afk = op.is_afk;
  world.poison_secs = op.poisoned_secs;
  if (heal_rule && op.heal_effect_seq != world.self_heal_seq) {
    world.self_heal_flash = HEAL_FLASH_SECS;
    world.self_heal_seq = op.heal_effect_seq;
  }
}

void merge_ground_items(VectorWorld& world, std::vector<WorldGroundItemState>& items) {
  // Items are replaced rather than merged: everything except the sandbox-made ones is dropped and
  // then rebuilt from the snapshot, so pointers into this list do not survive the call.
  std::erase_if(world.ground_items, [](const GroundItem& g) { return !g.sandbox_made; });
  world.ground_items.reserve(world.ground_items.size() + items.size());
  for (WorldGroundItemState& g : items) {
    GroundItem e;
    e.id_key = std::move(g.id_key);
    e.contents = std::move(g.contents);
    e.ground_id = g.ground_id;
    // An entry always stands for at least one item, so a count of 0 is stored as 1.
    e.count = g.count == 0 ? 1 : g.count;
    e.x = g.x;
    e.y = g.y;
    e.z = g.z;
    e.yaw = g.yaw;
    world.ground_items.push_back(std::move(e));
  }
  // Checked after the rebuild, because only then does a missing id mean that the item is gone.
  // Sandbox-made items still count as present.
  if (world.target && std::holds_alternative<target::GroundItem>(*world.target)) {
    const u64 id = std::get<target::GroundItem>(*world.target).ground_id;
    if (std::none_of(world.ground_items.begin(), world.ground_items.end(),
                     [id](const GroundItem& g) { return g.ground_id == id; }))
      world.target.reset();
  }
}

// Only NPCs already in the world are updated, and only in these three fields. An unknown id is
// ignored, and an NPC absent from the snapshot stays.
void merge_npcs(VectorWorld& world, const std::vector<WorldNpcState>& npcs) {
  for (const WorldNpcState& n : npcs) {
    for (WorldNpcState& rec : world.npcs) {
      if (rec.npc_id == n.npc_id) {
        rec.home_yaw = n.home_yaw;
        rec.facing_yaw = n.facing_yaw;
        rec.convo_reset_timer = n.convo_reset_timer;
        break;
      }
    }
  }
}

void merge_operators(VectorWorld& world, std::vector<RemoteOperatorState>& ops, Instant at, f64 world_time,
                     std::optional<LocalEntry>& local) {
  // Entries are found through an index of the current list, so a snapshot
  // of many operators stays linear; the first entry of a key wins, as in a
  // front-to-back search.
  std::unordered_map<std::string_view, std::size_t> by_key;
  by_key.reserve(world.remote_operators.size() + ops.size());
  for (std::size_t i = 0; i < world.remote_operators.size(); ++i)
    by_key.emplace(world.remote_operators[i].entity_key, i);
  std::unordered_set<std::string> seen;
  seen.reserve(ops.size());
  // Newcomers wait here until the loop ends. The keys of by_key are views into the entity_key
  // strings of world.remote_operators, so growing or erasing that list earlier would leave them
  // dangling and make the stored indexes wrong.
  std::vector<RemoteOperator> added;
  std::unordered_map<std::string, std::size_t> added_by_key;
  bool local_taken = false;

  for (RemoteOperatorState& op : ops) {
    // This runs before the local and alias checks, so party members get their values even when the
    // entry is the local operator or is later skipped. If an operator has two entries, the later
    // one wins.
    for (PartyMemberState& m : world.party_members) {
      if (m.operator_id != op.operator_id) continue;
      m.hp = op.hp;
      m.max_hp = op.max_hp;
      m.mana = op.mana;
      m.max_mana = op.max_mana;
      m.phase_ward_secs = op.phase_ward_secs;
      m.poisoned_secs = op.poisoned_secs;
      m.alias = op.alias;
      m.class_id = op.class_id;
      break;
    }
    // The local operator's desktop entry ends in continue and never becomes a remote figure; the
    // companion entry falls through and does. If the companion comes first, its values are taken
    // and then overwritten by the desktop entry; if it comes second, they are ignored.
    if (world.local_operator_id && *world.local_operator_id == op.operator_id) {
      LocalEntry entry;
      if (is_comms_mobile(op.client_kind)) {
        // The operator's companion device: its values count only when the
        // desktop entry has not come yet, and it is drawn as a figure.
        if (!local_taken) {
          take_local_entry(world, op, false, entry);
          local = entry;
        }
        local_taken = true;
      } else {
        take_local_entry(world, op, true, entry);
        local = entry;
        local_taken = true;
        continue;
      }
    }
    // Operators are targeted and hailed by name: one with an unusable alias
    // is not taken into the world.
    if (!usable_relay_alias(op.alias)) continue;
    // The client kind is part of the key, so one operator's desktop and companion are separate
    // entities. Id "17" with kind "Comms_Mobile" gives "17:comms_mobile".
    std::string key = op.operator_id + ":" + ascii_lowered(op.client_kind);
    // Recorded only after the alias check, so a known operator whose alias has become unusable is
    // missing from seen and is removed after the loop.
    seen.insert(key);
    const Pose p{op.x, op.y, op.z, normalize_yaw(op.yaw), op.vx, op.vz};
    // A key that appears twice in one snapshot updates the existing or just added operator instead
    // of creating a second one.
    if (auto it = by_key.find(key); it != by_key.end()) {
      update_remote_operator(world, world.remote_operators[it->second], op, p, at);
    } else if (auto jt = added_by_key.find(key); jt != added_by_key.end()) {
      update_remote_operator(world, added[jt->second], op, p, at);
    } else {
      // The size before push_back is the index the new operator will get. The key is copied here
      // first, because the next line moves it away.
      added_by_key.emplace(key, added.size());
      added.push_back(new_remote_operator(op, std::move(key), p, at, world_time));
    }
  }
  // Departed operators; the new ones follow in their order.
  std::erase_if(world.remote_operators, [&seen](const RemoteOperator& r) { return !seen.contains(r.entity_key); });
  for (RemoteOperator& r : added) world.remote_operators.push_back(std::move(r));
}

void merge_mobs(VectorWorld& world, std::vector<WorldMobState>& mobs, Instant at) {
  std::unordered_map<u32, std::size_t> by_id;
  by_id.reserve(world.relay_mobs.size() + mobs.size());
  for (std::size_t i = 0; i < world.relay_mobs.size(); ++i) by_id.emplace(world.relay_mobs[i].mob_id, i);
  std::unordered_set<u32> seen;
  seen.reserve(mobs.size());
  for (WorldMobState& m : mobs) {
    seen.insert(m.mob_id);
    // The height comes from the terrain at the mob's x and z, not from the snapshot.
    const Pose p{m.x, ground_height(m.x, m.z), m.z, normalize_yaw(m.yaw), m.vx, m.vz};
    auto it = by_id.find(m.mob_id);
    if (it == by_id.end()) {
      RelayMob e;
      e.target_operator_id = std::move(m.target_operator_id);
      new_motion(e, p, at);
      e.mob_id = m.mob_id;
      e.hp = m.hp;
      e.max_hp = m.max_hp;
      e.sandworm_phase_t = m.sandworm_phase_t;
      e.sandworm_exposure = m.sandworm_exposure;
      e.aggro = m.aggro;
      e.sandworm_phase = m.sandworm_phase;
      e.kind = m.kind;
      e.level = m.level;
      // Indexing the new mob at once lets a repeated id later in the list update it. The map holds
      // indexes, not pointers, so it stays valid when the vector grows.
      by_id.emplace(m.mob_id, world.relay_mobs.size());
      world.relay_mobs.push_back(std::move(e));
      continue;
    }
    RelayMob& e = world.relay_mobs[it->second];
    // Must be read before hp is overwritten below. A stored hp of 0 and a new hp of 40 means a
    // respawn, which restarts the motion at the new place.
    const bool respawned = e.hp <= 0 && m.hp > 0;
    e.kind = m.kind;
    e.level = m.level;
    e.hp = m.hp;
    e.max_hp = m.max_hp;
    e.aggro = m.aggro;
    e.sandworm_phase = m.sandworm_phase;
    e.sandworm_phase_t = m.sandworm_phase_t;
    e.sandworm_exposure = m.sandworm_exposure;
    e.target_operator_id = std::move(m.target_operator_id);
    if (respawned) new_motion(e, p, at);  // no easing from where the corpse lay
    else retarget(e, p, at);
  }
  // An empty mob list removes nothing, unlike the operator and corpse lists, where an empty list
  // clears the entries that came from the relay.
  if (!mobs.empty())
    std::erase_if(world.relay_mobs, [&seen](const RelayMob& m) { return !seen.contains(m.mob_id); });

  // Runs after the removal so that departed mobs count as gone. A mob that is dead or in one of
  // the two hidden sandworm phases also loses the target, and auto attack stops with it.
  if (world.target && std::holds_alternative<target::Mob>(*world.target)) {
    const u32 id = std::get<target::Mob>(*world.target).mob_id;
    const auto it = std::find_if(world.relay_mobs.begin(), world.relay_mobs.end(),
                                 [id](const RelayMob& m) { return m.mob_id == id; });
    const bool gone = it == world.relay_mobs.end() || it->hp <= 0 ||
                      it->sandworm_phase == SandwormPhase::BurrowedTravel ||
                      it->sandworm_phase == SandwormPhase::SubmergedStalk;
    if (gone) {
      world.target.reset();
      world.auto_attack = false;
    }
  }
}

void merge_corpses(VectorWorld& world, std::vector<WorldCorpseState>& corpses) {
  std::unordered_map<u64, std::size_t> by_id;
  by_id.reserve(world.corpses.size() + corpses.size());
  // Sandbox-made corpses stay out of the index, so a relay corpse with the same id gets its own
  // entry instead of overwriting one.
  for (std::size_t i = 0; i < world.corpses.size(); ++i)
    if (!world.corpses[i].sandbox_made) by_id.emplace(world.corpses[i].corpse_id, i);
  std::unordered_set<u64> seen;
  seen.reserve(corpses.size());
  for (WorldCorpseState& c : corpses) {
    seen.insert(c.corpse_id);
    auto it = by_id.find(c.corpse_id);
    WorldCorpse* e = nullptr;
    if (it == by_id.end()) {
      by_id.emplace(c.corpse_id, world.corpses.size());
      e = &world.corpses.emplace_back();
      e->corpse_id = c.corpse_id;
      e->age_secs = c.age_secs;
    } else {
      // Small differences keep the local count, so the age does not jitter. A stored 10.2 against
      // a received 10.0 stays; a stored 10.0 against 10.5 is replaced.
      e = &world.corpses[it->second];
      // The world view counts the age up between snapshots.
      if (std::fabs(c.age_secs - e->age_secs) > 0.35f) e->age_secs = c.age_secs;
    }
    e->mob_kind = c.mob_kind;
    e->level = c.level;
    e->x = c.x;
    e->y = c.y;
    e->z = c.z;
    e->yaw = c.yaw;
    e->decay_secs = c.decay_secs;
    e->has_loot = c.has_loot;
    e->is_player_corpse = c.is_player_corpse;
    e->rezzed = c.rezzed;
    e->name = std::move(c.mob_name);
    e->owner_operator_id = std::move(c.owner_operator_id);
  }
  std::erase_if(world.corpses,
                [&seen](const WorldCorpse& c) { return !c.sandbox_made && !seen.contains(c.corpse_id); });
  if (world.target && std::holds_alternative<target::Corpse>(*world.target)) {
    const u64 id = std::get<target::Corpse>(*world.target).corpse_id;
    if (std::none_of(world.corpses.begin(), world.corpses.end(),
                     [id](const WorldCorpse& c) { return c.corpse_id == id; }))
      world.target.reset();
  }
}

// True while the local operator's claim on exactly this skiff and this seat is still running. At
// the instant until itself the claim is already over.
bool seat_pending(const VectorWorld& world, Instant now, u8 slot, bool aft) {
  return world.seat_take_grace && now < world.seat_take_grace->until && world.seat_take_grace->skiff_slot == slot &&
         world.seat_take_grace->aft == aft;
}

void merge_skiffs(VectorWorld& world, std::vector<WorldSkiffState>& skiffs, Instant at,
                  std::optional<f32>& scheduled_heading) {
  // While this holds, the loop leaves the local seat state untouched, so a snapshot that still
  // names the operator in a seat just left does not put them back.
  const bool reboard_blocked = world.seat_leave_grace_until && at < *world.seat_leave_grace_until;
  // Read once before the loop, because the loop may reset seat_take_grace, and the later passenger
  // check must still see the claim as it stood at the start.
  const bool aft_pending = seat_pending(world, at, TANDEM_SLOT, true);
  for (WorldSkiffState& k_state : skiffs) {
    // The remainder keeps the index inside the skiff slots; ids that differ by SKIFF_COUNT share
    // one slot.
    const u8 k = static_cast<u8>(k_state.skiff_id % SKIFF_COUNT);
    const f32 yaw_n = normalize_yaw(k_state.yaw);
    SkiffSlot& slot = world.skiffs[k];
    const std::optional<std::string>& local = world.local_operator_id;
    // local must hold a value here: comparing two empty optionals gives true, so an empty seat
    // would otherwise match an unknown operator.
    if (local && !reboard_blocked) {
      if (k == TANDEM_SLOT && k_state.passenger_id == local) {
        // Read before the fields below are set. The heading is scheduled only on boarding, so
        // later snapshots do not keep turning a passenger who looks around.
        const bool already = world.riding_aft && world.seat_skiff == TANDEM_SLOT;
        world.piloting = false;
        world.riding_aft = true;
        world.seat_skiff = TANDEM_SLOT;
        world.seat_take_grace.reset();
        if (!already) scheduled_heading = yaw_n;
      } else if (k_state.pilot_id == local) {
        // When already piloting this skiff, the relay only confirms the seat. The locally steered
        // pose is kept; only a fresh boarding takes the relay's pose.
        if (world.piloting && world.seat_skiff == k) {
          world.seat_take_grace.reset();
        } else {
          world.piloting = true;
          world.riding_aft = false;
          world.seat_skiff = k;
          world.piloted_skiff.x = k_state.x;
          world.piloted_skiff.z = k_state.z;
          world.piloted_skiff.yaw = yaw_n;
          world.piloted_skiff.height = skiff_hover_height(k_state.x, k_state.z);
          world.seat_take_grace.reset();
        }
      } else {
        if (world.piloting && world.seat_skiff.value_or(0) == k) {
          // An empty pilot seat may just mean that the relay has not seen the boarding yet, so
          // piloting ends only if no claim or pending mount covers this skiff. A different named
          // pilot ends it at once.
          if (!k_state.pilot_id) {
            if (!seat_pending(world, at, k, false) && world.pending_mount != k) {
              world.piloting = false;
              world.seat_skiff.reset();
              world.piloted_skiff.forward_speed = world.piloted_skiff.side_speed = 0.0f;
            }
          } else {
            world.piloting = false;
            world.piloted_skiff.forward_speed = world.piloted_skiff.side_speed = 0.0f;
            if (aft_pending && k == TANDEM_SLOT) {
              world.riding_aft = true;
              world.seat_skiff = TANDEM_SLOT;
            } else {
              world.seat_skiff.reset();
            }
          }
        }
        // Deliberately no else: if the branch above just moved the operator to the aft seat, that
        // seat is checked here too and given up when the relay names another passenger.
        if (world.riding_aft && world.seat_skiff.value_or(TANDEM_SLOT) == k) {
          if (k != TANDEM_SLOT || k_state.passenger_id) {
            world.riding_aft = false;
            world.seat_skiff.reset();
            world.seat_take_grace.reset();
          } else if (!aft_pending && world.pending_mount != TANDEM_SLOT) {
            world.riding_aft = false;
            world.seat_skiff.reset();
          }
        }
      }
    }
    slot.is_tandem = k == TANDEM_SLOT;
    slot.skiff_id = k;
    // The ids are moved out only now, after the seat checks have read them. Code further down must
    // use slot.pilot_id.
    slot.pilot_id = std::move(k_state.pilot_id);
    slot.pilot_alias = std::move(k_state.pilot_alias);
    if (k == TANDEM_SLOT) {
      // The local operator's own boarding may not have reached the relay yet.
      const bool keep = !k_state.passenger_id && world.riding_aft && world.seat_skiff == TANDEM_SLOT &&
                        (aft_pending || world.pending_mount == TANDEM_SLOT);
      if (!keep) {
        slot.passenger_id = std::move(k_state.passenger_id);
        slot.passenger_alias = std::move(k_state.passenger_alias);
      }
    } else {
      slot.passenger_id.reset();
      slot.passenger_alias.reset();
    }
    // While the local operator steers, this skiff takes no relay pose, which would pull it back.
    // If the relay names another pilot, the relay pose applies again.
    const bool steering = world.piloting && world.seat_skiff.value_or(0) == k &&
                          (!slot.pilot_id || !local || slot.pilot_id == local);
    if (!steering) {
      const f32 h = skiff_hover_height(k_state.x, k_state.z);
      const Pose p{k_state.x, h, k_state.z, yaw_n, k_state.vx, k_state.vz};
      // After a snap the old hover motion no longer fits the new place, so it is reset, and a
      // local passenger is turned to the new heading.
      if (retarget(slot, p, at)) {
        slot.hover_height = h;
        slot.vertical_velocity = 0.0f;
        if (world.riding_aft && world.seat_skiff == k) scheduled_heading = yaw_n;
      }
      if (k == 0 && !world.piloting) {
        world.piloted_skiff.x = slot.x;
        world.piloted_skiff.z = slot.z;
        world.piloted_skiff.yaw = slot.yaw;
      }
    }
  }
}

void merge_sentinels(VectorWorld& world, std::vector<WorldGuardState>& guards, Instant at) {
  for (WorldGuardState& g : guards) {
    // The lowest bit of the id picks one of two slots: guard 6 goes to slot 0, guard 7 to slot 1.
    Sentinel& s = world.sentinels[g.guard_id & 1];
    s.name = std::move(g.name);
    const Pose p{g.x, ground_height(g.x, g.z), g.z, normalize_yaw(g.yaw), g.vx, g.vz};
    retarget(s, p, at);
    // On first sight the counter is only remembered, so strikes made before that are not replayed
    // as effects.
    if (!s.seen) {
      s.seen = true;
      s.attack_seq = g.attack_seq;
    } else if (s.attack_seq != g.attack_seq) {
      s.attack_seq = g.attack_seq;
      s.strike_timer = 1.0f;
      push_effect(world, SoundKind::SentinelStrike, s.x, s.y + 1.2f, s.z);
    }
  }
}

}  // namespace

void apply_world_snapshot(ClientState& state, server_msg::WorldSnapshot msg) {
  VectorWorld& world = state.world;
  merge_ground_items(world, msg.ground_items);
  end_pickups_of_gone_items(state);
  merge_npcs(world, msg.npcs);
  // One instant serves all the merges below, so the grace periods are judged alike in merge_skiffs
  // and in the seat check after it.
  const Instant at = state.now();
  const f64 world_time = world_time_now();

  std::optional<LocalEntry> local;
  merge_operators(world, msg.operators, at, world_time, local);
  merge_mobs(world, msg.mobs, at);
  merge_corpses(world, msg.corpses);
  std::optional<f32> scheduled_heading;
  merge_skiffs(world, msg.skiffs, at, scheduled_heading);

  // The aft seat the local entry names, or the ride already under way.
  const bool reboard_blocked = world.seat_leave_grace_until && at < *world.seat_leave_grace_until;
  // Catches a ride that the skiff list did not establish but the operator's own entry reports. It
  // must follow merge_skiffs, which settles the seat flags and the skiff pose used to place the
  // avatar.
  if (!reboard_blocked && !world.piloting && !world.riding_aft && local && local->skiff_id &&
      *local->skiff_id % SKIFF_COUNT == TANDEM_SLOT && local->skiff_seat == 1) {
    world.riding_aft = true;
    world.seat_skiff = TANDEM_SLOT;
    world.avatar_yaw = world.skiffs[TANDEM_SLOT].yaw;
    place_avatar_on_aft_seat(world, TANDEM_SLOT);
  } else if (world.riding_aft) {
    // A heading exists only after boarding or a snap; otherwise the avatar keeps its own yaw and
    // only its position follows the seat.
    if (scheduled_heading) world.avatar_yaw = *scheduled_heading;
    place_avatar_on_aft_seat(world, world.seat_skiff.value_or(TANDEM_SLOT));
  }

  merge_sentinels(world, msg.guards, at);

  if (local) set_level_and_hp(state.sheet, local->hp, local->max_hp, local->level, static_cast<i64>(local->xp));
  // self_echo persists in the world, so these values are applied again even when this snapshot has
  // no entry for the local operator, while the vitals above are then left as they were.
  if (world.self_echo) {
    const SelfEcho& echo = *world.self_echo;
    std::optional<std::string_view> class_name;
    if (echo.class_id) class_name = *echo.class_id;
    apply_source_and_ward(state.sheet, class_name, echo.mana, echo.max_mana, echo.phase_ward_secs);
    state.chat_deck->afk = echo.is_afk;
  }
}

void apply_operator_left(ClientState& state, const server_msg::OperatorLeft& msg) {
  // Its next session has another tell key: the next tell asks for it.
  forget_departed_operator(state.dm_session, msg.operator_id);
  // Matches the operator id rather than the entity key, so the desktop and companion figures both
  // go.
  std::erase_if(state.world->remote_operators,
                [&msg](const RemoteOperator& r) { return r.operator_id == msg.operator_id; });
}

}  // namespace talvo
