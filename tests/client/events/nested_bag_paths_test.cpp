// A bag kept inside a bag (no general slot was free to take it out) is
// refused what a bag in a general slot is refused: sold or destroyed only
// empty, from the merchant, the bag menu or the D key; a bag holding one
// goes onto the cursor only when every bag in it can come out to a free
// general slot. After each path the welcome built from the next sync holds
// what the sheet held.
#include "client/inventory/inventory_actions.hpp"
#include "client/inventory/inventory_keys.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "item_tally.hpp"

namespace talvo::test {
namespace {

using namespace items;

using NestedBagPathsTest = EventsTest;

// The welcome a relay builds from the sheet's sync, cursor contents included.
std::string welcome_from_sync(const OperatorSheet& sheet) {
  const SheetInventoryJson json = sheet_inventory_json(sheet);
  const CursorItemWire cursor = cursor_item_wire(sheet);
  JsonValue m = JsonValue::parse(welcome_frame(json.equipped, json.bags, sheet.coins));
  if (cursor.item) {
    m["oasis_state"]["cursor_item"] = array({cursor.item->id_key, JsonValue(cursor.item->count)});
    JsonValue contents = JsonValue::array();
    for (const auto& s : cursor.contents)
      contents.push_back(s ? array({s->id_key, JsonValue(s->count)}) : JsonValue(nullptr));
    m["oasis_state"]["cursor_contents"] = std::move(contents);
  }
  return m.dump();
}

// Whether the sheet holds an item of `key` anywhere, inside bags too.
bool holds_key(const OperatorSheet& sheet, std::string_view key) {
  const auto in = [&](auto&& self, const ItemSlot& i) -> bool {
    return i && (i->id_key == key || std::ranges::any_of(i->contents, [&](const ItemSlot& x) { return self(self, x); }));
  };
  const auto in_list = [&](const auto& list) { return std::ranges::any_of(list, [&](const ItemSlot& i) { return in(in, i); }); };
  return in(in, sheet.cursor) || in_list(sheet.general) ||
         std::ranges::any_of(sheet.bags, [&](const BagList& l) { return in_list(l); });
}

TEST_F(NestedBagPathsTest, ALoadedBagInsideABagIsRefusedWhatAGeneralSlotRefuses) {
  enum class Path : u8 { OfflineSale, MenuDestroy, DKey, PickUpOuterBag };
  struct Case {
    std::string_view name;
    Path path;
    bool loaded;           // the inner bag holds the deck key and 3 scales
    bool free_slot;        // a general slot is free to take a bag out to
    bool second_inner;     // a second, empty bag inside the outer one
    std::string_view status;  // the refusal; empty: done
    Tally gone;            // what the path takes from the sheet
    i64 paid = 0;
  };
  const std::vector<Case> cases = {
      {"sale of a loaded inner bag", Path::OfflineSale, true, false, false, "Could not sell item from that slot.", {}},
      {"sale of an empty inner bag", Path::OfflineSale, false, false, false, "", {{"an_empty_carapace", 1}}, 127},
      {"bag menu Destroy, loaded", Path::MenuDestroy, true, false, false, BAG_NOT_EMPTY_TEXT, {}},
      {"bag menu Destroy, empty", Path::MenuDestroy, false, false, false, "", {{"an_empty_carapace", 1}}},
      {"D key, loaded with the NO DROP deck key", Path::DKey, true, false, false, BAG_NOT_EMPTY_TEXT, {}},
      {"D key, empty", Path::DKey, false, false, false, "", {{"an_empty_carapace", 1}}},
      // The outer bag's own slot takes one inner bag out.
      {"pick-up, one loaded inner bag, no free slot", Path::PickUpOuterBag, true, false, false, "", {}},
      {"pick-up, two empty inner bags, no free slot", Path::PickUpOuterBag, false, false, true, GENERAL_SLOTS_FULL_TEXT,
       {}},
      {"pick-up, a loaded and an empty inner bag, no free slot", Path::PickUpOuterBag, true, false, true,
       GENERAL_SLOTS_FULL_TEXT, {}},
      {"pick-up, a loaded and an empty inner bag, a free slot", Path::PickUpOuterBag, true, true, true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    sheet.worn.clear();
    for (ItemSlot& g : sheet.general) g = item_from_key("tattered_tunic", 1);
    sheet.bags = {};
    if (c.free_slot) sheet.general[7].reset();
    sheet.general[2] = item_from_key("reinforced_field_pack", 1);
    sheet.bags[2] = BagList(6);
    ItemSlot inner = item_from_key("an_empty_carapace", 1);
    inner->contents = BagList(4);
    if (c.loaded) {
      inner->contents[0] = item_from_key("tattered_deck_key", 1);
      inner->contents[2] = item_from_key("snake_scales", 3);
    }
    sheet.bags[2][1] = std::move(inner);
    sheet.bags[2][4] = item_from_key("compressed_ration", 2);
    if (c.second_inner) {
      sheet.bags[2][3] = item_from_key("an_empty_carapace", 1);
      sheet.bags[2][3]->contents = BagList(4);
    }
    sheet.coins = 0;
    sheet.status.reset();
    sheet.sync_needed = false;
    const Tally before = held(sheet);

    switch (c.path) {
      case Path::OfflineSale: {
        EXPECT_EQ(std::ranges::count_if(sellable_inventory_rows(sheet),
                                        [](const SellRow& r) { return r.slot == 2 && r.sub == 1; }),
                  c.loaded ? 0 : 1)
            << "a loaded inner bag is not offered";
        MerchantWindow view;
        const std::string answer = sell_to_offline_merchant(view, sheet, "an_empty_carapace", 2, 1, 1);
        if (!c.status.empty()) EXPECT_EQ(answer, c.status);
        break;
      }
      case Path::MenuDestroy: {
        BagSlotActions a;
        a.destroy = 1;
        apply_bag_slot_actions(sheet, 2, a);
        break;
      }
      case Path::DKey: {
        sheet.open_bag = 2;
        sheet.selection = InventorySelection{InventoryArea::Bag, 1};
        InventoryKeys keys;
        keys.destroy_pressed = true;
        apply_inventory_keys(sheet, keys);
        break;
      }
      case Path::PickUpOuterBag: pick_up_general_slot(sheet, 2); break;
    }

    Tally expected = before;
    for (const auto& [k, n] : c.gone) {
      expected[k] -= n;
      if (expected[k] == 0) expected.erase(k);
    }
    EXPECT_EQ(held(sheet), expected);
    EXPECT_EQ(sheet.coins, c.paid);
    EXPECT_EQ(sync_tally(sheet), expected);
    if (!c.status.empty()) {
      // The merchant's refusal is its own answer (checked above).
      if (c.path != Path::OfflineSale) EXPECT_EQ(sheet.status, std::optional<std::string>(c.status));
      EXPECT_FALSE(sheet.sync_needed) << "a refusal changes nothing";
    }
    if (c.path == Path::PickUpOuterBag && c.status.empty()) {
      ASSERT_TRUE(sheet.cursor.has_value());
      EXPECT_FALSE(std::ranges::any_of(sheet.cursor->contents, [](const ItemSlot& i) { return i && i->is_container(); }))
          << "no bag travels inside the bag on the cursor";
    }
    const bool deck_held = holds_key(sheet, "tattered_deck_key");
    EXPECT_EQ(deck_held, c.loaded) << "the NO DROP deck key stays";

    // The welcome after the sync: nothing the sheet held vanishes.
    StandaloneEvents reload;
    reload.apply(welcome_from_sync(sheet));
    EXPECT_EQ(held(reload.state.sheet), expected) << "after the welcome reload";
  }
}

}  // namespace
}  // namespace talvo::test
