/*
 * Feeds world events to apply_world_event and checks what they leave in the sheet, the world, the
 * chat lines, the sounds and the relay. A test builds an ActionRig, arranges rig.sheet and
 * rig.world, then applies events through the context from rig.ctx(). The context works on the rig
 * itself, so results are read back from the rig, and a later event in the same test starts from
 * what the earlier one left. Where a test must control chance, it gives the rig a ScriptedRandom
 * and queues the draws before the event that uses them. The last test joins melee, looting and
 * death on a single rig.
 */
#include "client/world/world_events.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/sandbox_melee.hpp"
#include "client/world/world_looting.hpp"
#include "proto/levels.hpp"

namespace talvo {
namespace {

using test::ActionRig;
using test::Link;

// Compares whole lines: a line that merely contains the text does not count.
bool has_line(const ActionRig& rig, std::string_view text) {
  const auto lines = rig.lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Counting by prefix leaves out the part of a line that varies, such as the maximum HP at the end
// of the level-up line.
std::size_t count_prefix(const ActionRig& rig, std::string_view prefix) {
  const auto lines = rig.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// [SECTION] Experience

TEST(WorldEvents, ExperienceAcrossSeveralLevelsDingsOnce) {
  ActionRig rig;
  auto ctx = rig.ctx();
  // LEVEL_TOTALS is indexed by level, so a gain of entry 5 puts a fresh sheet exactly on the
  // threshold of level 5. The levels passed on the way must not write lines or play sounds of
  // their own.
  apply_world_event(ctx, world_event::XpGain{static_cast<u32>(LEVEL_TOTALS[5])});
  EXPECT_EQ(rig.sheet.level, 5);
  EXPECT_EQ(count_prefix(rig, "[COMBAT] // DING!"), 1u);
  // max_hp is read after the event, so the line has to carry the new maximum and not the one from
  // before the level-up.
  EXPECT_EQ(rig.last_line(), fmt::format("[COMBAT] // DING! You have reached Level 5! (MAX HP: {})", rig.sheet.max_hp));
  EXPECT_EQ(rig.sheet.hp, rig.sheet.max_hp) << "HP rises with its maximum";
  EXPECT_TRUE(rig.sheet.sync_needed);
  ASSERT_EQ(rig.sounds.size(), 1u);
  EXPECT_EQ(rig.sounds[0].sound_kind, static_cast<u8>(SoundKind::LevelUp));
}

TEST(WorldEvents, ExperienceWithoutALevelWritesNothing) {
  struct Case {
    i32 level;
    u64 xp;
    u32 amount;
    u64 total;
  };
  // Three ways to gain without a level: 5 points fall short of the 20 that level 2 needs; at level
  // 60 the total runs on past XP_CAP; and near the top of u64 the sum saturates. UINT64_MAX - 3
  // plus 10 would wrap round to 6 if it were added plainly.
  for (const Case c : {Case{1, 0, 5, 5}, Case{60, XP_CAP, 1000, XP_CAP + 1000},
                       Case{60, UINT64_MAX - 3, 10, UINT64_MAX}}) {
    ActionRig rig;
    rig.sheet.level = c.level;
    rig.sheet.xp = c.xp;
    auto ctx = rig.ctx();
    apply_world_event(ctx, world_event::XpGain{c.amount});
    EXPECT_EQ(rig.sheet.xp, c.total);
    EXPECT_EQ(rig.sheet.level, c.level);
    EXPECT_TRUE(rig.deck.lines.empty());
  }
}

TEST(WorldEvents, JapaneseDing) {
  ActionRig rig;
  auto ctx = rig.ctx();
  // The language is chosen on the context, so it has to be set before the event is applied.
  ctx.japanese = true;
  apply_world_event(ctx, world_event::XpGain{20});
  EXPECT_EQ(rig.last_line(), fmt::format("[戦闘] // レベルアップ！ LVL 2 に到達しました！ (最大HP: {})", rig.sheet.max_hp));
}

// [SECTION] Damage and death

TEST(WorldEvents, ZeroDamageAtZeroHpStillKills) {
  ActionRig rig;
  rig.sheet.hp = 0;
  // Starts away from the respawn point so that the move there can be seen.
  rig.world.avatar_x = 300.0f;
  auto ctx = rig.ctx();
  // Death depends on the HP left after the hit, not on the size of the hit: 0 - 0 is still 0, so
  // the player dies, leaves a corpse and comes back with full HP.
  apply_world_event(ctx, world_event::PlayerDamaged{0});
  EXPECT_TRUE(rig.sounds.empty()) << "no damage cue for 0";
  EXPECT_EQ(rig.world.avatar_x, RESPAWN_X);
  EXPECT_EQ(rig.sheet.hp, rig.sheet.max_hp);
  ASSERT_EQ(rig.world.corpses.size(), 1u);
  EXPECT_TRUE(rig.world.corpses[0].is_player_corpse);
}

TEST(WorldEvents, DeathRunsOnlyInTheSandbox) {
  // Reconnecting is tested beside Online because a link that is down for a moment must not start
  // the local death rules either.
  for (const Link link : {Link::Online, Link::Reconnecting}) {
    ActionRig rig(link);
    rig.sheet.hp = 5;
    rig.sheet.coins = 40;
    rig.sheet.general[2] = test::catalog_item("mirage_carp");
    rig.world.avatar_x = 300.0f;
    auto ctx = rig.ctx();
    // 9 damage against 5 HP stops at 0 and does not go negative. The coins, the bag, the corpses
    // and the position stay as they were.
    apply_world_event(ctx, world_event::PlayerDamaged{9});
    EXPECT_EQ(rig.sheet.hp, 0);
    EXPECT_EQ(rig.sheet.coins, 40);
    EXPECT_TRUE(rig.sheet.general[2].has_value());
    EXPECT_TRUE(rig.world.corpses.empty());
    EXPECT_EQ(rig.world.avatar_x, 300.0f);
  }
}

TEST(WorldEvents, ConcentrationCheckOnlyOfflineWhileCasting) {
  ActionRig rig(Link::Offline, std::make_unique<ScriptedRandom>());
  // The rig owns the generator, and this reference only reaches back into it to queue draws. The
  // cast holds because the rig was built with a ScriptedRandom one line above.
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  rig.sheet.hp = 100;
  rig.world.cast_kind = static_cast<u8>(AbilityId::Mend);
  scripted.push_u(0.99);  // the check fails
  auto ctx = rig.ctx();
  apply_world_event(ctx, world_event::PlayerDamaged{3});
  EXPECT_EQ(rig.world.cast_kind, NO_CAST);
  EXPECT_EQ(rig.last_line(), "Your spell is interrupted!");
  EXPECT_EQ(rig.sheet.hp, 97);
  // An empty queue proves that the check really drew the 0.99, so the interruption did not come
  // about without a roll.
  EXPECT_TRUE(scripted.exhausted());

  ActionRig online(Link::Online, std::make_unique<ScriptedRandom>());
  online.sheet.hp = 100;
  online.world.cast_kind = static_cast<u8>(AbilityId::Mend);
  auto octx = online.ctx();
  apply_world_event(octx, world_event::PlayerDamaged{3});  // would abort on a draw
  EXPECT_EQ(online.world.cast_kind, static_cast<u8>(AbilityId::Mend));
}

// [SECTION] Skills, heals, casts

TEST(WorldEvents, SetSkillCapsTheStoreButShowsTheValue) {
  struct Case {
    SkillId skill;
    u32 value;
    u32 stored;
  };
  // The store is held between a floor of 1 and a cap that differs by skill: 250 becomes 200 for
  // Kick but 235 for Meditation, and 0 becomes 1.
  for (const Case c : {Case{SkillId::Kick, 250, 200}, Case{SkillId::Meditation, 250, 235},
                       Case{SkillId::Fishing, 0, 1}, Case{SkillId::SenseHeading, 0, 1}}) {
    ActionRig rig;
    auto ctx = rig.ctx();
    apply_world_event(ctx, world_event::SetSkill{static_cast<u8>(c.skill), c.value});
    EXPECT_EQ(skill_value(rig.sheet.skills, c.skill), c.stored);
    // The line is built from the value in the event, so a Kick of 250 reads as 250 although 200 is
    // stored.
    EXPECT_EQ(rig.last_line(), skill_up_text(c.skill, c.value));
    EXPECT_EQ(rig.deck.lines.back().kind.tag, ChatLineTag::Highlight);
    // fishing_skill repeats skills.fishing with a floor of 1. The two must agree after any of
    // these cases, including those that set another skill.
    EXPECT_EQ(rig.sheet.fishing_skill, std::max<u32>(rig.sheet.skills.fishing, 1));
  }
}

TEST(WorldEvents, HealWearsTheWardDown) {
  ActionRig rig;
  rig.sheet.hp = 1;
  rig.sheet.ward_active = true;
  rig.sheet.ward_hp = 9;
  rig.sheet.ward_secs = 6;
  // The ward fields were set by hand, so the values derived from the sheet are brought up to date
  // before the heal relies on max_hp.
  recompute_vitals(rig.sheet);
  auto ctx = rig.ctx();
  // The first heal gives its 2 HP, 1 to 3, and also shortens the ward from 6 seconds to 3.
  apply_world_event(ctx, world_event::HealHp{2});
  EXPECT_EQ(rig.sheet.hp, 3);
  EXPECT_EQ(rig.sheet.ward_secs, 3u);
  // The second heal uses up the ward. Its bonus leaves the maximum with it, so HP must end at the
  // maximum without the ward, however large the heal was.
  apply_world_event(ctx, world_event::HealHp{1000});
  EXPECT_FALSE(rig.sheet.ward_active);
  EXPECT_EQ(rig.sheet.hp, rig.sheet.max_hp);
  EXPECT_EQ(rig.last_line(), "Your Phase Ward fades away.");
}

TEST(WorldEvents, PhaseWardRecastAddsOnlyTheBonusDifference) {
  ActionRig rig;
  rig.sheet.level = 4;
  rig.sheet.class_id = ClassId::Conduit;
  recompute_vitals(rig.sheet);
  rig.sheet.hp = 10;
  rig.sheet.src = 100;
  auto ctx = rig.ctx();
  // The ward raises current HP along with the maximum: at level 4 the bonus is 3 * 4 + 6 = 18,
  // which takes HP from 10 to 28.
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::PhaseWard), true, std::nullopt});
  EXPECT_EQ(rig.sheet.hp, 10 + 18) << "3k + 6 at level 4";
  EXPECT_EQ(rig.sheet.max_hp, compute_max_hp(rig.sheet));
  EXPECT_EQ(rig.last_line(), "Phase Ward shimmers around you (+12 AC, +18 Max HP for 15m).");
  rig.sheet.level = 6;  // a stronger ward over the live one
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::PhaseWard), true, std::nullopt});
  // At level 6 the bonus is 3 * 6 + 6 = 24, but 18 of it is already in place, so only 6 is added
  // and HP goes from 28 to 34. Adding the full bonus on each cast would let recasting serve as a
  // heal.
  EXPECT_EQ(rig.sheet.hp, 28 + (24 - 18));
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::PhaseWard), true, std::nullopt});
  EXPECT_EQ(rig.sheet.hp, 34) << "the same ward again adds nothing";
  EXPECT_EQ(rig.world.ability_cooldowns[3], 6.0f);
}

