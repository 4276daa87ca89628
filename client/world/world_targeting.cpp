/*
 * Chooses what the operator targets and keeps the target, the remembered hostile and the
 * auto-attack switch of VectorWorld in step. Collection comes first: hostile_candidates lists the
 * hostiles that pass life and reach rules, from relay mobs in relay mode and from the sandbox's
 * own creatures otherwise. The cycling functions then filter or extend such a list, sort it by
 * distance and step from the current target with choose_next. Typed names and party slots bypass
 * the distance lists and resolve straight to a target. Selecting something friendly switches
 * auto-attack off, while the remembered hostile lets toggle_self_target jump back to the fight.
 */
#include "client/world/world_targeting.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/ascii.hpp"
#include "base/float.hpp"
#include "base/unicode.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "proto/aliases.hpp"
#include "proto/item_catalog.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "wire/social_records.hpp"

namespace talvo {

namespace {

// Creature slots hold the large snakes first and the scorpions after them, so scorpion index 0 is
// slot 6 and index 13 is slot 19. Both constants must agree with that layout, because they turn
// slots into target indices and back.
constexpr std::size_t LARGE_SNAKE_SLOTS = 6;
constexpr std::size_t SCORPION_COUNT = 14;

// The NpcId value is used directly as the table index, so the order of NPC_POSITIONS has to follow
// the enum.
PlanarPoint npc_position(NpcId id) { return NPC_POSITIONS[static_cast<std::size_t>(id)]; }

// Hit points alone are not enough: a creature whose respawn timer is still running counts as dead
// even if its hp is already positive.
bool alive(i32 hp, f32 respawn_timer) { return hp > 0 && respawn_timer <= 0.0f; }

// What the reach and visibility rules need of the avatar, computed once.
struct Viewer {
  // Members are initialised in declaration order, and feet is built from height, so height has to
  // stay declared before feet.
  f32 x;
  f32 z;
  f32 foot_ground;  // ground height + jump, for the slot creatures
  f32 height;       // avatar_height, for the roaming creatures
  WorldPoint feet;
  WorldPoint eye;

  // Takes a snapshot of the avatar: a Viewer does not follow later movement, so it is built afresh
  // inside the functions that need one and not kept between calls.
  explicit Viewer(const VectorWorld& w)
      : x(w.avatar_x),
        z(w.avatar_z),
        foot_ground(ground_height(w.avatar_x, w.avatar_z) + w.jump_height),
        height(avatar_height(w)),
        feet{w.avatar_x, height, w.avatar_z},
        eye(avatar_eye_position(w)) {}

  // The target is tested as a point on the ground at its position, so its own height or size plays
  // no part in whether it is seen.
  bool sees(f32 px, f32 pz) const { return mutually_visible(eye, feet, WorldPoint{px, ground_height(px, pz), pz}); }

