// Loot, corpses, resurrection, merchants, trade, writs and waveforms; and
// the rule that no item the relay hands over vanishes without a word.
#include <fmt/format.h>

#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "events_fixture.hpp"

namespace talvo::test {
namespace {

// Adds one helper to the shared fixture. It leaves a handed-over item nowhere to go, which is how
// the tests reach the line that says it is lost.
class ExchangeTest : public EventsTest {
 protected:
  // Every general slot and the cursor taken by items that do not stack with
  // snake scales; no bags.
  void fill_packs_and_cursor() {
    for (ItemSlot& s : state.sheet->general) s = item_from_key("tattered_tunic", 1);
    // A different item from the one in the slots, so a test can tell whether the cursor still
    // holds its own.
    state.sheet->cursor = item_from_key("tattered_gloves", 1);
  }
};

TEST_F(ExchangeTest, LootAwardedSkipsUnknownKeysAndKeepsThePurseAtZero) {
  // Emptied first so that the scales are sure to land in slot 0.
  for (ItemSlot& s : state.sheet->general) s.reset();
  // The unknown key comes first: it must neither use up slot 0 nor stop the item after it. The
  // purse is sent as -5 and kept at 0, and with a coin change of 0 no sound plays.
  apply(R"({"type":"loot_awarded","coin_delta_cp":0,"new_coin_cp":-5,"items":["no_such","snake_scales"],"message":""})");
  EXPECT_EQ(state.sheet->coins, 0);
  EXPECT_TRUE(state.sound_cues.empty());
  ASSERT_TRUE(state.sheet->general[0].has_value());
  EXPECT_EQ(state.sheet->general[0]->id_key, "snake_scales");
  EXPECT_TRUE(state.sheet->sync_needed);
}

TEST_F(ExchangeTest, LootWithNoRoomIsSaidLostAndRaisesNoSync) {
  fill_packs_and_cursor();
  const std::size_t mark = lines().size();
  apply(R"({"type":"loot_awarded","coin_delta_cp":3,"new_coin_cp":3,"items":["snake_scales"],"message":"You loot."})");
  // The loss is told before the relay's own message.
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"[SYS] // No room for Snake Scales in your packs or on your cursor: it is lost.",
                                                         "You loot."}));
  // Nothing in the packs changed, so there is nothing to sync. The coins still came in, which is
  // why a cue plays even though the item was lost.
  EXPECT_FALSE(state.sheet->sync_needed);
  EXPECT_EQ(sound_kinds(), std::vector<u8>{13});
}

TEST_F(ExchangeTest, MerchantPurchaseWithNoRoomIsSaidLost) {
  fill_packs_and_cursor();
  // The waiting request makes the result the answer to a purchase of this item.
  state.sheet->requests.merchant.push_back(MerchantRequest{.id_key = "snake_scales"});
  apply(R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":10,"bought_id_key":"snake_scales","message":""})");
  // The empty message logs no line, so the loss stays last. It is still stored as the merchant
  // status, as an empty text and not as no value.
  EXPECT_EQ(state.chat_deck->lines.back().text, "[SYS] // No room for Snake Scales in your packs or on your cursor: it is lost.");
  EXPECT_FALSE(state.sheet->sync_needed);
  EXPECT_EQ(state.world_actions.merchant.status, std::optional<std::string>(""));
}