TEST(WorldEvents, MendOnAnotherOperatorOnlyWritesTheLine) {
  ActionRig rig(Link::Offline, std::make_unique<ScriptedRandom>());
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  rig.sheet.class_id = ClassId::Guardian;  // no channeling practice
  rig.sheet.hp = 5;
  rig.sheet.src = 30;
  // Fixes the die so that the healed amount in the line can be compared exactly.
  scripted.push_d(3);
  auto ctx = rig.ctx();
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::Mend), false, std::string("kay")});
  // The heal belongs to the named operator, so the caster's own HP stays at 5 while the caster
  // still pays: 30 - 12 = 18.
  EXPECT_EQ(rig.sheet.hp, 5);
  EXPECT_EQ(rig.sheet.src, 18) << "12 below level 5";
  EXPECT_EQ(rig.last_line(), "You channel Mend into kay, restoring 12 HP.");
  ASSERT_FALSE(rig.sounds.empty());
  EXPECT_EQ(rig.sounds.back().sound_kind, static_cast<u8>(SoundKind::SpellRelease));
}

TEST(WorldEvents, SolarLanceKillGivesLootAndExperience) {
  ActionRig rig;
  rig.sheet.level = 2;
  rig.sheet.src = 50;
  SidewinderSlot& s = rig.world.sidewinders[1];
  s.hp = 5;
  s.max_hp = 18;
  // The cast finds the creature through world.target; the text "hostile" in the event does not say
  // which slot is meant.
  rig.world.target = target::SandboxDesertSnake{1};
  auto ctx = rig.ctx();
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::SolarLance), false, "hostile"});
  // 24 damage against 5 HP leaves 0. The line still reports the full 24, next to the remaining
  // 0/18.
  EXPECT_EQ(s.hp, 0);
  EXPECT_EQ(s.respawn_timer, 25.0f);
  EXPECT_FALSE(rig.world.target.has_value());
  EXPECT_EQ(rig.world.corpses.size(), 1u);
  EXPECT_EQ(rig.sheet.xp, kill_xp(2, 1));
  EXPECT_TRUE(has_line(rig, "[COMBAT] // Solar Lance sears a_desert_snake for 24 damage! (0/18 HP)"));
  // The kill cleared the target, so the same event now hits nothing: it writes the discharge line
  // and brings no second reward.
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::SolarLance), false, "hostile"});
  EXPECT_EQ(rig.last_line(), "[COMBAT] // Solar Lance discharges (24 coherent thermal energy)!");
}

