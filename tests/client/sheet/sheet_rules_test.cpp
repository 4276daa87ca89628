/*
 * Runs the inventory rules on an OperatorSheet in memory and checks the item positions, stack
 * counts, status text and flags they leave. The rules change the sheet in place: eight general
 * slots, a bags array holding the contents of the bag in the same-numbered slot, a worn list and
 * one cursor. While a bag lies in a general slot its contents are in bags; once lifted, they
 * travel in the item's own contents field. Snake scales stack to 20. Whole-sheet comparisons prove
 * that a refused or ignored action changed nothing.
 */
#include "client/sheet/sheet_rules.hpp"

#include <gtest/gtest.h>

#include "sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::count_of;
using sheet_test::empty_sheet;
using sheet_test::item;
using sheet_test::put_bag;

// A refusal writes its text and changes nothing else.
void expect_refused(OperatorSheet sheet, void (*rule)(OperatorSheet&), std::string_view text) {
  // The sheet arrives by value, so the caller's sheet keeps its state and can be used for further
  // steps. The rule is a plain function pointer, so the lambdas passed in cannot capture and carry
  // their slot numbers as literals.
  OperatorSheet before = sheet;
  rule(sheet);
  // ASSERT leaves only this helper when it fails; the calling test carries on.
  ASSERT_EQ(sheet.status, std::optional<std::string>(std::string(text)));
  // The old status is put back so that the whole-sheet comparison covers every other field without
  // tripping over the refusal text.
  sheet.status = before.status;
  EXPECT_EQ(sheet, before);
}

// Slot 0 holds a bag of four, so its contents are padded to four sub-slots. Slot 1 holds scales,
// which have no capacity, so the egg filed under it is cut away and the open view on it closes.
TEST(FitBagContents, PadsCutsAndClosesViews) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("an_empty_carapace");
  sheet.general[1] = item("snake_scales", 3);
  sheet.bags[1] = {item("snake_egg")};
  sheet.open_bag = 1;
  fit_bag_contents(sheet);
  EXPECT_EQ(sheet.bags[0].size(), 4u);
  EXPECT_TRUE(sheet.bags[1].empty());
  EXPECT_FALSE(sheet.open_bag);
}

// The 15 scales do not fit on the 12 in slot 2 (27 is over 20) but do fit on the 3 in the bag
// (18). Auto-placing therefore chooses the bag and leaves slot 5 empty, while looting takes slot 5
// and leaves the bag's stack at 3.
TEST(AutoPlaceItem, StacksInBagsBeforeEmptySlotsUnlikeLooting) {
  OperatorSheet sheet = empty_sheet();
  for (std::size_t k : {0, 1, 3, 4, 6, 7}) sheet.general[k] = item("cracked_staff");
  sheet.general[2] = item("snake_scales", 12);
  sheet.general[3] = std::nullopt;
  put_bag(sheet, 3, "an_empty_carapace", {item("snake_scales", 3)});
  // Copied before the first placement, so both rules start from the same layout.
  OperatorSheet looting = sheet;

  const AutoPlaceResult placed = auto_place_item(sheet, item("snake_scales", 15));
  EXPECT_TRUE(placed.placed);
  EXPECT_EQ(placed.index, 3);
  EXPECT_EQ(count_of(sheet.bags[3][0]), 18u);
  EXPECT_FALSE(sheet.general[5]);
  EXPECT_TRUE(sheet.sync_needed);

  const LootReceipt receipt = receive_looted_item(looting, item("snake_scales", 15));
  // The text names the item but not the count of 15.
  EXPECT_EQ(receipt.text, "You have looted a Snake Scales.");
  EXPECT_EQ(count_of(looting.general[5]), 15u);
  EXPECT_EQ(count_of(looting.bags[3][0]), 3u);
}

// The key fills slot 0, so the bag lands in slot 1. Its two carried entries move to bags[1], are
// padded to the capacity of four and keep their sub-slot numbers; the copy inside the item is
// emptied so that the contents exist in one place only.
TEST(AutoPlaceItem, ABagTakesItsContentsAndOpensWhenNoneIsOpen) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("tattered_deck_key");
  InventoryItem bag = item("an_empty_carapace");
  bag.contents = {std::nullopt, item("snake_egg", 2)};
  const AutoPlaceResult placed = auto_place_item(sheet, bag);
  EXPECT_EQ(placed.index, 1);
  EXPECT_EQ(sheet.open_bag, 1);
  ASSERT_EQ(sheet.bags[1].size(), 4u);
  EXPECT_EQ(count_of(sheet.bags[1][1]), 2u);  // nothing the bag held is lost
  EXPECT_TRUE(sheet.general[1]->contents.empty());
}

