// The snapshot merge: easing versus snapping, departures, the list rules of
// mobs, corpses and ground items, skiff seats, and operator_left.
#include <fmt/format.h>

#include "events_fixture.hpp"
#include "proto/terrain.hpp"

namespace talvo::test {
namespace {

// Doubled braces are fmt's escapes for literal ones. The extra text is pasted straight after the
// level, so it must begin with a comma. The alias is "A-" plus the id and the level is 3 for each
// operator; the party test relies on both.
std::string op_json(std::string_view id, std::string_view kind, f32 x, f32 z, std::string_view extra = "") {
  return fmt::format(R"({{"operator_id":"{}","alias":"A-{}","client_kind":"{}","x":{},"y":0,"z":{},"yaw":0,"level":3{}}})",
                     id, id, kind, x, z, extra);
}

// The operators key is written even when its list is empty, while mobs, corpses, ground items,
// skiffs and guards appear only if rest names them. So snapshot("") leaves those keys out instead
// of sending empty lists. rest follows the closing bracket and must begin with a comma.
std::string snapshot(std::string_view ops, std::string_view rest = "") {
  return fmt::format(R"({{"type":"world_snapshot","operators":[{}]{}}})", ops, rest);
}

// Sends no y, so a mob's height has to come from the client's own terrain. An hp of 0 gives a dead
// mob.
std::string mob_json(u32 id, f32 x, f32 z, i32 hp, std::string_view extra = "") {
  return fmt::format(R"({{"mob_id":{},"kind":"ancient_sandworm","level":9,"x":{},"z":{},"yaw":0,"hp":{},"max_hp":50,"aggro":true{}}})",
                     id, x, z, hp, extra);
}

std::string corpse_json(u64 id) {
  return fmt::format(R"({{"corpse_id":{},"mob_kind":"desert_snake","mob_name":"snake","level":1,"x":1,"y":0,"z":1,"yaw":0,"age_secs":1,"decay_secs":60}})",
                     id);
}

using WorldSnapshotTest = EventsTest;

// Operator a moves 20 units and b moves 30, one on each side of the limit. The server position
// follows at once in both cases; only the drawn x differs.
TEST_F(WorldSnapshotTest, KnownOperatorEasesWithin25UnitsAndSnapsBeyond) {
  apply(snapshot(op_json("a", "desktop", 100, 100) + "," + op_json("b", "desktop", 200, 200)));
  ASSERT_EQ(state.world->remote_operators.size(), 2u);
  apply(snapshot(op_json("a", "desktop", 120, 100) + "," + op_json("b", "desktop", 230, 200)));
  // Taken after the second merge, so that no later change to the list can leave the references
  // dangling.
  const RemoteOperator& a = state.world->remote_operators[0];
  const RemoteOperator& b = state.world->remote_operators[1];
  EXPECT_FLOAT_EQ(a.x, 100.0f);  // drawn where it was
  EXPECT_FLOAT_EQ(a.server_x, 120.0f);
  EXPECT_FLOAT_EQ(b.x, 230.0f);  // snapped
  EXPECT_FLOAT_EQ(b.server_x, 230.0f);
}

// The entry key joins the id and the lower-cased client kind, so "COMMS_MOBILE" gives
// "a:comms_mobile" and one operator on two clients fills two entries.
TEST_F(WorldSnapshotTest, TwoClientKindsAreTwoEntriesAndOperatorLeftRemovesBoth) {
  apply(snapshot(op_json("a", "desktop", 1, 1) + "," + op_json("a", "COMMS_MOBILE", 2, 2) + "," +
                 op_json("c", "desktop", 3, 3)));
  ASSERT_EQ(state.world->remote_operators.size(), 3u);
  EXPECT_EQ(state.world->remote_operators[1].entity_key, "a:comms_mobile");
  // The message names no client kind, so both entries of a must go. Its alias "x" matches neither
  // entry, which shows that the id alone decides.
  apply(R"({"type":"operator_left","operator_id":"a","alias":"x"})");
  ASSERT_EQ(state.world->remote_operators.size(), 1u);
  EXPECT_EQ(state.world->remote_operators[0].operator_id, "c");
}

// The local operator gets no remote entry from its desktop client, yet a list naming only that
// operator still counts as a list, so a has departed.
TEST_F(WorldSnapshotTest, OnlyTheLocalOperatorEmptiesTheRemoteList) {
  apply(snapshot(op_json("a", "desktop", 1, 1)));
  apply(snapshot(op_json(LOCAL_ID, "desktop", 5, 5)));
  EXPECT_TRUE(state.world->remote_operators.empty());
}

TEST_F(WorldSnapshotTest, EmptyMobListKeepsMobsAndEmptyCorpseListKeepsOnlyOfflineCorpses) {
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 10, 10, 30) + "],\"corpses\":[" + corpse_json(40) + "]"));
  WorldCorpse offline;
  offline.corpse_id = 41;
  offline.sandbox_made = true;
  state.world->corpses.push_back(offline);
  // Neither mobs nor corpses are named here. Mob 7 stays, relay corpse 40 goes, and corpse 41
  // stays because it is marked sandbox_made.
  apply(snapshot(""));
  ASSERT_EQ(state.world->relay_mobs.size(), 1u);
  ASSERT_EQ(state.world->corpses.size(), 1u);
  EXPECT_EQ(state.world->corpses[0].corpse_id, 41u);
  // A non-empty mob list drops the mobs it does not name.
  apply(snapshot("", ",\"mobs\":[" + mob_json(8, 10, 10, 30) + "]"));
  ASSERT_EQ(state.world->relay_mobs.size(), 1u);
  EXPECT_EQ(state.world->relay_mobs[0].mob_id, 8u);
}

