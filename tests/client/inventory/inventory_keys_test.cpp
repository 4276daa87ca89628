// The inventory keys: what is read and consumed from the frame's input, the
// selection's moves and corrections, and using the selected item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/inventory/inventory_keys.hpp"
#include "client/inventory/inventory_actions.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// The modifiers given here are the frame's own; a key press carries a separate set, so a test that
// needs both must set both. The events are taken by value, which lets the loop move them out
// without touching the caller's list.
InputFrame frame_of(std::vector<InputEventKind> events, KeyMods mods = {}) {
  InputFrame f;
  f.modifiers = mods;
  for (InputEventKind& e : events) f.events.push_back({std::move(e)});
  return f;
}
KeyPress press(Key k, KeyMods mods = {}) { return {k, true, false, mods}; }
// Reading the keys marks events as consumed but leaves them in the list, so a test must read first
// and count afterwards. The cast makes the signed count comparable with unsigned literals.
std::size_t unconsumed(const InputFrame& f) {
  return static_cast<std::size_t>(std::ranges::count_if(f.events, [](const InputEvent& e) { return !e.consumed; }));
}

TEST(InventoryKeysRead, LettersArrowsAndTheirTypedText) {
  // H gives dx -1, ArrowDown gives dy 1, Space activates and U uses. The texts "h", " " and "U"
  // belong to those keys and are taken with them, whatever their case, so that seven of the eight
  // events are consumed.
  InputFrame f = frame_of({press(Key::H), TextInput{"h"}, press(Key::ArrowDown), press(Key::Space, {.shift = true}),
                           TextInput{" "}, press(Key::U), TextInput{"U"}, TextInput{"x"}});
  f.modifiers.shift = true;
  const InventoryKeys k = read_inventory_keys(f);
  EXPECT_EQ(k, (InventoryKeys{.dx = -1, .dy = 1, .activate_pressed = true, .shift_held = true, .use_pressed = true}));
  EXPECT_EQ(unconsumed(f), 1u);  // only the unrelated "x"
  // Both directions cancel; the presses are still taken.
  InputFrame both = frame_of({press(Key::L), press(Key::ArrowLeft)});
  // L adds 1 and ArrowLeft takes 1 away. This call also does the consuming that the next line
  // counts.
  EXPECT_EQ(read_inventory_keys(both).dx, 0);
  EXPECT_EQ(unconsumed(both), 0u);
}