// A failed placement must return the item in unplaced, because the caller would otherwise have
// lost it, and must not ask for a sync.
TEST(AutoPlaceItem, NoRoomHandsTheItemBack) {
  OperatorSheet sheet = empty_sheet();
  for (auto& slot : sheet.general) slot = item("cracked_staff");
  const AutoPlaceResult result = auto_place_item(sheet, item("tattered_tunic"));
  EXPECT_FALSE(result.placed);
  ASSERT_TRUE(result.unplaced);
  EXPECT_EQ(result.unplaced->id_key, "tattered_tunic");
  EXPECT_FALSE(sheet.sync_needed);
}

// A stack is merged whole or not at all: 19 + 8 passes 20, so the 8 go to the cursor and slot 4
// stays at 19. The second 8 are refused although the cursor already holds scales, since giving
// does not stack there. A single one still fits, 19 + 1 = 20, even with the cursor occupied.
TEST(GiveItem, CursorWhenFullElseNoRoom) {
  OperatorSheet sheet = empty_sheet();
  for (auto& slot : sheet.general) slot = item("cracked_staff");
  sheet.general[4] = item("snake_scales", 19);
  EXPECT_EQ(give_item(sheet, item("snake_scales", 8)), GiveResult::OnCursor);
  EXPECT_EQ(count_of(sheet.cursor), 8u);
  EXPECT_EQ(give_item(sheet, item("snake_scales", 8)), GiveResult::NoRoom);
  EXPECT_EQ(count_of(sheet.general[4]), 19u);
  EXPECT_EQ(give_item(sheet, item("snake_scales", 1)), GiveResult::Placed);
  EXPECT_EQ(count_of(sheet.general[4]), 20u);
}

// One starting sheet, the item looted into it and the receipt text expected; name labels a failed
// check.
struct LootCase {
  std::string name;
  OperatorSheet sheet;
  std::string_view key;
  std::string text;
};

// The sheets are built from one another, so each differs from its parent by one obstacle: full has
// no free general slot, full_bag adds a bag with four eggs, and busy_cursor also occupies the
// cursor. room_in_bag leaves three of four sub-slots open.
TEST(ReceiveLootedItem, TextsByWhereTheItemWent) {
  OperatorSheet full = empty_sheet();
  for (auto& slot : full.general) slot = item("cracked_staff");
  OperatorSheet full_bag = full;
  put_bag(full_bag, 2, "an_empty_carapace",
          {item("snake_egg"), item("snake_egg"), item("snake_egg"), item("snake_egg")});
  OperatorSheet room_in_bag = full;
  put_bag(room_in_bag, 2, "an_empty_carapace", {item("snake_egg")});
  OperatorSheet busy_cursor = full_bag;
  busy_cursor.cursor = item("snake_egg");
  OperatorSheet worn_chest = empty_sheet();
  worn_chest.worn.push_back(item("tattered_tunic"));

  // Wearables try their worn slot first, then the bags. A looted bag cannot go inside another, so
  // with full general slots it goes straight to the cursor and gets the general-slots wording,
  // where other items get the bags wording. With the cursor taken too, both get the same refusal.
  const LootCase cases[] = {
      {"wears a free slot", empty_sheet(), "tattered_tunic", "You have equipped Tattered_Tunic."},
      {"slot taken goes to bags", worn_chest, "tattered_tunic", "You have looted a Tattered_Tunic."},
      {"bag to general", empty_sheet(), "an_empty_carapace", "You have looted a An empty carapace."},
      {"bag to cursor", full, "an_empty_carapace", "Your general slots are full -- An empty carapace placed on cursor."},
      {"into a bag", room_in_bag, "scorpion_chitin", "You have looted a Scorpion Chitin."},
      {"bags full to cursor", full_bag, "scorpion_chitin", "Your bags are full -- Scorpion Chitin placed on cursor."},
      {"nothing takes it", busy_cursor, "scorpion_chitin", "Your inventory and cursor are full!"},
      {"bag with busy cursor", busy_cursor, "an_empty_carapace", "Your inventory and cursor are full!"},
  };
  for (const LootCase& c : cases) {
    // The rule works on a copy, so c.sheet remains as the reference for the refusal check below.
    OperatorSheet sheet = c.sheet;
    const LootReceipt receipt = receive_looted_item(sheet, item(c.key));
    EXPECT_EQ(receipt.text, c.text) << c.name;
    // The expected text also decides the other checks: only a refusal hands the item back, leaves
    // sync_needed unset and keeps the sheet equal to its start.
    const bool refused = c.text == "Your inventory and cursor are full!";
    EXPECT_EQ(receipt.unplaced.has_value(), refused) << c.name;
    EXPECT_EQ(sheet.sync_needed, !refused) << c.name;
    if (refused) {
      EXPECT_EQ(sheet, c.sheet) << c.name;
    }
  }
}