  // The target's end of the line is the ground below it and the avatar's end is from_height, so a
  // height difference adds to the distance. With dx 3, dz 4 and level ground the result is 5; with
  // a dy of 12 it becomes 13.
  f32 distance_3d(f32 px, f32 pz, f32 from_height) const {
    const f32 dx = px - x;
    const f32 dz = pz - z;
    const f32 dy = ground_height(px, pz) - from_height;
    return std::sqrt(dx * dx + dz * dz + dy * dy);
  }
  // Slot creatures and roaming creatures measure from different avatar heights. Collection and the
  // reach check must use the same one for a kind, or a target could be offered by one and refused
  // by the other.
  f32 slot_distance(f32 px, f32 pz) const { return distance_3d(px, pz, foot_ground); }
  f32 list_distance(f32 px, f32 pz) const { return distance_3d(px, pz, height); }
};

// A relay mob needs hit points and a sandworm phase that permits finding it; the record can stay
// in relay_mobs while neither holds.
bool findable(const RelayMob& m) { return m.hp > 0 && findable_sandworm_phase(m.sandworm_phase); }

// The ancient sandworm is measured in the plane, ignoring height, just as the sandbox worm is;
// other relay mobs use the same 3D distance as the slot creatures.
f32 relay_mob_distance(const Viewer& v, const RelayMob& m) {
  if (m.kind == MobKind::AncientSandworm) return plane_distance(m.x, m.z, v.x, v.z);
  return v.slot_distance(m.x, m.z);
}

// Relies on the order of the WormPhase values: Breaching and whatever follows it count as
// targetable, anything before it does not. Inserting a phase can therefore change when the worm
// may be chosen.
bool worm_targetable(const VectorWorld& w) { return w.worm_hp > 0 && w.worm_phase >= WormPhase::Breaching; }

// Sorts by distance in IEEE total order, keeping the collection order of ties.
template <class T>
void sort_by_distance(std::vector<T>& list) {
  // The total order gives even a NaN distance a fixed place; a plain less-than would not be a
  // valid sort order with NaN in the list. Stability keeps equally distant targets from swapping
  // places between key presses.
  std::ranges::stable_sort(list, [](const T& a, const T& b) { return total_order_less(a.first, b.first); });
}

// Index k + 1 after the current target (wrapping), k - 1 when reverse; the
// first (or last) when the current target is not in the list.
template <class T>
const WorldTarget& choose_next(const std::vector<T>& sorted, const std::optional<WorldTarget>& current, bool reverse) {
  // The list must not be empty, since the choice is read without a check and n - 1 would wrap
  // around; callers return early on an empty list. The result refers into the list, so callers
  // copy it.
  const std::size_t n = sorted.size();
  std::optional<std::size_t> k;
  if (current) {
    for (std::size_t i = 0; i < n; ++i) {
      // Equality covers the kind and its fields, so two mobs match only with the same mob_id. If a
      // target were listed twice, the first entry would set the position.
      if (sorted[i].second == *current) {
        k = i;
        break;
      }
    }
  }
  std::size_t choice = 0;
  if (k) {
    // Wraps at both ends. In a list of three, index 2 steps forward to 0 and index 0 steps back to
    // 2; a list of one keeps choosing the same entry.
    choice = reverse ? (*k == 0 ? n - 1 : *k - 1) : (*k + 1 == n ? 0 : *k + 1);
  } else {
    choice = reverse ? n - 1 : 0;
  }
  return sorted[choice].second;
}

// An empty target, a friendly one or a hostile that is dead or too far all give false, so callers
// can pass the current or the remembered target without checking it first.
bool hostile_in_reach(const VectorWorld& w, const std::optional<WorldTarget>& t) {
  return t && is_hostile(*t) && hostile_target_in_reach(w, *t).in_reach;
}

// The typed text is the part that is looked for, so a fragment such as "vek" finds "kraa'vek".
// Empty text would match every name, which is why target_by_name rejects it beforehand.
bool name_contains(std::string_view fixed, std::string_view n) { return fixed.find(n) != std::string_view::npos; }

// Lets one NPC answer to several spellings, with or without apostrophe or underscore; a fragment
// of a single spelling is enough.
template <std::size_t N>
bool any_contains(const std::array<std::string_view, N>& names, std::string_view n) {
  return std::ranges::any_of(names, [&](std::string_view s) { return name_contains(s, n); });
}

// The fixed names, in the order they are tried; n is lower-cased.
std::optional<WorldTarget> fixed_name_target(std::string_view n) {
  // The order decides ambiguous fragments: "vael" is part of both the Emissary's and the Ascetic's
  // names and gives the Emissary, who is tried first. The literals are lower-case because the
  // search compares bytes with lower-cased text.
  if (name_contains("kraa'vek", n)) return target::KraaVek{};
  // "nomad trader" is compared as a whole, so "nomad" alone does not select Kael'Zir.
  if (any_contains(std::array<std::string_view, 2>{"kael'zir", "kaelzir"}, n) || n == "nomad trader") {
    return target::KaelZir{};
  }
  if (any_contains(std::array<std::string_view, 4>{"sura'vel", "suravel", "shell-shaper", "shell_shaper"}, n)) {
    return target::SuraVel{};
  }
  if (any_contains(std::array<std::string_view, 3>{"emissary vael'kor", "emissary_vael_kor", "vaelkor"}, n)) {
    return target::EmissaryVaelKor{};
  }
  if (any_contains(std::array<std::string_view, 3>{"ascetic vael'thun", "ascetic_vael_thun", "vaelthun"}, n) ||
      n == "ascetic" || n == "monk") {
    return target::AsceticVaelThun{};
  }
  return std::nullopt;
}

// The returned index counts from `from`, not from the start of the array: a scorpion found in
// creature slot 8 comes back as 2, which is what SandboxScorpion stores. The array must hold at
// least from + count entries.
template <class Slots>
std::optional<u64> first_alive(const Slots& slots, std::size_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (alive(slots[from + i].hp, slots[from + i].respawn_timer)) return i;
  }
  return std::nullopt;
}

// Operators are tried before mobs, so an operator whose alias matches hides a mob that the same
// text would also find. The stored alias goes into the target, not the typed text, because later
// comparisons are byte for byte.
std::optional<WorldTarget> relay_name_target(const VectorWorld& w, std::string_view n) {
  const std::span<const RemoteOperator> ops(w.remote_operators);
  if (const RemoteOperator* op = find_operator_by_alias(ops, n, [](const RemoteOperator& o) -> std::string_view { return o.alias; })) {
    return target::Operator{op->alias};
  }
  const std::span<const RelayMob> mobs(w.relay_mobs);
  if (const RelayMob* m = find_mob_by_kind_name(mobs, n, [](const RelayMob& r) {
        return MobLookupView{r.hp, r.kind, r.sandworm_phase};
      })) {
    return target::Mob{m->mob_id};
  }
  return std::nullopt;
}

std::optional<WorldTarget> offline_name_target(const VectorWorld& w, std::string_view n) {
  // Sandbox operators match by the beginning of their name, unlike the creature kinds below, where
  // a fragment from anywhere in the name will do. No life or distance test applies to them here.
  for (std::string_view name : SANDBOX_OPERATOR_NAMES) {
    if (name.starts_with(n)) return target::Operator{std::string(name)};
  }
  // A name that matches but finds nothing alive falls through to the next rule.
  if (name_contains(mob_kind_name(MobKind::LargeSnake), n)) {
    // The first living slot wins, not the nearest one, so repeating the same name keeps giving the
    // same snake while it lives.
    if (auto s = first_alive(w.creature_slots, 0, LARGE_SNAKE_SLOTS)) return target::SandboxLargeSnake{*s};
  }
  if (name_contains(mob_kind_name(MobKind::DesertSnake), n)) {
    if (auto s = first_alive(w.sidewinders, 0, w.sidewinders.size())) return target::SandboxDesertSnake{*s};
  }
  if (name_contains(mob_kind_name(MobKind::DesertScorpion), n)) {
    if (auto s = first_alive(w.creature_slots, LARGE_SNAKE_SLOTS, SCORPION_COUNT)) return target::SandboxScorpion{*s};
  }
  const std::span<const SandboxCreature> creatures(w.sandbox_creatures);
  if (auto i = find_mob_index_by_kind_name(creatures, n, [](const SandboxCreature& c) {
        return CreatureLookupView{c.hp, c.respawn_timer > 0.0f, c.kind};
      })) {
    return target::Creature{*i};
  }
  // Last in the order, and it matches only while the worm is up; a submerged or dead worm leaves
  // the name unresolved.
  if (name_contains(mob_kind_name(MobKind::AncientSandworm), n) && worm_targetable(w)) return target::SandboxSandworm{};
  return std::nullopt;
}

}  // namespace

