// /con: who is considered, at what level and with what demeanour; the
// fixed sentences of targets without a level; dead and missing targets.
#include "client/world/world_commands.hpp"

#include "action_test_support.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo::test {
namespace {

struct ConsiderCase {
  const char* what;
  Link link;
  // Runs on a new rig before the command and sets the target along with the records the case
  // needs.
  std::function<void(ActionRig&)> setup;
  std::string text;  // the whole line
  u8 tone;
};

// For targets with a level the sentence joins name, demeanour and a verdict on the level
// difference, and the tone follows the verdict: 4 for an even fight, 5 for an operator two levels
// above, 6 for a deadly target. Corpses get tone 0, while ground items and skiffs get 4.
TEST(ConsiderTarget, NamesLevelsAndDemeanours) {
  const ConsiderCase cases[] = {
      {"self at own level", Link::Offline, [](ActionRig& r) { r.world.target = target::SelfOperator{}; },
       "local_op regards you amiably -- looks like an even fight.", 4},
      {"level 10 creature at level 10", Link::Offline,
       [](ActionRig& r) {
         r.sheet.level = 10;
         // Scorpion 1 lives in creature slot 7, since the scorpions begin at slot 6. Starting from
         // a default slot leaves only the hit points and level set here to matter.
         r.world.creature_slots[7] = CreatureSlot{};
         // The scorpion needs hit points to be considered, because a dead one is treated as no
         // target.
         r.world.creature_slots[7].hp = 5;
         r.world.creature_slots[7].level = 10;
         r.world.target = target::SandboxScorpion{1};
       },
       "a_desert_scorpion scowls at you, ready to attack -- looks like an even fight.", 4},
      {"sidewinder is always level 1", Link::Offline,
       [](ActionRig& r) {
         // No level is set: a sidewinder counts as level 1, and the untouched sheet comes out as
         // an even match for it.
         r.world.sidewinders[3].hp = 4;
         r.world.target = target::SandboxDesertSnake{3};
       },
       "a_desert_snake scowls at you, ready to attack -- looks like an even fight.", 4},
      {"Emissary apprehensive below standing 100", Link::Offline,
       [](ActionRig& r) {
         // This case and the next take the values on either side of the limit: 99 gives the
         // apprehensive look, 100 the indifferent one.
         r.world.veskar_standing = 99;
         r.world.target = target::EmissaryVaelKor{};
       },
       "Emissary Vael'Kor looks your way apprehensively -- what would you like your tombstone to say?", 6},
      {"Ascetic indifferent from standing 100", Link::Offline,
       [](ActionRig& r) {
         r.world.veskar_standing = 100;
         r.world.target = target::AsceticVaelThun{};
       },
       "Ascetic Vael'Thun regards you indifferently -- what would you like your tombstone to say?", 6},
      {"operator online: its level, alias cleaned", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 5;
         // The alias keeps its @ in both the record and the target, and only the printed name
         // drops it. Level 7 against our 5 gives the verdict for a stronger opponent.
         add_remote_operator(r.world, "@Wren", 1.0f, 1.0f).level = 7;
         r.world.target = target::Operator{"@Wren"};
       },
       "Wren regards you amiably -- it would probably defeat you, but...", 5},
      {"operator offline counts as level 1", Link::Offline,
       [](ActionRig& r) {
         // No operator record is added, so there is no level to look up and 1 is assumed, which
         // matches our own.
         r.sheet.level = 1;
         r.world.target = target::Operator{"night_owl"};
       },
       "night_owl regards you amiably -- looks like an even fight.", 4},
      {"passive relay mob at peace", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 3;
         // Without aggro a giant rat is indifferent. The three cases after this one vary only the
         // aggro flag and the operator it is aimed at.
         add_relay_mob(r.world, 9, MobKind::GiantRat, 3, 2.0f, 2.0f);
         r.world.target = target::Mob{9};
       },
       "a_giant_rat regards you indifferently -- looks like an even fight.", 4},
      {"passive relay mob busy with someone else", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 3;
         RelayMob& m = add_relay_mob(r.world, 9, MobKind::GiantRat, 3, 2.0f, 2.0f);
         // Aggro alone does not bring a scowl. It is aimed at another operator here, so toward us
         // the rat stays indifferent.
         m.aggro = true;
         m.target_operator_id = "op-other";
         r.world.target = target::Mob{9};
       },
       "a_giant_rat regards you indifferently -- looks like an even fight.", 4},
      {"passive relay mob attacking us", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 3;
         RelayMob& m = add_relay_mob(r.world, 9, MobKind::GiantRat, 3, 2.0f, 2.0f);
         m.aggro = true;
         // The same state aimed at the local operator's id makes the rat a threat to us.
         m.target_operator_id = "op-local";
         r.world.target = target::Mob{9};
       },
       "a_giant_rat scowls at you, ready to attack -- looks like an even fight.", 4},
      {"aggressive passive mob without a target", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 3;
         // With no target id the aggro cannot be put down to someone else, so it counts as
         // directed at us.
         add_relay_mob(r.world, 9, MobKind::GiantRat, 3, 2.0f, 2.0f).aggro = true;
         r.world.target = target::Mob{9};
       },
       "a_giant_rat scowls at you, ready to attack -- looks like an even fight.", 4},
      {"hostile kind at peace still scowls", Link::Online,
       [](ActionRig& r) {
         r.sheet.level = 3;
         // Neither aggro nor a target is set here; the kind of mob is enough for the scowl.
         add_relay_mob(r.world, 9, MobKind::DesertScorpion, 3, 2.0f, 2.0f);
         r.world.target = target::Mob{9};
       },
       "a_desert_scorpion scowls at you, ready to attack -- looks like an even fight.", 4},
      {"creature corpse", Link::Offline,
       [](ActionRig& r) {
         add_corpse(r.world, 1'000'001, "a_giant_rat's corpse", 1.0f, 1.0f);
         r.world.target = target::Corpse{1'000'001};
       },
       "a_giant_rat's corpse lies motionless upon the sand.", 0},
      {"operator corpse awaiting recovery", Link::Offline,
       [](ActionRig& r) {
         // Creature and operator corpses share one list, and this flag selects the sentence about
         // recovery.
         add_corpse(r.world, 7, "Kes's corpse", 1.0f, 1.0f).is_player_corpse = true;
         r.world.target = target::Corpse{7};
       },
       "Kes's corpse lies motionless awaiting recovery.", 0},
      {"operator corpse resurrected", Link::Offline,
       [](ActionRig& r) {
         WorldCorpse& c = add_corpse(r.world, 7, "Kes's corpse", 1.0f, 1.0f);
         c.is_player_corpse = true;
         // With the operator flag also set, this replaces the recovery wording by the note that it
         // has already happened.
         c.rezzed = true;
         r.world.target = target::Corpse{7};
       },
       "Kes's corpse lies motionless (already resurrected).", 0},
      {"ground item unknown to the catalog", Link::Offline,
       [](ActionRig& r) {
         // The catalog has no name for this key, so the key itself is printed as it stands.
         add_ground_item(r.world, 2'000'001, "mystery_key", 1.0f, 1.0f);
         r.world.target = target::GroundItem{2'000'001};
       },
       "mystery_key rests unclaimed upon the ground.", 4},
      {"tandem skiff", Link::Offline, [](ActionRig& r) { r.world.target = target::Skiff{2}; },
       "SAND_SKIFF // MK-II TANDEM hovers quietly above the sand.", 4},
      {"single skiff", Link::Offline, [](ActionRig& r) { r.world.target = target::Skiff{0}; },
       "SAND_SKIFF // MK-I hovers quietly above the sand.", 4},
  };
  for (const ConsiderCase& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRig rig(c.link);
    c.setup(rig);
    // Made after the setup, so the command works on the prepared state. Each case has its own rig,
    // which keeps leftovers of one case out of the next.
    WorldActionContext ctx = rig.ctx();
    consider_target(ctx);
    // Stops the test when nothing was printed, since back() on an empty list is undefined.
    ASSERT_FALSE(rig.deck.lines.empty());
    const ChatLine& line = rig.deck.lines.back();
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.kind.tag, ChatLineTag::Toned);
    EXPECT_EQ(line.kind.tone, c.tone);
    // The line is narration and not speech, so it carries no sender.
    EXPECT_FALSE(line.sender.has_value());
  }
}