// A Conduit may not wear the rat tail. Looting does not report that as an error but falls through
// to the first general slot with the ordinary text.
TEST(ReceiveLootedItem, ClassRefusedWearableGoesToTheBags) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Conduit;
  EXPECT_EQ(receive_looted_item(sheet, item("a_rat_tail")).text, "You have looted a A rat tail.");
  EXPECT_TRUE(sheet.worn.empty());
  EXPECT_EQ(sheet.general[0]->id_key, "a_rat_tail");
}

// The arguments are the general slot, whether to look inside its bag, the sub-slot and the count.
// Taking 2 of 3 leaves 1, and asking for 5 of 2 succeeds and empties the sub-slot. A count of
// zero, slot 8 and sub-slot 9 are refused.
TEST(TakeFromSlot, CountsBagsAndRefusals) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("snake_scales", 3);
  sheet.general[1] = item("snake_scales", 3);
  put_bag(sheet, 2, "an_empty_carapace", {std::nullopt, item("synth_bandages", 2)});
  sheet.open_bag = 2;

  EXPECT_TRUE(take_from_slot(sheet, 0, false, 0, 3));
  EXPECT_FALSE(sheet.general[0]);
  EXPECT_TRUE(take_from_slot(sheet, 1, false, 0, 2));
  EXPECT_EQ(count_of(sheet.general[1]), 1u);
  EXPECT_FALSE(take_from_slot(sheet, 2, false, 0, 1));  // a bag that still holds something
  EXPECT_FALSE(take_from_slot(sheet, 2, true, 0, 1));   // empty sub-slot
  EXPECT_FALSE(take_from_slot(sheet, 2, true, 9, 1));
  EXPECT_FALSE(take_from_slot(sheet, 8, false, 0, 1));
  EXPECT_FALSE(take_from_slot(sheet, 1, false, 0, 0));
  // This must come before the bag itself is taken: the same call on slot 2 failed above while the
  // bandages were inside.
  EXPECT_TRUE(take_from_slot(sheet, 2, true, 1, 5));
  EXPECT_FALSE(sheet.bags[2][1]);
  EXPECT_TRUE(take_from_slot(sheet, 2, false, 0, 1));  // now empty, the bag itself goes
  EXPECT_FALSE(sheet.general[2]);
  EXPECT_FALSE(sheet.open_bag);
}

// The key cannot be destroyed, and the attempt leaves even the status untouched. A bag with an egg
// is refused with a text instead; once emptied it is destroyed, and the view open on it closes as
// well.
TEST(DestroyGeneralItem, NoDropIsSilentAndFullBagsRefuse) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("tattered_deck_key");
  const OperatorSheet before = sheet;
  destroy_general_item(sheet, 0);
  EXPECT_EQ(sheet, before);

  OperatorSheet bag = empty_sheet();
  put_bag(bag, 3, "an_empty_carapace", {item("snake_egg")});
  expect_refused(bag, [](OperatorSheet& s) { destroy_general_item(s, 3); }, BAG_NOT_EMPTY_TEXT);

  bag.bags[3][0].reset();
  bag.open_bag = 3;
  destroy_general_item(bag, 3);
  EXPECT_FALSE(bag.general[3]);
  EXPECT_FALSE(bag.open_bag);
  EXPECT_TRUE(bag.sync_needed);
}

// Two of the eight general slots are taken, leaving 6. The pack has six sub-slots with two eggs in
// them, leaving 4, so the total is 10.
TEST(FreeItemSpaces, EmptySlotsAndRoomInBags) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("snake_scales");
  put_bag(sheet, 1, "reinforced_field_pack", {item("snake_egg"), std::nullopt, item("snake_egg")});
  EXPECT_EQ(free_item_spaces(sheet), 10u);
}

