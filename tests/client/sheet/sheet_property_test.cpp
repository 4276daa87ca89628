// Random sheets through random sequences of the item rules: nothing is
// created or lost, a refusal changes nothing but the status text, and the
// sheet's invariants hold after every rule.
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "client/sheet/sheet_rules.hpp"
#include "sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;

// The mix is chosen to make rules collide: stackable and single items, two chest pieces that
// compete for one slot, weapons that some classes may not wield, both sizes of container and an
// item that cannot be worn.
constexpr std::string_view POOL[] = {
    "snake_scales", "snake_egg", "micro_dart", "cracked_staff", "a_rat_tail", "tattered_tunic",
    "lockjaw_scale_vest", "tattered_cloak", "an_empty_carapace", "reinforced_field_pack", "tattered_deck_key",
    "starter_energy_lash", "lockjaw_fang_sabre", "synth_bandages",
};

using Tally = std::map<std::string_view, u64>;

// A container counts as an item itself and its contents are added recursively. The map keys are
// views into the catalog's text, so they stay valid after the sheet they came from is gone.
void tally_item(Tally& t, const InventoryItem& it) {
  t[it.id_key] += it.count;
  for (const ItemSlot& sub : it.contents)
    if (sub) tally_item(t, *sub);
}

// A bag in a general slot keeps its contents in s.bags, while one on the cursor carries them
// inside the item. Both places are visited, so moving a bag between them leaves the sums
// unchanged.
Tally tally(const OperatorSheet& s) {
  Tally t;
  for (const ItemSlot& g : s.general)
    if (g) tally_item(t, *g);
  for (const BagList& bag : s.bags)
    for (const ItemSlot& sub : bag)
      if (sub) tally_item(t, *sub);
  if (s.cursor) tally_item(t, *s.cursor);
  for (const InventoryItem& w : s.worn) tally_item(t, w);
  return t;
}

void check_invariants(const OperatorSheet& s, const std::string& where) {
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    const bool bag = s.general[k] && s.general[k]->is_container();
    if (bag) {
      // The contents of a bag in a general slot live in exactly one place: the slot's list has the
      // full capacity and the item's own list is empty. If both were filled, the tally would count
      // them twice.
      EXPECT_EQ(s.bags[k].size(), s.general[k]->capacity) << where;
      EXPECT_TRUE(s.general[k]->contents.empty()) << where;
    } else {
      EXPECT_TRUE(s.bags[k].empty()) << where;
    }
    for (const ItemSlot& sub : s.bags[k]) {
      if (sub) {
        EXPECT_FALSE(sub->is_container()) << where;
        EXPECT_LE(sub->count, 20u) << where;
      }
    }
    if (s.general[k]) {
      EXPECT_LE(s.general[k]->count, 20u) << where;
    }
  }
  if (s.open_bag) {
    // Checked with ASSERT because the next line indexes with it. It leaves only this helper, so
    // the caller has to look for failures itself.
    ASSERT_LT(*s.open_bag, GENERAL_SLOTS) << where;
    EXPECT_TRUE(s.general[*s.open_bag] && s.general[*s.open_bag]->is_container()) << where;
  }
  for (std::size_t i = 0; i < s.worn.size(); ++i) {
    ASSERT_TRUE(s.worn[i].slot) << where;
    for (std::size_t j = i + 1; j < s.worn.size(); ++j) EXPECT_NE(s.worn[i].slot, s.worn[j].slot) << where;
  }
}

struct Gen {
  std::mt19937_64 rng;
  // The upper bound of the distribution is inclusive, hence n - 1. n must be at least 1, since 0
  // would wrap around.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
  bool coin(double p = 0.5) { return std::bernoulli_distribution(p)(rng); }

  InventoryItem loose(bool allow_container) {
    for (;;) {
      // The count may be up to 20 for any key; item_from_key brings it down to 1 for items that do
      // not stack.
      InventoryItem it = item(POOL[below(std::size(POOL))], static_cast<u32>(1 + below(20)));
      if (it.is_container() && !allow_container) continue;
      if (it.is_container()) {
        it.contents.resize(it.capacity);
        // Sub-items are drawn with containers disallowed, so nesting stops after one level and the
        // recursion ends.
        for (ItemSlot& sub : it.contents)
          if (coin(0.4)) sub = loose(false);
      }
      return it;
    }
  }