TEST(WorldEvents, ReviveSparkOffersResurrectionForAPlayerCorpse) {
  ActionRig rig;
  rig.sheet.src = 200;
  WorldCorpse& c = add_corpse(rig.world, 1000001, "kay's_corpse", 10.0f, 10.0f);
  // This flag sets a player's corpse apart from a creature's, and it must be in place before the
  // cast completes.
  c.is_player_corpse = true;
  auto ctx = rig.ctx();
  ctx.operator_identity = "Nova";
  // The target text carries the corpse id after the colon, and it has to match the id given to
  // add_corpse.
  apply_world_event(ctx, world_event::CompleteCast{static_cast<u8>(AbilityId::ReviveSpark), false, "corpse:1000001"});
  ASSERT_TRUE(rig.state.resurrection_offer.has_value());
  EXPECT_EQ(rig.state.resurrection_offer->caster, "Nova");
  EXPECT_EQ(rig.state.resurrection_offer->xp_percent, 50u);
  EXPECT_EQ(rig.last_line(), "You weave Revive Spark over kay's_corpse (50% EXP recovery).");
}

TEST(WorldEvents, CancelCastDuckLineWithoutASender) {
  ActionRig rig(Link::Online);
  auto ctx = rig.ctx();
  // Without a relay the event must still write its line and must not reach through the null
  // pointer.
  ctx.relay = nullptr;
  apply_world_event(ctx, world_event::CancelCastDuck{});
  EXPECT_EQ(rig.last_line(), "[SYS] // Your concentration is broken!");
  ctx.relay = &rig.relay;
  apply_world_event(ctx, world_event::CancelCastDuck{});
  // Two events but one message: only the second had a relay to send through.
  ASSERT_EQ(rig.relay.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<client_msg::CancelCastDuck>(rig.relay.sent[0]));
}