// With an empty cursor, a click on a bag toggles its view and needs no sync. Lifting the bag takes
// the separate pick-up call, which packs the contents into the cursor item, closes the view and
// clears a pending drop request. Setting it down in slot 6 unpacks them into bags[6] at the same
// sub-slots.
TEST(PlaceCursorInGeneralSlot, BagsOpenPickUpAndComeBackWithTheirContents) {
  OperatorSheet sheet = empty_sheet();
  put_bag(sheet, 0, "an_empty_carapace", {item("snake_egg", 2), std::nullopt, std::nullopt, item("snake_scales", 5)});
  place_cursor_in_general_slot(sheet, 0);
  EXPECT_EQ(sheet.open_bag, 0);
  place_cursor_in_general_slot(sheet, 0);
  EXPECT_FALSE(sheet.open_bag);
  EXPECT_FALSE(sheet.sync_needed);

  sheet.open_bag = 0;
  sheet.drop_confirm_request = true;
  pick_up_general_slot(sheet, 0);
  ASSERT_TRUE(sheet.cursor);
  ASSERT_EQ(sheet.cursor->contents.size(), 4u);
  EXPECT_EQ(count_of(sheet.cursor->contents[3]), 5u);
  EXPECT_FALSE(sheet.open_bag);
  EXPECT_FALSE(sheet.drop_confirm_request);

  place_cursor_in_general_slot(sheet, 6);
  EXPECT_FALSE(sheet.cursor);
  EXPECT_EQ(count_of(sheet.bags[6][0]), 2u);
  EXPECT_EQ(count_of(sheet.bags[6][3]), 5u);
  EXPECT_TRUE(sheet.general[6]->contents.empty());
}

// Unlike giving, a click fills the stack as far as it goes: 12 + 15 = 27 leaves 20 in the slot and
// 7 on the cursor. Those 7 then complete the 13 in slot 1 exactly, and the cursor ends up empty.
TEST(PlaceCursorInGeneralSlot, StacksSplitAtTwenty) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[0] = item("snake_scales", 12);
  sheet.cursor = item("snake_scales", 15);
  place_cursor_in_general_slot(sheet, 0);
  EXPECT_EQ(count_of(sheet.general[0]), 20u);
  EXPECT_EQ(count_of(sheet.cursor), 7u);
  sheet.general[1] = item("snake_scales", 13);
  place_cursor_in_general_slot(sheet, 1);
  EXPECT_EQ(count_of(sheet.general[1]), 20u);
  EXPECT_FALSE(sheet.cursor);
}

// Three of four sub-slots are taken, so the staff goes into the last one. That fills the bag, and
// the next item therefore changes places with it; the bag goes to the cursor with all its
// contents, staff included.
TEST(PlaceCursorInGeneralSlot, IntoABagWithRoomElseSwapWithTheBag) {
  OperatorSheet sheet = empty_sheet();
  put_bag(sheet, 2, "an_empty_carapace", {item("snake_egg"), item("snake_egg"), item("snake_egg")});
  sheet.open_bag = 2;
  sheet.cursor = item("cracked_staff");
  place_cursor_in_general_slot(sheet, 2);
  EXPECT_EQ(sheet.bags[2][3]->id_key, "cracked_staff");
  EXPECT_FALSE(sheet.cursor);

  sheet.cursor = item("tattered_tunic");
  place_cursor_in_general_slot(sheet, 2);
  EXPECT_EQ(sheet.general[2]->id_key, "tattered_tunic");
  EXPECT_TRUE(sheet.bags[2].empty());
  EXPECT_FALSE(sheet.open_bag);  // the slot no longer holds a bag
  ASSERT_TRUE(sheet.cursor);
  EXPECT_EQ(sheet.cursor->id_key, "an_empty_carapace");
  EXPECT_EQ(sheet.cursor->contents[3]->id_key, "cracked_staff");
}

// Without the reset, a drop request set earlier would carry over to the item just picked up.
TEST(PlaceCursorInGeneralSlot, PickingUpClearsTheDropRequest) {
  OperatorSheet sheet = empty_sheet();
  sheet.general[4] = item("cracked_staff");
  sheet.drop_confirm_request = true;
  place_cursor_in_general_slot(sheet, 4);
  EXPECT_EQ(sheet.cursor->id_key, "cracked_staff");
  EXPECT_FALSE(sheet.drop_confirm_request);
  EXPECT_TRUE(sheet.sync_needed);
}

