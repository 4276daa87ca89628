/*
 * Checks how a world's target is chosen: by typed name, by stepping through what is in view or
 * near, by party slot, and by switching between oneself and the last hostile. The tests set up a
 * relay or an offline fixture world, place or revive the few things they need, call a selection
 * function and read the result from the world. The functions share target, recall_target and
 * auto_attack, so successive calls on one world build on each other and their order matters.
 * Separate worlds are made where a case must start fresh.
 */
#include "client/world/world_targeting.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/world/world_fixture.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::kill_sandbox_creatures;

// Avatar spot for the relay tests: open desert, north of the spawn.
constexpr f32 AX = 0.0f;
constexpr f32 AZ = -13.4f;

// With yaw 0, an offset added to AZ is the distance straight ahead and one taken from it is the
// distance behind. Mobs and operators are left for the tests to add.
VectorWorld relay_world() {
  VectorWorld w = make_fixture_world(true);
  w.avatar_x = AX;
  w.avatar_z = AZ;
  w.avatar_yaw = 0.0f;  // facing +z
  return w;
}

// Creatures start with hp 0, and a test brings one back by giving it hp. The fixed characters and
// the skiffs remain and can still be targeted.
VectorWorld quiet_offline_world() {
  VectorWorld w = make_fixture_world(false);
  kill_sandbox_creatures(w);
  return w;
}