TEST(InventoryKeysRead, CtrlOrAltLeavesEverything) {
  // Each modifier is tried alone, set on the press and on the frame. The result must equal a
  // default InventoryKeys, and the typed "j" must stay unconsumed along with its key.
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
  // The general slots lie in two columns, so one row down adds 2: from 1 to 3. The two steps left
  // then go to 2 and across into the worn area.
  EXPECT_EQ(sheet.selection, (InventorySelection{InventoryArea::General, 3}));
  move_inventory_selection(sheet, -1, 0);
  move_inventory_selection(sheet, -1, 0);
  EXPECT_EQ(sheet.selection.area, InventoryArea::Worn);
  // Corrections: worn 25 is AMMO; the bag area without an open bag is general 0.
  sheet.selection = {InventoryArea::Worn, 25};
  // 20 is the highest worn index, so anything above it is cut to 20. In the same way index 9 in a
  // bag of four sub-slots is cut to 3 below.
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

// A bag of `capacity` sub-slots in general slot 7, opened.
void open_bag_of(OperatorSheet& sheet, u8 capacity) {
  put_bag(sheet, 7, "an_empty_carapace");
  // The item's capacity and the sub-slot list are changed together. With 6, the bag says six and
  // bags[7] has six entries instead of the carapace's four.
  sheet.general[7]->capacity = capacity;
  sheet.bags[7].resize(capacity);
  sheet.open_bag = 7;
}

struct MoveCase {
  const char* name;
  InventorySelection from;
  i32 dx, dy;
  u8 bag_capacity;  // 0: no bag open
  InventorySelection to;
};

constexpr InventoryArea W = InventoryArea::Worn, G = InventoryArea::General, B = InventoryArea::Bag;

// Among worn slots the lowest score wins, as 64 beats 122 for HEAD, and sideways distance weighs
// 1.85 times as much as distance along the move. A horizontal step is tried first; the vertical
// one counts if the first leads nowhere, as for general 1 without a bag.
TEST(InventorySelection, MovesByTheWindowsLayout) {
  // Down in a bag adds 3 and needs a sub-slot there: 1 + 3 = 4 exists with capacity 5 but not with
  // 4. From general 7 the target is sub-slot 3, cut to the last index, 1, in a 2-slot bag. Moves
  // need not be reversible: general 1 goes right to sub-slot 0, but sub-slot 0 goes left to
  // general 5.
  const std::vector<MoveCase> cases = {
      // Worn slots: along + 1.85 x across, more than 8 beyond.
      {"HEAD right is FACE (64 against 122)", {W, 1}, 1, 0, 0, {W, 2}},
      {"WRIST_R right reaches general 0 (66.1)", {W, 11}, 1, 0, 0, {G, 0}},
      {"LEGS right reaches general 2", {W, 15}, 1, 0, 0, {G, 2}},
      {"AMMO right: row 266 is nearer than 303", {W, 20}, 1, 0, 0, {G, 4}},
      {"EAR_L left: nothing there", {W, 0}, -1, 0, 0, {W, 0}},
      {"CHEST down is WAIST", {W, 9}, 0, 1, 0, {W, 10}},
      {"HEAD up: nothing there", {W, 1}, 0, -1, 0, {W, 1}},
      {"PRIMARY left is FEET", {W, 17}, -1, 0, 0, {W, 16}},
      {"right and down together: the move is horizontal", {W, 1}, 1, 1, 0, {W, 2}},
      // General slots.
      {"general 0 left is WRIST_R", {G, 0}, -1, 0, 0, {W, 11}},
      {"general 2 left is LEGS", {G, 2}, -1, 0, 0, {W, 15}},
      {"general 6 left is AMMO", {G, 6}, -1, 0, 0, {W, 20}},
      {"general 3 left is general 2", {G, 3}, -1, 0, 0, {G, 2}},
      {"general 4 right is general 5", {G, 4}, 1, 0, 0, {G, 5}},
      {"general 1 right into the bag's first sub-slot", {G, 1}, 1, 0, 6, {B, 0}},
      {"general 7 right into sub-slot 3 of a 6-slot bag", {G, 7}, 1, 0, 6, {B, 3}},
      {"general 7 right into sub-slot 1 of a 2-slot bag", {G, 7}, 1, 0, 2, {B, 1}},
      {"general 1 right without a bag stays", {G, 1}, 1, 0, 0, {G, 1}},
      {"general 1 right and down without a bag moves down", {G, 1}, 1, 1, 0, {G, 3}},
      {"general 6 down stays on the last row", {G, 6}, 0, 1, 0, {G, 6}},
      {"general 2 up", {G, 2}, 0, -1, 0, {G, 0}},
      // Bag sub-slots, rows of three.
      {"sub-slot 3 down in a 4-slot bag stays", {B, 3}, 0, 1, 4, {B, 3}},
      {"sub-slot 1 down in a 4-slot bag stays", {B, 1}, 0, 1, 4, {B, 1}},
      {"sub-slot 1 down in a 5-slot bag", {B, 1}, 0, 1, 5, {B, 4}},
      {"sub-slot 4 up", {B, 4}, 0, -1, 6, {B, 1}},
      {"sub-slot 0 left is general 5", {B, 0}, -1, 0, 6, {G, 5}},
      {"sub-slot 3 left is general 7", {B, 3}, -1, 0, 6, {G, 7}},
      {"sub-slot 2 right stays (last column)", {B, 2}, 1, 0, 6, {B, 2}},
      {"sub-slot 1 right past the capacity stays", {B, 1}, 1, 0, 2, {B, 1}},
      {"sub-slot 4 left", {B, 4}, -1, 0, 6, {B, 3}},
  };
  for (const MoveCase& c : cases) {
    OperatorSheet sheet;
    // Capacity 0 leaves open_bag unset, which is what makes a move right from the second general
    // column stay put.
    if (c.bag_capacity > 0) open_bag_of(sheet, c.bag_capacity);
    sheet.selection = c.from;
    move_inventory_selection(sheet, c.dx, c.dy);
    EXPECT_EQ(sheet.selection, c.to) << c.name;
  }
}

// The text in expect names one outcome, and the loop checks every outcome against it. A case
// therefore fails when the expected change is missing and also when a second one happens beside
// it.
struct KeyActCase {
  const char* name;
  InventoryKeys keys;
  bool cursor_item;  // a snake egg on the cursor
  bool trade_open;
  const char* expect;  // what changed
};

// Space, U/E and D on general slot 0 (a tunic) with a carapace in slot 1:
// only one acts per frame, Space first.
TEST(ApplyKeys, OneActionPerFrameInPriority) {
  const std::vector<KeyActCase> cases = {
      {"Space alone picks the tunic up", {.activate_pressed = true}, false, false, "cursor"},
      {"Space wins over D", {.activate_pressed = true, .destroy_pressed = true}, false, false, "cursor"},
      {"E equips", {.equip_pressed = true}, false, false, "worn"},
      {"U wins over D", {.use_pressed = true, .destroy_pressed = true}, false, false, "worn"},
      {"D destroys", {.destroy_pressed = true}, false, false, "destroyed"},
      {"D with a cursor item asks first", {.destroy_pressed = true}, true, false, "asked"},
      {"Space in a trade offers it", {.activate_pressed = true}, false, true, "offered"},
  };
  for (const KeyActCase& c : cases) {
    OperatorSheet sheet;
    sheet.general[0] = item("tattered_tunic");
    put_bag(sheet, 1, "an_empty_carapace");
    if (c.cursor_item) sheet.cursor = item("snake_egg");
    sheet.trade_open = c.trade_open;
    sheet.selection = {G, 0};
    apply_inventory_keys(sheet, c.keys);
    // Made a std::string so that the comparisons below look at the characters and not at pointers.
    const std::string what = c.expect;
    // The id is checked as well, because in the "asked" case the cursor is filled too, with the
    // snake egg.
    EXPECT_EQ(sheet.cursor.has_value() && sheet.cursor->id_key == "tattered_tunic", what == "cursor") << c.name;
    EXPECT_EQ(sheet.worn.size() == 1, what == "worn") << c.name;
    // An empty slot alone would not prove destruction: picking up and equipping empty it too. The
    // tunic must also be neither on the cursor nor worn.
    EXPECT_EQ(!sheet.general[0] && !sheet.cursor && sheet.worn.empty(), what == "destroyed") << c.name;
    EXPECT_EQ(sheet.drop_confirm_request, what == "asked") << c.name;
    EXPECT_EQ(sheet.pending_trade_offer.has_value(), what == "offered") << c.name;
  }
}

TEST(ApplyKeys, SpaceInATradeRefusesNoDropAndSkipsOfferedSlots) {
  OperatorSheet sheet;
  sheet.trade_open = true;
  sheet.general[0] = item("tattered_deck_key");  // NO DROP
  sheet.selection = {G, 0};
  apply_inventory_keys(sheet, {.activate_pressed = true});
  EXPECT_EQ(sheet.status, std::string(NO_DROP_TRADE_TEXT));
  EXPECT_FALSE(sheet.pending_trade_offer);
  // A sub-slot item of the open bag becomes the pick {bag, sub}.
  open_bag_of(sheet, 4);
  sheet.bags[7][2] = item("snake_egg");
  sheet.selection = {B, 2};
  apply_inventory_keys(sheet, {.activate_pressed = true});
  EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{7, 2}));
  // Already offered: nothing.
  sheet.pending_trade_offer.reset();
  // The pick matches by slot, in_bag and sub together, so it stands for the egg in sub-slot 2 and
  // not for the bag in general slot 7.
  sheet.trade_picks.push_back(TradePick{.slot = 7, .in_bag = true, .sub = 2});
  apply_inventory_keys(sheet, {.activate_pressed = true});
  EXPECT_FALSE(sheet.pending_trade_offer);
  // Moving and acting in one frame: the move comes first.
  sheet.trade_picks.clear();
  sheet.bags[7][3] = item("snake_egg");
  sheet.selection = {B, 0};
  // From sub-slot 0 one row down is 0 + 3 = 3, the last of the four. Sub-slot 0 is empty, so
  // acting before moving would have found nothing to offer.
  apply_inventory_keys(sheet, {.dy = 1, .activate_pressed = true});
  EXPECT_EQ(sheet.pending_trade_offer, (InventoryPlace{7, 3}));
}