// Gives nothing when there is no target or when the thing it refers to can no longer be named. The
// visitor needs an overload for every alternative of WorldTarget, so a new kind does not compile
// until it is given a name here.
std::optional<std::string> target_display_name(const VectorWorld& world) {
  if (!world.target) return std::nullopt;
  struct Namer {
    const VectorWorld& w;
    std::optional<std::string> operator()(const target::SelfOperator&) const { return w.local_alias; }
    std::optional<std::string> operator()(const target::Operator& t) const { return t.alias; }
    // The mask keeps the index at 0 or 1 whatever the stored slot says; slot 3, for instance,
    // reads entry 1.
    std::optional<std::string> operator()(const target::Sentinel& t) const { return w.sentinels[t.slot & 1].name; }
    std::optional<std::string> operator()(const target::KraaVek&) const { return "Kraa'Vek"; }
    std::optional<std::string> operator()(const target::KaelZir&) const { return "Kael'Zir"; }
    std::optional<std::string> operator()(const target::SuraVel&) const { return "Sura'Vel"; }
    std::optional<std::string> operator()(const target::EmissaryVaelKor&) const { return "Emissary Vael'Kor"; }
    std::optional<std::string> operator()(const target::AsceticVaelThun&) const { return "Ascetic Vael'Thun"; }
    std::optional<std::string> operator()(const target::SandboxDesertSnake&) const {
      return std::string(mob_kind_name(MobKind::DesertSnake));
    }
    std::optional<std::string> operator()(const target::SandboxLargeSnake&) const {
      return std::string(mob_kind_name(MobKind::LargeSnake));
    }
    std::optional<std::string> operator()(const target::SandboxScorpion&) const {
      return std::string(mob_kind_name(MobKind::DesertScorpion));
    }
    // A roaming creature loses its name as soon as it is dead or waiting to respawn, whereas the
    // slot snakes and scorpions are named by kind without looking at their slot.
    std::optional<std::string> operator()(const target::Creature& t) const {
      if (t.index >= w.sandbox_creatures.size()) return std::nullopt;
      const SandboxCreature& c = w.sandbox_creatures[t.index];
      if (!alive(c.hp, c.respawn_timer)) return std::nullopt;
      return std::string(mob_kind_name(c.kind));
    }
    std::optional<std::string> operator()(const target::SandboxSandworm&) const {
      return std::string(mob_kind_name(MobKind::AncientSandworm));
    }
    // Looks the mob up by id at each call, so a target whose record has left relay_mobs has no
    // name; hit points are not considered.
    std::optional<std::string> operator()(const target::Mob& t) const {
      for (const RelayMob& m : w.relay_mobs) {
        if (m.mob_id == t.mob_id) return std::string(mob_kind_name(m.kind));
      }
      return std::nullopt;
    }
    std::optional<std::string> operator()(const target::Corpse& t) const {
      for (const WorldCorpse& c : w.corpses) {
        if (c.corpse_id == t.corpse_id) return c.name;
      }
      return std::nullopt;
    }
    std::optional<std::string> operator()(const target::GroundItem& t) const {
      for (const GroundItem& g : w.ground_items) {
        // Only the item with the targeted id decides: if its key is not in the catalogue, the
        // search ends without a name.
        if (g.ground_id != t.ground_id) continue;
        if (const ItemDef* def = find_item_def(g.id_key)) return std::string(def->item_name);
        return std::nullopt;
      }
      return std::nullopt;
    }
    std::optional<std::string> operator()(const target::Skiff& t) const {
      return t.skiff_id == TANDEM_SLOT ? "SAND_SKIFF // MK-II TANDEM" : "SAND_SKIFF // MK-I";
    }
  };
  return std::visit(Namer{world}, *world.target);
}