TEST(TargetByName, FixedNamesTypedNamesAndSelf) {
  struct Case {
    const char* typed;
    std::optional<WorldTarget> expected;
  };
  // Case, outer blanks and leading @ signs do not count, so "  @@Me " means the operator itself. "
  // @@ " has nothing left after that and finds nothing.
  const Case cases[] = {
      {"a", target::KraaVek{}},  // the first fixed name that contains it
      {"vek", target::KraaVek{}},
      {"vel", target::SuraVel{}},
      {"ZIR", target::KaelZir{}},
      {"nomad trader", target::KaelZir{}},
      {"nomad", std::nullopt},  // only the whole phrase selects the trader
      {"shell_shaper", target::SuraVel{}},
      {"emissary", target::EmissaryVaelKor{}},
      {"vaelthun", target::AsceticVaelThun{}},
      {"monk", target::AsceticVaelThun{}},
      {"  @@Me ", target::SelfOperator{}},
      {"SELF", target::SelfOperator{}},
      {"LOCAL_OP", target::SelfOperator{}},
      {"", std::nullopt},
      {" @@ ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    VectorWorld w = quiet_offline_world();
    // A target set beforehand shows that a failed lookup returns false and leaves the old choice
    // alone, rather than clearing it.
    w.target = target::Skiff{1};
    EXPECT_EQ(target_by_name(w, c.typed), c.expected.has_value());
    EXPECT_EQ(w.target, c.expected ? c.expected : std::optional<WorldTarget>(target::Skiff{1}));
  }
}

TEST(TargetByName, RelayOperatorBeforeMob) {
  VectorWorld w = relay_world();
  // The mob is added before the operator, so the operator does not win by order of insertion. The
  // word "rat" is found in both names, whatever the case.
  add_relay_mob(w, 11, MobKind::LargeRat, 3, 5, 5);
  add_remote_operator(w, "@Ratchet", 2, 2);
  ASSERT_TRUE(target_by_name(w, "rat"));
  EXPECT_EQ(w.target, WorldTarget(target::Operator{"@Ratchet"}));

  VectorWorld mobs_only = relay_world();
  add_relay_mob(mobs_only, 11, MobKind::LargeRat, 3, 5, 5);
  ASSERT_TRUE(target_by_name(mobs_only, "rat"));
  EXPECT_EQ(mobs_only.target, WorldTarget(target::Mob{11}));

  // A corpse whose name contains the word comes before both.
  VectorWorld corpse = relay_world();
  add_remote_operator(corpse, "Ratchet", 2, 2);
  add_corpse(corpse, 77, "a_large_rat's corpse", 1, 1);
  ASSERT_TRUE(target_by_name(corpse, "rat"));
  EXPECT_EQ(corpse.target, WorldTarget(target::Corpse{77}));

  // A burrowed sandworm cannot be named.
  VectorWorld worm = relay_world();
  add_relay_mob(worm, 5, MobKind::AncientSandworm, 60, 5, 5).sandworm_phase = SandwormPhase::SubmergedStalk;
  EXPECT_FALSE(target_by_name(worm, "sandworm"));
}

TEST(TargetByName, OfflineWormlingBeforeSandworm) {
  VectorWorld w = make_fixture_world(false);
  w.worm_phase = WormPhase::Surfaced;
  // Both kinds match "worm" and the sandworm is up, yet the first wormling is chosen, so the order
  // of the kinds decides.
  ASSERT_TRUE(target_by_name(w, "worm"));
  EXPECT_EQ(w.target, WorldTarget(target::Creature{0}));
  // "ancient" names only the sandworm, and only while it is up and alive.
  ASSERT_TRUE(target_by_name(w, "ancient"));
  EXPECT_EQ(w.target, WorldTarget(target::SandboxSandworm{}));
  w.worm_phase = WormPhase::Stalking;
  EXPECT_FALSE(target_by_name(w, "ancient"));
  // The worm is brought up again so that hp 0 is the only reason left for the next lookup to fail.
  w.worm_phase = WormPhase::Surfaced;
  w.worm_hp = 0;
  EXPECT_FALSE(target_by_name(w, "ancient"));

  // With every wormling dead, "worm" finds the sandworm.
  VectorWorld dead = make_fixture_world(false);
  // A running respawn timer counts as dead here even though hp is untouched. Setting hp to 0, as
  // kill_sandbox_creatures does, is the other way to take a creature out.
  for (auto& c : dead.sandbox_creatures) c.respawn_timer = 5.0f;
  dead.worm_phase = WormPhase::Breaching;
  ASSERT_TRUE(target_by_name(dead, "worm"));
  EXPECT_EQ(dead.target, WorldTarget(target::SandboxSandworm{}));
}

TEST(TargetByName, OfflineSnakesOperatorsAndAutoAttack) {
  VectorWorld w = make_fixture_world(false);
  ASSERT_TRUE(target_by_name(w, "snake"));
  EXPECT_EQ(w.target, WorldTarget(target::SandboxLargeSnake{0}));
  // Slots 0 to 5 hold the large snakes. With those dead the search goes on to the desert snakes,
  // where index 0 is waiting to respawn, so index 1 is found.
  for (u64 i = 0; i < 6; ++i) w.creature_slots[i].hp = 0;
  w.sidewinders[0].respawn_timer = 3.0f;
  ASSERT_TRUE(target_by_name(w, "snake"));
  EXPECT_EQ(w.target, WorldTarget(target::SandboxDesertSnake{1}));

  ASSERT_TRUE(target_by_name(w, "NIGHT"));
  EXPECT_EQ(w.target, WorldTarget(target::Operator{"night_owl"}));

  // Hostile picks keep auto-attack; the trader turns it off.
  w.auto_attack = true;
  ASSERT_TRUE(target_by_name(w, "a_desert_scorpion"));
  EXPECT_EQ(w.target, WorldTarget(target::SandboxScorpion{0}));
  EXPECT_TRUE(w.auto_attack);
  ASSERT_TRUE(target_by_name(w, "kraa"));
  EXPECT_FALSE(w.auto_attack);
}

// A target may point at something that has no name, and the result is then empty. Mob 5 was not
// added, ground item 10 exists but is of an unknown kind, and creature 50 has no entry although 49
// has.
TEST(TargetDisplayName, EachKind) {
  VectorWorld w = make_fixture_world(true);
  add_relay_mob(w, 4, MobKind::GiantRat, 3, 0, 0);
  add_corpse(w, 8, "a_giant_rat's corpse", 0, 0);
  add_ground_item(w, 9, "synth_bandages", 0, 0);
  add_ground_item(w, 10, "no_such_item", 0, 0);
  struct Case {
    WorldTarget target;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {target::SelfOperator{}, "local_op"},
      {target::Sentinel{3}, "Sentinel_Kaelor"},
      {target::EmissaryVaelKor{}, "Emissary Vael'Kor"},
      {target::Mob{4}, "a_giant_rat"},
      {target::Mob{5}, std::nullopt},
      {target::Corpse{8}, "a_giant_rat's corpse"},
      {target::GroundItem{9}, "Synth-Bandages"},
      {target::GroundItem{10}, std::nullopt},
      {target::Skiff{2}, "SAND_SKIFF // MK-II TANDEM"},
      {target::Skiff{0}, "SAND_SKIFF // MK-I"},
      {target::Creature{49}, "a_lockjaw_matriarch"},
      {target::Creature{50}, std::nullopt},
      {target::SandboxScorpion{3}, "a_desert_scorpion"},
  };
  for (const Case& c : cases) {
    w.target = c.target;
    EXPECT_EQ(target_display_name(w), c.name) << c.target.index();
  }
  w.target.reset();
  EXPECT_FALSE(target_display_name(w));
}

TEST(NextInView, CosineThresholdAndTheAvatarsOwnSpot) {
  // Places a point r away at the given cosine from +z, the view direction used below. For 0.35 and
  // 10 that is z = 3.5 and x about 9.37, since the sine is the root of 1 - 0.35 squared.
  auto at = [](f32 cosine, f32 r) {
    return TargetCandidate{r, r * std::sqrt(1.0f - cosine * cosine), r * cosine, target::Mob{0}};
  };
  struct Case {
    const char* what;
    TargetCandidate c;
    bool in_view;
  };
  // The view limit lies between the cosines 0.33 and 0.35. The last row is directly behind but
  // only 0.2 away, and something that close counts as in view in any direction.
  const Case cases[] = {
      {"cosine 0.35", at(0.35f, 10.0f), true},
      {"cosine 0.33", at(0.33f, 10.0f), false},
      {"straight ahead", at(1.0f, 10.0f), true},
      {"90 degrees to the side", {10.0f, 10.0f, 0.0f, target::Mob{0}}, false},
      {"behind", at(-1.0f, 10.0f), false},
      {"0.2 behind", {0.2f, 0.0f, -0.2f, target::Mob{0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TargetCandidate> list{c.c};
    std::size_t cursor = 0;
    EXPECT_EQ(next_in_view(list, cursor, 0.0f, 0.0f, 0.0f, 1.0f).has_value(), c.in_view);
    // The cursor moves past a candidate whether it is accepted or not. After the single entry it
    // stands at 1, the end of the list, and has not wrapped to 0.
    EXPECT_EQ(cursor, 1u);
  }
}

TEST(CycleTargetInView, OrderWrapAndFallback) {
  VectorWorld w = relay_world();
  // The ids run against the distances, 20 for mob 1 and 8 for mob 2, so picking by id or by order
  // of insertion would fail. Mob 3 is about 12.4 away, nearer than mob 1, and must still be
  // skipped because it is behind.
  add_relay_mob(w, 1, MobKind::LargeRat, 2, AX, AZ + 20.0f);
  add_relay_mob(w, 2, MobKind::LargeRat, 2, AX, AZ + 8.0f);
  add_relay_mob(w, 3, MobKind::LargeRat, 2, AX + 3.0f, AZ - 12.0f);  // behind
  add_relay_mob(w, 4, MobKind::LargeRat, 2, AX, AZ + 80.0f);         // out of reach

  w.auto_attack = true;
  cycle_target_in_view(w, false);
  EXPECT_EQ(w.target, WorldTarget(target::Mob{2}));  // the nearest in front
  // A hostile pick is also remembered, which is what toggle_self_target later returns to.
  EXPECT_EQ(w.recall_target, w.target);
  EXPECT_TRUE(w.auto_attack);
  cycle_target_in_view(w, false);
  EXPECT_EQ(w.target, WorldTarget(target::Mob{1}));
  cycle_target_in_view(w, false);
  EXPECT_EQ(w.target, WorldTarget(target::Mob{2}));  // wraps

  w.target.reset();
  cycle_target_in_view(w, true);
  EXPECT_EQ(w.target, WorldTarget(target::Mob{1}));  // reverse from nothing: the farthest

  // Nothing in front: one 30 behind is taken, one 40 behind is not.
  VectorWorld behind = relay_world();
  // The view angle is dropped only when nothing in front qualifies. The two worlds place the reach
  // of this fallback between 30 and 40.
  add_relay_mob(behind, 7, MobKind::LargeRat, 2, AX, AZ - 30.0f);
  cycle_target_in_view(behind, false);
  EXPECT_EQ(behind.target, WorldTarget(target::Mob{7}));
  VectorWorld far_behind = relay_world();
  add_relay_mob(far_behind, 7, MobKind::LargeRat, 2, AX, AZ - 40.0f);
  cycle_target_in_view(far_behind, false);
  EXPECT_FALSE(far_behind.target);
}

TEST(HostileCandidates, NoneInsideTheHall) {
  VectorWorld w = relay_world();
  w.avatar_x = 52.0f;
  w.avatar_z = 150.0f;
  // The mob is only 5 away, well within the reach seen in the other tests, so it is the avatar's
  // place in the hall that empties the list.
  add_relay_mob(w, 1, MobKind::LargeRat, 2, 52.0f, 155.0f);
  EXPECT_TRUE(hostile_candidates(w).empty());
  EXPECT_FALSE(hostile_target_in_reach(w, target::Mob{1}).in_reach);
}

TEST(HostileCandidates, OfflineOrderAndReach) {
  VectorWorld w = quiet_offline_world();
  w.sidewinders[2].hp = 18;
  w.creature_slots[0].hp = 28;  // large snake at (-52, -34)
  w.creature_slots[6].hp = 102; // scorpion at (-128, -22): out of reach
  // The sandworm needs both hp and a phase in which it is up. The setup gives it both.
  w.worm_hp = 100;
  w.worm_phase = WormPhase::Surfaced;
  w.worm_x = 10.0f;
  w.worm_z = 0.0f;
  const auto list = hostile_candidates(w);
  ASSERT_EQ(list.size(), 3u);
  // The list is ordered by kind, not by distance: the sandworm is about 16.7 away and comes last,
  // after a large snake about 56 away. Callers that want the nearest must compare distances.
  EXPECT_EQ(list[0].target, WorldTarget(target::SandboxDesertSnake{2}));
  EXPECT_EQ(list[1].target, WorldTarget(target::SandboxLargeSnake{0}));
  EXPECT_EQ(list[2].target, WorldTarget(target::SandboxSandworm{}));
  EXPECT_FLOAT_EQ(list[2].distance, std::hypot(10.0f, 13.4f));
  // Scorpion 0 is slot 6, which is alive but about 128 away. A bad index or a target of the other
  // mode likewise gives a plain "not in reach".
  EXPECT_FALSE(hostile_target_in_reach(w, target::SandboxScorpion{0}).in_reach);
  EXPECT_FALSE(hostile_target_in_reach(w, target::SandboxScorpion{14}).in_reach);  // out of range
  EXPECT_FALSE(hostile_target_in_reach(w, target::Mob{1}).in_reach);               // wrong mode
  EXPECT_TRUE(hostile_target_in_reach(w, target::SandboxSandworm{}).in_reach);
}

TEST(ToggleSelfTarget, RoundTripAndNearestFallback) {
  VectorWorld w = quiet_offline_world();
  w.sidewinders[0].hp = 18;  // about 25 away
  w.sidewinders[3].hp = 18;  // about 21 away
  w.target = target::SandboxDesertSnake{0};
  w.auto_attack = true;

  // The first press stores the hostile target before selecting self and also stops auto-attack.
  // The second press reads the stored one back.
  toggle_self_target(w);
  EXPECT_EQ(w.target, WorldTarget(target::SelfOperator{}));
  EXPECT_EQ(w.recall_target, WorldTarget(target::SandboxDesertSnake{0}));
  EXPECT_FALSE(w.auto_attack);
  toggle_self_target(w);
  EXPECT_EQ(w.target, WorldTarget(target::SandboxDesertSnake{0}));

  // The remembered one has died: the second press picks the nearest.
  toggle_self_target(w);
  // The snake dies only after it has been stored, so the recall target is stale when the second
  // press reads it. Snake 3 is then chosen as the nearest living one, and it replaces the stored
  // target.
  w.sidewinders[0].hp = 0;
  toggle_self_target(w);
  EXPECT_EQ(w.target, WorldTarget(target::SandboxDesertSnake{3}));
  EXPECT_EQ(w.recall_target, w.target);

  // Nothing hostile around: self stays.
  VectorWorld empty = quiet_offline_world();
  toggle_self_target(empty);
  EXPECT_EQ(empty.target, WorldTarget(target::SelfOperator{}));
  // With nothing stored and nothing to fall back on, the press must keep self and not leave the
  // world without a target.
  toggle_self_target(empty);
  EXPECT_EQ(empty.target, WorldTarget(target::SelfOperator{}));
}

TEST(CycleTargetByDistance, FriendlyThingsAndRecall) {
  VectorWorld w = quiet_offline_world();
  w.avatar_x = 10.0f;
  w.avatar_z = -10.0f;  // Kraa'Vek at (8.5, -15), skiffs near (15, 7)
  w.sidewinders[3].hp = 18;
  w.target = target::SandboxDesertSnake{3};
  w.auto_attack = true;
  // Starting from a hostile target, the step goes to the nearest friendly thing, here about 5.2
  // away, and keeps the snake as the recall target. Choosing something friendly also ends
  // auto-attack.
  cycle_target_by_distance(w, false);
  EXPECT_EQ(w.target, WorldTarget(target::KraaVek{}));
  EXPECT_EQ(w.recall_target, WorldTarget(target::SandboxDesertSnake{3}));
  EXPECT_FALSE(w.auto_attack);
  cycle_target_by_distance(w, false);
  EXPECT_EQ(w.target, WorldTarget(target::Skiff{1}));  // (17.4, 6.6) is nearer than slot 0 now

  VectorWorld hall = quiet_offline_world();
  hall.avatar_x = 50.0f;
  hall.avatar_z = 140.0f;
  cycle_target_by_distance(hall, false);
  EXPECT_EQ(hall.target, WorldTarget(target::EmissaryVaelKor{}));
  // A step back from the first pick goes round to the other figure in the hall instead of
  // stopping.
  cycle_target_by_distance(hall, true);
  EXPECT_EQ(hall.target, WorldTarget(target::AsceticVaelThun{}));
}

TEST(TargetPartySlot, SelfMembersAndOutOfRange) {
  VectorWorld w = relay_world();
  add_party_member(w, "op-local", "local_op");
  add_party_member(w, "op-2", "  @Kaz ");
  w.auto_attack = true;
  // Slots count from 1, so 2 is the second member. The alias is trimmed of blanks and its @ before
  // it becomes the target.
  EXPECT_TRUE(target_party_slot(w, 2));
  EXPECT_EQ(w.target, WorldTarget(target::Operator{"Kaz"}));
  EXPECT_FALSE(w.auto_attack);
  // A slot beyond the party returns false and leaves the earlier target in place.
  EXPECT_FALSE(target_party_slot(w, 3));
  EXPECT_EQ(w.target, WorldTarget(target::Operator{"Kaz"}));
  // The member whose id is the local operator's gives the self target, not an operator target with
  // the same alias.
  EXPECT_TRUE(target_party_slot(w, 1));
  EXPECT_EQ(w.target, WorldTarget(target::SelfOperator{}));

  // Without a local id the local operator is recognised by alias.
  w.local_operator_id.reset();
  // The alias is compared without its @ and without regard to case, so this still counts as the
  // local operator and only op-2 is left.
  w.party_members[0].alias = "@LOCAL_OP";
  ASSERT_EQ(other_party_members(w).size(), 1u);
  EXPECT_EQ(other_party_members(w)[0]->operator_id, "op-2");
}

TEST(AutoAttackOff, LineOnlyWhenItWasOn) {
  VectorWorld w = relay_world();
  w.target = target::Mob{1};
  // The target is cleared even when auto-attack was already off. Only the log line depends on it
  // having been on.
  EXPECT_EQ(auto_attack_off(w, false), std::nullopt);
  EXPECT_FALSE(w.target);
  w.target = target::Mob{1};
  w.auto_attack = true;
  EXPECT_EQ(auto_attack_off(w, false), "Auto-attack OFF.");
  EXPECT_FALSE(w.auto_attack);
  w.auto_attack = true;
  EXPECT_EQ(auto_attack_off(w, true), "自動攻撃: OFF");

  w.auto_follow_alias = "Kaz";
  // Reports whether anyone was being followed. The first call ends that, so the second has nothing
  // to stop.
  EXPECT_TRUE(stop_auto_follow(w));
  EXPECT_FALSE(stop_auto_follow(w));
}

}  // namespace
}  // namespace talvo
