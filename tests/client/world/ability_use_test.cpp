/*
 * Drives activate_ability through a test rig and checks what comes out: a chat line, a relay
 * request, a cast, or a change to the sheet and world. A use passes a chain of checks, and the
 * first that fails writes its line and stops the rest. The refusal table pins that order by
 * breaking one or two conditions of an otherwise ready operator. The remaining tests cover uses
 * that pass the checks, where the link decides whether the effect is worked out locally or
 * requested from the relay.
 */
#include "client/world/ability_use.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/world_casts.hpp"

namespace talvo {
namespace {

using test::ActionRig;
using test::Link;

// activate_ability takes the ability as a number, and cast_kind stores the same number.
constexpr u8 code(AbilityId a) { return static_cast<u8>(a); }

// A guardian of level 1 standing in the Hall with full endurance.
void ready(ActionRig& rig) {
  rig.sheet.class_id = ClassId::Guardian;
  // Well above the 12 and 16 SRC asked for below, so only a case that lowers it meets the SRC
  // refusal.
  rig.sheet.src = 500;
  rig.world.endurance = 100.0f;
  rig.world.avatar_x = 50.0f;
  rig.world.avatar_z = 140.0f;
  rig.world.target.reset();
  // Every cooldown is cleared, since the recharge check comes first and would hide any later
  // refusal.
  rig.world.ability_cooldowns.fill(0.0f);
}

// One refusal: setup runs after ready(), so it states only what differs from the ready guardian.
// The link is offline unless a case names another.
struct RefusalCase {
  const char* what;
  AbilityId ability;
  std::function<void(ActionRig&)> setup;
  std::string line;
  Link link = Link::Offline;
};

// The order shown is recharge, class, a cast under way, scribing, level, endurance, target, range
// and SRC. A case that breaks two conditions proves which comes first: Mend with both no class and
// a running cooldown reports the cooldown. Revive Spark at level 1 reports the missing scribing,
// and its level only once it is scribed.
TEST(AbilityUse, RefusalsComeInTheirOrder) {
  const RefusalCase cases[] = {
      {"cooldown 0.06", AbilityId::Kick, [](ActionRig& r) { r.world.ability_cooldowns[0] = 0.06f; },
       "Kick is recharging (0.1s remaining)."},
      {"cooldown before class", AbilityId::Mend,
       [](ActionRig& r) { r.sheet.class_id = ClassId::None; r.world.ability_cooldowns[2] = 1.0f; },
       "Mend is recharging (1.0s remaining)."},
      {"no class", AbilityId::Kick, [](ActionRig& r) { r.sheet.class_id = ClassId::None; },
       "Choose your class first."},
      {"explorer taunts", AbilityId::Taunt, [](ActionRig& r) { r.sheet.class_id = ClassId::Explorer; },
       "Your class cannot use that ability."},
      {"class before cast", AbilityId::Mend, [](ActionRig& r) { r.world.cast_kind = 3; },
       "Your class cannot use that ability."},
      {"casting", AbilityId::Kick, [](ActionRig& r) { r.world.cast_kind = 2; }, "You are already casting a spell!"},
      {"not scribed", AbilityId::ReviveSpark, [](ActionRig& r) { r.sheet.class_id = ClassId::Conduit; },
       "[BOOK] // You have not scribed Revive Spark into your Field Book yet."},
      {"level after scribe", AbilityId::ReviveSpark,
       [](ActionRig& r) { r.sheet.class_id = ClassId::Conduit; r.sheet.scribed.insert(4); },
       "Revive Spark requires Level 8."},
      {"own class ability needs no scribing", AbilityId::ReviveSpark,
       [](ActionRig& r) { r.sheet.class_id = ClassId::Conduit; r.sheet.level = 8; },
       "Target a fallen operator's corpse first to cast Revive Spark."},
      {"solar lance skips the class check", AbilityId::SolarLance,
       [](ActionRig& r) { r.sheet.class_id = ClassId::Explorer; },
       "[BOOK] // You have not scribed Solar Lance into your Field Book yet."},
      {"aegis level", AbilityId::AegisHarmonic, [](ActionRig& r) { r.sheet.scribed.insert(11); },
       "Aegis Harmonic requires Level 2."},
      {"exhausted", AbilityId::Kick, [](ActionRig& r) { r.world.endurance = 7.9f; }, "You are too exhausted to Kick!"},
      {"kick without target", AbilityId::Kick, [](ActionRig&) {}, "You must target an enemy to use Kick."},
      {"kick a respawning snake", AbilityId::Kick,
       [](ActionRig& r) { r.world.target = target::SandboxDesertSnake{2}; }, "You must target a living enemy to Kick."},
      {"taunt a dead large snake", AbilityId::Taunt,
       [](ActionRig& r) { r.world.target = target::SandboxLargeSnake{1}; }, "You must target an enemy to use Taunt."},
      {"kick out of reach", AbilityId::Kick,
       [](ActionRig& r) {
         // Alive but 3.81 away along z from the avatar at 140. The killing kick further down lands
         // from 2 away.
         SidewinderSlot& s = r.world.sidewinders[0];
         s.hp = 10;
         s.max_hp = 18;
         s.x = 50.0f;
         s.z = 143.81f;
         r.world.target = target::SandboxDesertSnake{0};
       },
       "Your target is too far away to Kick!"},
      {"mend a sentinel", AbilityId::Mend,
       [](ActionRig& r) { r.sheet.class_id = ClassId::Conduit; r.world.target = target::Sentinel{0}; },
       "You must first select a valid friendly target."},
      {"mend out of range", AbilityId::Mend,
       [](ActionRig& r) {
         r.sheet.class_id = ClassId::Conduit;
         // 165.5 - 140 = 25.5 away, out of Mend's range; the online request below goes through at
         // 10.
         add_remote_operator(r.world, "kay", 50.0f, 165.5f);
         r.world.target = target::Operator{"kay"};
       },
       "Your target is out of range.", Link::Online},
      {"mend without SRC", AbilityId::Mend,
       [](ActionRig& r) {
         r.sheet.class_id = ClassId::Conduit;
         // One short of the 12 needed. The target is the operator itself, so the target and range
         // checks pass and the SRC check is reached.
         r.sheet.src = 11;
         r.world.target = target::SelfOperator{};
       },
       "Insufficient SRC to cast Mend (12 SRC required)."},
      {"bandages needed", AbilityId::BindWound, [](ActionRig& r) { r.sheet.class_id = ClassId::None; },
       "You do not have any Synth-Bandages to bind wounds."},
      {"bandage while attacking", AbilityId::BindWound,
       [](ActionRig& r) {
         r.sheet.general[4] = test::catalog_item("synth_bandages", 2);
         r.world.auto_attack = true;
       },
       "You cannot bind wounds with Synth-Bandages while attacking!"},
      {"bandage at half", AbilityId::BindWound,
       [](ActionRig& r) {
         r.sheet.general[4] = test::catalog_item("synth_bandages", 2);
         // 20 of 40 is exactly half, and that is already refused; 17 of 40 is still healed in the
         // bandage test below.
         r.sheet.max_hp = 40;
         r.sheet.hp = 20;
       },
       "Synth-Bandages can only bind wounds up to 50% Max HP."},
      {"bandage while reconnecting", AbilityId::BindWound,
       [](ActionRig& r) { r.sheet.general[4] = test::catalog_item("synth_bandages", 2); },
       std::string(RECONNECTING_REFUSAL_TEXT), Link::Reconnecting},
      {"solar lance without SRC", AbilityId::SolarLance,
       [](ActionRig& r) { r.sheet.scribed.insert(10); r.sheet.src = 15; },
       "Insufficient SRC to cast Solar Lance (16 SRC required)."},
      {"solar lance offline needs a living foe", AbilityId::SolarLance,
       [](ActionRig& r) { r.sheet.scribed.insert(10); },
       "You must target a living enemy within range to cast Solar Lance."},
      {"online kick needs a relay creature", AbilityId::Kick,
       [](ActionRig& r) { r.world.target = target::SandboxDesertSnake{0}; }, "You must target an enemy to use Kick.",
       Link::Online},
  };
  for (const RefusalCase& c : cases) {
    // A fresh rig for each case, so no target, cooldown or log line carries over.
    ActionRig rig(c.link);
    ready(rig);
    c.setup(rig);
    // Copied after setup, so the comparison below sees only what the refused use itself changed.
    const OperatorSheet sheet_before = rig.sheet;
    auto ctx = rig.ctx();
    activate_ability(ctx, code(c.ability));
    // A refusal writes one line and goes no further; a second line would mean that a later check
    // also ran.
    ASSERT_EQ(rig.deck.lines.size(), 1u) << c.what;
    EXPECT_EQ(rig.last_line(), c.line) << c.what;
    // Matters for the online cases: a use refused on this side must not reach the relay as well.
    EXPECT_TRUE(rig.relay.sent.empty()) << c.what;
    EXPECT_EQ(rig.sheet.hp, sheet_before.hp) << c.what;
    EXPECT_EQ(rig.sheet.src, sheet_before.src) << c.what;
  }
}

TEST(AbilityUse, CooldownGraceOfFiveHundredths) {
  ActionRig rig;
  ready(rig);
  // The Taunt slot. At 0.05 the use goes on to the target check, while the table above refuses
  // 0.06, so the two cases close in on the limit.
  rig.world.ability_cooldowns[1] = 0.05f;
  auto ctx = rig.ctx();
  activate_ability(ctx, code(AbilityId::Taunt));
  EXPECT_EQ(rig.last_line(), "You must target an enemy to use Taunt.");
}

// Offline, a spell does not take effect at once: it records the ability as the current cast and
// leaves the rest to the cast's own progress. Casting also stands the operator up and calls the
// move sync hook.
TEST(AbilityUse, OfflineSpellBeginsACast) {
  ActionRig rig;
  ready(rig);
  rig.sheet.class_id = ClassId::Conduit;
  rig.world.target = target::SelfOperator{};
  rig.world.sitting = true;
  bool synced = false;
  auto ctx = rig.ctx();
  // The hook is set on this context alone, since ctx() builds a new one with its own hooks on each
  // call.
  ctx.hooks.force_move_sync = [&] { synced = true; };
  activate_ability(ctx, code(AbilityId::Mend));
  EXPECT_EQ(rig.world.cast_kind, code(AbilityId::Mend));
  EXPECT_TRUE(rig.world.cast_on_self);
  EXPECT_FALSE(rig.world.sitting);
  EXPECT_TRUE(synced);
  EXPECT_EQ(rig.last_line(), "You begin casting Mend...");
  EXPECT_EQ(rig.sounds.back().sound_kind, static_cast<u8>(SoundKind::CastBegin));
}

// Online, a use that passes the local checks becomes a single relay message. It names its target
// by alias for an operator and by id for a mob, with the fields that do not apply left empty.
TEST(AbilityUse, OnlineRequests) {
  struct Case {
    const char* what;
    AbilityId ability;
    std::function<void(ActionRig&)> setup;
    ClientWsMsg expected;
  };
  const Case cases[] = {
      {"mend an operator", AbilityId::Mend,
       [](ActionRig& r) {
         r.sheet.class_id = ClassId::Conduit;
         add_remote_operator(r.world, "kay", 50.0f, 150.0f);
         r.world.target = target::Operator{"kay"};
       },
       client_msg::UseAbility{AbilityId::Mend, false, "kay", std::nullopt, std::nullopt}},
      {"taunt without range check", AbilityId::Taunt,
       [](ActionRig& r) {
         // 30 away along z, and still sent: Taunt leaves its range unjudged here.
         add_relay_mob(r.world, 77, MobKind::GiantRat, 3, 50.0f, 170.0f);
         r.world.target = target::Mob{77};
       },
       client_msg::UseAbility{AbilityId::Taunt, false, std::nullopt, 77u, std::nullopt}},
      {"kick reaches a sandworm at 7", AbilityId::Kick,
       [](ActionRig& r) {
         // 7 away, well beyond the 3.81 at which a snake is refused, so Kick's reach depends on
         // the creature.
         add_relay_mob(r.world, 9, MobKind::AncientSandworm, 60, 50.0f, 147.0f).sandworm_phase =
             SandwormPhase::ApexLoom;
         r.world.target = target::Mob{9};
       },
       client_msg::UseAbility{AbilityId::Kick, false, std::nullopt, 9u, std::nullopt}},
      {"sense heading", AbilityId::SenseHeading, [](ActionRig& r) { r.sheet.class_id = ClassId::None; },
       client_msg::UseAbility{AbilityId::SenseHeading, true, std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    ActionRig rig(Link::Online);
    ready(rig);
    c.setup(rig);
    auto ctx = rig.ctx();
    activate_ability(ctx, code(c.ability));
    // The last chat line is printed on failure, because a refusal there tells why nothing was
    // sent.
    ASSERT_EQ(rig.relay.sent.size(), 1u) << c.what << ": " << rig.last_line();
    EXPECT_EQ(rig.relay.sent[0], c.expected) << c.what;
  }
}

// Online, Bind Wound is the inventory's own bandage request: it leaves with
// the record of requests in flight, never beside it.
TEST(AbilityUse, OnlineBindWoundIsTheInventorysBandageRequest) {
  ActionRig rig(Link::Online);
  ready(rig);
  rig.sheet.general[2] = test::catalog_item("reinforced_field_pack");
  // The bag needs its slots before one is filled. The bandages lie in slot 4 of the pack carried
  // in general slot 2, which gives the place {2, 4} expected below.
  rig.sheet.bags[2].resize(6);
  rig.sheet.bags[2][4] = test::catalog_item("synth_bandages", 1);
  auto ctx = rig.ctx();
  activate_ability(ctx, code(AbilityId::BindWound));
  // The use only records the request as pending on the sheet; nothing is pushed to the relay by
  // this call.
  EXPECT_TRUE(rig.relay.sent.empty());
  EXPECT_EQ(rig.sheet.pending_bandage, (InventoryPlace{2, 4}));
}

TEST(AbilityUse, BandageHealsUpToHalf) {
  ActionRig rig;
  ready(rig);
  rig.sheet.general[1] = test::catalog_item("synth_bandages", 2);
  rig.sheet.max_hp = 40;
  rig.sheet.hp = 17;
  // Skill 30 is held to 10 here, and the division drops the remainder: 10 / 6 + 6 = 7. From 17
  // that would reach 24, but half of 40 is 20, so 3 points are healed and the log line gives those
  // 3.
  rig.sheet.skills.bind_wound = 30;
  auto ctx = rig.ctx();
  activate_ability(ctx, code(AbilityId::BindWound));
  EXPECT_EQ(rig.sheet.hp, 20) << "min(30, 10, 200) / 6 + 6 = 7, capped at half";
  EXPECT_EQ(rig.sheet.general[1]->count, 1u);
  EXPECT_EQ(rig.world.ability_cooldowns[6], 4.0f);
  EXPECT_EQ(rig.lines()[0], "You bind your wounds with Synth-Bandages (+3 HP).");
}

TEST(AbilityUse, KillingKickWritesTheSlainLineBeforeTheExperience) {
  // The rig owns the scripted source, so the reference taken from it below is valid only while the
  // rig lives. Draws come out in the order they are pushed, so a change in the order of rolls
  // inside the kick breaks this test.
  ActionRig rig(Link::Offline, std::make_unique<ScriptedRandom>());
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  ready(rig);
  // The 2 points from the kill make 21, enough to bring the level line after the slain line.
  rig.sheet.xp = 19;
  rig.sheet.skills.kick = 1;
  SidewinderSlot& s = rig.world.sidewinders[0];
  s.hp = 1;
  s.max_hp = 18;
  s.x = 50.0f;
  s.z = 142.0f;
  rig.world.target = target::SandboxDesertSnake{0};
  // the blow lands for 1; the practice roll fails; coins 3, no drops.
  scripted.push_u(0.0).push_d(1).push_u(0.999).push_d(1).push_u(0.99).push_u(0.99);
  auto ctx = rig.ctx();
  activate_ability(ctx, code(AbilityId::Kick));
  const auto lines = rig.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[COMBAT] // You kick a_desert_snake for 1 damage! (0/18 HP)");
  EXPECT_EQ(lines[1], "[COMBAT] // a_desert_snake has been slain! (+2 XP)");
  EXPECT_TRUE(lines[2].starts_with("[COMBAT] // DING!"));
  EXPECT_EQ(s.respawn_timer, 25.0f);
  EXPECT_EQ(rig.world.ability_cooldowns[0], 8.0f);
  // A kick costs 8 endurance, which is why 7.9 is refused as too exhausted.
  EXPECT_EQ(rig.world.endurance, 92.0f);
}

// Headings are radians, 0 at north and growing towards east. The nearest eighth of a turn wins:
// 6.2 / 0.785 = 7.9 rounds to 8, which wraps round to North.
TEST(AbilityUse, CompassWords) {
  struct Case {
    f32 heading;
    std::string_view word;
  };
  for (const Case c : {Case{0.0f, "North"}, Case{0.785f, "NorthEast"}, Case{1.5708f, "East"}, Case{3.1416f, "South"},
                       Case{4.71f, "West"}, Case{6.2f, "North"}}) {
    EXPECT_EQ(compass_word(c.heading), c.word) << c.heading;
  }
}

}  // namespace
}  // namespace talvo