TEST(ActivateSelected, GeneralSlotRulesInOrder) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace");
  sheet.general[1] = item("snake_egg");
  sheet.general[2] = item("tattered_tunic");
  sheet.general[3] = item("schematic_solar_lance");
  sheet.general[4] = item("synth_bandages");
  // Sets the selection anew before each use, so the steps do not depend on where the previous one
  // left it. The sheet itself carries over from step to step.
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
  // A sale is a request with place, item key and count; the egg stays in slot 1, where the last
  // step still finds it. The bag in slot 0 was toggled despite the merchant, so the bag rule comes
  // before the sale rule.
  EXPECT_EQ(sheet.pending_sale, (PendingSale{{1, std::nullopt}, "snake_egg", 1}));
  // Closed again because an open merchant turned using the egg into a sale; the steps below need
  // the equip, scribe, bandage and store rules.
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
  // Toggling twice left the bag closed, and storing works all the same: the egg lands in the first
  // free sub-slot.
  EXPECT_EQ(sheet.bags[0][0]->id_key, "snake_egg");
}

TEST(ActivateSelected, TradeAndFullBagsChangeNothingSilently) {
  OperatorSheet sheet;
  put_bag(sheet, 0, "an_empty_carapace", {item("snake_egg"), item("snake_egg"), item("snake_egg"), item("snake_egg")});
  sheet.general[1] = item("ruined_rat_pelt");
  sheet.selection = {InventoryArea::General, 1};
  // A full copy, so the comparison covers the whole sheet: with all four sub-slots taken, neither
  // an item, a request nor a status text may change.
  const OperatorSheet before = sheet;
  activate_selected_item(sheet);
  EXPECT_EQ(sheet, before);
  sheet.general[2] = item("tattered_deck_key");
  sheet.trade_open = true;
  sheet.selection = {InventoryArea::General, 2};
  activate_selected_item(sheet);
  // Using a NO DROP item in a trade is refused without a word, unlike Space through
  // apply_inventory_keys, which sets the refusal text.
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
  // The selection is corrected first and the corrected slot is used in the same call: Bag 1
  // becomes General 0, and the carapace lying there opens.
  EXPECT_EQ(sheet.selection, (InventorySelection{InventoryArea::General, 0}));
  EXPECT_EQ(sheet.open_bag, 0);
  sheet.bags[0][3] = item("snake_egg");
  sheet.selection = {InventoryArea::Bag, 7};
  activate_selected_item(sheet);
  // Index 7 is cut to 3, the last sub-slot, and the egg there is the item used. It goes to general
  // slot 1, the first free one, as slot 0 holds the bag.
  EXPECT_EQ(sheet.selection.index, 3);
  EXPECT_EQ(sheet.general[1]->id_key, "snake_egg");
}

