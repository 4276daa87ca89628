/*
 * Checks how corpses are made for dead creatures and for operators. loot_tables draws coins and
 * drops from the random source it is given and adds a corpse to the world, while spawn_corpse
 * builds one from the goods passed in, or refills a fresh empty one close by. Seeded generators
 * serve the properties that hold over many draws, and a scripted one serves where exact draws
 * matter.
 */
#include "client/world/loot_tables.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {
namespace {

using test::ActionRig;

TEST(LootTables, EveryKindsCorpseHasCoinsAndKnownDrops) {
  ActionRig rig;
  Xoshiro256 random(99);
  for (u8 k = 0; k < wire_enum_count<MobKind>; ++k) {
    for (int round = 0; round < 200; ++round) {
      rig.world.corpses.clear();
      loot_tables(rig.world, static_cast<MobKind>(k), 0, 10.0f, 20.0f, 1.0f, random);
      ASSERT_EQ(rig.world.corpses.size(), 1u);
      const WorldCorpse& c = rig.world.corpses[0];
      const LootTable& table = loot_table(static_cast<MobKind>(k));
      // The coins may come from the ordinary or the rich range, so the floor is the smaller of the
      // two minimums. rich_min counts only where rich_chance is above 0.
      EXPECT_GE(c.coins, std::min(table.coin_min, table.rich_chance > 0 ? table.rich_min : table.coin_min));
      EXPECT_TRUE(c.has_loot);
      EXPECT_EQ(c.items.size(), 8u);
      EXPECT_EQ(c.level, 1) << "level is at least 1";
      EXPECT_FALSE(c.is_player_corpse);
      EXPECT_TRUE(c.sandbox_made);
      EXPECT_EQ(c.decay_secs, 180.0f);
      for (const auto& key : c.items) {
        if (key) {
          EXPECT_NE(find_item_def(*key), nullptr) << *key;
        }
      }
    }
  }
}

TEST(LootTables, ScorpionCoinsComeFromOneOfTwoRanges) {
  ActionRig rig(test::Link::Offline, std::make_unique<ScriptedRandom>());
  // The rig owns the generator; this reference reaches the same object, so draws pushed here are
  // what loot_tables consumes.
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  // rich first draw, then the 86..120 range; every drop misses.
  scripted.push_u(0.05).push_d(35).push_u(0.99).push_u(0.99).push_u(0.99).push_u(0.99);
  loot_tables(rig.world, MobKind::DesertScorpion, 3, 0, 0, 0, *rig.random);
  // 0.06 misses the rich chance that 0.05 hit. A draw of 1 gives the low end of a range, here 18,
  // just as 35 gave 86 + 34 = 120 above.
  scripted.push_u(0.06).push_d(1).push_u(0.99).push_u(0.99).push_u(0.99).push_u(0.99);
  loot_tables(rig.world, MobKind::DesertScorpion, 3, 0, 0, 0, *rig.random);
  ASSERT_EQ(rig.world.corpses.size(), 2u);
  EXPECT_EQ(rig.world.corpses[0].coins, 120);
  EXPECT_EQ(rig.world.corpses[1].coins, 18);
  EXPECT_EQ(rig.world.corpses[1].name, "a_desert_scorpion's_corpse");
  EXPECT_EQ(rig.world.corpses[1].corpse_id, rig.world.corpses[0].corpse_id + 1);
}

TEST(LootTables, MatriarchDropsHideAndExactlyOneOfVestAndSabre) {
  ActionRig rig;
  Xoshiro256 random(5);
  std::set<std::string> second;
  for (int round = 0; round < 300; ++round) {
    rig.world.corpses.clear();
    loot_tables(rig.world, MobKind::LockjawMatriarch, 30, 0, 0, 0, random);
    const auto& items = rig.world.corpses[0].items;
    EXPECT_EQ(items[0], "saltwater_croc_hide");
    ASSERT_TRUE(items[1].has_value());
    EXPECT_TRUE(*items[1] == "lockjaw_scale_vest" || *items[1] == "lockjaw_fang_sabre");
    // The set collects which of the two came up, so its size of 2 after 300 rounds shows that both
    // can drop.
    second.insert(*items[1]);
  }
  EXPECT_EQ(second.size(), 2u);
}

TEST(LootTables, CorpseIdCounterStaysAtItsMaximum) {
  ActionRig rig;
  // At the top of u64 another increment would wrap to 0, so the counter stays put and later
  // corpses repeat the same id.
  rig.world.next_sandbox_corpse_id = std::numeric_limits<u64>::max();
  loot_tables(rig.world, MobKind::LargeRat, 1, 0, 0, 0, *rig.random);
  loot_tables(rig.world, MobKind::LargeRat, 1, 0, 0, 0, *rig.random);
  EXPECT_EQ(rig.world.corpses[1].corpse_id, std::numeric_limits<u64>::max());
  EXPECT_EQ(rig.world.next_sandbox_corpse_id, std::numeric_limits<u64>::max());
}

TEST(LootTables, OperatorCorpseNames) {
  struct Case {
    std::string_view alias;
    std::string_view name;
  };
  // Leading @ signs and outer spaces are stripped; when nothing is left, as with the second alias,
  // the name falls back to operator.
  for (const Case c : {Case{"@@Nova", "Nova's_corpse"}, Case{"  @@  ", "operator's_corpse"},
                       Case{" kay ", "kay's_corpse"}}) {
    EXPECT_EQ(operator_corpse_name(c.alias), c.name) << c.alias;
  }
}

TEST(LootTables, EmptyDeathsInOneBreathRefillOneCorpse) {
  struct Case {
    f32 age;
    f32 dx;
    bool refills;
  };
  // A refill needs an age below 0.25 seconds and a distance below 1.0. The limits themselves are
  // outside, so 0.24 with 0.9 refills and 0.25 on the same spot does not.
  for (const Case c : {Case{0.0f, 0.0f, true}, Case{0.24f, 0.9f, true}, Case{0.25f, 0.0f, false},
                       Case{0.1f, 1.0f, false}}) {
    ActionRig rig;
    spawn_corpse(rig.world, "op", 3, 10.0f, 1.0f, 10.0f, 0.0f, OperatorCorpseGoods{});
    ASSERT_EQ(rig.world.corpses.size(), 1u);
    EXPECT_FALSE(rig.world.corpses[0].has_loot);
    EXPECT_EQ(*rig.world.corpses[0].owner_operator_id, "offline_local");
    rig.world.corpses[0].age_secs = c.age;
    OperatorCorpseGoods goods;
    goods.coins = 7;
    spawn_corpse(rig.world, "op", 4, 10.0f + c.dx, 1.0f, 10.0f, 0.5f, goods);
    EXPECT_EQ(rig.world.corpses.size(), c.refills ? 1u : 2u) << c.age << " " << c.dx;
    EXPECT_EQ(rig.world.corpses.back().coins, 7);
    EXPECT_TRUE(rig.world.corpses.back().has_loot);
  }
}

TEST(LootTables, OperatorCorpseHoldsTheGoods) {
  ActionRig rig;
  OperatorCorpseGoods goods;
  // A stack of 3 takes one entry in items, so the count below is 1, not 3.
  goods.bags = JsonValue::array({JsonValue{{"id_key", "mirage_carp"}, {"count", 3}}});
  goods.held_item = ItemStack{"snake_scales", 2};
  goods.lost_xp = 12;
  spawn_corpse(rig.world, "Nova", 2, 0, 0, 0, 0, goods);
  const WorldCorpse& c = rig.world.corpses[0];
  EXPECT_TRUE(c.has_loot);
  EXPECT_TRUE(c.is_player_corpse);
  EXPECT_EQ(c.decay_secs, 604800.0f);
  EXPECT_EQ(c.lost_xp, 12u);
  EXPECT_GE(c.items.size(), 8u);
  EXPECT_EQ(std::count(c.items.begin(), c.items.end(), std::optional<std::string>("mirage_carp")), 1);
  EXPECT_EQ(std::count(c.items.begin(), c.items.end(), std::optional<std::string>("snake_scales")), 1);
}

}  // namespace
}  // namespace talvo
