/*
 * Exercises two kinds of sandbox turn-in, checking both the returned outcome and the state left
 * behind. The Tribute tests load tokens and standing into the rig's world, call turn_in, then
 * compare tokens, coins, XP and standing with the outcome's own figures. The CarapaceQuest tests
 * cover XP by level and the exchange of a carapace for a cuirass. Refusals matter as much as
 * payments, since they must take no tokens.
 */
#include "client/world/sandbox_quests.hpp"

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "proto/dialogue.hpp"

namespace talvo {
namespace {

using test::ActionRig;

// Coins start at zero and the effect list empty, so tests can compare both with absolute values.
// The default alias carries an "@" on purpose: the expected NPC lines say plain "Nova".
struct Tribute : ::testing::Test {
  ActionRig rig;
  void SetUp() override {
    rig.sheet.coins = 0;
    rig.world.frame_effects.clear();
  }
  TributeOutcome turn_in(bool crimson, std::string_view alias = "@Nova") {
    return veskar_faction_turn_in(rig.world, crimson, alias, rig.sheet, *rig.random);
  }
};

TEST_F(Tribute, CrimsonNeedsFiveTokens) {
  rig.world.crimson_tokens = 4;
  const TributeOutcome refused = turn_in(true);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.npc_line, crimson_refusal_line("Nova"));
  EXPECT_EQ(rig.world.crimson_tokens, 4u);
  EXPECT_EQ(rig.sheet.coins, 0);

