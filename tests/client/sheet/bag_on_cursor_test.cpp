// A bag kept inside a bag (no slot was free when it arrived) must not ride
// the cursor inside another bag: the cursor's sub-slots go to the relay as
// plain stacks, and what the inner bag held would be lost there. Picked up,
// the inner bag comes out into the slot the pick-up freed.
#include <functional>

#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// How many of `key` the sheet holds and how many its sync would name.
std::pair<u32, u32> held_and_synced(const OperatorSheet& sheet, std::string_view key) {
  u32 held = 0;
  const auto add = [&](const auto& self, const InventoryItem& i) -> void {
    if (i.id_key == key) held += i.count;
    for (const ItemSlot& s : i.contents)
      if (s) self(self, *s);
  };
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (sheet.general[k]) add(add, *sheet.general[k]);
    for (const ItemSlot& s : sheet.bags[k])
      if (s) add(add, *s);
  }
  if (sheet.cursor) add(add, *sheet.cursor);
  u32 synced = 0;
  const auto add_json = [&](const auto& self, const JsonValue& e) -> void {
    if (!e.is_object()) return;
    if (e.value("id_key", "") == key) synced += e.value("count", 1u);
    if (const auto c = e.find("contents"); c != e.end() && c->is_array())
      for (const JsonValue& x : *c) self(self, x);
  };
  for (const JsonValue& e : sheet_inventory_json(sheet).bags) add_json(add_json, e);
  const CursorItemWire cursor = cursor_item_wire(sheet);
  if (cursor.item && cursor.item->id_key == key) synced += cursor.item->count;
  for (const auto& s : cursor.contents)
    if (s && s->id_key == key) synced += s->count;
  return {held, synced};
}

TEST(BagOnCursor, ABagInsideTheBagPickedUpComesOutWithWhatItHolds) {
  for (const bool from_sub_slot : {false, true}) {
    SCOPED_TRACE(from_sub_slot ? "inner bag picked up from its sub-slot" : "outer bag picked up");
    OperatorSheet sheet = sheet_test::empty_sheet();
    for (std::size_t k = 1; k < GENERAL_SLOTS; ++k) sheet.general[k] = item("tattered_tunic");
    InventoryItem inner = item("an_empty_carapace");
    InventoryItem innermost = item("an_empty_carapace");
    innermost.contents = {item("spring_crystal", 2), std::nullopt, std::nullopt, std::nullopt};
    inner.contents = {innermost, item("snake_egg", 3), std::nullopt, std::nullopt};
    put_bag(sheet, 0, "reinforced_field_pack", {inner, item("micro_dart", 4)});
    if (from_sub_slot) {
      sheet.general[5].reset();  // room for the innermost bag
      click_bag_sub_slot(sheet, 0, 0);
    } else {
      pick_up_general_slot(sheet, 0);
    }
    ASSERT_TRUE(sheet.cursor.has_value());
    for (const std::string_view key : {"spring_crystal", "snake_egg", "micro_dart", "an_empty_carapace"}) {
      const auto [held, synced] = held_and_synced(sheet, key);
      EXPECT_EQ(synced, held) << key;
    }
    EXPECT_EQ(held_and_synced(sheet, "spring_crystal").first, 2u);
    for (const ItemSlot& s : sheet.cursor->contents) EXPECT_FALSE(s && s->is_container() && !s->contents.empty());
  }
}