// The held bag is refused although sub-slot 2 is free. Scales stack up to the limit, 18 + 5 giving
// 20 and 3 left over, while a different item swaps. With an empty cursor the click takes the item
// out.
TEST(ClickBagSubSlot, TakeStackSwapAndNoBagsInBags) {
  OperatorSheet sheet = empty_sheet();
  put_bag(sheet, 1, "an_empty_carapace", {item("snake_scales", 18), item("cracked_staff")});
  sheet.cursor = item("an_empty_carapace");
  expect_refused(sheet, [](OperatorSheet& s) { click_bag_sub_slot(s, 1, 2); }, NESTED_CONTAINER_TEXT);

  sheet.cursor = item("snake_scales", 5);
  click_bag_sub_slot(sheet, 1, 0);
  EXPECT_EQ(count_of(sheet.bags[1][0]), 20u);
  EXPECT_EQ(count_of(sheet.cursor), 3u);
  click_bag_sub_slot(sheet, 1, 1);  // swap with the staff
  EXPECT_EQ(sheet.cursor->id_key, "cracked_staff");
  EXPECT_EQ(count_of(sheet.bags[1][1]), 3u);
  click_bag_sub_slot(sheet, 1, 3);
  EXPECT_FALSE(sheet.cursor);
  EXPECT_EQ(sheet.bags[1][3]->id_key, "cracked_staff");
  click_bag_sub_slot(sheet, 1, 3);
  EXPECT_EQ(sheet.cursor->id_key, "cracked_staff");

  const OperatorSheet before = sheet;
  click_bag_sub_slot(sheet, 1, 4);  // beyond capacity
  click_bag_sub_slot(sheet, 0, 0);  // no bag there
  EXPECT_EQ(sheet.cursor, before.cursor);
}

// Slot 17 takes the baton, the staff and the rat tail, slot 9 the vest. A class refusal gives a
// text, but the wrong slot for the held item is ignored without one.
TEST(ClickWornSlot, TakeOffPutOnAndRefuse) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Conduit;
  sheet.worn.push_back(item("starter_resonance_baton"));
  sheet.cursor = item("a_rat_tail");
  expect_refused(sheet, [](OperatorSheet& s) { click_worn_slot(s, 17); }, CLASS_CANNOT_EQUIP_ITEM_TEXT);

  OperatorSheet wrong_slot = sheet;
  click_worn_slot(wrong_slot, 9);
  EXPECT_EQ(wrong_slot, sheet);

  sheet.cursor = item("cracked_staff");
  click_worn_slot(sheet, 17);
  EXPECT_EQ(sheet.worn.back().id_key, "cracked_staff");
  EXPECT_EQ(sheet.cursor->id_key, "starter_resonance_baton");

  sheet.cursor.reset();
  sheet.worn.push_back(item("lockjaw_scale_vest"));
  // The vest was pushed straight into worn, past the rules, so max_hp has to be recomputed here or
  // the later comparison would start from a stale value.
  recompute_vitals(sheet);
  const i32 with_vest = sheet.max_hp;
  click_worn_slot(sheet, 9);
  EXPECT_EQ(sheet.cursor->id_key, "lockjaw_scale_vest");
  EXPECT_LT(sheet.max_hp, with_vest);

  // The cursor is empty and the staff is worn, so the click on 17 would normally take it off. An
  // open trade blocks that.
  OperatorSheet trading = sheet;
  trading.trade_open = true;
  trading.cursor.reset();
  const OperatorSheet before = trading;
  click_worn_slot(trading, 17);
  click_worn_slot(trading, 21);
  EXPECT_EQ(trading, before);
}

// The rat tail gets the slashing text and the sabre the weapon text. The refusals run on copies,
// so one sheet serves both.
TEST(EquipFromInventory, RefusalTextsNameWeaponsOnlyForWeapons) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Conduit;
  sheet.general[0] = item("a_rat_tail");
  expect_refused(sheet, [](OperatorSheet& s) { equip_general_slot(s, 0); }, CLASS_CANNOT_EQUIP_SLASHING_TEXT);
  put_bag(sheet, 1, "an_empty_carapace", {item("lockjaw_fang_sabre")});
  expect_refused(sheet, [](OperatorSheet& s) { equip_bag_sub_slot(s, 1, 0); }, CLASS_CANNOT_EQUIP_WEAPON_TEXT);

  // Armour the class may not wear is refused with the item wording.
  OperatorSheet explorer = empty_sheet();
  explorer.class_id = ClassId::Explorer;
  InventoryItem guard_plate = item("tattered_tunic");
  guard_plate.guardian_only = true;
  explorer.general[0] = guard_plate;
  expect_refused(explorer, [](OperatorSheet& s) { equip_general_slot(s, 0); }, CLASS_CANNOT_EQUIP_ITEM_TEXT);
  put_bag(explorer, 1, "an_empty_carapace", {guard_plate});
  expect_refused(explorer, [](OperatorSheet& s) { equip_bag_sub_slot(s, 1, 0); }, CLASS_CANNOT_EQUIP_ITEM_TEXT);
}