// The rise of hp from 0 to 30 marks the respawn. The move is only 10 units, a distance over which
// a known operator would ease from its old place, but here the drawn x must be 20 at once, with y
// taken from the ground there.
TEST_F(WorldSnapshotTest, RespawnedMobIsDrawnAtItsNewPlace) {
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 10, 10, 0) + "]"));
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 20, 10, 30) + "]"));
  EXPECT_FLOAT_EQ(state.world->relay_mobs[0].x, 20.0f);
  EXPECT_FLOAT_EQ(state.world->relay_mobs[0].y, ground_height(20.0f, 10.0f));
}

// Position and hp stay the same in all three snapshots, so only the phase can be what clears the
// target. Auto attack must end with it.
TEST_F(WorldSnapshotTest, SubmergedSandwormDropsTheTargetButBreachKeepsIt) {
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 10, 10, 30) + "]"));
  state.world->target = target::Mob{7};
  state.world->auto_attack = true;
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 10, 10, 30, R"(,"sandworm_phase":"breach_devour")") + "]"));
  EXPECT_TRUE(state.world->target.has_value());
  apply(snapshot("", ",\"mobs\":[" + mob_json(7, 10, 10, 30, R"(,"sandworm_phase":"submerged_stalk")") + "]"));
  EXPECT_FALSE(state.world->target.has_value());
  EXPECT_FALSE(state.world->auto_attack);
}

// The first sequence number seen for an operator is only a baseline. Without that rule, someone
// coming into view with 90 earlier attacks would flash and sound at once. The step from 90 to 91
// is one new attack and makes one effect.
TEST_F(WorldSnapshotTest, FirstSeenAttackSeqMakesNoEffectTheNextChangeDoes) {
  apply(snapshot(op_json("a", "desktop", 1, 1, R"(,"attack_seq":90,"class_id":"Conduit")")));
  EXPECT_TRUE(state.world->frame_effects.empty());
  apply(snapshot(op_json("a", "desktop", 1, 1, R"(,"attack_seq":91,"class_id":"Conduit")")));
  ASSERT_EQ(state.world->frame_effects.size(), 1u);
  EXPECT_EQ(state.world->frame_effects[0].sound_kind, 1);  // a conduit's attack
  EXPECT_FLOAT_EQ(state.world->remote_operators[0].attack_flash, 1.0f);
}