// Every way a bag goes onto the cursor: when the bags it holds that hold
// something cannot all come out to free general slots (the slot a pick-up
// empties counts), nothing moves; when they can, they all come out. Either
// way the sheet and its sync hold the same items as before.
TEST(BagOnCursor, ABagGoesOnTheCursorOnlyWhenItsLoadedBagsCanComeOut) {
  const auto loaded = [] {
    InventoryItem bag = item("an_empty_carapace");
    bag.contents = {item("spring_crystal", 2), std::nullopt, std::nullopt, std::nullopt};
    return bag;
  };
  const auto holding_loaded = [&] {
    InventoryItem bag = item("an_empty_carapace");
    bag.contents = {loaded(), item("snake_egg", 3), std::nullopt, std::nullopt};
    return bag;
  };
  struct Case {
    const char* name;
    std::size_t free_slots;  // general slots 1.. left empty besides the bag's own
    bool refused;
    std::function<void(OperatorSheet&)> setup;
    std::function<void(OperatorSheet&)> act;
  };
  const std::vector<Case> cases = {
      {"picked up holding two loaded bags, only its own slot freed", 0, true,
       [&](OperatorSheet& s) { put_bag(s, 0, "reinforced_field_pack", {loaded(), loaded()}); },
       [](OperatorSheet& s) { pick_up_general_slot(s, 0); }},
      {"picked up holding two loaded bags, one more slot free", 1, false,
       [&](OperatorSheet& s) { put_bag(s, 0, "reinforced_field_pack", {loaded(), loaded()}); },
       [](OperatorSheet& s) { pick_up_general_slot(s, 0); }},
      {"taken from its sub-slot holding a loaded bag, no slot free", 0, true,
       [&](OperatorSheet& s) { put_bag(s, 0, "reinforced_field_pack", {holding_loaded()}); },
       [](OperatorSheet& s) { click_bag_sub_slot(s, 0, 0); }},
      {"taken from its sub-slot holding a loaded bag, one slot free", 1, false,
       [&](OperatorSheet& s) { put_bag(s, 0, "reinforced_field_pack", {holding_loaded()}); },
       [](OperatorSheet& s) { click_bag_sub_slot(s, 0, 0); }},
      {"swapped out of a general slot for the bag held, no slot free", 0, true,
       [&](OperatorSheet& s) {
         put_bag(s, 0, "reinforced_field_pack", {loaded()});
         s.cursor = item("an_empty_carapace");
       },
       [](OperatorSheet& s) { place_cursor_in_general_slot(s, 0); }},
      {"swapped out of a general slot for the bag held, one slot free", 1, false,
       [&](OperatorSheet& s) {
         put_bag(s, 0, "reinforced_field_pack", {loaded()});
         s.cursor = item("an_empty_carapace");
       },
       [](OperatorSheet& s) { place_cursor_in_general_slot(s, 0); }},
      {"swapped out of a sub-slot for the item held, no slot free", 0, true,
       [&](OperatorSheet& s) {
         put_bag(s, 0, "reinforced_field_pack", {holding_loaded()});
         s.cursor = item("micro_dart", 4);
       },
       [](OperatorSheet& s) { click_bag_sub_slot(s, 0, 0); }},
      {"swapped out of a sub-slot for the item held, one slot free", 1, false,
       [&](OperatorSheet& s) {
         put_bag(s, 0, "reinforced_field_pack", {holding_loaded()});
         s.cursor = item("micro_dart", 4);
       },
       [](OperatorSheet& s) { click_bag_sub_slot(s, 0, 0); }},
  };
  constexpr std::string_view KEYS[] = {"spring_crystal", "snake_egg", "an_empty_carapace", "micro_dart",
                                       "tattered_tunic"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OperatorSheet sheet = sheet_test::empty_sheet();
    for (std::size_t k = 1 + c.free_slots; k < GENERAL_SLOTS; ++k) sheet.general[k] = item("tattered_tunic");
    c.setup(sheet);
    const OperatorSheet before = sheet;
    c.act(sheet);
    for (const std::string_view key : KEYS) {
      const auto [held, synced] = held_and_synced(sheet, key);
      EXPECT_EQ(held, held_and_synced(before, key).first) << key;
      EXPECT_EQ(synced, held) << key;
    }
    if (c.refused) {
      OperatorSheet expected = before;
      expected.status = std::string(GENERAL_SLOTS_FULL_TEXT);
      EXPECT_EQ(sheet, expected);
      EXPECT_FALSE(sheet.sync_needed);
    } else {
      ASSERT_TRUE(sheet.cursor.has_value());
      EXPECT_TRUE(sheet.sync_needed);
      for (const ItemSlot& s : sheet.cursor->contents) EXPECT_FALSE(s && s->is_container() && !s->contents.empty());
    }
  }
}

}  // namespace
}  // namespace talvo
