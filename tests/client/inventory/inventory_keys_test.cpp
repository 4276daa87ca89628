// The inventory keys: what is read and consumed from the frame's input, the
// selection's moves and corrections, and using the selected item.
#include <gtest/gtest.h>

#include "client/inventory/inventory_keys.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

InputFrame frame_of(std::vector<InputEventKind> events, KeyMods mods = {}) {
  InputFrame f;
  f.modifiers = mods;
  for (InputEventKind& e : events) f.events.push_back({std::move(e)});
  return f;
}
KeyPress press(Key k, KeyMods mods = {}) { return {k, true, false, mods}; }
std::size_t unconsumed(const InputFrame& f) {
  return static_cast<std::size_t>(std::ranges::count_if(f.events, [](const InputEvent& e) { return !e.consumed; }));
}

TEST(InventoryKeysRead, LettersArrowsAndTheirTypedText) {
  InputFrame f = frame_of({press(Key::H), TextInput{"h"}, press(Key::ArrowDown), press(Key::Space, {.shift = true}),
                           TextInput{" "}, press(Key::U), TextInput{"U"}, TextInput{"x"}});
  f.modifiers.shift = true;
  const InventoryKeys k = read_inventory_keys(f);
  EXPECT_EQ(k, (InventoryKeys{.dx = -1, .dy = 1, .activate_pressed = true, .shift_held = true, .use_pressed = true}));
  EXPECT_EQ(unconsumed(f), 1u);  // only the unrelated "x"
  // Both directions cancel; the presses are still taken.
  InputFrame both = frame_of({press(Key::L), press(Key::ArrowLeft)});
  EXPECT_EQ(read_inventory_keys(both).dx, 0);
  EXPECT_EQ(unconsumed(both), 0u);
}

TEST(InventoryKeysRead, CtrlOrAltLeavesEverything) {
  for (KeyMods mods : {KeyMods{.ctrl = true}, KeyMods{.alt = true}, KeyMods{.command = true}}) {
    InputFrame f = frame_of({press(Key::J, mods), TextInput{"j"}}, mods);
    EXPECT_EQ(read_inventory_keys(f), InventoryKeys{});
    EXPECT_EQ(unconsumed(f), 2u);
  }
}

TEST(InventorySelection, MovesAcrossAreasAndIsCorrected) {
  OperatorSheet sheet;
  sheet.selection = {InventoryArea::General, 0};
  move_inventory_selection(sheet, 1, 0);
  EXPECT_EQ(sheet.selection, (InventorySelection{InventoryArea::General, 1}));
  move_inventory_selection(sheet, 0, 1);
  EXPECT_EQ(sheet.selection, (InventorySelection{InventoryArea::General, 3}));
  move_inventory_selection(sheet, -1, 0);
  move_inventory_selection(sheet, -1, 0);
  EXPECT_EQ(sheet.selection.area, InventoryArea::Worn);
  // Corrections: worn 25 is AMMO; the bag area without an open bag is general 0.
  sheet.selection = {InventoryArea::Worn, 25};
  EXPECT_EQ(corrected_selection(sheet), (InventorySelection{InventoryArea::Worn, 20}));
  sheet.selection = {InventoryArea::Bag, 2};
  EXPECT_EQ(corrected_selection(sheet), (InventorySelection{InventoryArea::General, 0}));
  put_bag(sheet, 4, "an_empty_carapace");
  sheet.open_bag = 4;
  sheet.selection = {InventoryArea::Bag, 9};
  EXPECT_EQ(corrected_selection(sheet), (InventorySelection{InventoryArea::Bag, 3}));
  // To the right of the general column lies the open bag.
  sheet.selection = {InventoryArea::General, 7};
  move_inventory_selection(sheet, 1, 0);
  EXPECT_EQ(sheet.selection.area, InventoryArea::Bag);
}

TEST(ActivateSelected, GeneralSlotRulesInOrder) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace");
  sheet.general[1] = item("snake_egg");
  sheet.general[2] = item("tattered_tunic");
  sheet.general[3] = item("schematic_solar_lance");
  sheet.general[4] = item("synth_bandages");
  const auto at = [&](u8 n) {
    sheet.selection = {InventoryArea::General, n};
    activate_selected_item(sheet);
  };
  // A bag toggles, also with a merchant open.
  sheet.merchant_open = true;
  at(0);
  EXPECT_EQ(sheet.open_bag, 0);
  at(0);
  EXPECT_FALSE(sheet.open_bag);
  at(1);
  EXPECT_EQ(sheet.pending_sale, (PendingSale{{1, std::nullopt}, "snake_egg", 1}));
  sheet.merchant_open = false;
  at(2);
  ASSERT_EQ(sheet.worn.size(), 1u);
  EXPECT_FALSE(sheet.general[2]);
  at(3);
  EXPECT_EQ(sheet.pending_scribe, (PendingScribe{"schematic_solar_lance", {3, std::nullopt}}));
  at(4);
  EXPECT_EQ(sheet.pending_bandage, (InventoryPlace{4, std::nullopt}));
  // No bag open: a plain item goes into the first bag with room.
  at(1);
  EXPECT_FALSE(sheet.general[1]);
  EXPECT_EQ(sheet.bags[0][0]->id_key, "snake_egg");
}