// The replaced item goes exactly where the new one came from, first general slot 3 and then
// sub-slot 1 of the bag, so no free space is needed. The worn list keeps one chest item, and
// max_hp already matches a fresh computation after the swap.
TEST(EquipFromInventory, TheReplacedItemTakesThePlaceOfTheNewOne) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Guardian;
  sheet.worn.push_back(item("tattered_tunic"));
  sheet.general[3] = item("lockjaw_scale_vest");
  equip_general_slot(sheet, 3);
  EXPECT_EQ(sheet.general[3]->id_key, "tattered_tunic");
  EXPECT_EQ(sheet.worn.back().id_key, "lockjaw_scale_vest");
  EXPECT_EQ(sheet.max_hp, compute_max_hp(sheet));

  put_bag(sheet, 4, "an_empty_carapace", {std::nullopt, item("tattered_tunic")});
  equip_bag_sub_slot(sheet, 4, 1);
  EXPECT_EQ(sheet.bags[4][1]->id_key, "lockjaw_scale_vest");
  ASSERT_EQ(sheet.worn.size(), 1u);
  EXPECT_EQ(sheet.worn[0].id_key, "tattered_tunic");

  sheet.general[5] = item("snake_scales", 2);  // not wearable: nothing happens
  const OperatorSheet before = sheet;
  equip_general_slot(sheet, 5);
  EXPECT_EQ(sheet, before);
}

// Only slot 7 is freed, so the egg has one place to go. After it returns to the bag, slots 1 to 3
// follow and fill all four sub-slots; general slots 1, 2, 3 and 7 are then the 4 free spaces.
TEST(BagMoves, ToGeneralAndIntoTheOpenBag) {
  OperatorSheet sheet = empty_sheet();
  for (auto& slot : sheet.general) slot = item("cracked_staff");
  sheet.general[0].reset();
  put_bag(sheet, 0, "an_empty_carapace", {item("snake_egg")});
  expect_refused(sheet, [](OperatorSheet& s) { move_bag_item_to_general(s, 0, 0); }, GENERAL_SLOTS_FULL_TEXT);
  sheet.general[7].reset();
  move_bag_item_to_general(sheet, 0, 0);
  EXPECT_EQ(sheet.general[7]->id_key, "snake_egg");
  EXPECT_FALSE(sheet.bags[0][0]);

  sheet.open_bag = 0;
  store_in_open_bag(sheet, 7);
  EXPECT_FALSE(sheet.general[7]);
  EXPECT_EQ(sheet.bags[0][0]->id_key, "snake_egg");
  for (std::size_t k = 1; k <= 3; ++k) store_in_open_bag(sheet, k);
  EXPECT_EQ(free_item_spaces(sheet), 4u);
  expect_refused(sheet, [](OperatorSheet& s) { store_in_open_bag(s, 4); }, BAG_FULL_TEXT);
  // The open bag is still full here, yet the nesting text is expected: that check comes before the
  // one for room.
  sheet.general[5] = item("reinforced_field_pack");
  sheet.bags[5].resize(6);
  expect_refused(sheet, [](OperatorSheet& s) { store_in_open_bag(s, 5); }, NESTED_CONTAINER_TEXT);
}

// Removing index 1 moves the cloak from 2 down to 1. Index 2 is then past the end, and the call
// returns nothing instead of failing.
TEST(RemoveWornAt, KeepsTheOrderOfTheRest) {
  OperatorSheet sheet = empty_sheet();
  for (std::string_view key : {"tattered_tunic", "tattered_belt", "tattered_cloak"}) sheet.worn.push_back(item(key));
  EXPECT_EQ(remove_worn_at(sheet, 1)->id_key, "tattered_belt");
  EXPECT_EQ(sheet.worn[1].id_key, "tattered_cloak");
  EXPECT_FALSE(remove_worn_at(sheet, 2));
}

}  // namespace
}  // namespace talvo
