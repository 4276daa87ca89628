/*
 * Pins down the starting state of the world and the calls that change it wholesale: placing the
 * avatar, switching between relay and offline sessions, calming sandbox creatures and building a
 * fixture layout. The tests build a world, disturb the fields a call should reset along with some
 * it must leave alone, make the call and compare both groups. Session switches go by where a
 * record came from, since corpses and ground items of one mode must not carry over into the other.
 * Many literal numbers mirror the builders' tables and formulas, so a deliberate change there has
 * to be repeated here.
 */
#include "client/world/vector_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_tables.hpp"
#include "proto/combat.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {
namespace {

// A non-finite argument to place_avatar leaves the matching value as it is, so NaN is used below
// to leave out a coordinate or a heading.
constexpr f32 NaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 Inf = std::numeric_limits<f32>::infinity();

TEST(VectorWorldInitial, CreatureRosterFromTheTableAndStatBlocks) {
  const VectorWorld w = make_vector_world(5.0);
  // Asserted rather than expected, because index 49 is read right after it.
  ASSERT_EQ(w.sandbox_creatures.size(), 50u);
  const SandboxCreature& last = w.sandbox_creatures[49];
  EXPECT_EQ(last.kind, MobKind::LockjawMatriarch);
  EXPECT_EQ(last.level, 14);
  EXPECT_EQ(last.x, 285.0f);
  EXPECT_EQ(last.z, 2648.0f);
  // Hit points are compared with the stat block for the same kind and level, so tuning the block
  // needs no change here.
  EXPECT_EQ(last.hp, mob_stat_block(MobKind::LockjawMatriarch, 14).hit_points);
  EXPECT_EQ(last.max_hp, last.hp);
  EXPECT_GT(last.hp, 0);
  // Yaw and wander phase grow with the index, so neighbours do not start out alike. Yaw is not
  // wrapped to one turn: 49 * 0.93 + 0.35 is 45.92.
  EXPECT_FLOAT_EQ(last.yaw, 49 * 0.93f + 0.35f);
  EXPECT_FLOAT_EQ(w.sandbox_creatures[3].wander_phase, 3 * 1.17f + 0.2f);
  EXPECT_EQ(w.sandbox_creatures[0].kind, MobKind::Sandwormling);
  EXPECT_EQ(w.sandbox_creatures[34].kind, MobKind::PrismaticBeetle);
  EXPECT_EQ(w.sandbox_creatures[0].home_x, w.sandbox_creatures[0].x);
  EXPECT_LE(w.sandbox_creatures[0].respawn_timer, 0.0f);  // alive before the first frame
}

TEST(VectorWorldInitial, SlotsSentinelsNpcsAndTimers) {
  const VectorWorld w = make_vector_world(5.0);
  EXPECT_EQ(w.creature_slots[0].hp, 28);
  EXPECT_EQ(w.creature_slots[1].hp, 28);
  EXPECT_EQ(w.creature_slots[19].hp, 268);
  EXPECT_EQ(w.creature_slots[19].level, 12);
  EXPECT_FLOAT_EQ(w.creature_slots[6].attack_cooldown, 0.85f);
  // The yaw formula counts from the start of the slot's own group, slot 6 here, so slot 7 uses
  // index 1 and gets 1.12.
  EXPECT_FLOAT_EQ(w.creature_slots[7].yaw, 1 * 0.87f + 0.25f);
  EXPECT_FLOAT_EQ(w.creature_slots[5].wander_phase, 5.85f);
  EXPECT_EQ(w.sidewinders[2].hp, 18);
  EXPECT_FLOAT_EQ(w.sidewinders[0].strike_timer, 1.1f);

  EXPECT_EQ(w.sentinels[0].name, "Sentinel_Vaelen");
  EXPECT_EQ(w.sentinels[1].name, "Sentinel_Kaelor");
  EXPECT_EQ(w.sentinels[1].guard_id, 1);
  EXPECT_FLOAT_EQ(w.sentinels[1].home_x, 56.8f);
  EXPECT_FLOAT_EQ(w.sentinels[0].yaw, std::numbers::pi_v<f32>);
  EXPECT_EQ(w.sentinels[0].updated, 5.0);

  EXPECT_EQ(w.npcs[4].npc_id, NpcId::SuraVel);
  EXPECT_FLOAT_EQ(w.npcs[4].home_yaw, -0.48f);
  EXPECT_FLOAT_EQ(w.npcs[4].facing_yaw, -0.48f);

  // The fixed seed makes each new world draw the same sequence, and the golden draws of the cast
  // tests start from this value.
  EXPECT_EQ(w.rng_state, 0x5a17c0de9e3779b9ull);
  // Sandbox corpses and ground items count up from separate bases, so their ids stay apart until a
  // million corpses have been made.
  EXPECT_EQ(w.next_sandbox_corpse_id, 1'000'000u);
  EXPECT_EQ(w.next_sandbox_ground_id, 2'000'000u);
  EXPECT_EQ(w.sky_streaks.size(), 1u);
  EXPECT_TRUE(w.sky_flares.empty());
  EXPECT_EQ(w.cast_kind, NO_CAST);
  EXPECT_FLOAT_EQ(w.cast_duration, 1.5f);
  EXPECT_EQ(w.avatar_x, 0.0f);
  EXPECT_EQ(w.avatar_z, -13.4f);
  EXPECT_EQ(w.local_alias, "local_op");
  EXPECT_FALSE(w.local_operator_id);
  EXPECT_FALSE(w.target);
  EXPECT_TRUE(w.grounded);
  EXPECT_EQ(w.ashen_tokens, 1u);
  EXPECT_EQ(w.crimson_tokens, 5u);

  // The worm starts at the beginning of its patrol path, so its place is taken from the path
  // function instead of being written out.
  const PathPoint start = patrol_path_point(0.0f);
  EXPECT_EQ(w.worm_x, start.x);
  EXPECT_EQ(w.worm_z, start.z);
  EXPECT_EQ(w.worm_hp, 12'000);
  EXPECT_FLOAT_EQ(w.worm_speed, 7.5f);
}

TEST(VectorWorldInitial, SkiffsFloatAboveTheGroundAtTheirHomes) {
  const VectorWorld w = make_vector_world(0.0);
  for (const SkiffSlot& s : w.skiffs) {
    SCOPED_TRACE(static_cast<int>(s.skiff_id));
    // Ground height depends on the position, so the gap of 0.6 is checked and not the height
    // itself.
    EXPECT_NEAR(s.hover_height - ground_height(s.x, s.z), 0.6f, 1e-5);
    EXPECT_EQ(s.height, s.hover_height);
    EXPECT_EQ(s.server_height, s.hover_height);
    EXPECT_FALSE(s.pilot_id || s.pilot_alias || s.passenger_id || s.passenger_alias);
    EXPECT_EQ(s.is_tandem, s.skiff_id == 2);
  }
  // The heading is stored within one turn: -0.65 becomes 2pi - 0.65, about 5.63.
  EXPECT_FLOAT_EQ(w.skiffs[2].yaw, 2.0f * std::numbers::pi_v<f32> - 0.65f);
  // The piloted pose begins as a copy of slot 0 even though nobody is piloting yet.
  EXPECT_EQ(w.piloted_skiff.x, w.skiffs[0].x);
  EXPECT_EQ(w.piloted_skiff.height, w.skiffs[0].hover_height);
}

TEST(PlaceAvatar, ClampsToTheWorldAndWrapsTheHeading) {
  VectorWorld w = make_vector_world(0.0);
  // The bounds are -1050 to 1050 in x and -650 to 3450 in z. Each axis is clamped on its own, so a
  // point outside both lands on a corner.
  place_avatar(w, 2000.0f, NaN, -700.0f, -0.5f);
  EXPECT_EQ(w.avatar_x, 1050.0f);
  EXPECT_EQ(w.avatar_z, -650.0f);
  EXPECT_FLOAT_EQ(w.avatar_yaw, 2.0f * std::numbers::pi_v<f32> - 0.5f);
  place_avatar(w, -5000.0f, NaN, 9000.0f, 7.0f);
  EXPECT_EQ(w.avatar_x, -1050.0f);
  EXPECT_EQ(w.avatar_z, 3450.0f);
  // One turn is taken off: 7 - 6.283 is about 0.717.
  EXPECT_FLOAT_EQ(w.avatar_yaw, 7.0f - 2.0f * std::numbers::pi_v<f32>);
  // A remainder a hair below zero must not round up to 2pi itself.
  place_avatar(w, NaN, NaN, NaN, -1e-9f);
  EXPECT_GE(w.avatar_yaw, 0.0f);
  // Floats near 6.28 lie about 4.8e-7 apart, so adding 2pi to -1e-9 gives 2pi again. The range is
  // half open, which is why this check is strict.
  EXPECT_LT(w.avatar_yaw, 2.0f * std::numbers::pi_v<f32>);
}

TEST(PlaceAvatar, NonFiniteArgumentsLeaveTheirValues) {
  // Each bad value goes into all four arguments at once. The fields start away from their resting
  // values, so a kept value and a reset one can be told apart.
  for (f32 bad : {NaN, Inf, -Inf}) {
    VectorWorld w = make_vector_world(0.0);
    w.avatar_x = 12.0f;
    w.avatar_z = 34.0f;
    w.avatar_yaw = 1.0f;
    w.avatar_vx = 3.0f;
    w.avatar_vz = -2.0f;
    w.jump_height = 1.5f;
    w.jump_velocity = 4.0f;
    w.grounded = false;
    w.swim_depth = 0.7f;
    w.under_pier_floor = true;
    place_avatar(w, bad, bad, bad, bad);
    EXPECT_EQ(w.avatar_x, 12.0f);
    EXPECT_EQ(w.avatar_z, 34.0f);
    EXPECT_EQ(w.avatar_yaw, 1.0f);
    // Only the body state is reset.
    EXPECT_EQ(w.avatar_vx, 0.0f);
    EXPECT_EQ(w.avatar_vz, 0.0f);
    EXPECT_EQ(w.jump_height, 0.0f);
    EXPECT_EQ(w.jump_velocity, 0.0f);
    EXPECT_TRUE(w.grounded);
    EXPECT_EQ(w.swim_depth, 0.0f);
    EXPECT_FALSE(w.under_pier_floor);
  }
}

TEST(PlaceAvatar, PierDeckAndDeepWater) {
  // The water sample takes a time. Pinning the world clock to 0 makes place_avatar see the same
  // surface as the sample taken below at 0.
  const ScopedWorldTime pinned(0.0);
  VectorWorld w = make_vector_world(0.0);
  place_avatar(w, 440.0f, 2.0f, 2700.0f, NaN);
  EXPECT_EQ(w.swim_depth, 0.0f);  // standing on the walkway

  // Open sea north of the coast, well below the swim line.
  const f32 x = 100.0f;
  const f32 z = 3000.0f;
  const WaterSample water = water_surface(x, z, 0.0);
  ASSERT_TRUE(water.present);
  // The swim line lies 1.18 under the surface, so this much water leaves at least 2.82 between the
  // line and the bottom.
  ASSERT_GE(water.depth, 4.0f);
  place_avatar(w, x, -3.0f, z, NaN);
  EXPECT_GT(w.swim_depth, 0.0f);
  EXPECT_LE(w.swim_depth, water.depth - 1.18f);
  // Swim depth is the distance below the swim line, capped where the bottom is reached. With a
  // surface at 0 and a depth of 4, a height of -3 gives min(2.82, 1.82) = 1.82.
  EXPECT_FLOAT_EQ(w.swim_depth, std::min(water.depth - 1.18f, water.surface - 1.18f + 3.0f));
  // Just under the surface: not below the swim line, no depth.
  place_avatar(w, x, water.surface - 0.5f, z, NaN);
  EXPECT_EQ(w.swim_depth, 0.0f);
}

TEST(SetWorldSession, KeepsOnlyTheRecordsOfTheNewMode) {
  VectorWorld w = make_fixture_world(false);
  add_corpse(w, 1'000'000, "sandbox corpse", 5, 5);
  // A relay corpse is pushed by hand into an offline world, so that the switch has one corpse of
  // each origin to tell apart.
  WorldCorpse relay;
  relay.corpse_id = 7;
  relay.sandbox_made = false;
  w.corpses.push_back(relay);
  GroundItem item;
  // Only the id is set. With its other fields at their defaults the item counts as a relay one,
  // kept by the first switch and dropped by the second.
  item.ground_id = 9;
  w.ground_items.push_back(item);

  set_world_session(w, true, std::string("id-1"), "Kaz", 1.0);
  ASSERT_EQ(w.corpses.size(), 1u);
  EXPECT_EQ(w.corpses[0].corpse_id, 7u);
  EXPECT_EQ(w.ground_items.size(), 1u);
  EXPECT_EQ(w.local_operator_id, "id-1");
  EXPECT_EQ(w.local_alias, "Kaz");
  EXPECT_TRUE(w.relay_mode);

  add_corpse(w, 8, "relay corpse", 1, 1);
  set_world_session(w, false, std::nullopt, "local_op", 2.0);
  EXPECT_TRUE(w.corpses.empty());  // a relay corpse never survives into offline mode
  EXPECT_TRUE(w.ground_items.empty());
  EXPECT_FALSE(w.local_operator_id);
}

TEST(SetWorldSession, TargetsThatSurviveEachSwitch) {
  struct Case {
    const char* what;
    WorldTarget target;
    bool to_relay;
    bool survives;
  };
  // Skiff and sentinel targets survive in both directions. Corpses and ground items are dropped
  // both ways, sandbox creatures on entering relay and relay mobs on leaving it. An operator
  // target is lost going into relay but kept going offline. The kind of target decides: the test
  // adds no matching records, yet mob 4 survives into relay.
  const Case cases[] = {
      {"skiff into relay", target::Skiff{1}, true, true},
      {"mob into relay", target::Mob{4}, true, true},
      {"sentinel into relay", target::Sentinel{0}, true, true},
      {"self into relay", target::SelfOperator{}, true, true},
      {"npc into relay", target::KraaVek{}, true, true},
      {"operator into relay", target::Operator{"night_owl"}, true, false},
      {"sidewinder into relay", target::SandboxDesertSnake{1}, true, false},
      {"sandworm into relay", target::SandboxSandworm{}, true, false},
      {"creature into relay", target::Creature{3}, true, false},
      {"corpse into relay", target::Corpse{1'000'000}, true, false},
      {"ground item into relay", target::GroundItem{2'000'000}, true, false},
      {"mob into offline", target::Mob{4}, false, false},
      {"corpse into offline", target::Corpse{3}, false, false},
      {"ground item into offline", target::GroundItem{3}, false, false},
      {"sentinel into offline", target::Sentinel{1}, false, true},
      {"operator into offline", target::Operator{"night_owl"}, false, true},
      {"skiff into offline", target::Skiff{2}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = make_vector_world(0.0);
    w.target = c.target;
    w.auto_attack = true;
    set_world_session(w, c.to_relay, std::nullopt, "local_op", 0.0);
    EXPECT_EQ(w.target.has_value(), c.survives);
    // Auto attack must end together with a lost target, but must not be interrupted when the
    // target survives.
    EXPECT_EQ(w.auto_attack, c.survives);
  }
}

TEST(SetWorldSession, OfflineResetsSkiffsSentinelsAndRelayLists) {
  VectorWorld w = make_fixture_world(true, 0.0);
  add_remote_operator(w, "Kaz", 3, 3);
  add_relay_mob(w, 1, MobKind::LargeRat, 2, 4, 4);
  add_party_member(w, "op-local", "local_op");
  w.auto_follow_alias = "Kaz";
  w.skiffs[1].pilot_id = "someone";
  w.skiffs[1].x = 500.0f;
  w.sentinels[0].x = 99.0f;
  w.avatar_x = 77.0f;
  w.creature_slots[0].hp = 3;

  // Skiff 1 has to go from 500 back to its home at 17.4 and sentinel 0 from 99 to 47.2, both
  // stamped with the switch time of 42.
  set_world_session(w, false, std::nullopt, "local_op", 42.0);
  EXPECT_TRUE(w.remote_operators.empty());
  EXPECT_TRUE(w.relay_mobs.empty());
  EXPECT_TRUE(w.party_members.empty());
  EXPECT_FALSE(w.auto_follow_alias);
  EXPECT_FALSE(w.skiffs[1].pilot_id);
  EXPECT_FLOAT_EQ(w.skiffs[1].x, 17.4f);
  EXPECT_EQ(w.skiffs[1].updated, 42.0);
  EXPECT_FLOAT_EQ(w.sentinels[0].x, 47.2f);
  EXPECT_EQ(w.sentinels[0].updated, 42.0);
  // The avatar and the sandbox creatures keep their values.
  EXPECT_EQ(w.avatar_x, 77.0f);
  EXPECT_EQ(w.creature_slots[0].hp, 3);
}

TEST(CalmSandboxCreatures, DropsAggressionOnly) {
  VectorWorld w = make_vector_world(0.0);
  for (auto& s : w.sidewinders) {
    s.aggro = true;
    s.bite_flash = 0.5f;
    // No hit points and a running respawn timer make this a dead creature. Calming must neither
    // revive it nor restart its wait.
    s.hp = 0;
    s.respawn_timer = 20.0f;
  }
  for (auto& s : w.creature_slots) {
    s.aggro = true;
    s.ground_speed = 0.3f;
    s.strike = 0.2f;
  }
  // The larger roster and the worm keep their own aggression fields, so they are stirred up
  // separately from the two loops above.
  w.sandbox_creatures[7].aggro = true;
  w.sandbox_creatures[7].strike = 0.4f;
  w.worm_engaged = true;
  w.worm_strike_timer = 0.3f;
  calm_sandbox_creatures(w);
  for (const auto& s : w.sidewinders) {
    EXPECT_FALSE(s.aggro);
    EXPECT_EQ(s.bite_flash, 0.0f);
    EXPECT_EQ(s.hp, 0);
    EXPECT_EQ(s.respawn_timer, 20.0f);
  }
  for (const auto& s : w.creature_slots) {
    EXPECT_FALSE(s.aggro);
    EXPECT_EQ(s.strike, 0.0f);
  }
  EXPECT_FALSE(w.sandbox_creatures[7].aggro);
  EXPECT_EQ(w.sandbox_creatures[7].strike, 0.0f);
  EXPECT_FALSE(w.worm_engaged);
  EXPECT_EQ(w.worm_strike_timer, 0.0f);
}

TEST(WorldFixture, SpreadsEachKindAroundTheCentre) {
  WorldFixtureLayout layout;
  layout.operators = 12;
  layout.mobs = 30;
  layout.corpses = 5;
  layout.ground_items = 4;
  layout.centre_x = 100.0f;
  layout.centre_z = -50.0f;
  layout.radius = 20.0f;
  const VectorWorld w = build_fixture_world(layout);
  EXPECT_TRUE(w.relay_mode);
  EXPECT_EQ(w.remote_operators.size(), 12u);
  EXPECT_EQ(w.relay_mobs.size(), 30u);
  EXPECT_EQ(w.corpses.size(), 5u);
  EXPECT_EQ(w.ground_items.size(), 4u);
  for (const RelayMob& m : w.relay_mobs) {
    // Adding 50 gives the offset from a centre at z = -50, and the extra 0.001 allows for rounding
    // at the rim.
    EXPECT_LE(std::hypot(m.x - 100.0f, m.z + 50.0f), 20.001f);
    // Exact equality holds because the height comes from the same function at the same
    // coordinates.
    EXPECT_EQ(m.y, ground_height(m.x, m.z));
  }
  layout.relay_mode = false;
  // The same layout built offline marks its corpses as sandbox-made and numbers them from the
  // world's counter. Five corpses use 1,000,000 to 1,000,004, which leaves 1,000,005 as the next
  // id.
  const VectorWorld offline = build_fixture_world(layout);
  EXPECT_EQ(offline.corpses.front().corpse_id, 1'000'000u);
  EXPECT_TRUE(offline.corpses.front().sandbox_made);
  EXPECT_EQ(offline.next_sandbox_corpse_id, 1'000'005u);
}

}  // namespace
}  // namespace talvo