TEST(ActivateSelected, TradeAndFullBagsChangeNothingSilently) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace", {item("snake_egg"), item("snake_egg"), item("snake_egg"), item("snake_egg")});
  sheet.general[1] = item("ruined_rat_pelt");
  sheet.selection = {InventoryArea::General, 1};
  const OperatorSheet before = sheet;
  activate_selected_item(sheet);
  EXPECT_EQ(sheet, before);
  sheet.general[2] = item("tattered_deck_key");
  sheet.trade_open = true;
  sheet.selection = {InventoryArea::General, 2};
  activate_selected_item(sheet);
  EXPECT_FALSE(sheet.status);
  EXPECT_FALSE(sheet.pending_trade_offer);
  sheet.selection = {InventoryArea::General, 1};
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{1, std::nullopt}));
}

TEST(ActivateSelected, BagAreaFallsBackAndMovesToGeneral) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace");
  sheet.selection = {InventoryArea::Bag, 1};
  activate_selected_item(sheet);  // no bag open: general slot 0, the bag opens
  EXPECT_EQ(sheet.selection, (InventorySelection{InventoryArea::General, 0}));
  EXPECT_EQ(sheet.open_bag, 0);
  sheet.bags[0][3] = item("snake_egg");
  sheet.selection = {InventoryArea::Bag, 7};
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.selection.index, 3);
  EXPECT_EQ(sheet.general[1]->id_key, "snake_egg");
}

TEST(ActivateSelected, WornItemComesOffAndIsNeverLost) {
  OperatorSheet sheet;
  sheet.worn = {item("tattered_tunic"), item("tattered_belt")};
  sheet.selection = {InventoryArea::Worn, 9};
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.general[0]->id_key, "tattered_tunic");
  ASSERT_EQ(sheet.worn.size(), 1u);
  // Bags and cursor full: it stays worn, last in the list.
  for (auto& g : sheet.general) g = item("snake_egg");
  sheet.worn.insert(sheet.worn.begin(), item("tattered_tunic"));
  sheet.cursor = item("snake_egg");
  activate_selected_item(sheet);
  ASSERT_EQ(sheet.worn.size(), 2u);
  EXPECT_EQ(sheet.worn.back().id_key, "tattered_tunic");
  EXPECT_EQ(sheet.status, "Your bags and cursor are full.");
  // Empty cursor: the item goes there.
  sheet.cursor.reset();
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.cursor->id_key, "tattered_tunic");
  // Index 25 is AMMO.
  sheet.selection = {InventoryArea::Worn, 25};
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.selection.index, 20);
}

TEST(ApplyKeys, SpaceClicksDDestroysOrAsksToDrop) {
  OperatorSheet sheet;
  sheet.general[0] = item("snake_egg");
  sheet.selection = {InventoryArea::General, 0};
  apply_inventory_keys(sheet, {.activate_pressed = true});
  EXPECT_EQ(sheet.cursor->id_key, "snake_egg");
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_TRUE(sheet.drop_confirm_request);
  sheet.drop_confirm_request = false;
  apply_inventory_keys(sheet, {.activate_pressed = true});  // puts it back
  EXPECT_FALSE(sheet.cursor);
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_FALSE(sheet.general[0]);
  // Shift+Space on a bag picks it up.
  put_bag(sheet, 1, "an_empty_carapace");
  sheet.selection = {InventoryArea::General, 1};
  apply_inventory_keys(sheet, {.activate_pressed = true, .shift_held = true});
  EXPECT_EQ(sheet.cursor->id_key, "an_empty_carapace");
  // D on a worn item does nothing.
  sheet.cursor.reset();
  sheet.worn = {item("tattered_tunic")};
  sheet.selection = {InventoryArea::Worn, 9};
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_EQ(sheet.worn.size(), 1u);
}

}  // namespace
}  // namespace talvo