// Resolves in a fixed order: oneself, the NPC names, corpses, then relay or sandbox things
// depending on the mode. If nothing matches it returns false and leaves the target and auto-attack
// as they were. The remembered hostile is not updated, even when a hostile is chosen.
bool target_by_name(VectorWorld& world, std::string_view name) {
  const std::string_view typed = clean_alias_view(name);
  if (typed.empty()) return false;

  std::optional<WorldTarget> chosen;
  bool friendly = false;
  // Self is tested before all other names, and the leading @ is stripped from the own alias so
  // that an alias stored as "@Zed" is matched by "zed".
  if (ascii_ieq(typed, "me") || ascii_ieq(typed, "self") ||
      ascii_ieq(typed, strip_leading_at(world.local_alias))) {
    chosen = target::SelfOperator{};
    friendly = true;
  } else {
    const std::string n = ascii_lowered(typed);
    chosen = fixed_name_target(n);
    if (!chosen) {
      const std::span<const WorldCorpse> corpses(world.corpses);
      if (const WorldCorpse* c = find_corpse_by_name(
              corpses, n, [](const WorldCorpse& k) -> std::string_view { return k.name; },
              [](const WorldCorpse& k) { return k.is_player_corpse; })) {
        chosen = target::Corpse{c->corpse_id};
      }
    }
    // Whatever was found up to here is an NPC or a corpse, and both count as friendly.
    friendly = chosen.has_value();
    if (!chosen) {
      chosen = world.relay_mode ? relay_name_target(world, n) : offline_name_target(world, n);
      // Operators are friendly; everything else found here is hostile.
      friendly = chosen && std::holds_alternative<target::Operator>(*chosen);
    }
  }
  if (!chosen) return false;
  world.target = std::move(chosen);
  // A hostile choice leaves the switch alone, so an attack already under way carries over to the
  // new target.
  if (friendly) world.auto_attack = false;
  return true;
}

// The target is dropped in every case, but the message comes back only if auto-attack was on, so a
// repeated call stays silent.
std::optional<std::string> auto_attack_off(VectorWorld& world, bool japanese) {
  world.target.reset();
  if (!world.auto_attack) return std::nullopt;
  world.auto_attack = false;
  return std::string(japanese ? "自動攻撃: OFF" : "Auto-attack OFF.");
}

// Returns whether someone was being followed, read before the reset, so the caller can tell a real
// stop from a call that changed nothing.
bool stop_auto_follow(VectorWorld& world) {
  const bool was = world.auto_follow_alias.has_value();
  world.auto_follow_alias.reset();
  return was;
}

