// Slot clicks, the per-frame action groups and the item menus' entries.
#include <gtest/gtest.h>

#include "client/inventory/inventory_actions.hpp"
#include "client/sheet/sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// The views refer to the entries' labels, so they are used within the expression that made the
// entries: EXPECT_EQ keeps its temporary arguments alive until the comparison and its failure text
// are done.
std::vector<std::string_view> labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string_view> out;
  for (const MenuEntry& e : entries) out.push_back(e.label);
  return out;
}

TEST(GeneralSlotClick, RecordsByCursorBagAndTrade) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace");
  sheet.general[1] = item("snake_scales", 2);
  sheet.general[2] = item("tattered_deck_key");
  {
    // One record takes several clicks in a row, and a field set by an earlier click stays set. The
    // trade block below starts a fresh record so that its unset fields mean something.
    GeneralSlotActions a;
    general_slot_click(sheet, 0, false, a);
    // An unset field does not equal 0, so this tells a recorded slot 0 from nothing recorded.
    EXPECT_EQ(a.bag_toggle, 0);
    general_slot_click(sheet, 0, true, a);
    EXPECT_EQ(a.bag_pick_up, 0);
    general_slot_click(sheet, 1, false, a);
    EXPECT_EQ(a.slot_click, 1);
    general_slot_click(sheet, 5, false, a);  // empty slot, empty cursor: nothing
    // Still the 1 from the click on the scales; recording slot 5 would have replaced it.
    EXPECT_EQ(a.slot_click, 1);
  }
  // A trade is open: Shift no longer picks a bag up; items are offered.
  sheet.trade_open = true;
  // The pick names slot 1 itself, not a sub-slot: in_bag is false, so the trailing 0 has no bag to
  // count in.
  sheet.trade_picks = {{1, false, 0}};
  {
    GeneralSlotActions a;
    general_slot_click(sheet, 0, true, a);
    EXPECT_EQ(a.bag_toggle, 0);
    EXPECT_FALSE(a.bag_pick_up);
    general_slot_click(sheet, 1, false, a);  // already offered
    EXPECT_FALSE(sheet.pending_trade_offer);
    general_slot_click(sheet, 2, false, a);  // NO DROP
    EXPECT_EQ(sheet.status, "NO DROP items cannot be traded.");
    EXPECT_FALSE(sheet.pending_trade_offer);
    sheet.general[3] = item("snake_egg");
    general_slot_click(sheet, 3, false, a);
    EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{3, std::nullopt}));
    // With an empty cursor, a click during a trade writes a request on the sheet instead of a slot
    // click. Recording both would pick the egg up while it is being offered.
    EXPECT_FALSE(a.slot_click);
    // The cursor holds an item: put down, except onto an offered slot.
    sheet.cursor = item("snake_egg");
    // Slot 1 is still among the trade picks, so the click is dropped and the offered stack stays
    // as it is. Slot 5 is free, and the same cursor item may go there.
    general_slot_click(sheet, 1, false, a);
    EXPECT_FALSE(a.slot_click);
    general_slot_click(sheet, 5, false, a);
    EXPECT_EQ(a.slot_click, 5);
  }
}

TEST(ActionGroups, FirstRecordedActionWinsAndPicksUpThenPutsDown) {
  OperatorSheet sheet;
  sheet.general[1] = item("snake_scales", 2);
  put_bag(sheet, 3, "an_empty_carapace");
  GeneralSlotActions a;
  // Both fields name slot 1, but one action is applied per call and the slot click comes before
  // destroy. Had destroy won, slot 1 would be empty too, so the filled cursor is what tells the
  // two apart.
  a.destroy = 1;
  a.slot_click = 1;
  apply_general_slot_actions(sheet, a);
  ASSERT_TRUE(sheet.cursor);  // picked up, not destroyed
  EXPECT_EQ(sheet.cursor->id_key, "snake_scales");
  EXPECT_FALSE(sheet.general[1]);
  apply_general_slot_actions(sheet, {.slot_click = 6});
  EXPECT_FALSE(sheet.cursor);
  // The stack of 2 travels whole: from slot 1 to the cursor in the first call, from the cursor to
  // slot 6 in the second.
  EXPECT_EQ(sheet.general[6]->count, 2u);
  // Toggle opens and closes a bag; pick-up takes it with its contents.
  apply_general_slot_actions(sheet, {.bag_toggle = 3});
  EXPECT_EQ(sheet.open_bag, 3);
  apply_general_slot_actions(sheet, {.bag_toggle = 3});
  EXPECT_FALSE(sheet.open_bag);
  apply_general_slot_actions(sheet, {.bag_pick_up = 3});
  ASSERT_TRUE(sheet.cursor);
  // The bag was put in without items, yet its contents have four entries: one per sub-slot, empty
  // ones included.
  EXPECT_EQ(sheet.cursor->contents.size(), 4u);
}