TEST_F(ExchangeTest, PickedUpItemNeverOverwritesTheCursor) {
  for (ItemSlot& s : state.sheet->general) s.reset();
  state.sheet->cursor = item_from_key("tattered_gloves", 1);
  // Two entries share id 5 and one has id 6. Picking up 5 must remove both of the first and leave
  // the last, which is the targeted one.
  state.world->ground_items.push_back(GroundItem{"snake_scales", {}, 5, 1});
  state.world->ground_items.push_back(GroundItem{"snake_scales", {}, 5, 1});
  state.world->ground_items.push_back(GroundItem{"snake_scales", {}, 6, 1});
  state.world->target = target::GroundItem{6};
  state.sheet->requests.pickups.push_back(PickupRequest{.ground_id = 5});
  // The new stack takes the cursor, and the gloves held there move to the first free slot.
  apply(R"({"type":"ground_item_picked_up","ground_id":5,"id_key":"snake_scales","count":2,"message":"Got it."})");
  ASSERT_EQ(state.world->ground_items.size(), 1u);
  EXPECT_TRUE(state.world->target.has_value());  // another ground item stays targeted
  ASSERT_TRUE(state.sheet->cursor.has_value());
  EXPECT_EQ(state.sheet->cursor->id_key, "snake_scales");
  EXPECT_EQ(state.sheet->cursor->count, 2u);
  ASSERT_TRUE(state.sheet->general[0].has_value());
  EXPECT_EQ(state.sheet->general[0]->id_key, "tattered_gloves");  // stowed, not lost
  // Packs full: the held item stays and the new one is said lost.
  fill_packs_and_cursor();
  // The same rule reached through a corpse's cursor_item. With no slot to stow the gloves in, they
  // keep the cursor and the new item is the one that gives way.
  apply(R"({"type":"corpse_updated","corpse_id":1,"items":[],"cursor_item":"snake_scales","message":""})");
  EXPECT_EQ(state.sheet->cursor->id_key, "tattered_gloves");
  EXPECT_EQ(state.chat_deck->lines.back().text, "[SYS] // No room for Snake Scales in your packs or on your cursor: it is lost.");
}

TEST_F(ExchangeTest, CorpseWindowLifecycle) {
  // A remembered corpse makes the next opened frame for it count as stale: that frame opens
  // nothing and only clears the memory, so the same frame sent again does open the window.
  state.world_actions.loot.last_corpse_id = 9;
  apply(R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"snake","items":["snake_scales"]})");
  EXPECT_FALSE(state.world_actions.loot.open);
  EXPECT_FALSE(state.world_actions.loot.last_corpse_id.has_value());
  // Three elements still give eight slots. The null and the unknown key do not stop the window
  // from opening.
  apply(R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"snake","items":["snake_scales",null,"no_such"]})");
  EXPECT_TRUE(state.world_actions.loot.open);
  EXPECT_EQ(state.world_actions.loot.slots.size(), 8u);
  EXPECT_TRUE(state.world_actions.loot.slots[0].has_value());
  // An empty list clears the slots but leaves the window open.
  apply(R"({"type":"corpse_updated","corpse_id":9,"items":[],"message":""})");
  EXPECT_FALSE(state.world_actions.loot.slots[0].has_value());
  // A close for another corpse is ignored. The close for corpse 9 works without a reason, and
  // leaves no corpse remembered, so it can be opened again at once.
  apply(R"({"type":"corpse_closed","corpse_id":8,"reason":""})");
  EXPECT_TRUE(state.world_actions.loot.open);
  apply(R"({"type":"corpse_closed","corpse_id":9})");
  EXPECT_FALSE(state.world_actions.loot.open);
  EXPECT_FALSE(state.world_actions.loot.last_corpse_id.has_value());
}