TEST(WorldEvents, SpeakingToTheEmissaryHailsHim) {
  ActionRig rig;
  // An open merchant and a running auto-attack are set up first, so that the test can see speaking
  // end both.
  rig.sheet.merchant_open = true;
  rig.world.auto_attack = true;
  auto ctx = rig.ctx();
  apply_world_event(ctx, world_event::SpeakEmissary{});
  EXPECT_FALSE(rig.sheet.merchant_open);
  EXPECT_FALSE(rig.world.auto_attack);
  EXPECT_EQ(rig.world.target, std::optional<WorldTarget>(target::EmissaryVaelKor{}));
  // The hail goes out as a typed command would, as text, after the Emissary has become the target.
  EXPECT_EQ(rig.commands, std::vector<std::string>{"/hail Emissary Vael'Kor"});
}

TEST(WorldEvents, CaughtItemsGoToBagsThenCursor) {
  ActionRig rig(Link::Offline, std::make_unique<ScriptedRandom>());
  rig.sheet.skills.fishing = 7;
  auto ctx = rig.ctx();
  // The true flag brings a skill gain with the catch, 7 to 8, and both copies of the fishing skill
  // must follow. No draw is queued, so none of this may depend on chance.
  apply_world_event(ctx, world_event::LootItem{true, test::catalog_item("mirage_carp")});
  EXPECT_EQ(rig.lines()[0], "[FISH] // You caught Mirage_Carp! (-> BAG 1)");
  EXPECT_EQ(rig.sheet.skills.fishing, 8u);
  EXPECT_EQ(rig.sheet.fishing_skill, 8u);
  // With all bag slots taken, the next catch can only go to the cursor. That fills the cursor, so
  // the one after it has no place left and is released; the order of the two events matters.
  for (auto& slot : rig.sheet.general) slot = test::catalog_item("snake_egg");
  apply_world_event(ctx, world_event::LootItem{false, test::catalog_item("tattered_sandals")});
  EXPECT_EQ(rig.last_line(), "[FISH] // You caught Tattered_Sandals! (Bags full -> placed on cursor)");
  apply_world_event(ctx, world_event::LootItem{false, test::catalog_item("tattered_sandals")});
  EXPECT_EQ(rig.last_line(),
            "[FISH] // You caught Tattered_Sandals, but your bags and cursor are full so you release it.");
}