// The list is unsorted and its collection order settles ties later on. Inside the Hall it is
// empty. The life, sight and reach rules here mirror hostile_target_in_reach, so a change to one
// has to be made in the other too.
std::vector<TargetCandidate> hostile_candidates(const VectorWorld& world) {
  std::vector<TargetCandidate> out;
  if (in_hall_rect(world.avatar_x, world.avatar_z)) return out;
  const Viewer v(world);
  if (world.relay_mode) {
    for (const RelayMob& m : world.relay_mobs) {
      // Relay mobs must be visible as well as near, the worm included, although its distance is
      // taken in the plane.
      if (!findable(m) || !v.sees(m.x, m.z)) continue;
      const f32 d = relay_mob_distance(v, m);
      if (d <= HOSTILE_REACH) out.push_back({d, m.x, m.z, target::Mob{m.mob_id}});
    }
    return out;
  }
  // Sidewinders and creature slots are not tested for sight, only for life and distance; the
  // roaming creatures further down need both.
  for (std::size_t i = 0; i < world.sidewinders.size(); ++i) {
    const SidewinderSlot& s = world.sidewinders[i];
    if (!alive(s.hp, s.respawn_timer)) continue;
    const f32 d = v.slot_distance(s.x, s.z);
    if (d <= HOSTILE_REACH) out.push_back({d, s.x, s.z, target::SandboxDesertSnake{i}});
  }
  for (std::size_t i = 0; i < world.creature_slots.size(); ++i) {
    const CreatureSlot& s = world.creature_slots[i];
    if (!alive(s.hp, s.respawn_timer)) continue;
    const f32 d = v.slot_distance(s.x, s.z);
    if (d > HOSTILE_REACH) continue;
    if (i < LARGE_SNAKE_SLOTS) {
      out.push_back({d, s.x, s.z, target::SandboxLargeSnake{i}});
    } else {
      // Turns the array slot back into a scorpion index: slot 6 becomes 0 and slot 19 becomes 13.
      out.push_back({d, s.x, s.z, target::SandboxScorpion{i - LARGE_SNAKE_SLOTS}});
    }
  }
  for (std::size_t i = 0; i < world.sandbox_creatures.size(); ++i) {
    const SandboxCreature& c = world.sandbox_creatures[i];
    if (!alive(c.hp, c.respawn_timer) || !v.sees(c.x, c.z)) continue;
    const f32 d = v.list_distance(c.x, c.z);
    if (d <= HOSTILE_REACH) out.push_back({d, c.x, c.z, target::Creature{i}});
  }
  if (worm_targetable(world)) {
    const f32 d = plane_distance(world.worm_x, world.worm_z, v.x, v.z);
    if (d <= HOSTILE_REACH) out.push_back({d, world.worm_x, world.worm_z, target::SandboxSandworm{}});
  }
  return out;
}

// Applies the collection rules to a single target. The mode decides which kinds can succeed: in
// relay mode only a Mob can, offline only the sandbox kinds, and any other target gets the default
// result.
ReachResult hostile_target_in_reach(const VectorWorld& world, const WorldTarget& t) {
  if (in_hall_rect(world.avatar_x, world.avatar_z)) return {};
  const Viewer v(world);
  auto within = [](f32 d) { return ReachResult{d <= HOSTILE_REACH, d}; };
  if (!world.relay_mode) {
    if (const auto* s = std::get_if<target::SandboxDesertSnake>(&t)) {
      if (s->slot >= world.sidewinders.size()) return {};
      const SidewinderSlot& k = world.sidewinders[s->slot];
      return alive(k.hp, k.respawn_timer) ? within(v.slot_distance(k.x, k.z)) : ReachResult{};
    }
    // Reads the slot without a bounds check, so both callers below test their index first.
    auto slot_reach = [&](u64 slot) {
      const CreatureSlot& k = world.creature_slots[slot];
      return alive(k.hp, k.respawn_timer) ? within(v.slot_distance(k.x, k.z)) : ReachResult{};
    };
    if (const auto* s = std::get_if<target::SandboxLargeSnake>(&t)) {
      return s->slot < LARGE_SNAKE_SLOTS ? slot_reach(s->slot) : ReachResult{};
    }
    if (const auto* s = std::get_if<target::SandboxScorpion>(&t)) {
      return s->index < SCORPION_COUNT ? slot_reach(LARGE_SNAKE_SLOTS + s->index) : ReachResult{};
    }
    if (const auto* c = std::get_if<target::Creature>(&t)) {
      if (c->index >= world.sandbox_creatures.size()) return {};
      const SandboxCreature& k = world.sandbox_creatures[c->index];
      if (!alive(k.hp, k.respawn_timer) || !v.sees(k.x, k.z)) return {};
      return within(v.list_distance(k.x, k.z));
    }
    if (std::holds_alternative<target::SandboxSandworm>(t)) {
      // The exact opposite of worm_targetable for whole hit points; the two must change together.
      if (world.worm_hp < 1 || world.worm_phase < WormPhase::Breaching) return {};
      return within(plane_distance(world.worm_x, world.worm_z, v.x, v.z));
    }
    return {};
  }
  if (const auto* m = std::get_if<target::Mob>(&t)) {
    for (const RelayMob& r : world.relay_mobs) {
      // Ids are compared first, and the first record with the id settles the answer: when it is
      // not findable or not visible, the search does not go on.
      if (r.mob_id != m->mob_id) continue;
      if (!findable(r) || !v.sees(r.x, r.z)) return {};
      return within(relay_mob_distance(v, r));
    }
  }
  return {};
}