TEST_F(ExchangeTest, ResurrectionOfferAndResurrection) {
  // The caster's name is shown without its spaces and leading @ signs.
  apply(R"({"type":"resurrection_offer","caster_name":"  @@Vel ","corpse_id":4,"exp_restore_pct":60,"corpse_pos":[1,2,3]})");
  EXPECT_EQ(state.chat_deck->lines.back().text, "Vel attempts to resurrect you (60% EXP recovery).");
  ASSERT_TRUE(state.world_actions.resurrection_offer.has_value());
  state.sheet->level = 1;
  // Above the new maximum of 50, so src must come down to 50, while hp is filled to 40.
  state.sheet->src = 80;
  const std::size_t mark = lines().size();
  apply(R"({"type":"resurrected","corpse_id":4,"caster_name":"Vel","xp_restored":1,"new_xp":99999,"new_level":3,"max_hp":40,"max_mana":50,"pos":[5,0,6],"message":"Alive."})");
  EXPECT_FALSE(state.world_actions.resurrection_offer.has_value());
  // The level is read from the sheet after the frame, so the text is checked against the level
  // really stored.
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{
                                   "Alive.", fmt::format("[COMBAT] // DING! Resurrection has restored you to Level {}!",
                                                         state.sheet->level)}));
  EXPECT_EQ(state.sheet->hp, 40);
  EXPECT_EQ(state.sheet->src, 50);
  EXPECT_EQ(state.world->target, std::optional<WorldTarget>(target::Corpse{4}));
  // The cues of both frames in order, with the level-up's last.
  EXPECT_EQ(sound_kinds(), (std::vector<u8>{10, 15}));
}

// The fixed parts each test a rule: a name that needs cleaning, a peer purse of -1, and one peer
// item in the last of four places. Only the local side's coins and items vary, and my_items must
// be a whole JSON array.
std::string trade_frame(i64 coins, std::string_view my_items = "[null,null,null,null]") {
  return fmt::format(
      R"({{"type":"trade_state","peer_alias":"  @@Kai ","my_items":{},"peer_items":[null,null,null,{{"id_key":"snake_scales","count":3}}],"my_coins_cp":{},"peer_coins_cp":-1,"my_accepted":false,"peer_accepted":true}})",
      my_items, coins);
}

TEST_F(ExchangeTest, TradeCoinTextsFor12345) {
  apply(trade_frame(12345));
  // The four fields weigh 1000, 100, 10 and 1, and the first has no upper digit limit: 12 * 1000 +
  // 3 * 100 + 4 * 10 + 5 = 12345.
  EXPECT_EQ(state.trade.coin_texts, (std::array<std::string, 4>{"12", "3", "4", "5"}));
  EXPECT_EQ(state.trade.peer_alias, "Kai");
  EXPECT_EQ(state.trade.peer_coins, 0);
  EXPECT_TRUE(state.sheet->character_window_open);
  EXPECT_EQ(state.sheet->character_tab, CharacterTab::Inventory);
  ASSERT_TRUE(state.trade.peer_offers[3].has_value());
  state.trade.coin_texts[0] = "9";  // the player types
  // The same amount again must not overwrite what is being typed. Only a changed amount, 12000
  // below, rewrites all four fields, the typed one included.
  apply(trade_frame(12345));
  EXPECT_EQ(state.trade.coin_texts[0], "9");
  apply(trade_frame(12000));
  EXPECT_EQ(state.trade.coin_texts, (std::array<std::string, 4>{"12", "0", "0", "0"}));
  apply(trade_frame(-7));
  EXPECT_EQ(state.trade.own_coins, 0);
}

TEST_F(ExchangeTest, TradeOffersOnlyMarkKnownItemsWithAPosition) {
  // The first offer has a position but an unknown key, so it shows no item and marks nothing. The
  // second is known but has no position, so it shows and marks nothing. The third has both, and is
  // the one that marks a pick: bag slot 2, sub-slot 3.
  apply(trade_frame(0, R"([{"id_key":"no_such","count":1,"bag_slot":1},{"id_key":"snake_scales","count":1},{"id_key":"snake_scales","count":1,"bag_slot":2,"sub_slot":3},null])"));
  EXPECT_FALSE(state.trade.own_offers[0].item.has_value());
  EXPECT_TRUE(state.trade.own_offers[1].item.has_value());
  EXPECT_EQ(state.sheet->trade_picks, (std::vector<TradePick>{TradePick{2, true, 3}}));
  EXPECT_TRUE(state.sheet->trade_open);
}

