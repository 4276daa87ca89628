/*
 * Checks dropping, picking up and looting through an ActionRig, which holds the sheet, the world,
 * the relay messages sent and the log lines. A test sets up the rig, passes its ctx() to the
 * function under test and reads the rig again. Offline, and for sandbox corpses even online, the
 * change is made locally at once; online drops and relay goods go out as requests and leave the
 * local ground and corpses as they were. The last test runs random sequences of these actions and
 * counts all goods after each step.
 */
#include "client/world/world_looting.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/world_events.hpp"
#include "core/item_moves.hpp"

namespace talvo {
namespace {

using test::ActionRig;
using test::Link;

// [SECTION] Dropping the cursor item

TEST(DropCursorItem, OfflineItGoesToTheGround) {
  ActionRig rig;
  rig.sheet.cursor = test::catalog_item("mirage_carp", 3);
  rig.world.avatar_x = 12.0f;
  rig.world.avatar_z = 30.0f;
  rig.world.avatar_yaw = 1.25f;
  // The dropped item takes this id and the counter moves on by one, so the next drop gets a
  // different id.
  rig.world.next_sandbox_ground_id = 2000000;
  auto ctx = rig.ctx();
  drop_cursor_item_to_ground(ctx);
  EXPECT_FALSE(rig.sheet.cursor.has_value());
  EXPECT_TRUE(rig.sheet.sync_needed);
  ASSERT_EQ(rig.world.ground_items.size(), 1u);
  const GroundItem& g = rig.world.ground_items[0];
  EXPECT_EQ(g.id_key, "mirage_carp");
  EXPECT_EQ(g.count, 3u);
  EXPECT_EQ(g.ground_id, 2000000u);
  EXPECT_EQ(g.yaw, 1.25f);
  EXPECT_TRUE(g.sandbox_made);
  EXPECT_EQ(rig.world.next_sandbox_ground_id, 2000001u);
  EXPECT_EQ(rig.last_line(), "You drop Mirage_Carp on the ground.");
}

TEST(DropCursorItem, OnlineTheItemLeavesOnlyWhenTheQueueTookTheRequest) {
  struct Case {
    const char* what;
    Link link;
    bool sender;
    bool closed;
    bool leaves;
  };
  // The item may leave the cursor only if the request was really queued. In the other three cases
  // it must stay, with no sync asked for and one line telling the player, or the item would be
  // lost on both sides.
  for (const Case c : {Case{"accepted", Link::Online, true, false, true},
                       Case{"queue closed", Link::Online, true, true, false},
                       Case{"no sender", Link::Online, false, false, false},
                       Case{"reconnecting", Link::Reconnecting, true, false, false}}) {
    ActionRig rig(c.link);
    rig.sheet.cursor = test::catalog_item("snake_scales", 2);
    rig.relay.closed = c.closed;
    auto ctx = rig.ctx();
    // Only the ctx loses its relay; the rig keeps its own, so its records can still be read.
    if (!c.sender) ctx.relay = nullptr;
    drop_cursor_item_to_ground(ctx);
    EXPECT_EQ(rig.sheet.cursor.has_value(), !c.leaves) << c.what;
    EXPECT_EQ(rig.sheet.sync_needed, c.leaves) << c.what;
    EXPECT_TRUE(rig.world.ground_items.empty()) << c.what;
    if (c.leaves) {
      ASSERT_EQ(rig.relay.sent.size(), 1u);
      EXPECT_EQ(rig.relay.sent[0], ClientWsMsg(client_msg::DropCursorItem{"snake_scales", 2, {}}));
      EXPECT_TRUE(rig.deck.lines.empty());
    } else {
      EXPECT_EQ(rig.deck.lines.size(), 1u) << c.what;
    }
  }
}

TEST(DropCursorItem, NoDropItemsStayEverywhere) {
  // The rule is checked before the link matters: nothing is sent online and nothing reaches the
  // ground offline.
  for (const Link link : {Link::Offline, Link::Online}) {
    ActionRig rig(link);
    rig.sheet.cursor = test::catalog_item("tattered_deck_key");
    auto ctx = rig.ctx();
    drop_cursor_item_to_ground(ctx);
    EXPECT_TRUE(rig.sheet.cursor.has_value());
    EXPECT_TRUE(rig.relay.sent.empty());
    EXPECT_EQ(rig.last_line(), "NO DROP items cannot be dropped onto the ground.");
  }
}

// [SECTION] Picking up

TEST(PickUpGroundItem, ReachIsInclusive) {
  struct Case {
    f32 dz;
    bool picked;
  };
  for (const Case c : {Case{4.8f, true}, Case{4.81f, false}}) {
    ActionRig rig;
    // With the avatar at z 0 the distance is exactly the item's z, with no rounding from a
    // subtraction, so 4.8 tests the limit itself.
    rig.world.avatar_x = 50.0f;
    rig.world.avatar_z = 0.0f;
    add_ground_item(rig.world, 2000005, "mirage_carp", 50.0f, c.dz).count = 2;
    rig.world.target = target::GroundItem{2000005};
    auto ctx = rig.ctx();
    pick_up_ground_item(ctx, 2000005, true);
    EXPECT_EQ(rig.sheet.cursor.has_value(), c.picked) << c.dz;
    if (c.picked) {
      EXPECT_EQ(rig.sheet.cursor->count, 2u);
      EXPECT_FALSE(rig.world.target.has_value());
      EXPECT_EQ(rig.last_line(), "You pick up Mirage_Carp from the ground.");
    } else {
      EXPECT_EQ(rig.last_line(), "Move closer to pick up that item from the ground.");
    }
  }
}

TEST(PickUpGroundItem, UnknownItemStaysOnTheGround) {
  ActionRig rig;
  // The item lies at the avatar's feet, so distance cannot be the reason for the refusal. It has
  // to stay on the ground, since a client without its catalog entry could not hold it.
  add_ground_item(rig.world, 2000001, "relic_from_a_newer_relay", rig.world.avatar_x, rig.world.avatar_z);
  auto ctx = rig.ctx();
  pick_up_ground_item(ctx, 2000001, true);
  EXPECT_EQ(rig.world.ground_items.size(), 1u);
  EXPECT_FALSE(rig.sheet.cursor.has_value());
  EXPECT_EQ(rig.last_line(), "relic_from_a_newer_relay cannot be picked up: this client does not know that item.");
}

TEST(PickUpGroundItem, OnlineRelayItemsAreRequested) {
  ActionRig rig(Link::Online);
  add_ground_item(rig.world, 55, "mirage_carp", rig.world.avatar_x, rig.world.avatar_z);
  auto ctx = rig.ctx();
  pick_up_ground_item(ctx, 55, false);
  ASSERT_EQ(rig.relay.sent.size(), 1u);
  EXPECT_EQ(rig.relay.sent[0], ClientWsMsg(client_msg::PickupGroundItem{55}));
  // The request alone does not take the item off the local ground.
  EXPECT_EQ(rig.world.ground_items.size(), 1u);
}

// [SECTION] Corpses

TEST(LootCorpse, ReachIsInclusiveAndCoinsMoveAtOnce) {
  struct Case {
    f32 dz;
    bool opened;
  };
  for (const Case c : {Case{4.5f, true}, Case{4.51f, false}}) {
    ActionRig rig;
    rig.world.avatar_x = 50.0f;
    rig.world.avatar_z = 140.0f;
    // 140 + 4.5 = 144.5 is exact in f32, so the first case sits right on the limit. 144.51 is
    // rounded, but by far less than the 0.01 that puts it outside.
    WorldCorpse& corpse = add_corpse(rig.world, 1000002, "kay's_corpse", 50.0f, 140.0f + c.dz);
    corpse.coins = 1234;
    corpse.is_player_corpse = true;
    corpse.items.assign(8, std::nullopt);
    auto ctx = rig.ctx();
    loot_corpse(ctx, 1000002, true);
    EXPECT_EQ(rig.state.loot.open, c.opened) << c.dz;
    if (!c.opened) {
      EXPECT_EQ(rig.last_line(), "You are too far away to loot that corpse.");
      continue;
    }
    EXPECT_EQ(rig.sheet.coins, 1234);
    EXPECT_EQ(rig.world.corpses[0].coins, 0);
    // All eight slots are empty and the coins have just moved, so nothing is left and the corpse
    // gets its short timer.
    EXPECT_EQ(rig.world.corpses[0].empty_timer, std::optional<f32>(0.05f));
    // Each coin is worth ten of the next: 1234 = 1 * 1000 + 2 * 100 + 3 * 10 + 4.
    EXPECT_EQ(rig.last_line(), "You receive 1 VEPP 2 VEGP 3 VESP 4 VECP from the corpse.");
    EXPECT_EQ(rig.state.loot.title, "kay's_corpse");
    EXPECT_EQ(rig.state.loot.slots.size(), 8u);
    EXPECT_TRUE(rig.state.modal_focus);
  }
}

TEST(LootCorpse, SandboxCorpseOnlineIsLootedLocallyEvenDuringTrade) {
  ActionRig rig(Link::Online);
  rig.sheet.trade_open = true;
  WorldCorpse& corpse = add_corpse(rig.world, 1000003, "a_large_rat's_corpse", rig.world.avatar_x, rig.world.avatar_z);
  // Being sandbox made decides the path: the corpse opens locally, sends nothing and is not held
  // up by the open trade. The relay corpse below is refused until the trade ends, and then only
  // asked for.
  corpse.sandbox_made = true;
  corpse.items = {std::string("a_rat_tail")};
  corpse.coins = 4;
  auto ctx = rig.ctx();
  loot_corpse(ctx, 1000003, true);
  EXPECT_TRUE(rig.relay.sent.empty());
  EXPECT_TRUE(rig.state.loot.open);
  EXPECT_TRUE(rig.world.corpses[0].has_loot);
  ASSERT_TRUE(rig.state.loot.slots[0].has_value());
  EXPECT_EQ(rig.state.loot.slots[0]->id_key, "a_rat_tail");

  add_corpse(rig.world, 77, "relay_corpse", rig.world.avatar_x, rig.world.avatar_z).sandbox_made = false;
  loot_corpse(ctx, 77, false);
  EXPECT_EQ(rig.last_line(), "Finish or cancel your active player trade before looting a corpse.");
  rig.sheet.trade_open = false;
  loot_corpse(ctx, 77, false);
  ASSERT_EQ(rig.relay.sent.size(), 1u);
  EXPECT_EQ(rig.relay.sent[0], ClientWsMsg(client_msg::OpenCorpse{77}));
}

TEST(LootCommand, PicksTheEarlierOfEqualDistances) {
  ActionRig rig;
  rig.world.avatar_x = 50.0f;
  rig.world.avatar_z = 150.0f;
  add_corpse(rig.world, 1000010, "first", 52.0f, 150.0f);
  // Both corpses are 2 away, one on each side, so only their order in the list can decide.
  add_corpse(rig.world, 1000011, "second", 48.0f, 150.0f);
  auto ctx = rig.ctx();
  loot_command(ctx);
  EXPECT_EQ(rig.world.target, std::optional<WorldTarget>(target::Corpse{1000010}));
  EXPECT_EQ(rig.state.loot.title, "first");
  // Both the corpses and the target have to go, so that the command has neither a selection nor
  // anything in reach.
  rig.world.corpses.clear();
  rig.world.target.reset();
  loot_command(ctx);
  EXPECT_EQ(rig.last_line(), "Select or stand within 4.5m of a corpse to /loot.");
}

TEST(Interaction, TraderAtSixPointSixFallsThroughToLooting) {
  ActionRig rig(Link::Online);
  rig.world.avatar_x = 8.5f;
  rig.world.avatar_z = -8.4f;
  rig.world.target = target::KraaVek{};
  auto ctx = rig.ctx();
  interact_with_target(ctx);
  EXPECT_FALSE(rig.sheet.merchant_open);
  EXPECT_EQ(rig.last_line(), "Select or stand within 4.5m of a corpse to /loot.");
  // Moving 0.2 along z brings the trader into reach. Before that the same call goes on to looting,
  // and with no corpse near it ends in the /loot hint.
  rig.world.avatar_z = -8.6f;
  interact_with_target(ctx);
  EXPECT_TRUE(rig.sheet.merchant_open);
  EXPECT_EQ(rig.relay.sent.back(), ClientWsMsg(client_msg::RequestMerchantStock{}));
}

TEST(ArenaFlag, SentOnlyWhenItChanges) {
  ActionRig rig(Link::Online);
  auto ctx = rig.ctx();
  // The flag starts out false, so this is no change and sends nothing. Of the two calls with true,
  // only the first sends.
  set_in_arena(ctx, false);
  EXPECT_TRUE(rig.relay.sent.empty());
  set_in_arena(ctx, true);
  set_in_arena(ctx, true);
  EXPECT_TRUE(rig.world.in_arena);
  ASSERT_EQ(rig.relay.sent.size(), 1u);
  EXPECT_EQ(rig.relay.sent[0], ClientWsMsg(client_msg::SetArenaState{true}));
}

// [SECTION] Conservation of goods over random sequences

using Tally = std::map<std::string, u64>;

// Counts each entry and, for a bag, what lies in it one level down; empty slots are skipped. Keys
// appear only for goods that were found, so two tallies are equal whenever the same goods exist,
// wherever they lie.
void add_inventory(Tally& tally, const InventoryJson& inv) {
  for (const LootEntry& e : list_inventory_entries(inv)) {
    tally[e.key] += e.count;
    for (const auto& s : e.contents) {
      if (s) tally[s->id_key] += s->count;
    }
  }
}

Tally tally_goods(const ActionRig& rig, i64& coins) {
  Tally tally;
  const SheetInventoryJson inv = sheet_inventory_json(rig.sheet);
  const CursorItemWire cursor = cursor_item_wire(rig.sheet);
  // The cursor item is not part of the equipped and bag data, so it is put in as the held item;
  // otherwise picking something up would look like a loss.
  add_inventory(tally, InventoryJson{inv.equipped, inv.bags, cursor.item, cursor.contents});
  // Overwrites the caller's value; the corpses' coins are then added to it.
  coins = rig.sheet.coins;
  for (const GroundItem& g : rig.world.ground_items) {
    tally[g.id_key] += g.count;
    for (const auto& s : g.contents) {
      if (s) tally[s->id_key] += s->count;
    }
  }
  for (const WorldCorpse& c : rig.world.corpses) {
    coins += c.coins;
    // A player corpse is counted from its inventory data, with stack counts and bag contents.
    // Other corpses list bare keys worth one item each. The loot window is not counted, so the
    // totals hold only as long as an opened corpse keeps its items.
    if (c.is_player_corpse) {
      add_inventory(tally, InventoryJson{c.worn_json, c.bags_json, c.held_item, c.held_contents});
    } else {
      for (const auto& k : c.items) {
        if (k) tally[*k] += 1;
      }
    }
  }
  return tally;
}

TEST(LootingProperty, RandomSequencesConserveEveryItemAndCoin) {
  for (u64 seed = 1; seed <= 40; ++seed) {
    ActionRig rig(Link::Offline, std::make_unique<Xoshiro256>(seed));
    // The step choices have a generator of their own, apart from the rig's. Both start from the
    // seed, so the seed and step in a failure message are enough to repeat it.
    Xoshiro256 pick(seed * 7919);
    rig.world.next_sandbox_ground_id = 2000000;
    rig.sheet.general[0] = test::catalog_item("tattered_deck_key");
    rig.sheet.general[1] = test::catalog_item("mirage_carp", 3);
    rig.sheet.general[2] = test::catalog_item("reinforced_field_pack");
    // Bag 2 belongs to the pack in general slot 2. It needs its six slots before 1 and 4 can be
    // filled.
    rig.sheet.bags[2].resize(6);
    rig.sheet.bags[2][1] = test::catalog_item("snake_scales", 2);
    rig.sheet.bags[2][4] = test::catalog_item("sunken_data_shard");
    rig.sheet.general[5] = test::catalog_item("tattered_sandals");
    rig.sheet.coins = 500;
    for (int i = 0; i < 3; ++i) {
      loot_tables(rig.world, static_cast<MobKind>(pick.d(13) - 1), 5, 0.0f, 0.0f, 0.0f, *rig.random);
    }
    i64 coins_before = 0;
    // Taken after the three corpses are made, so that their random loot belongs to the total.
    const Tally before = tally_goods(rig, coins_before);
    auto ctx = rig.ctx();
    for (int step = 0; step < 120; ++step) {
      switch (pick.d(7)) {
        case 1:
          pick_up_general_slot(rig.sheet, pick.d(8) - 1);
          break;
        case 2:
          drop_cursor_item_to_ground(ctx);
          break;
        case 3:
          if (!rig.world.ground_items.empty()) {
            const GroundItem& g = rig.world.ground_items[pick.d(static_cast<u32>(rig.world.ground_items.size())) - 1];
            // g refers into the list that this call may shrink, so it is not used again
            // afterwards.
            apply_world_event(ctx, world_event::PickUpGroundItem{g.sandbox_made, g.ground_id});
          }
          break;
        case 4:
          if (!rig.world.corpses.empty()) {
            const WorldCorpse& c = rig.world.corpses[pick.d(static_cast<u32>(rig.world.corpses.size())) - 1];
            apply_world_event(ctx, world_event::LootCorpse{c.sandbox_made, c.corpse_id});
          }
          break;
        case 5:
          // Comes up in about one step of 42, so nearly three times in 120 steps. The totals must
          // hold through whatever the damage sets off.
          if (pick.d(6) == 1) apply_world_event(ctx, world_event::PlayerDamaged{100000});
          break;
        // The braces are needed because a later case label may not jump past the initialisation of
        // where.
        case 6: {
          // Walk to something, or somewhere.
          const u32 where = pick.d(3);
          if (where == 1 && !rig.world.ground_items.empty()) {
            rig.world.avatar_x = rig.world.ground_items.back().x;
            rig.world.avatar_z = rig.world.ground_items.back().z;
          } else if (where == 2) {
            rig.world.avatar_x = rig.world.avatar_z = 0.0f;
          } else {
            // Gives a whole x from -10 to 10 and leaves z alone. A roll of 1 with nothing on the
            // ground ends up here too.
            rig.world.avatar_x = static_cast<f32>(pick.d(21)) - 11.0f;
          }
          break;
        }
        default:
          place_cursor_in_general_slot(rig.sheet, pick.d(8) - 1);
          break;
      }
      i64 coins_now = 0;
      const Tally now = tally_goods(rig, coins_now);
      // Checked after every step, so a failure points to the action that lost or doubled
      // something.
      ASSERT_EQ(now, before) << "seed " << seed << " step " << step;
      ASSERT_EQ(coins_now, coins_before) << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace
}  // namespace talvo
