/*
 * Checks which windows close when the avatar walks off: a merchant's by distance from its trader,
 * and a sandbox corpse's loot session by distance from the corpse or because the corpse is gone.
 * Each test places the avatar, takes a fresh context from the rig and runs apply_walk_away_closes
 * once, then reads the window state and, for corpses, the printed lines.
 */
#include "client/world/walk_away.hpp"

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "client/world/world_looting.hpp"

namespace talvo::test {
namespace {

struct MerchantCase {
  const char* name;
  Trader trader;
  f32 x, z;
  bool stays_open;
};

TEST(WalkAway, MerchantWindowClosesBeyondEightFromItsTrader) {
  // The limit of 8 is inclusive and is measured to the window's own trader. In the last case the
  // avatar stands on Kraa'Vek's spot, yet Kael'Zir's window closes.
  const std::vector<MerchantCase> cases = {
      {"8.0 from Kraa'Vek", Trader::KraaVek, 8.5f + 8.0f, -15.0f, true},
      {"8.01 from Kraa'Vek", Trader::KraaVek, 8.5f + 8.01f, -15.0f, false},
      {"beside Kraa'Vek", Trader::KraaVek, 9.0f, -14.0f, true},
      {"7.9 from Kael'Zir", Trader::KaelZir, 401.5f, 2575.5f - 7.9f, true},
      {"Kael'Zir's window at Kraa'Vek", Trader::KaelZir, 8.5f, -15.0f, false},
  };
  for (const MerchantCase& c : cases) {
    ActionRig rig;
    rig.sheet.merchant_open = true;
    rig.state.merchant.trader = c.trader;
    rig.world.avatar_x = c.x;
    rig.world.avatar_z = c.z;
    WorldActionContext ctx = rig.ctx();
    apply_walk_away_closes(ctx);
    EXPECT_EQ(rig.sheet.merchant_open, c.stays_open) << c.name;
  }
}

class CorpseWalkAway : public ::testing::Test {
 protected:
  ActionRig rig;
  void SetUp() override {
    WorldCorpse corpse;
    corpse.corpse_id = 41;
    corpse.x = 10.0f;
    corpse.z = 10.0f;
    corpse.sandbox_made = true;
    rig.world.corpses.push_back(corpse);
    CorpseLootSession& loot = rig.state.loot;
    loot.open = true;
    loot.local_sandbox = true;
    loot.corpse_id = 41;
    loot.title = "a desert snake";
    loot.text = "body";
    // The session is filled so that expect_reset can tell a reset from one that was never used.
    loot.slots[0] = catalog_item("tattered_deck_key");
  }
  void step(f32 x, f32 z) {
    rig.world.avatar_x = x;
    rig.world.avatar_z = z;
    WorldActionContext ctx = rig.ctx();
    apply_walk_away_closes(ctx);
  }
  void expect_reset() {
    const CorpseLootSession& loot = rig.state.loot;
    EXPECT_FALSE(loot.open);
    EXPECT_FALSE(loot.corpse_id.has_value());
    EXPECT_TRUE(loot.title.empty());
    // A reset leaves the minimum number of default slots, not an empty list.
    EXPECT_EQ(loot.slots, std::vector<ItemSlot>(LOOT_WINDOW_MIN_SLOTS));
  }
};

TEST_F(CorpseWalkAway, WithinReachStaysOpen) {
  step(10.0f + 5.5f, 10.0f);
  EXPECT_TRUE(rig.state.loot.open);
  EXPECT_TRUE(rig.deck.lines.empty());
}

TEST_F(CorpseWalkAway, WalkingSixAwayClosesWithTheLine) {
  // The avatar is 6 from the corpse here; 5.5 in the test above was still within reach.
  step(16.0f, 10.0f);
  expect_reset();
  EXPECT_EQ(rig.lines(), std::vector<std::string>{std::string(kCorpseTooFarLine)});
}

TEST_F(CorpseWalkAway, ADecayedCorpseResetsSilently) {
  rig.world.corpses.clear();
  // The avatar stands where the corpse was, so only the missing record can cause the reset.
  step(10.0f, 10.0f);
  expect_reset();
  EXPECT_FALSE(rig.state.loot.text.has_value());
  EXPECT_TRUE(rig.deck.lines.empty());
}

TEST_F(CorpseWalkAway, ARelayCorpseIsLeftToTheRelay) {
  rig.state.loot.local_sandbox = false;
  step(100.0f, 100.0f);
  EXPECT_TRUE(rig.state.loot.open);
  EXPECT_TRUE(rig.deck.lines.empty());
}

}  // namespace
}  // namespace talvo::test