// [SECTION] The cursor item on a target

struct GiveCase {
  const char* what;
  std::optional<WorldTarget> target;
  // Matters for the fixed NPCs, whose distance is worked out from where the avatar stands.
  f32 avatar_x, avatar_z;
  // When this is false the distance beside it is not used. A sentinel or an operator then counts
  // as out of reach, even with 0.0 given.
  bool distance_known;
  f32 distance;
  bool dropped;  // otherwise the target took or answered
};

TEST(WorldEvents, GiveItemToNpcDistances) {
  // The pairs sit on both sides of each limit. For a sentinel 5.0 still counts and 5.01 does not.
  // Kraa'Vek is approached along z from -15: -8.6 is 6.4 away and within 6.5, -8.4 is 6.6 away and
  // outside. For Sura'Vel, 2572.1 and 2571.9 are 7.9 and 8.1 away from 2580, around a limit of 8.
  // A creature or empty ground never takes an item, so it is dropped even at distance 0.
  const GiveCase cases[] = {
      {"sentinel at 5.0", target::Sentinel{0}, 0, 0, true, 5.0f, false},
      {"sentinel at 5.01", target::Sentinel{0}, 0, 0, true, 5.01f, true},
      {"sentinel, distance unknown", target::Sentinel{0}, 0, 0, false, 0.0f, true},
      {"operator at 5.0", target::Operator{"kay"}, 0, 0, true, 5.0f, false},
      {"operator at 5.5", target::Operator{"kay"}, 0, 0, true, 5.5f, true},
      {"Kraa'Vek within 6.5", target::KraaVek{}, 8.5f, -8.6f, false, 0, false},
      {"Kraa'Vek at 6.6", target::KraaVek{}, 8.5f, -8.4f, false, 0, true},
      {"Kael'Zir within 6.5", target::KaelZir{}, 401.5f, 2570.0f, false, 0, false},
      {"Sura'Vel within 8", target::SuraVel{}, 414.5f, 2572.1f, false, 0, false},
      {"Sura'Vel at 8.1", target::SuraVel{}, 414.5f, 2571.9f, false, 0, true},
      {"Emissary within 8", target::EmissaryVaelKor{}, 55.0f, 134.0f, false, 0, false},
      {"Ascetic at 8.5", target::AsceticVaelThun{}, 43.8f, 131.7f, false, 0, true},
      {"a creature", target::Creature{0}, 0, 0, true, 0.0f, true},
      {"empty ground", std::nullopt, 0, 0, false, 0.0f, true},
  };
  for (const GiveCase& c : cases) {
    // A new rig for each case keeps dropped items from adding up in ground_items.
    ActionRig rig;
    rig.world.avatar_x = c.avatar_x;
    rig.world.avatar_z = c.avatar_z;
    rig.sheet.cursor = test::catalog_item("mirage_carp");
    auto ctx = rig.ctx();
    apply_world_event(ctx, world_event::GiveItemToNpc{c.distance_known, c.distance, c.target});
    EXPECT_EQ(rig.world.ground_items.size(), c.dropped ? 1u : 0u) << c.what;
    // A target that answers does not use the item up: it stays on the cursor, and the cursor is
    // emptied only by the drop.
    EXPECT_EQ(rig.sheet.cursor.has_value(), !c.dropped) << c.what;
  }
}

