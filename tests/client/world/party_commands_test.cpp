// /invite, /follow, /corpse with its placement heights, /consent, /deny and
// /assist, online and offline.
#include "client/world/party_commands.hpp"

#include "action_test_support.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_targeting.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo::test {
namespace {

// [SECTION] Invite and consent

TEST(InviteCommand, NamesTargetsAndModes) {
  struct Case {
    const char* what;
    Link link;
    NameRequest request;
    std::optional<WorldTarget> target;
    bool japanese;
    std::optional<std::string> queued;  // party_invite target
    std::string line;                   // empty: none
  };
  // An alias is cleaned before it is sent, so a target stored as @Wren goes out as Wren. A name of
  // at-signs only cleans to nothing and is dropped without a message, whereas a target that is no
  // operator gets the hint line.
  const Case cases[] = {
      {"named online", Link::Online, NameRequest::named("zed"), std::nullopt, false, "zed", ""},
      {"at-signs only", Link::Online, NameRequest::named("@@"), std::nullopt, false, std::nullopt, ""},
      {"targeted operator", Link::Online, NameRequest::for_target(), target::Operator{"@Wren"}, false, "Wren", ""},
      {"NPC targeted", Link::Online, NameRequest::for_target(), target::KraaVek{}, false, std::nullopt,
       std::string(kInviteHintLine)},
      {"NPC targeted, Japanese", Link::Online, NameRequest::for_target(), target::KraaVek{}, true, std::nullopt,
       std::string(kInviteHintLineJa)},
      {"offline", Link::Offline, NameRequest::named("zed"), std::nullopt, false, std::nullopt,
       std::string(kInviteOfflineLine)},
      {"reconnecting counts as offline", Link::Reconnecting, NameRequest::named("zed"), std::nullopt, false,
       std::nullopt, std::string(kInviteOfflineLine)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case keeps sent messages and chat lines from leaking into the next one.
    ActionRig rig(c.link);
    rig.world.target = c.target;
    WorldActionContext ctx = rig.ctx();
    ctx.japanese = c.japanese;
    invite_command(ctx, c.request);
    if (c.queued) {
      // Asserted rather than expected, because reading sent[0] below needs the element to exist.
      ASSERT_EQ(rig.relay.sent.size(), 1u);
      EXPECT_EQ(std::get<client_msg::PartyInvite>(rig.relay.sent[0]).target_alias, *c.queued);
    } else {
      EXPECT_TRUE(rig.relay.sent.empty());
    }
    // When nothing was written last_line() has to be empty, so this also checks that a sent invite
    // stays silent.
    EXPECT_EQ(rig.last_line(), c.line);
  }
}

// Online, both commands only queue a message and print nothing, leaving the answer to the relay.
// Offline, the confirmation is written locally.
TEST(ConsentCommands, OnlineQueuedOfflineAnswered) {
  ActionRig online(Link::Online);
  WorldActionContext ctx = online.ctx();
  consent_command(ctx, "kes");
  deny_command(ctx, "kes");
  ASSERT_EQ(online.relay.sent.size(), 2u);
  EXPECT_EQ(std::get<client_msg::ConsentCorpse>(online.relay.sent[0]).target_alias, "kes");
  EXPECT_EQ(std::get<client_msg::DenyCorpse>(online.relay.sent[1]).target_alias, "kes");
  EXPECT_TRUE(online.deck.lines.empty());

  ActionRig offline;
  WorldActionContext octx = offline.ctx();
  consent_command(octx, "kes");
  deny_command(octx, "kes");
  EXPECT_EQ(offline.lines(), (std::vector<std::string>{"[SYS] // You have granted kes consent to drag your corpse.",
                                                        "[SYS] // You have revoked kes's consent to drag your corpse."}));
}

// [SECTION] Follow

TEST(FollowCommand, StartsStopsAndRefuses) {
  struct Case {
    const char* what;
    f32 member_distance;
    NameRequest request;
    std::optional<std::string> following_before;
    bool piloting;
    std::string reply;
    std::optional<std::string> following_after;
  };
  // The range is strict: 119.9 is followed, exactly 120 is refused. Naming the member already
  // followed, in any capitals, or giving no name at all, stops following, while another member's
  // name switches over. The reply uses the stored spelling, so typing wren answers Wren.
  const Case cases[] = {
      {"in range by name", 119.9f, NameRequest::named("wren"), std::nullopt, false, "Following Wren.", "Wren"},
      {"exactly 120 is out of range", 120.0f, NameRequest::named("wren"), std::nullopt, false,
       std::string(kFollowOutOfRangeLine), std::nullopt},
      {"not a party member", 10.0f, NameRequest::named("zed"), std::nullopt, false, std::string(kFollowNeedMemberLine),
       std::nullopt},
      {"no name, no target", 10.0f, NameRequest::for_target(), std::nullopt, false, std::string(kFollowNeedMemberLine),
       std::nullopt},
      {"same alias other capitals stops", 10.0f, NameRequest::named("WREN"), "Wren", false, std::string(kFollowOffLine),
       std::nullopt},
      {"no name stops", 10.0f, NameRequest::for_target(), "Wren", false, std::string(kFollowOffLine), std::nullopt},
      {"switches to another member", 10.0f, NameRequest::named("wren"), "Kes", false, "Following Wren.", "Wren"},
      {"mounted", 10.0f, NameRequest::named("wren"), std::nullopt, true, std::string(kFollowMountedLine), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRig rig(Link::Online);
    // With the avatar at the origin and the member on the x axis, the case's distance is simply
    // the member's x coordinate.
    rig.world.avatar_x = 0.0f;
    rig.world.avatar_z = 0.0f;
    add_remote_operator(rig.world, "Wren", c.member_distance, 0.0f);
    // Following needs both entries: the remote operator supplies the position and the party entry
    // the membership. Nobody called zed is in either.
    add_party_member(rig.world, "op-wren", "Wren");
    add_party_member(rig.world, "op-local", "local_op");
    rig.world.auto_follow_alias = c.following_before;
    rig.world.piloting = c.piloting;
    // Seated at the start so that the check below can show that following makes the avatar stand
    // up.
    rig.world.sitting = true;
    WorldActionContext ctx = rig.ctx();
    follow_command(ctx, c.request);
    EXPECT_EQ(rig.last_line(), c.reply);
    EXPECT_EQ(rig.deck.lines.back().kind.tag, ChatLineTag::Reply);
    EXPECT_EQ(rig.world.auto_follow_alias, c.following_after);
    // Checked only when following begins from nothing. The case that switches from Kes to Wren is
    // left out, so it shows only the new alias and the reply.
    if (c.following_after && !c.following_before) {
      EXPECT_FALSE(rig.world.sitting);
      EXPECT_EQ(rig.world.target, WorldTarget{target::Operator{"Wren"}});
    }
  }
}

// The local operator is in the party list like any member, so membership alone must not be enough;
// the refusal is the same line as for a stranger.
TEST(FollowCommand, NeverFollowsOneself) {
  ActionRig rig(Link::Online);
  add_party_member(rig.world, "op-local", "local_op");
  WorldActionContext ctx = rig.ctx();
  follow_command(ctx, NameRequest::named("local_op"));
  EXPECT_EQ(rig.last_line(), kFollowNeedMemberLine);
  EXPECT_FALSE(rig.world.auto_follow_alias);
}

// [SECTION] Corpse

struct HeightCase {
  const char* what;
  f32 x, z;
  bool piloting;
  f32 expected;  // NaN: the avatar's own height; -inf: the coast height
};

TEST(CorpseSummonHeight, RulesInOrder) {
  // Holds the world time still for the whole table, so the height under test and the one from
  // coast_height are taken at the same moment.
  ScopedWorldTime at(1'700'000'000.0);
  // Real heights are finite, so NaN and minus infinity are free to serve as markers for heights
  // that can only be worked out once the avatar has been placed.
  const f32 kAvatar = std::numeric_limits<f32>::quiet_NaN();
  const f32 kCoast = -std::numeric_limits<f32>::infinity();
  // Some rows differ only in what decides between two rules. Piloting does not change the Hall's
  // 22.0. Moving 25 along x from the basin centre raises the height from about -8.24 to -6.0, and
  // moving 4 along x from the pier deck gives the coast height instead of 2.18.
  const HeightCase cases[] = {
      {"the Hall", 50.0f, 150.0f, false, 22.0f},
      {"the Hall while piloting", 50.0f, 150.0f, true, 22.0f},
      {"open sand", 0.0f, 30.0f, false, kAvatar},
      {"the coast", 300.0f, 2400.0f, false, kCoast},
      {"basin centre", -103.0f, 1722.0f, false, -8.2399998f},
      {"basin rim, outside the bowl", -78.0f, 1722.0f, false, -6.0f},
      {"inlet", -150.0f, 1720.0f, false, -6.0f},
      {"pass corridor", 152.97f, 2000.0f, false, 1.8141f},
      {"pier deck standing on it", 440.0f, 2700.0f, false, 2.18f},
      {"foot of the pier ramp", 440.0f, 2636.5f, false, 2.18f},
      {"beside the pier", 444.0f, 2700.0f, false, kCoast},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = make_fixture_world(false);
    w.avatar_x = c.x;
    w.avatar_z = c.z;
    w.piloting = c.piloting;
    const f32 h = corpse_summon_height(w);
    // The marker has to be found with isnan, since NaN compares unequal even to itself.
    if (std::isnan(c.expected)) {
      EXPECT_FLOAT_EQ(h, avatar_height(w));
    } else if (std::isinf(c.expected)) {
      EXPECT_FLOAT_EQ(h, coast_height(c.x, c.z));
    } else {
      EXPECT_NEAR(h, c.expected, 1e-3f);
    }
  }
}

// Sitting behind the pilot counts as being aboard, although piloting is not set. The corpse is put
// 0.6 below the avatar's height.
TEST(CorpseSummonHeight, SkiffOutsideTheHallDropsBelowTheDeck) {
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = 0.0f;
  w.avatar_z = 30.0f;
  w.riding_aft = true;
  w.seat_skiff = 0;
  EXPECT_FLOAT_EQ(corpse_summon_height(w), avatar_height(w) - 0.6f);
}

TEST(CorpseSummonHeight, BelowThePierDeckTheCoastHolds) {
  ScopedWorldTime at(1'700'000'000.0);
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = 440.0f;
  w.avatar_z = 2700.0f;
  // This is the same spot that gives the deck height of 2.18 in the table above; the flag alone
  // changes the result to the coast height.
  w.under_pier_floor = true;
  // Confirms that the avatar really is below the deck, so that the next check exercises that rule
  // and not the one for standing on top.
  ASSERT_LT(avatar_height(w), 1.86f);  // swimming under the deck
  EXPECT_FLOAT_EQ(corpse_summon_height(w), coast_height(440.0f, 2700.0f));
}

TEST(CorpseCommand, OfflineRangeSpacingAndPlacement) {
  ActionRig rig;
  rig.world.avatar_x = 0.0f;
  rig.world.avatar_z = 30.0f;
  add_corpse(rig.world, 1'000'001, "a rat", 1.0f, 30.0f);  // not a player corpse: never chosen
  // The avatar is at x 0 with the same z, so x is the distance: 18.3 is over the limit of 18.0.
  WorldCorpse& mine = add_corpse(rig.world, 1'000'002, "local_op's corpse", 18.3f, 30.0f);
  mine.is_player_corpse = true;
  WorldActionContext ctx = rig.ctx();
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), "That corpse is too far away to summon (18.3m > 18.0m).");

  // Index 1 is the player's corpse because the rat was added first. Exactly 18.0 is accepted, so
  // this limit is inclusive, unlike the one for following.
  rig.world.corpses[1].x = 18.0f;
  // This succeeds straight after the refusal with no clock advance, so a summon that was out of
  // range does not start the wait.
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), "You summon local_op's corpse to your feet.");
  EXPECT_EQ(rig.world.corpses[1].x, 0.0f);
  EXPECT_FLOAT_EQ(rig.world.corpses[1].y, avatar_height(rig.world));
  // A successful summon also makes the corpse the current target.
  EXPECT_EQ(rig.world.target, WorldTarget{target::Corpse{1'000'002}});

  // The spacing is 1.5 s: 1.4 after the summon is too early, and another 0.1 is enough. The
  // refused try in between therefore does not restart the wait.
  rig.clock.advance(1.4);
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), kCorpseWaitLine);
  rig.clock.advance(0.1);
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), "You summon local_op's corpse to your feet.");

  // A last summon 10 s ahead of the clock gives a negative elapsed time, which still has to be
  // answered with the wait line.
  rig.world.last_corpse_summon = rig.clock.monotonic_seconds() + 10.0;  // an instant in the future
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), kCorpseWaitLine);

  // Cleared so that the wait line cannot hide the answer under test. Removing index 1 then leaves
  // only the rat, which does not count as a corpse to summon.
  rig.world.last_corpse_summon.reset();
  rig.world.corpses.erase(rig.world.corpses.begin() + 1);
  corpse_command(ctx);
  EXPECT_EQ(rig.last_line(), kCorpseNoneLine);
}

