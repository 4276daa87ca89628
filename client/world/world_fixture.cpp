/*
 * Builds worlds in steps: make_fixture_world sets the session mode, then the add functions and
 * place_skiff put records on the terrain. The mode has to come first, because corpses, ground
 * items and skiffs read relay_mode while they are placed. Each add function appends one record and
 * returns a reference to it, which is best used before the next add of the same kind, since
 * growing the list may move its records. build_fixture_world chains these calls with ring_point
 * supplying the places.
 */
#include "client/world/world_fixture.hpp"

#include <cmath>

#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_tables.hpp"
#include "wire/social_records.hpp"

namespace talvo {

namespace {

struct RingPoint {
  f32 x;
  f32 z;
};

// Point i of n on three rings around the centre, a different phase per kind
// so kinds do not stack on each other.
RingPoint ring_point(const WorldFixtureLayout& layout, std::size_t i, std::size_t n, f32 phase) {
  // With a radius of 30 the rings lie at 10, 20 and 30, and successive points step outwards before
  // returning to the inner ring.
  const std::size_t ring = i % 3;
  const f32 r = layout.radius * (static_cast<f32>(ring) + 1.0f) / 3.0f;
  // The phase is a fraction of one step between points. For n = 6, phase 0 and radius 30, point 1
  // has angle 60 degrees on ring 20, so it lies about 17.3 along x and 10 along z from the centre.
  // An n of 0 divides by 1 instead.
  const f32 a = WORLD_TWO_PI * (static_cast<f32>(i) + phase) / static_cast<f32>(n == 0 ? 1 : n);
  return {layout.centre_x + r * std::sin(a), layout.centre_z + r * std::cos(a)};
}

}  // namespace

VectorWorld make_fixture_world(bool relay_mode, Instant now) {
  VectorWorld w = make_vector_world(now);
  if (relay_mode) {
    set_world_session(w, true, std::string("op-local"), "local_op", now);
  } else {
    set_world_session(w, false, std::nullopt, "local_op", now);
  }
  return w;
}

RemoteOperator& add_remote_operator(VectorWorld& world, std::string alias, f32 x, f32 z) {
  RemoteOperator op;
  op.operator_id = "op-" + alias;
  // The alias "bob" gives the id "op-bob" and the key "op-bob:bob". Both are built before the
  // alias is moved from below.
  op.entity_key = op.operator_id + ":" + alias;
  op.alias = std::move(alias);
  op.client_kind = "desktop";
  op.hp = op.max_hp = 24;
  op.level = 1;
  op.x = op.server_x = x;
  op.z = op.server_z = z;
  op.y = op.server_y = ground_height(x, z);
  world.remote_operators.push_back(std::move(op));
  return world.remote_operators.back();
}

// Ids are not checked for duplicates. mob_distance takes the first living match, so a second mob
// with the same id stays hidden behind the first.
RelayMob& add_relay_mob(VectorWorld& world, u32 mob_id, MobKind kind, u8 level, f32 x, f32 z) {
  RelayMob m;
  m.mob_id = mob_id;
  m.kind = kind;
  m.level = level;
  m.hp = m.max_hp = 50;
  m.x = m.server_x = x;
  m.z = m.server_z = z;
  m.y = m.server_y = ground_height(x, z);
  world.relay_mobs.push_back(std::move(m));
  return world.relay_mobs.back();
}

WorldCorpse& add_corpse(VectorWorld& world, u64 corpse_id, std::string name, f32 x, f32 z) {
  WorldCorpse c;
  c.corpse_id = corpse_id;
  c.name = std::move(name);
  c.x = x;
  c.z = z;
  c.y = ground_height(x, z);
  c.decay_secs = 300.0f;
  c.level = 1;
  // Offline worlds keep only sandbox-made corpses; relay worlds only relay ones.
  c.sandbox_made = !world.relay_mode;
  world.corpses.push_back(std::move(c));
  return world.corpses.back();
}

GroundItem& add_ground_item(VectorWorld& world, u64 ground_id, std::string id_key, f32 x, f32 z) {
  GroundItem g;
  g.ground_id = ground_id;
  g.id_key = std::move(id_key);
  g.x = x;
  g.z = z;
  g.y = ground_height(x, z);
  // Read from the mode at the moment of adding; switching the world's mode afterwards does not
  // update the record.
  g.sandbox_made = !world.relay_mode;
  world.ground_items.push_back(std::move(g));
  return world.ground_items.back();
}

// Adds the party entry alone, without a body in the world. To pair it with add_remote_operator,
// pass "op-" plus the alias as the operator id.
PartyMemberState& add_party_member(VectorWorld& world, std::string operator_id, std::string alias) {
  PartyMemberState m;
  m.operator_id = std::move(operator_id);
  m.alias = std::move(alias);
  m.hp = m.max_hp = 24;
  m.level = 1;
  world.party_members.push_back(std::move(m));
  return world.party_members.back();
}

SkiffSlot& place_skiff(VectorWorld& world, u8 slot, f32 x, f32 z, f32 yaw) {
  // Slots already exist, so this overwrites one in place; a number past the end wraps round.
  SkiffSlot& s = world.skiffs[slot % SKIFF_COUNT];
  s.x = s.server_x = x;
  s.z = s.server_z = z;
  s.yaw = s.server_yaw = yaw;
  s.height = s.server_height = s.hover_height = skiff_ground_level(x, z) + SKIFF_REST_CLEARANCE;
  // While someone is piloting, the live pose is left alone and only the slot moves.
  if (slot % SKIFF_COUNT == 0 && !world.relay_mode && !world.piloting) {
    // Offline, slot 0's live pose is piloted_skiff.
    world.piloted_skiff.x = x;
    world.piloted_skiff.z = z;
    world.piloted_skiff.yaw = yaw;
    world.piloted_skiff.height = s.hover_height;
  }
  return s;
}

VectorWorld build_fixture_world(const WorldFixtureLayout& layout) {
  VectorWorld w = make_fixture_world(layout.relay_mode);
  for (std::size_t i = 0; i < layout.operators; ++i) {
    const RingPoint p = ring_point(layout, i, layout.operators, 0.0f);
    add_remote_operator(w, "op_" + std::to_string(i), p.x, p.z);
  }
  for (std::size_t i = 0; i < layout.mobs; ++i) {
    const RingPoint p = ring_point(layout, i, layout.mobs, 0.25f);
    // Kinds repeat once the table is exhausted and levels run from 1 to 20, so mob 21 is level 1
    // again.
    const auto kind = static_cast<MobKind>(i % wire_enum_count<MobKind>);
    RelayMob& m = add_relay_mob(w, static_cast<u32>(i + 1), kind, static_cast<u8>(1 + i % 20), p.x, p.z);
    // Sandworms in a phase in which they can be seen and targeted.
    if (kind == MobKind::AncientSandworm) m.sandworm_phase = SandwormPhase::ApexLoom;
  }
  const u64 corpse_base = layout.relay_mode ? 1 : FIRST_SANDBOX_CORPSE_ID;
  for (std::size_t i = 0; i < layout.corpses; ++i) {
    const RingPoint p = ring_point(layout, i, layout.corpses, 0.5f);
    add_corpse(w, corpse_base + i, "corpse_" + std::to_string(i), p.x, p.z);
  }
  const u64 ground_base = layout.relay_mode ? 1 : FIRST_SANDBOX_GROUND_ID;
  for (std::size_t i = 0; i < layout.ground_items; ++i) {
    const RingPoint p = ring_point(layout, i, layout.ground_items, 0.75f);
    add_ground_item(w, ground_base + i, "synth_bandages", p.x, p.z);
  }
  if (!layout.relay_mode) {
    // Moves the counters past the ids just used, so that the next id taken from them cannot match
    // a fixture record. With 3 corpses the next id is the base plus 3.
    w.next_sandbox_corpse_id = corpse_base + layout.corpses;
    w.next_sandbox_ground_id = ground_base + layout.ground_items;
  }
  return w;
}

}  // namespace talvo