// Hands out one candidate per call and leaves the cursor behind it, so calling again with the same
// cursor and list continues the search. The forward vector must have length one, or the cosine
// test is scaled wrongly.
std::optional<std::pair<f32, WorldTarget>> next_in_view(const std::vector<TargetCandidate>& candidates,
                                                        std::size_t& cursor, f32 avatar_x, f32 avatar_z,
                                                        f32 forward_x, f32 forward_z) {
  while (cursor < candidates.size()) {
    const TargetCandidate& c = candidates[cursor++];
    const f32 dx = c.x - avatar_x;
    const f32 dz = c.z - avatar_z;
    const f32 r = std::hypot(dx, dz);
    // Something under the avatar's feet counts as in front whatever its bearing.
    if (r < 0.25f || (dx * forward_x + dz * forward_z) / r >= IN_VIEW_MIN_COSINE) {
      return std::pair{c.distance, c.target};
    }
  }
  return std::nullopt;
}

void cycle_target_in_view(VectorWorld& world, bool reverse) {
  const std::vector<TargetCandidate> candidates = hostile_candidates(world);
  if (candidates.empty()) return;
  // The view direction is the avatar's yaw plus the camera's offset, so turning the camera alone
  // changes what is in view. A heading of 0 looks along +z.
  const f32 h = world.avatar_yaw + world.camera_yaw_offset;
  std::vector<std::pair<f32, WorldTarget>> kept;
  std::size_t cursor = 0;
  while (auto c = next_in_view(candidates, cursor, world.avatar_x, world.avatar_z, std::sin(h), std::cos(h))) {
    kept.push_back(std::move(*c));
  }
  // With nothing in the view cone, hostiles close by are accepted from any direction, so an
  // attacker at the avatar's back can still be selected.
  if (kept.empty()) {
    for (const TargetCandidate& c : candidates) {
      if (c.distance <= IN_VIEW_FALLBACK_REACH) kept.emplace_back(c.distance, c.target);
    }
  }
  if (kept.empty()) return;
  sort_by_distance(kept);
  const WorldTarget chosen = choose_next(kept, world.target, reverse);
  world.target = chosen;
  // Hostiles are the only things in this list, so the choice can be remembered without a check;
  // auto-attack is left as it is.
  world.recall_target = chosen;
}