TEST_F(WorldSnapshotTest, GroundItemCountZeroIsStoredAsOneAndLocalItemsStay) {
  GroundItem dropped;
  dropped.ground_id = 99;
  dropped.sandbox_made = true;
  state.world->ground_items.push_back(dropped);
  // Plain braces are right here because this string is passed on as an argument and is not itself
  // a format string. The local item keeps index 0 and the relay's item comes after it.
  apply(snapshot("", R"(,"ground_items":[{"ground_id":5,"x":1,"y":0,"z":1,"yaw":0,"id_key":"quartz_shard","count":0}])"));
  ASSERT_EQ(state.world->ground_items.size(), 2u);
  EXPECT_EQ(state.world->ground_items[1].count, 1u);
  state.world->target = target::GroundItem{5};
  // With no ground_items key, item 5 is no longer named, and a target pointing at it must not
  // outlive it.
  apply(snapshot(""));
  EXPECT_FALSE(state.world->target.has_value());
}

// The seat and the skiffs array both use the client's slot, here 2, and not the relay's skiff id
// 5. The seat is taken because pilot_id is the local operator's id.
TEST_F(WorldSnapshotTest, PilotOfSkiffFiveIsSeatedInSlotTwo) {
  apply(snapshot("", fmt::format(R"(,"skiffs":[{{"skiff_id":5,"kind":"tandem","x":30,"z":40,"yaw":1,"pilot_id":"{}"}}])",
                                 LOCAL_ID)));
  EXPECT_TRUE(state.world->piloting);
  EXPECT_EQ(state.world->seat_skiff, std::optional<u8>(2));
  EXPECT_FLOAT_EQ(state.world->piloted_skiff.x, 30.0f);
  EXPECT_TRUE(state.world->skiffs[2].is_tandem);
}

// Both entries carry the local id, and the phone's low vitals come first. The later desktop entry
// must replace them: hp ends at 40, not 5, and mana at 7, not 3. The sheet keeps that mana in src.
TEST_F(WorldSnapshotTest, CompanionDeviceBeforeDesktopLetsTheDesktopWin) {
  apply(snapshot(op_json(LOCAL_ID, "comms_mobile", 1, 1, R"(,"hp":5,"max_hp":50,"mana":3,"max_mana":9)") + "," +
                 op_json(LOCAL_ID, "desktop", 2, 2, R"(,"hp":40,"max_hp":50,"mana":7,"max_mana":9)")));
  ASSERT_EQ(state.world->remote_operators.size(), 1u);  // the device is drawn as a figure
  EXPECT_EQ(state.world->remote_operators[0].client_kind, "comms_mobile");
  EXPECT_EQ(state.sheet->hp, 40);
  ASSERT_TRUE(state.world->self_echo.has_value());
  EXPECT_EQ(state.world->self_echo->mana, 7);
  EXPECT_EQ(state.sheet->src, 7);
}

// The snapshot carries level 3 for this operator, but the party entry must stay at 33. Hp, alias
// and class are taken over.
TEST_F(WorldSnapshotTest, PartyMemberTakesVitalsButKeepsItsLevel) {
  state.world->party_members.push_back(PartyMemberState{"a", "old", 1, 2, 33, std::nullopt, 0, 0, 0, 0});
  apply(snapshot(op_json("a", "desktop", 1, 1, R"(,"hp":17,"max_hp":20,"class_id":"explorer")")));
  const PartyMemberState& m = state.world->party_members[0];
  EXPECT_EQ(m.hp, 17);
  EXPECT_EQ(m.alias, "A-a");
  EXPECT_EQ(m.class_id, std::optional<std::string>("explorer"));
  EXPECT_EQ(m.level, 33);
}

// Guard 3 is kept at index 1 of the sentinels. Its first attack_seq, 4, only marks it as seen; the
// change to 5 makes the one strike effect.
TEST_F(WorldSnapshotTest, SentinelStrikesOnlyAfterItWasSeen) {
  apply(snapshot("", R"(,"guards":[{"guard_id":3,"name":"Sentinel","x":5,"z":5,"yaw":0,"attack_seq":4}])"));
  EXPECT_TRUE(state.world->sentinels[1].seen);
  EXPECT_TRUE(state.world->frame_effects.empty());
  apply(snapshot("", R"(,"guards":[{"guard_id":3,"name":"Sentinel","x":5,"z":5,"yaw":0,"attack_seq":5}])"));
  ASSERT_EQ(state.world->frame_effects.size(), 1u);
  EXPECT_EQ(state.world->frame_effects[0].sound_kind, 7);
}

}  // namespace
}  // namespace talvo::test