// Online, neither range nor spacing is judged locally: three requests in a row are all sent. A
// corpse id goes along only if the target is a player corpse; otherwise the field stays empty and
// the choice is left to the relay.
TEST(CorpseCommand, OnlineAsksTheRelay) {
  ActionRig rig(Link::Online);
  add_corpse(rig.world, 5, "local_op's corpse", 1.0f, 1.0f).is_player_corpse = true;
  add_corpse(rig.world, 6, "a rat", 1.0f, 1.0f);
  WorldActionContext ctx = rig.ctx();
  corpse_command(ctx);  // no corpse targeted
  rig.world.target = target::Corpse{6};  // not a player corpse
  corpse_command(ctx);
  rig.world.target = target::Corpse{5};
  corpse_command(ctx);
  ASSERT_EQ(rig.relay.sent.size(), 3u);
  EXPECT_EQ(std::get<client_msg::SummonCorpse>(rig.relay.sent[0]).corpse_id, std::nullopt);
  EXPECT_EQ(std::get<client_msg::SummonCorpse>(rig.relay.sent[1]).corpse_id, std::nullopt);
  EXPECT_EQ(std::get<client_msg::SummonCorpse>(rig.relay.sent[2]).corpse_id, 5u);
  EXPECT_TRUE(rig.deck.lines.empty());
}