TEST_F(ExchangeTest, TradeCompletedClosesTheLootWindowAbortKeepsIt) {
  // A loot window is opened first, so that the two ways a trade can end are seen to treat it
  // differently.
  apply(R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"snake","items":[]})");
  apply(trade_frame(5));
  apply(R"({"type":"trade_aborted","reason":"cancelled"})");
  EXPECT_TRUE(state.world_actions.loot.open);
  EXPECT_FALSE(state.trade.open);
  state.sheet->cursor = item_from_key("snake_scales", 1);
  apply(trade_frame(5));
  apply(R"({"type":"trade_completed","peer_alias":"Kai","new_coin_cp":77,"new_bags_json":[],"message":"Done."})");
  EXPECT_FALSE(state.world_actions.loot.open);
  // Unlike a close sent by the relay, this one remembers the corpse, so a late opened frame for it
  // would be swallowed once, as in the lifecycle test.
  EXPECT_EQ(state.world_actions.loot.last_corpse_id, std::optional<u64>(9));
  // The relay's new bag list is the whole truth after a trade, so the item on the cursor goes too.
  EXPECT_FALSE(state.sheet->cursor.has_value());
  EXPECT_EQ(state.sheet->coins, 77);
}

TEST_F(ExchangeTest, WritTurnInLogsTheLevelUpBeforeTheMessage) {
  state.sheet->level = 1;
  const std::size_t mark = lines().size();
  apply(R"({"type":"arena_writ_turn_in_result","ok":true,"track":"ashen","writs_claimed":1,"xp_gained":1,"new_xp":99999,"new_level":3,"coin_delta_cp":1,"new_coin_cp":5,"ashen_unclaimed":0,"crimson_unclaimed":0,"veskar_empire_faction":12,"faction_delta":1,"message":"Writ accepted."})");
  const std::vector<std::string> got = lines_since(mark);
  ASSERT_EQ(got.size(), 2u);
  // Only the start is compared, since the rest of the line is not what this test is about.
  EXPECT_TRUE(got[0].starts_with("[COMBAT] // DING! You have reached Level 3!"));
  EXPECT_EQ(got[1], "Writ accepted.");
  // The standing is the new total of 12, not the old one plus the delta of 1.
  EXPECT_EQ(state.world->veskar_standing, 12);
}

TEST_F(ExchangeTest, WaveformScribedRebuildsTheSetEvenWhenRefused) {
  state.sheet->class_id = ClassId::Explorer;
  state.sheet->scribed = {1, 2, 3};
  // The refusal still carries the relay's list, and that list replaces the old set. The unknown
  // slug is skipped, and VectorStride is in the result although the frame does not name it.
  apply(R"({"type":"waveform_scribed","ok":false,"waveform_slug":"x","scribed_waveforms":["solar_lance","not_a_waveform"],"message":"No."})");
  EXPECT_EQ(state.sheet->scribed, (std::set<u8>{static_cast<u8>(AbilityId::VectorStride), static_cast<u8>(AbilityId::SolarLance)}));
}

}  // namespace
}  // namespace talvo::test