// A target that is dead, hidden or gone is answered like no target at all, with the same hint
// tagged System instead of Toned.
TEST(ConsiderTarget, NothingAliveToConsider) {
  const std::pair<const char*, std::function<void(ActionRig&)>> cases[] = {
      {"no target", [](ActionRig&) {}},
      {"dead scorpion", [](ActionRig& r) { r.world.target = target::SandboxScorpion{0}; }},
      {"respawning sidewinder",
       [](ActionRig& r) {
         r.world.sidewinders[1].hp = 3;
         // Hit points alone do not make the sidewinder alive: a running respawn timer still rules
         // it out.
         r.world.sidewinders[1].respawn_timer = 2.0f;
         r.world.target = target::SandboxDesertSnake{1};
       }},
      {"buried sandworm",
       [](ActionRig& r) {
         r.world.worm_hp = 100;
         // The worm has hit points too, but while it stalks it is under the sand and cannot be
         // considered.
         r.world.worm_phase = WormPhase::Stalking;
         r.world.target = target::SandboxSandworm{};
       }},
      {"vanished corpse", [](ActionRig& r) { r.world.target = target::Corpse{42}; }},
      {"vanished mob", [](ActionRig& r) { r.world.target = target::Mob{42}; }},
  };
  for (const auto& [what, setup] : cases) {
    SCOPED_TRACE(what);
    ActionRig rig;
    setup(rig);
    WorldActionContext ctx = rig.ctx();
    consider_target(ctx);
    EXPECT_EQ(rig.last_line(), "Select a target first (Tab or click) to consider.");
    EXPECT_EQ(rig.deck.lines.back().kind.tag, ChatLineTag::System);
  }
}

TEST(ConsiderTarget, SurfacedSandwormIsDeadly) {
  ActionRig rig;
  rig.world.worm_hp = 100;
  // The hit points equal those of the buried worm above, so the breaching phase alone makes it a
  // valid target. The deadly verdict comes without a level being set here.
  rig.world.worm_phase = WormPhase::Breaching;
  rig.world.target = target::SandboxSandworm{};
  WorldActionContext ctx = rig.ctx();
  consider_target(ctx);
  EXPECT_EQ(rig.last_line(), "an_ancient_sandworm scowls at you, ready to attack -- what would you like your tombstone to say?");
  EXPECT_EQ(rig.deck.lines.back().kind.tone, 6);
}

}  // namespace
}  // namespace talvo::test