// [SECTION] Assist

TEST(AssistCommand, OfflineSubjects) {
  struct Case {
    const char* what;
    std::function<void(ActionRig&)> setup;
    NameRequest request;
    std::optional<WorldTarget> target;
    std::string line;
  };
  // The expected target doubles as a check on refusals, which must leave the selection as it was:
  // the calm sidewinder and the NPC both stay targeted. Creatures get hp 5 so that they count as
  // alive.
  const Case cases[] = {
      {"targeted sidewinder attacking us", [](ActionRig& r) {
         r.world.sidewinders[2].hp = 5;
         r.world.sidewinders[2].aggro = true;
         r.world.target = target::SandboxDesertSnake{2};
       },
       NameRequest::for_target(), target::SelfOperator{}, "Assisting -> local_op."},
      {"targeted sidewinder at peace", [](ActionRig& r) {
         r.world.sidewinders[2].hp = 5;
         r.world.target = target::SandboxDesertSnake{2};
       },
       NameRequest::for_target(), target::SandboxDesertSnake{2}, "Your current target is not engaged in combat."},
      {"self: the scorpion after snakes at peace", [](ActionRig& r) {
         // Creature slot 8 is reported as scorpion 2, so the index in the target is not the slot
         // index.
         r.world.creature_slots[8].hp = 5;
         r.world.creature_slots[8].aggro = true;
         r.world.target = target::SelfOperator{};
       },
       NameRequest::for_target(), target::SandboxScorpion{2}, "Assisting -> a_desert_scorpion."},
      {"self, nobody fighting", [](ActionRig& r) { r.world.target = target::SelfOperator{}; },
       NameRequest::for_target(), target::SelfOperator{}, "That target is not currently engaged in combat."},
      {"night_owl with an aggressive sidewinder 30 m off", [](ActionRig& r) {
         // The snakes are placed relative to the operator's own position, so the offsets are the
         // distances that matter. An aggressive one counts at 30, while the calm one at 40 does
         // not.
         const OperatorPosition p = *operator_position(r.world, "night_owl");
         r.world.sidewinders[4].hp = 5;
         r.world.sidewinders[4].aggro = true;
         r.world.sidewinders[4].x = p.x + 30.0f;
         r.world.sidewinders[4].z = p.z;
         r.world.sidewinders[1].hp = 5;  // at peace and far: no
         r.world.sidewinders[1].x = p.x + 40.0f;
         r.world.sidewinders[1].z = p.z;
       },
       NameRequest::named("NIGHT_OWL"), target::SandboxDesertSnake{4}, "Assisting -> a_desert_snake."},
      {"night_owl, a calm snake within 22 m", [](ActionRig& r) {
         const OperatorPosition p = *operator_position(r.world, "night_owl");
         // A calm snake is accepted here because 21 is inside the 22 limit, with no aggressive one
         // set up to compete with it.
         r.world.sidewinders[0].hp = 5;
         r.world.sidewinders[0].x = p.x + 21.0f;
         r.world.sidewinders[0].z = p.z;
       },
       NameRequest::named("night_owl"), target::SandboxDesertSnake{0}, "Assisting -> a_desert_snake."},
      {"unknown name", [](ActionRig&) {}, NameRequest::named("zed"), std::nullopt,
       "Cannot find that operator in range to /assist."},
      {"no target", [](ActionRig&) {}, NameRequest::for_target(), std::nullopt,
       "Select a group member or combatant first (or use /assist <name>)."},
      {"an NPC", [](ActionRig& r) { r.world.target = target::KraaVek{}; }, NameRequest::for_target(), target::KraaVek{},
       "Your current target is not engaged in combat."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRig rig;
    c.setup(rig);
    rig.world.auto_attack = true;
    std::string shown;
    WorldActionContext ctx = rig.ctx();
    assist_command(ctx, c.request, shown);
    EXPECT_EQ(rig.last_line(), c.line);
    EXPECT_EQ(rig.world.target, c.target);
  }
}

TEST(AssistCommand, RelaySubjects) {
  ActionRig rig(Link::Online);
  RemoteOperator& wren = add_remote_operator(rig.world, "Wren", 10.0f, 0.0f);
  // This id, not the alias, is what ties a mob's target_operator_id to the operator.
  wren.operator_id = "op-wren";
  RelayMob& dead = add_relay_mob(rig.world, 1, MobKind::GiantRat, 3, 10.0f, 1.0f);
  dead.hp = 0;
  RelayMob& far = add_relay_mob(rig.world, 2, MobKind::DesertScorpion, 3, 30.0f, 0.0f);
  far.aggro = true;
  far.target_operator_id = "op-wren";
  RelayMob& near = add_relay_mob(rig.world, 3, MobKind::LargeRat, 3, 12.0f, 0.0f);
  near.aggro = true;
  near.target_operator_id = "op-wren";
  // Mob 1 has no hit points left, so the operator's own choice is useless and the search falls
  // back to mobs attacking her. Mob 3 is 2 away from Wren and mob 2 is 20 away, so 3 is picked.
  wren.combat_target_mob_id = 1;  // died: the nearest aggressive one instead
  std::string shown;
  WorldActionContext ctx = rig.ctx();
  assist_command(ctx, NameRequest::named("wren"), shown);
  EXPECT_EQ(rig.world.target, WorldTarget{target::Mob{3}});
  // The recall target follows along when a creature is picked.
  EXPECT_EQ(rig.world.recall_target, WorldTarget{target::Mob{3}});
  EXPECT_EQ(rig.last_line(), "Assisting -> a_large_rat.");
  EXPECT_EQ(shown, target_display_name(rig.world).value_or("?"));

  for (RemoteOperator& r : rig.world.remote_operators)
    if (r.alias == "Wren") r.combat_target_mob_id = 2;  // alive: its own choice wins
  assist_command(ctx, NameRequest::named("Wren"), shown);
  // Mob 3 is still nearer and still attacking, so this shows that a living combat target takes
  // precedence over distance.
  EXPECT_EQ(rig.world.target, WorldTarget{target::Mob{2}});

  // From the creature to its victim: only the target moves, auto-attack off.
  rig.world.auto_attack = true;
  // With no name given, the subject is the current target, now mob 2, whose victim is Wren.
  assist_command(ctx, NameRequest::for_target(), shown);
  EXPECT_EQ(rig.world.target, WorldTarget{target::Operator{"Wren"}});
  EXPECT_EQ(rig.world.recall_target, WorldTarget{target::Mob{2}});
  EXPECT_FALSE(rig.world.auto_attack);

  rig.world.target = target::Mob{2};
  // Index 1 holds mob 2, as mobs sit in the order they were added. No operator has the id op-gone,
  // so the victim cannot be found.
  rig.world.relay_mobs[1].target_operator_id = "op-gone";
  assist_command(ctx, NameRequest::for_target(), shown);
  EXPECT_EQ(rig.last_line(), "That creature's target is out of range.");
  // The target is not set again here: the failed assist left mob 2 selected, and the next call
  // starts from it. The local operator's id resolves to the self target instead of a remote
  // operator.
  rig.world.relay_mobs[1].target_operator_id = "op-local";
  assist_command(ctx, NameRequest::for_target(), shown);
  EXPECT_EQ(rig.world.target, WorldTarget{target::SelfOperator{}});
  EXPECT_EQ(rig.last_line(), "Assisting -> local_op.");

  assist_command(ctx, NameRequest::named("zed"), shown);
  // An unknown name gets the same answer as it does offline.
  EXPECT_EQ(rig.last_line(), "Cannot find that operator in range to /assist.");
}

}  // namespace
}  // namespace talvo::test