namespace talvo::test {
namespace {

// Two columns of loot slots: at least eight, rounded up to an even number.
TEST_F(ExchangeTest, CorpseLootSlotsAreAnEvenNumberAtLeastEight) {
  struct Case {
    std::size_t keys;
    std::size_t slots;
  };
  // Up to eight keys give 8 slots. Past that an odd count gains one: 9 gives 10 and 11 gives 12,
  // while 10 stays 10.
  for (const Case& c : std::vector<Case>{{0, 8}, {3, 8}, {8, 8}, {9, 10}, {10, 10}, {11, 12}}) {
    SCOPED_TRACE(c.keys);
    JsonValue items = JsonValue::array();
    // Every second element is null. Nulls count towards the size: 11 elements hold only 6 items,
    // yet need 12 slots.
    for (std::size_t i = 0; i < c.keys; ++i) items.push_back(i % 2 ? JsonValue(nullptr) : JsonValue("snake_scales"));
    // The id depends on the case, so each one opens a new corpse and not the one before.
    apply(fmt::format(R"({{"type":"corpse_opened","corpse_id":{},"corpse_name":"snake","items":{}}})", 100 + c.keys,
                      items.dump()));
    EXPECT_EQ(state.world_actions.loot.slots.size(), c.slots);
    // An update works the size out again from its own list, and must come to the same number.
    apply(fmt::format(R"({{"type":"corpse_updated","corpse_id":{},"items":{},"message":""}})", 100 + c.keys, items.dump()));
    EXPECT_EQ(state.world_actions.loot.slots.size(), c.slots);
  }
}

// A bag cannot hold a bag: one the relay lists inside the bag it hands to
// the cursor comes out into a free general slot, or a line says it is lost.
TEST_F(ExchangeTest, ABagListedInsideAHandedOverBagComesOutOrIsNamedLost) {
  // Contents are pairs of key and count. The bag comes first, so taking it out could shift the
  // scales behind it.
  const std::string inside = R"([["an_empty_carapace",1],["snake_scales",4]])";
  const std::string ground = fmt::format(R"({{"type":"ground_item_picked_up","ground_id":4,"id_key":"reinforced_field_pack",)"
                                         R"("count":1,"contents":{},"message":"Picked up."}})",
                                         inside);
  // The same pack by the other route: the corpse frame uses cursor_item and cursor_contents where
  // the ground frame uses id_key and contents.
  const std::string corpse = fmt::format(R"({{"type":"corpse_updated","corpse_id":9,"items":[],"cursor_item":"reinforced_field_pack",)"
                                         R"("cursor_contents":{},"message":"Picked up."}})",
                                         inside);
  for (const std::string& frame : {ground, corpse}) {
    for (const bool room : {true, false}) {
      SCOPED_TRACE(::testing::Message() << frame << (room ? " / room" : " / packs full"));
      // A fresh state for each of the four runs, since the fixture's own would carry packs and log
      // lines from one to the next.
      StandaloneEvents s;
      OperatorSheet& sheet = s.state.sheet;
      sheet.general = {};
      sheet.bags = {};
      sheet.cursor.reset();
      if (!room)
        for (ItemSlot& g : sheet.general) g = item_from_key("tattered_tunic", 1);
      const std::size_t mark = s.lines().size();
      // Only the ground frame answers a pickup request, and the corpse frame needs none.
      if (frame == ground) sheet.requests.pickups.push_back(PickupRequest{.ground_id = 4});
      s.apply(frame);
      ASSERT_TRUE(sheet.cursor.has_value());
      EXPECT_EQ(sheet.cursor->id_key, "reinforced_field_pack");
      // Checked before index 1 is read. The scales must still be there, so the place the bag left
      // is kept and not closed up.
      ASSERT_GE(sheet.cursor->contents.size(), 2u);
      EXPECT_EQ(sheet.cursor->contents[1]->count, 4u) << "the scales stay in the pack";
      const bool carapace_held =
          std::ranges::any_of(sheet.general, [](const ItemSlot& g) { return g && g->id_key == "an_empty_carapace"; });
      EXPECT_EQ(carapace_held, room);
      std::vector<std::string> expected;
      // The loss names the inner bag only, and comes before the relay's message. With room,
      // nothing but that message is logged.
      if (!room) expected.push_back(no_room_text(*item_from_key("an_empty_carapace", 1)));
      expected.push_back("Picked up.");
      EXPECT_EQ(s.lines_since(mark), expected);
      // Needed in both runs: even with full packs, what the pack holds now differs from what the
      // relay listed.
      EXPECT_TRUE(sheet.sync_needed) << "the relay hears where the bag went";
    }
  }
}

}  // namespace
}  // namespace talvo::test