// Cycles through friendly things and corpses: the two Hall NPCs inside the Hall, the Sentinels,
// outdoor NPCs and skiffs elsewhere, and visible corpses in either place.
void cycle_target_by_distance(VectorWorld& world, bool reverse) {
  const f32 ax = world.avatar_x;
  const f32 az = world.avatar_z;
  std::vector<std::pair<f32, WorldTarget>> list;
  auto add_npc = [&](NpcId id, WorldTarget t) {
    const PlanarPoint p = npc_position(id);
    const f32 d = plane_distance(p.x, p.z, ax, az);
    if (d <= FRIENDLY_REACH) list.emplace_back(d, std::move(t));
  };
  if (in_hall_rect(ax, az)) {
    add_npc(NpcId::EmissaryVaelKor, target::EmissaryVaelKor{});
    add_npc(NpcId::AsceticVaelThun, target::AsceticVaelThun{});
  } else {
    const f32 height = avatar_height(world);
    for (const Sentinel& s : world.sentinels) {
      const f32 dx = s.x - ax;
      const f32 dz = s.z - az;
      // Sentinels are measured to the ground beneath them and not to their own height, but the
      // avatar's height still counts; NPCs, skiffs and corpses are measured in the plane.
      const f32 dy = ground_height(s.x, s.z) - height;
      const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d <= FRIENDLY_REACH) list.emplace_back(d, target::Sentinel{s.guard_id});
    }
    add_npc(NpcId::KraaVek, target::KraaVek{});
    add_npc(NpcId::KaelZir, target::KaelZir{});
    add_npc(NpcId::SuraVel, target::SuraVel{});
    for (const SkiffSlot& s : world.skiffs) {
      const f32 d = plane_distance(s.x, s.z, ax, az);
      if (d <= FRIENDLY_REACH) list.emplace_back(d, target::Skiff{s.skiff_id});
    }
  }
  // The Viewer is built only when there are corpses, the one group here that needs a sight test.
  if (!world.corpses.empty()) {
    const Viewer v(world);
    for (const WorldCorpse& c : world.corpses) {
      const f32 d = plane_distance(c.x, c.z, ax, az);
      if (d <= FRIENDLY_REACH && v.sees(c.x, c.z)) list.emplace_back(d, target::Corpse{c.corpse_id});
    }
  }
  if (list.empty()) return;
  sort_by_distance(list);
  const WorldTarget chosen = choose_next(list, world.target, reverse);
  // Has to run before the target is overwritten, since it saves the hostile being left. No reach
  // test is made here; toggle_self_target makes one when it wants to return.
  if (is_hostile(world.target)) world.recall_target = world.target;
  world.auto_attack = false;
  world.target = chosen;
}

// No target leads to self, self leads back to a hostile, and anything else leads to self. The way
// back prefers the remembered hostile and leaves the auto-attack switch untouched.
void toggle_self_target(VectorWorld& world) {
  if (!world.target) {
    world.auto_attack = false;
    world.target = target::SelfOperator{};
    return;
  }
  if (std::holds_alternative<target::SelfOperator>(*world.target)) {
    // The remembered hostile may have died or moved away since, so it is checked again; if it
    // fails, the nearest candidate replaces it, and with no candidate the operator stays selected.
    if (hostile_in_reach(world, world.recall_target)) {
      world.target = world.recall_target;
      return;
    }
    std::vector<TargetCandidate> candidates = hostile_candidates(world);
    if (candidates.empty()) return;
    std::ranges::stable_sort(candidates, [](const TargetCandidate& a, const TargetCandidate& b) {
      return total_order_less(a.distance, b.distance);
    });
    world.target = candidates.front().target;
    world.recall_target = candidates.front().target;
    return;
  }
  // A hostile out of reach does not replace the remembered one, so an earlier and possibly still
  // reachable hostile is kept.
  if (hostile_in_reach(world, world.target)) world.recall_target = world.target;
  world.auto_attack = false;
  world.target = target::SelfOperator{};
}

// Slot 1 is the operator and the others follow from slot 2. A slot that names nobody returns false
// before anything in the world is changed.
bool target_party_slot(VectorWorld& world, u64 slot) {
  WorldTarget chosen = target::SelfOperator{};
  if (slot >= 2) {
    const std::vector<const PartyMemberState*> others = other_party_members(world);
    // Slot 3 needs two others and reads others[1]. Since slot is at least 2 here, neither
    // subtraction can wrap.
    if (others.size() < slot - 1) return false;
    chosen = target::Operator{clean_alias(others[slot - 2]->alias)};
  } else if (slot != 1) {
    return false;  // slot 0 names nobody
  }
  if (hostile_in_reach(world, world.target)) world.recall_target = world.target;
  world.target = std::move(chosen);
  world.auto_attack = false;
  return true;
}

// Walks the party in its stored order and skips the operator. The returned pointer refers into
// party_members and is valid only until that vector changes.
const PartyMemberState* next_other_party_member(const VectorWorld& world, PartyMemberCursor& cursor) {
  const std::string_view own_alias = strip_leading_at(world.local_alias);
  while (cursor.next < world.party_members.size()) {
    const PartyMemberState& m = world.party_members[cursor.next++];
    // The operator id decides when it is known; the alias, compared without its @ and regardless
    // of ASCII case, is just the fallback.
    const bool is_self = world.local_operator_id ? m.operator_id == *world.local_operator_id
                                                 : ascii_ieq(strip_leading_at(m.alias), own_alias);
    if (!is_self) return &m;
  }
  return nullptr;
}