TEST(ActionGroups, BagDestroyTakesTheStackButNeverANoDropItem) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "reinforced_field_pack", {item("snake_scales", 20), item("tattered_deck_key")});
  // Sub-slot 1 holds the NO DROP key, so destroy leaves it there. The next call names sub-slot 0
  // and removes the stack of 20 scales in one go.
  apply_bag_slot_actions(sheet, 0, {.destroy = 1});
  EXPECT_TRUE(sheet.bags[0][1]);
  apply_bag_slot_actions(sheet, 0, {.destroy = 0});
  EXPECT_FALSE(sheet.bags[0][0]);
  // Sub-slot click picks up; a container on the cursor is refused.
  apply_bag_slot_actions(sheet, 0, {.sub_click = 1});
  // NO DROP bars destroying and trading, not picking up: the key that survived destroy above moves
  // to the cursor.
  EXPECT_EQ(sheet.cursor->id_key, "tattered_deck_key");
}

TEST(BagSubSlotClick, OffersAndRefusesDuringTrade) {
  OperatorSheet sheet;
  put_bag(sheet, 2, "an_empty_carapace", {item("snake_egg"), item("tattered_deck_key")});
  sheet.open_bag = 2;
  BagSlotActions a;
  bag_sub_slot_click(sheet, 2, 0, a);
  EXPECT_EQ(a.sub_click, 0);
  sheet.trade_open = true;
  // A second record, so that the last check can show that none of the three trade clicks became a
  // sub-slot click; the first record already holds 0.
  BagSlotActions b;
  bag_sub_slot_click(sheet, 2, 1, b);
  EXPECT_EQ(sheet.status, "NO DROP items cannot be traded.");
  bag_sub_slot_click(sheet, 2, 0, b);
  EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{2, 0}));
  // Cleared by hand, since the next check must see whether a click on an offered sub-slot writes a
  // new request.
  sheet.pending_trade_offer.reset();
  sheet.trade_picks = {{2, true, 0}};
  bag_sub_slot_click(sheet, 2, 0, b);
  EXPECT_FALSE(sheet.pending_trade_offer);
  EXPECT_FALSE(b.sub_click);
}