  OperatorSheet sheet() {
    OperatorSheet s;
    constexpr ClassId classes[] = {ClassId::Guardian, ClassId::Conduit, ClassId::Explorer, ClassId::None};
    s.class_id = classes[below(4)];
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (!coin(0.6)) continue;
      InventoryItem it = loose(true);
      if (it.is_container()) {
        // Moves the contents to where the invariants want them. The clear() is needed because a
        // moved-from vector is not guaranteed to be empty.
        s.bags[k] = std::move(it.contents);
        it.contents.clear();
      }
      s.general[k] = std::move(it);
    }
    if (coin(0.4)) s.cursor = loose(true);
    for (int i = 0; i < 3; ++i) {
      InventoryItem it = loose(false);
      // Draws that have no slot, are refused by the class or want a slot already taken are
      // skipped, so a sheet starts with zero to three worn items.
      if (!it.slot || !class_may_wear(s.class_id, it)) continue;
      if (std::ranges::any_of(s.worn, [&](const InventoryItem& w) { return w.slot == it.slot; })) continue;
      // A stack drawn above could hold up to 20, but one slot wears a single piece.
      it.count = 1;
      s.worn.push_back(std::move(it));
    }
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k)
      if (s.general[k] && s.general[k]->is_container() && coin(0.3)) s.open_bag = static_cast<u8>(k);
    s.trade_open = coin(0.1);
    // Done last because the maximums depend on the class and the worn items chosen above.
    recompute_vitals(s);
    return s;
  }
};

TEST(SheetRulesProperty, ItemsAreConservedAndRefusalsChangeNothing) {
  // The fixed seed repeats the same run with the same standard library, so the round and step in a
  // failure message can be reached again.
  Gen gen{std::mt19937_64(0x51ee7u)};
  for (int round = 0; round < 300; ++round) {
    OperatorSheet sheet = gen.sheet();
    check_invariants(sheet, "start");
    for (int step = 0; step < 40; ++step) {
      const OperatorSheet before = sheet;
      Tally expected = tally(sheet);
      // Cleared after the copy was taken, so a status found after the call can only come from this
      // step and marks a refusal.
      sheet.status.reset();
      const std::size_t slot = gen.below(GENERAL_SLOTS + 1);  // one past the end too
      // Up to 6, which is past the end for the four-slot bag and for the six-slot pack.
      const std::size_t sub = gen.below(7);
      const std::size_t op = gen.below(12);
      std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) + " op " + std::to_string(op);
      switch (op) {
        case 0: place_cursor_in_general_slot(sheet, slot); break;
        case 1: pick_up_general_slot(sheet, slot); break;
        case 2: click_bag_sub_slot(sheet, slot, sub); break;
        case 3: click_worn_slot(sheet, gen.below(22)); break;
        case 4: equip_general_slot(sheet, slot); break;
        case 5: equip_bag_sub_slot(sheet, slot, sub); break;
        case 6: move_bag_item_to_general(sheet, slot, sub); break;
        case 7: store_in_open_bag(sheet, slot); break;
        case 8: {
          InventoryItem given = gen.loose(true);
          // Placement is all or nothing: either the whole item joins the tally, or it comes back
          // unchanged, contents included.
          const AutoPlaceResult r = auto_place_item(sheet, given);
          if (r.placed) tally_item(expected, given);
          else EXPECT_EQ(r.unplaced, ItemSlot(given)) << where;
          break;
        }
        case 9: {
          InventoryItem given = gen.loose(true);
          if (give_item(sheet, given) != GiveResult::NoRoom) tally_item(expected, given);
          break;
        }
        case 10: {
          InventoryItem given = gen.loose(true);
          const LootReceipt r = receive_looted_item(sheet, given);
          if (!r.unplaced) tally_item(expected, given);
          else EXPECT_EQ(r.unplaced, ItemSlot(given)) << where;
          break;
        }
        case 11: {
          const bool in_bag = gen.coin();
          const ItemSlot* target = nullptr;
          // Finds the addressed slot with the same bounds the rule has to respect; an index out of
          // range gives no target.
          if (slot < GENERAL_SLOTS)
            target = in_bag ? (sub < sheet.bags[slot].size() ? &sheet.bags[slot][sub] : nullptr) : &sheet.general[slot];
          // Copied before the call, because take_from_slot changes or empties the slot that target
          // points to.
          const std::optional<InventoryItem> held = target ? *target : std::nullopt;
          const u32 n = static_cast<u32>(1 + gen.below(25));
          if (take_from_slot(sheet, slot, in_bag, sub, n)) {
            // Success on an empty or nonexistent slot is an error in itself.
            ASSERT_TRUE(held) << where;
            // A request may exceed the stack: asking for 25 of 7 removes 7. Only the held item is
            // subtracted, so taking a bag must not make its contents disappear.
            expected[held->id_key] -= std::min<u64>(n, held->count);
          }
          break;
        }
      }
      Tally now = tally(sheet);
      // An item used up leaves a 0 in expected but no entry at all in now, so zeros are removed on
      // both sides before comparing.
      std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
      std::erase_if(now, [](const auto& kv) { return kv.second == 0; });
      ASSERT_EQ(now, expected) << where;
      if (sheet.status) {
        OperatorSheet unchanged = sheet;
        // The status text is the one field a refusal may change, so it is put back before the
        // whole sheets are compared.
        unchanged.status = before.status;
        ASSERT_EQ(unchanged, before) << where << " refused with " << *sheet.status;
      }
      check_invariants(sheet, where);
      // EXPECT failures do not stop the test, and later steps would only repeat the first fault.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace talvo