TEST(ActivateSelected, WornItemComesOffAndIsNeverLost) {
  OperatorSheet sheet;
  sheet.worn = {item("tattered_tunic"), item("tattered_belt")};
  // Index 9 is a place on the body, not a position in the worn list, which has two items here. The
  // tunic is found by the slot it is worn in.
  sheet.selection = {InventoryArea::Worn, 9};
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.general[0]->id_key, "tattered_tunic");
  ASSERT_EQ(sheet.worn.size(), 1u);
  // Bags and cursor full: it stays worn, last in the list.
  for (auto& g : sheet.general) g = item("snake_egg");
  // Put in front of the belt on purpose: after the failed attempt the tunic is last, which shows
  // that it was taken out of the list and added back at the end.
  sheet.worn.insert(sheet.worn.begin(), item("tattered_tunic"));
  sheet.cursor = item("snake_egg");
  activate_selected_item(sheet);
  ASSERT_EQ(sheet.worn.size(), 2u);
  EXPECT_EQ(sheet.worn.back().id_key, "tattered_tunic");
  EXPECT_EQ(sheet.status, "Your bags and cursor are full.");
  // Empty cursor: the item goes there.
  sheet.cursor.reset();
  // The general slots are still full, so the cursor is the second choice after them; the status
  // text is for when both fail.
  activate_selected_item(sheet);
  EXPECT_EQ(sheet.cursor->id_key, "tattered_tunic");
  // Index 25 is AMMO.
  sheet.selection = {InventoryArea::Worn, 25};
  activate_selected_item(sheet);
  // The corrected index is stored in the selection, not just used for this one call.
  EXPECT_EQ(sheet.selection.index, 20);
}

TEST(ApplyKeys, SpaceClicksDDestroysOrAsksToDrop) {
  OperatorSheet sheet;
  sheet.general[0] = item("snake_egg");
  sheet.selection = {InventoryArea::General, 0};
  apply_inventory_keys(sheet, {.activate_pressed = true});
  EXPECT_EQ(sheet.cursor->id_key, "snake_egg");
  // With an item on the cursor, D raises the drop question instead of destroying anything. The egg
  // is still held, since the next Space puts it back into slot 0.
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_TRUE(sheet.drop_confirm_request);
  sheet.drop_confirm_request = false;
  apply_inventory_keys(sheet, {.activate_pressed = true});  // puts it back
  EXPECT_FALSE(sheet.cursor);
  // The same key, now with an empty cursor: it destroys the egg in the selected slot without
  // asking.
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_FALSE(sheet.general[0]);
  // Shift+Space on a bag picks it up.
  put_bag(sheet, 1, "an_empty_carapace");
  sheet.selection = {InventoryArea::General, 1};
  // Without Shift, Space on a bag would open or close it; with Shift the bag itself goes to the
  // cursor.
  apply_inventory_keys(sheet, {.activate_pressed = true, .shift_held = true});
  EXPECT_EQ(sheet.cursor->id_key, "an_empty_carapace");
  // D on a worn item does nothing.
  sheet.cursor.reset();
  sheet.worn = {item("tattered_tunic")};
  sheet.selection = {InventoryArea::Worn, 9};
  // The tunic is worn in slot 9, so D has an item under the selection and must still leave it
  // alone.
  apply_inventory_keys(sheet, {.destroy_pressed = true});
  EXPECT_EQ(sheet.worn.size(), 1u);
}

}  // namespace
}  // namespace talvo
