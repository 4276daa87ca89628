#pragma once
// Worlds for tests and benchmarks: a VectorWorld in relay or offline mode
// with chosen operators, mobs, corpses, ground items and skiffs at chosen
// places, or N of each laid out around a centre. Every record stands on the
// terrain (y = ground height) unless a test moves it.
#include <cstddef>
#include <string>

#include "base/types.hpp"
#include "client/world/creature_records.hpp"
#include "client/world/ground_records.hpp"
#include "client/world/remote_operator.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct PartyMemberState;
struct VectorWorld;

// A fresh world switched to the mode; relay worlds get local id "op-local"
// and alias "local_op", offline ones no id.
VectorWorld make_fixture_world(bool relay_mode, Instant now = 0.0);

RemoteOperator& add_remote_operator(VectorWorld& world, std::string alias, f32 x, f32 z);
RelayMob& add_relay_mob(VectorWorld& world, u32 mob_id, MobKind kind, u8 level, f32 x, f32 z);
WorldCorpse& add_corpse(VectorWorld& world, u64 corpse_id, std::string name, f32 x, f32 z);
GroundItem& add_ground_item(VectorWorld& world, u64 ground_id, std::string id_key, f32 x, f32 z);
PartyMemberState& add_party_member(VectorWorld& world, std::string operator_id, std::string alias);
// Moves a skiff slot (drawn and server pose, hover 0.6 above its ground).
SkiffSlot& place_skiff(VectorWorld& world, u8 slot, f32 x, f32 z, f32 yaw);

struct WorldFixtureLayout {
  bool relay_mode = true;
  std::size_t operators = 0;
  std::size_t mobs = 0;  // relay mobs, kinds cycling through the table
  std::size_t corpses = 0;
  std::size_t ground_items = 0;
  f32 centre_x = 0.0f;
  f32 centre_z = 0.0f;
  f32 radius = 30.0f;  // records are spread on rings out to this radius
};

// N of each kind, spread evenly on rings around the centre. Ids count from 1
// (corpses and ground items from the sandbox ranges when offline).
VectorWorld build_fixture_world(const WorldFixtureLayout& layout);

}  // namespace talvo