TEST(WorldEvents, GiveAnswersOfTheTargets) {
  ActionRig rig;
  // One item serves all three gives below, since none of these targets takes it off the cursor.
  rig.sheet.cursor = test::catalog_item("mirage_carp");
  rig.world.avatar_x = 55.0f;
  rig.world.avatar_z = 141.5f;
  auto ctx = rig.ctx();
  ctx.operator_identity = "";
  apply_world_event(ctx, world_event::GiveItemToNpc{false, 0, target::EmissaryVaelKor{}});
  EXPECT_EQ(rig.last_line(),
            "Keep your desert trinkets, drifter -- I deal only in [honor] and [tribute] recorded inside the [arena].");
  EXPECT_EQ(*rig.deck.lines.back().sender, "Emissary Vael'Kor");
  // For an operator within reach, giving asks for a trade under that operator's name.
  apply_world_event(ctx, world_event::GiveItemToNpc{true, 2.0f, target::Operator{"kay"}});
  EXPECT_EQ(rig.trades, std::vector<std::string>{"kay"});
  // The avatar has to walk over first, because Kraa'Vek answers only within his own distance.
  rig.world.avatar_x = 8.5f;
  rig.world.avatar_z = -15.0f;
  apply_world_event(ctx, world_event::GiveItemToNpc{false, 0, target::KraaVek{}});
  EXPECT_TRUE(rig.sheet.merchant_open);
  EXPECT_EQ(rig.state.merchant.status, "Kraa'Vek regards you amiably -- 'Safe shade by the pond, traveler.'");
}

TEST(WorldEvents, GiveRespectsTheDropPromptAndEmptyCursor) {
  ActionRig rig;
  rig.sheet.cursor = test::catalog_item("mirage_carp");
  // While the drop prompt is waiting for an answer, a give that would otherwise fall to the ground
  // must leave the item where it is.
  rig.sheet.drop_confirm_request = true;
  auto ctx = rig.ctx();
  apply_world_event(ctx, world_event::GiveItemToNpc{false, 0, target::Creature{0}});
  EXPECT_TRUE(rig.sheet.cursor.has_value());
  EXPECT_TRUE(rig.world.ground_items.empty());
  rig.sheet.cursor.reset();
  apply_world_event(ctx, world_event::GiveItemToNpc{false, 0, target::Creature{0}});
  // Covers both events: neither the waiting prompt nor the empty cursor may write a line.
  EXPECT_TRUE(rig.deck.lines.empty());
}

// [SECTION] A whole offline kill and death