std::vector<const PartyMemberState*> other_party_members(const VectorWorld& world) {
  std::vector<const PartyMemberState*> out;
  // A party of fewer than two counts as having no others, even if its single entry would not be
  // recognised as the operator.
  if (world.party_members.size() < 2) return out;
  PartyMemberCursor cursor;
  while (const PartyMemberState* m = next_other_party_member(world, cursor)) out.push_back(m);
  return out;
}

// With no hostile in reach, auto-attack stops but the current target stays selected.
void target_nearest(VectorWorld& world) {
  std::vector<TargetCandidate> candidates = hostile_candidates(world);
  if (candidates.empty()) {
    world.auto_attack = false;
    return;
  }
  // min_element returns the first of equal elements, so a tie goes to the candidate collected
  // first, the same outcome as the stable sort in toggle_self_target.
  const auto nearest = std::ranges::min_element(candidates, [](const TargetCandidate& a, const TargetCandidate& b) {
    return total_order_less(a.distance, b.distance);
  });
  world.target = nearest->target;
  world.recall_target = nearest->target;
}

// Steps through hostile and friendly things in one list sorted by distance, with HOSTILE_REACH as
// the limit for both. The order of insertion matters for equal distances only.
void cycle_target_by_pad(VectorWorld& world, bool previous) {
  const f32 ax = world.avatar_x;
  const f32 az = world.avatar_z;
  const bool in_hall = in_hall_rect(ax, az);
  std::vector<std::pair<f32, WorldTarget>> list;
  // A missing distance means the thing cannot be placed, and it is left out just like one that is
  // too far.
  auto add = [&](std::optional<f32> d, WorldTarget t) {
    if (d && *d <= HOSTILE_REACH) list.emplace_back(*d, std::move(t));
  };
  auto add_npc = [&](NpcId id, WorldTarget t) {
    const PlanarPoint p = npc_position(id);
    add(plane_distance(p.x, p.z, ax, az), std::move(t));
  };
  // Hostile things in their collection order (relay mobs, or the sandbox's
  // slots, roaming creatures and sandworm); none inside the Hall.
  std::vector<TargetCandidate> hostile = hostile_candidates(world);
  // A mode yields either relay mobs or sandbox creatures, never both, so this iterator is the end
  // of the list in relay mode and its beginning offline. The list must not be changed while the
  // iterator is in use.
  const auto first_sandbox = std::ranges::find_if(
      hostile, [](const TargetCandidate& c) { return !std::holds_alternative<target::Mob>(c.target); });
  for (auto it = hostile.begin(); it != first_sandbox; ++it) add(it->distance, it->target);
  if (world.relay_mode) {
    for (const RemoteOperator& r : world.remote_operators) {
      if (world.local_operator_id && r.operator_id == *world.local_operator_id) continue;
      // An operator in the arena counts as inside the Hall whatever the position says, unless
      // linkdead, when the position alone decides. Those on the other side of the Hall's boundary
      // are then skipped.
      const bool r_in_hall = (r.in_arena && !r.is_linkdead) || in_hall_rect(r.x, r.z);
      if (r_in_hall != in_hall) continue;
      add(operator_distance(world, r.alias), target::Operator{r.alias});
    }
  }
  for (auto it = first_sandbox; it != hostile.end(); ++it) add(it->distance, it->target);
  if (!world.relay_mode && !in_hall) {
    for (std::string_view name : SANDBOX_OPERATOR_NAMES) {
      add(operator_distance(world, name), target::Operator{std::string(name)});
    }
  }
  if (in_hall) {
    add_npc(NpcId::EmissaryVaelKor, target::EmissaryVaelKor{});
    add_npc(NpcId::AsceticVaelThun, target::AsceticVaelThun{});
  } else {
    const Viewer v(world);
    for (const Sentinel& s : world.sentinels) add(v.slot_distance(s.x, s.z), target::Sentinel{s.guard_id});
    add_npc(NpcId::KraaVek, target::KraaVek{});
    add_npc(NpcId::KaelZir, target::KaelZir{});
    add_npc(NpcId::SuraVel, target::SuraVel{});
  }
  if (list.empty()) return;
  sort_by_distance(list);
  const WorldTarget chosen = choose_next(list, world.target, previous);
  world.target = chosen;
  // The mixed list needs this split: a hostile becomes the one to return to, and a friendly choice
  // ends auto-attack while the remembered hostile stays.
  if (is_hostile(chosen)) {
    world.recall_target = chosen;
  } else {
    world.auto_attack = false;
  }
}

}  // namespace talvo