// The entries depend on the item and the facts passed in, not on a sheet, and their order matters
// because whole lists are compared. For the carapace, a trade drops Pick Up and Destroy, while a
// held cursor item drops Pick Up alone. The NO DROP key has no Destroy entry, and during a trade
// it has no entries left.
TEST(ItemMenus, GeneralEntriesFollowTheirConditions) {
  struct Case {
    std::string_view key;
    GeneralMenuFacts facts;
    std::vector<std::string_view> want;
  };
  const std::vector<Case> cases = {
      {"an_empty_carapace", {.trade_open = true}, {"> Open Bag", "> Offer in Trade"}},
      {"an_empty_carapace", {.is_open_bag = true, .bag_open = true, .trade_open = true}, {"> Close Bag", "> Offer in Trade"}},
      {"an_empty_carapace", {.cursor_holds_item = true}, {"> Open Bag", "> Destroy Item"}},
      {"an_empty_carapace", {}, {"> Open Bag", "> Pick Up Bag", "> Destroy Item"}},
      {"tattered_tunic", {.bag_open = true}, {"> Pick Up Item", "> Equip Item", "> Store in Open Bag", "> Destroy Item"}},
      {"synth_bandages", {}, {"> Pick Up Item", "> Bind Wounds", "> Destroy Item"}},
      {"schematic_solar_lance", {}, {"> Pick Up Item", "> Scribe into Field Book", "> Destroy Item"}},
      {"tattered_deck_key", {}, {"> Pick Up Item"}},
      {"tattered_deck_key", {.trade_open = true}, {}},
      {"snake_egg", {.offered = true, .trade_open = true}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(general_slot_menu_entries(item(c.key), c.facts)), c.want) << c.key;
  // The same bag as in the first case, with the flag set by hand: it may still be opened during a
  // trade, but Offer in Trade is gone.
  InventoryItem no_drop_bag = item("an_empty_carapace");
  no_drop_bag.no_drop = true;
  EXPECT_EQ(labels(general_slot_menu_entries(no_drop_bag, {.trade_open = true})), std::vector<std::string_view>{"> Open Bag"});
}

TEST(ItemMenus, BagEntriesFollowTheirConditions) {
  using V = std::vector<std::string_view>;
  // The first flag says the item is already offered, the second that a trade is open. The egg has
  // Offer in Trade with (false, true) and an empty menu with (true, true).
  EXPECT_EQ(labels(bag_slot_menu_entries(item("tattered_tunic"), false, false)),
            (V{"> Equip Item", "> Move to General", "> Destroy Item"}));
  EXPECT_EQ(labels(bag_slot_menu_entries(item("tattered_deck_key"), false, false)), (V{"> Move to General"}));
  EXPECT_EQ(labels(bag_slot_menu_entries(item("snake_egg"), false, true)), (V{"> Offer in Trade"}));
  EXPECT_EQ(labels(bag_slot_menu_entries(item("snake_egg"), true, true)), V{});
  EXPECT_EQ(labels(bag_slot_menu_entries(item("synth_bandages"), false, false)),
            (V{"> Bind Wounds", "> Move to General", "> Destroy Item"}));
}

TEST(ItemMenus, ChoicesRecordActionsOrWriteRequests) {
  OperatorSheet sheet;
  GeneralSlotActions g;
  choose_general_menu_entry(sheet, item("schematic_revive_spark"), 4, MenuChoice::Scribe, g);
  // Scribe, bandage and trade choices are written to the sheet as requests with the item's place.
  // Equip, store and destroy go into the action record, which apply_general_slot_actions carries
  // out later.
  EXPECT_EQ(sheet.pending_scribe, (PendingScribe{"schematic_revive_spark", {4, std::nullopt}}));
  choose_general_menu_entry(sheet, item("synth_bandages"), 5, MenuChoice::BindWounds, g);
  EXPECT_EQ(sheet.pending_bandage, (InventoryPlace{5, std::nullopt}));
  choose_general_menu_entry(sheet, item("snake_egg"), 6, MenuChoice::OfferInTrade, g);
  EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{6, std::nullopt}));
  choose_general_menu_entry(sheet, item("tattered_tunic"), 2, MenuChoice::EquipItem, g);
  choose_general_menu_entry(sheet, item("tattered_tunic"), 2, MenuChoice::StoreInOpenBag, g);
  choose_general_menu_entry(sheet, item("tattered_tunic"), 2, MenuChoice::DestroyItem, g);
  // The three choices fill separate fields, so a later choice does not erase an earlier one; which
  // of them takes effect is settled when the record is applied.
  EXPECT_EQ(g.equip, 2);
  EXPECT_EQ(g.store_in_open_bag, 2);
  EXPECT_EQ(g.destroy, 2);
  BagSlotActions b;
  choose_bag_menu_entry(sheet, item("synth_bandages"), 1, 3, MenuChoice::BindWounds, b);
  EXPECT_EQ(sheet.pending_bandage, (InventoryPlace{1, 3}));
  choose_bag_menu_entry(sheet, item("snake_egg"), 1, 2, MenuChoice::MoveToGeneral, b);
  // The record holds the sub-slot alone. The bag's own slot, 1 here, is passed separately to
  // apply_bag_slot_actions.
  EXPECT_EQ(b.move_to_general, 2);
}

}  // namespace
}  // namespace talvo