TEST(WorldEvents, ScriptedOfflineKillThenDeath) {
  // A fixed seed makes the swings and the coins the same on each run.
  ActionRig rig(Link::Offline, std::make_unique<Xoshiro256>(2024));
  rig.sheet.xp = 19;  // one point short of level 2
  rig.sheet.general[0] = test::catalog_item("tattered_deck_key");
  rig.sheet.general[1] = test::catalog_item("mirage_carp", 3);
  rig.sheet.coins = 50;
  SidewinderSlot& s = rig.world.sidewinders[0];
  // 2 HP lets the fight end after few hits, and the snake stands one unit from the avatar, within
  // melee reach.
  s.hp = 2;
  s.max_hp = 18;
  s.x = 51.0f;
  s.z = 150.0f;
  rig.world.avatar_x = 50.0f;
  rig.world.avatar_z = 150.0f;
  rig.world.target = target::SandboxDesertSnake{0};
  rig.world.auto_attack = true;
  auto ctx = rig.ctx();
  // The kill switches auto-attack off, which ends the loop. The bound of 100 swings turns a fight
  // that never ends into a failed check instead of a hang.
  for (int swing = 0; swing < 100 && rig.world.auto_attack; ++swing) {
    // The swing returns its events rather than carrying them out. Experience and chat lines come
    // only when they are applied, so each batch goes through before the next swing.
    apply_world_events(ctx, sandbox_melee_desert_snake(rig.world, 0, rig.sheet, false, *rig.random));
  }
  ASSERT_EQ(s.hp, 0);
  ASSERT_EQ(rig.world.corpses.size(), 1u);
  // A copy, because looting and dying change the corpse list, and a reference into it could be
  // left dangling.
  const WorldCorpse snake_corpse = rig.world.corpses[0];
  EXPECT_EQ(snake_corpse.name, "a_desert_snake's_corpse");
  EXPECT_GE(snake_corpse.coins, 3);
  EXPECT_LE(snake_corpse.coins, 12);
  const auto lines = rig.lines();
  ASSERT_GE(lines.size(), 2u);
  // 19 + 3 = 22 passes the 20 needed for level 2, so the level-up line comes directly after the
  // line for the kill.
  EXPECT_EQ(lines[lines.size() - 2], "[COMBAT] // You have slain a_desert_snake! You gain experience!! (+3 XP)");
  EXPECT_TRUE(lines.back().starts_with("[COMBAT] // DING! You have reached Level 2!"));

  loot_corpse(ctx, snake_corpse.corpse_id, true);
  EXPECT_EQ(rig.sheet.coins, 50 + snake_corpse.coins);
  EXPECT_TRUE(rig.state.loot.open);

  rig.world.avatar_x = 300.0f;
  // Far more than the HP of a level 2 character, so one hit is sure to kill.
  apply_world_event(ctx, world_event::PlayerDamaged{10000});
  EXPECT_EQ(rig.world.avatar_x, RESPAWN_X);
  EXPECT_EQ(rig.world.avatar_z, RESPAWN_Z);
  EXPECT_FLOAT_EQ(rig.world.avatar_yaw, RESPAWN_YAW);
  EXPECT_FALSE(rig.state.loot.open) << "death resets the exchange state";
  ASSERT_TRUE(rig.sheet.general[0].has_value()) << "the lore key stays";
  EXPECT_EQ(rig.sheet.general[0]->id_key, "tattered_deck_key");
  EXPECT_FALSE(rig.sheet.general[1].has_value());
  EXPECT_EQ(rig.sheet.coins, 0);
  // The player's corpse is added last, so it is found at the back. It holds the coins the sheet
  // lost, including those just taken from the snake.
  const WorldCorpse& own = rig.world.corpses.back();
  EXPECT_TRUE(own.is_player_corpse);
  EXPECT_EQ(own.coins, 50 + snake_corpse.coins);
  // The corpse lists items by id, and the one bag slot with the carp gives one entry.
  EXPECT_EQ(std::count(own.items.begin(), own.items.end(), std::optional<std::string>("mirage_carp")), 1);
  EXPECT_EQ(rig.lines()[rig.lines().size() - 2],
            "[COMBAT] // Your spirit coalesces among the resonant crystals of the cave.");
  EXPECT_TRUE(rig.last_line().starts_with("[COMBAT] // You have been slain!"));
}

}  // namespace
}  // namespace talvo