  rig.world.crimson_tokens = 5;
  const TributeOutcome paid = turn_in(true);
  ASSERT_TRUE(paid.accepted);
  EXPECT_EQ(rig.world.crimson_tokens, 0u);
  EXPECT_EQ(paid.tokens_spent, 5u);
  EXPECT_EQ(paid.coins, 150u);
  EXPECT_EQ(rig.sheet.coins, 150);
  ASSERT_TRUE(paid.reward_item.has_value());
  EXPECT_GT(paid.xp_gained, 0u);
  EXPECT_EQ(rig.sheet.xp, paid.xp_gained);
  EXPECT_EQ(rig.world.frame_effects.size(), 2u);
}

TEST_F(Tribute, CrimsonStandingArithmetic) {
  struct Case {
    i32 before;
    i32 after;
    i32 delta;
    std::string_view line_start;
  };
  // The gain is 50 with a cap of 150. From 120 the sum would be 170, so standing stops at 150 and
  // the delta is the 30 really gained. From -20 the result is 50 with a delta of 50, not 70, which
  // fits a negative standing counting as 0 before the gain.
  for (const Case c : {Case{120, 150, 30, "Your faction standing with VeskarEmpire got better."},
                       Case{150, 150, 0, "Your faction standing with VeskarEmpire could not possibly get any better."},
                       Case{-20, 50, 50, "Your faction standing with VeskarEmpire got better."}}) {
    rig.world.crimson_tokens = 5;
    rig.world.veskar_standing = c.before;
    const TributeOutcome out = turn_in(true);
    EXPECT_EQ(rig.world.veskar_standing, c.after) << c.before;
    EXPECT_EQ(out.standing_delta, c.delta) << c.before;
    EXPECT_TRUE(out.system_line.starts_with(c.line_start)) << out.system_line;
  }
}

TEST_F(Tribute, CrimsonWithFullPacksIsRefusedUnchanged) {
  for (auto& slot : rig.sheet.general) slot = test::catalog_item("mirage_carp");
  rig.sheet.cursor = test::catalog_item("mirage_carp");
  rig.world.crimson_tokens = 5;
  const TributeOutcome out = turn_in(true, "");
  EXPECT_FALSE(out.accepted);
  EXPECT_EQ(out.npc_line, "Clear a slot in your pack before claiming Imperial armor, operator.");
  EXPECT_EQ(out.system_line, out.npc_line);
  EXPECT_EQ(rig.world.crimson_tokens, 5u);
}

TEST_F(Tribute, AshenSpendsAtMostTwenty) {
  rig.world.ashen_tokens = 25;
  rig.world.veskar_standing = 0;
  // Twenty tokens at 15 coins each make 300. Standing also grows by 15 a token, but 300 points
  // from 0 stop at the cap of 150.
  const TributeOutcome out = turn_in(false);
  ASSERT_TRUE(out.accepted);
  EXPECT_EQ(out.tokens_spent, 20u);
  EXPECT_EQ(rig.world.ashen_tokens, 5u);
  EXPECT_EQ(out.coins, 300u);
  EXPECT_EQ(rig.sheet.coins, 300);
  EXPECT_EQ(rig.world.veskar_standing, 150);
  EXPECT_EQ(out.standing_delta, 150);
  EXPECT_TRUE(out.reward_item.has_value()) << "five or more tokens with room give gear";
}

TEST_F(Tribute, FewAshenTokensGiveNoGearAndTheShortLine) {
  rig.world.ashen_tokens = 3;
  rig.world.veskar_standing = 10;
  // An alias with nothing left after its spaces and "@" are stripped falls back to "operator".
  // Three tokens add 45 standing, from 10 to 55, and are too few for gear.
  const TributeOutcome out = turn_in(false, " @@ ");
  ASSERT_TRUE(out.accepted);
  EXPECT_FALSE(out.reward_item.has_value());
  EXPECT_EQ(out.npc_line, ashen_tribute_line("operator"));
  EXPECT_EQ(out.system_line, "Your faction standing with VeskarEmpire got better. You gain experience!! (+4 VESP 5 VECP)");
  EXPECT_EQ(rig.world.veskar_standing, 55);
}

TEST_F(Tribute, NoAshenTokensIsRefused) {
  rig.world.ashen_tokens = 0;
  const TributeOutcome out = turn_in(false, "");
  EXPECT_FALSE(out.accepted);
  EXPECT_EQ(out.npc_line, empty_tribute_line("operator"));
  EXPECT_EQ(out.xp_gained, 0u);
  EXPECT_TRUE(rig.world.frame_effects.empty());
}

TEST(CarapaceQuest, ExperienceByLevel) {
  struct Case {
    i32 level;
    u64 xp;
  };
  for (const Case c : {Case{1, 90}, Case{15, 354}, Case{16, 177}, Case{17, 90}, Case{30, 90}}) {
    EXPECT_EQ(cuirass_quest_xp(c.level), c.xp) << c.level;
  }
}

TEST(CarapaceQuest, TurnsTheCarapaceIntoTheCuirass) {
  ActionRig rig;
  // The refused call comes first, on a pack without the carapace. It must grant no XP, because the
  // total checked below is the 90 of the paid turn-in alone.
  EXPECT_EQ(carapace_quest_turn_in(rig.world, "Nova", rig.sheet).npc_line, no_carapace_line("Nova"));
  rig.sheet.general[3] = test::catalog_item("pristine_prismatic_carapace");
  const CuirassOutcome out = carapace_quest_turn_in(rig.world, "Nova", rig.sheet);
  ASSERT_TRUE(out.accepted);
  EXPECT_EQ(out.npc_line, cuirass_crafted_line("Nova"));
  EXPECT_EQ(*out.system_line, "You receive Prismatic Carapace Cuirass! You gain quest experience!! (+90 XP)");
  EXPECT_EQ(rig.sheet.xp, 90u);
  EXPECT_TRUE(rig.sheet.sync_needed);
  bool has_cuirass = false;
  // An empty slot tests false, which keeps the name from being read through it.
  for (const ItemSlot& s : rig.sheet.general) has_cuirass |= s && s->item_name == "Prismatic Carapace Cuirass";
  EXPECT_TRUE(has_cuirass);
}

}  // namespace
}  // namespace talvo
