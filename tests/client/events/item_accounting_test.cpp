// Items and coins the relay lists or the sheet holds are never lost without
// a word: messages that replace the worn list and the bags settle them
// together, bag contents follow their bags, worn stacks keep their counts, a
// merchant's sale is taken before its purchase is placed, and an item that
// finds no room is named and kept out of the sync. Tables per rule, then a
// property over random sequences of relay frames and local moves.
//
// [SECTION] Tables
// [SECTION] Property
#include <map>
#include <random>

#include <fmt/format.h>

#include "item_tally.hpp"

namespace talvo::test {
namespace {

using namespace items;

using ItemAccountingTest = EventsTest;

// [SECTION] Tables

// The displaced worn item is stowed into the slots the same message brings,
// not into the ones it replaces; whichever message carries the two lists.
TEST_F(ItemAccountingTest, DisplacedWornItemsSurviveTheBagsOfTheSameMessage) {
  const JsonValue three = worn({entry("crystallized_pumice"), entry("cracked_staff"), entry("dune_fang_scimitar")});
  const JsonValue bandages = array({entry("synth_bandages", 3)});
  struct Case {
    std::string_view name;
    std::string frame;
  };
  const std::vector<Case> cases = {
      {"corpse_updated", corpse_updated_msg(&three, &bandages).dump()},
      {"death_penalty", death_penalty_msg(&three, &bandages).dump()},
      {"class_selected", class_selected_frame(three, bandages)},
      {"welcome", welcome_frame(three, bandages)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    s.state.sheet->class_id = ClassId::Guardian;
    s.state.sheet->general[4] = item_from_key("snake_scales", 2);  // replaced by the message
    ask_for(s.state.sheet, c.frame);
    s.apply(c.frame);
    const Tally now = held(s.state.sheet);
    EXPECT_EQ(now, (Tally{{"crystallized_pumice", 1}, {"cracked_staff", 1}, {"dune_fang_scimitar", 1},
                          {"synth_bandages", 3}}));
    EXPECT_EQ(sync_tally(s.state.sheet), now);
  }
}

// Bag contents follow the bag that holds them (class_selected names the
// slots; a bag without "contents" keeps the list of the same bag).
TEST_F(ItemAccountingTest, ClassSelectedBagContentsFollowTheirBags) {
  struct Case {
    std::string_view name;
    JsonValue bags;
    Tally expected;
    std::optional<std::size_t> list_at;  // the slot whose list holds the scales
  };
  const JsonValue tunic = entry("tattered_tunic");
  const std::vector<Case> cases = {
      {"bag replaced by an item", array({nullptr, nullptr, tunic}), Tally{{"tattered_tunic", 1}}, std::nullopt},
      {"bag replaced by another bag", array({nullptr, nullptr, entry("reinforced_field_pack")}),
       Tally{{"reinforced_field_pack", 1}}, std::nullopt},
      {"same bag stays", array({nullptr, nullptr, entry("an_empty_carapace")}),
       Tally{{"an_empty_carapace", 1}, {"snake_scales", 5}}, 2},
      {"same bag moves", array({tunic, nullptr, nullptr, nullptr, nullptr, entry("an_empty_carapace")}),
       Tally{{"an_empty_carapace", 1}, {"snake_scales", 5}, {"tattered_tunic", 1}}, 5},
      {"bag with its own contents", array({nullptr, nullptr, bag("an_empty_carapace", {entry("synth_bandages", 2)})}),
       Tally{{"an_empty_carapace", 1}, {"synth_bandages", 2}}, std::nullopt},
      {"empty list keeps the slots", array({}), Tally{{"an_empty_carapace", 1}, {"snake_scales", 5}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    sheet.general = {};
    sheet.general[2] = item_from_key("an_empty_carapace", 1);
    sheet.bags[2] = {std::nullopt, item_from_key("snake_scales", 5), std::nullopt, std::nullopt};
    const std::string frame = class_selected_frame(worn({}), c.bags);
    ask_for(sheet, frame);
    s.apply(frame);
    EXPECT_EQ(held(sheet), c.expected);
    EXPECT_EQ(sync_tally(sheet), c.expected) << "the sync carries every list the sheet holds";
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      const bool has_scales = std::ranges::any_of(sheet.bags[k], [](const ItemSlot& i) { return i && i->id_key == "snake_scales"; });
      EXPECT_EQ(has_scales, c.list_at == k) << "slot " << k;
    }
  }
}

// A welcome whose displaced item finds no room says it is lost, and the
// fixed sheet goes back to the relay: its copy then agrees with the line.
TEST_F(ItemAccountingTest, WelcomeWithNoRoomForADisplacedItemSaysItIsLostAndSyncs) {
  std::vector<JsonValue> full;
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) full.push_back(entry("tattered_tunic"));
  const std::size_t mark = lines().size();
  apply(welcome_frame(worn({entry("cracked_staff"), entry("chitin_ward_mace")}), array(full), 0, entry("tattered_gloves")));
  EXPECT_TRUE(named_since(*this, mark, "chitin_ward_mace"));
  EXPECT_TRUE(state.sheet->sync_needed);
  EXPECT_EQ(sync_tally(state.sheet), held(state.sheet));

  // With room the fixed sheet goes back to the relay.
  StandaloneEvents roomy;
  roomy.apply(welcome_frame(worn({entry("cracked_staff"), entry("chitin_ward_mace")}), array({}), 0));
  EXPECT_EQ(held(roomy.state.sheet)["chitin_ward_mace"], 1u);
  EXPECT_TRUE(roomy.state.sheet->sync_needed);
}

// No room: the item is said lost; the loss alone raises no sync, and one
// asked for earlier stays.
TEST_F(ItemAccountingTest, NoRoomKeepsASyncAskedForBeforeTheEvent) {
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    StandaloneEvents s;
    for (ItemSlot& slot : s.state.sheet->general) slot = item_from_key("tattered_tunic", 1);
    s.state.sheet->cursor = item_from_key("tattered_gloves", 1);
    s.state.sheet->sync_needed = pending;
    const std::size_t mark = s.lines().size();
    s.apply(R"({"type":"loot_awarded","coin_delta_cp":0,"new_coin_cp":0,"items":["snake_scales"],"message":""})");
    EXPECT_EQ(s.lines_since(mark), std::vector<std::string>{no_room_text(*item_from_key("snake_scales", 1))});
    EXPECT_EQ(s.state.sheet->sync_needed, pending);
  }
}

// A sale and a purchase in one result: the sale first, then the purchase.
TEST_F(ItemAccountingTest, MerchantResultTakesTheSaleBeforePlacingThePurchase) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> in_slot_2;  // what the sheet holds in the sold slot (count 3)
    std::string_view sold;                      // the result's sold_slot
    std::string_view bought;
    Tally expected_change;                      // added to the rest of the packs
  };
  const std::vector<Case> cases = {
      {"sold slot already empty here", std::nullopt, "[2,null,1]", "compressed_ration", {{"compressed_ration", 1}}},
      {"part of a stack, same key bought", "snake_scales", "[2,null,2]", "snake_scales", {{"snake_scales", 2}}},
      {"all of a stack, other key bought", "snake_scales", "[2,null,3]", "compressed_ration", {{"compressed_ration", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) sheet.general[k] = item_from_key("tattered_tunic", 1);
    sheet.general[2] = c.in_slot_2 ? item_from_key(*c.in_slot_2, 3) : std::nullopt;
    sheet.cursor = item_from_key("tattered_gloves", 1);
    const std::size_t mark = s.lines().size();
    const std::string frame = fmt::format(
        R"({{"type":"merchant_tx_result","ok":true,"new_coin_cp":5,"bought_id_key":"{}","sold_slot":{},"message":""}})",
        c.bought, c.sold);
    ask_for(sheet, frame);
    s.apply(frame);
    Tally expected{{"tattered_tunic", 7}, {"tattered_gloves", 1}};
    expected = plus(expected, c.expected_change);
    EXPECT_EQ(held(sheet), expected);
    EXPECT_TRUE(s.lines_since(mark).empty());
    EXPECT_TRUE(sheet.sync_needed);
    EXPECT_EQ(sheet.coins, 5);
  }
}

// Worn stacks keep their count through the sheet's JSON, written only
// above one so readers without it read the same item.
TEST_F(ItemAccountingTest, WornStacksKeepTheirCount) {
  struct Case {
    std::string_view json;
    std::string_view key;
    u32 count;
  };
  const std::vector<Case> cases = {
      {R"({"items":[{"id_key":"micro_dart","count":13}]})", "micro_dart", 13},
      {R"({"items":[{"id_key":"micro_dart"}]})", "micro_dart", 1},
      {R"({"items":[{"id_key":"flux_shuriken","count":50}]})", "flux_shuriken", 20},
      {R"({"20":{"id_key":"micro_dart","count":7}})", "micro_dart", 7},
      {R"({"items":[{"id_key":"tattered_tunic","count":4}]})", "tattered_tunic", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    OperatorSheet sheet;
    ASSERT_EQ(load_equipped_json(sheet, JsonValue::parse(c.json)), 1u);
    EXPECT_EQ(sheet.worn[0].count, c.count);
    const JsonValue written = sheet_inventory_json(sheet).equipped["items"][0];
    EXPECT_EQ(written.contains("count"), c.count > 1);
    OperatorSheet back;
    load_equipped_json(back, sheet_inventory_json(sheet).equipped);
    ASSERT_EQ(back.worn.size(), 1u);
    EXPECT_EQ(back.worn[0].count, c.count);
  }
  // And through a welcome: 13 darts worn are 13 darts held and synced.
  apply(welcome_frame(worn({entry("micro_dart", 13)}), array({}), 0, nullptr, "explorer"));
  EXPECT_EQ(held(state.sheet)["micro_dart"], 13u);
  EXPECT_EQ(sync_tally(state.sheet)["micro_dart"], 13u);
}

// A purchase already paid for: the cursor when the packs are full; with the
// cursor held too, the line says it is lost, and a sale in the same result
// still goes to the relay.
TEST_F(ItemAccountingTest, PaidPurchaseWithFullPacksGoesToTheCursorOrIsNamed) {
  struct Case {
    std::string_view name;
    bool cursor_held;
    std::string_view sold;  // nothing, or a sale of part of a stack
    bool pending;
  };
  const std::vector<Case> cases = {
      {"free cursor", false, "", false},
      {"held cursor", true, "", false},
      {"held cursor, part of a stack sold", true, R"(,"sold_slot":[0,null,1])", false},
      {"held cursor, sync pending before", true, R"(,"sold_slot":[0,null,1])", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) sheet.general[k] = item_from_key("tattered_tunic", 1);
    sheet.general[0] = item_from_key("snake_scales", 3);
    sheet.cursor = c.cursor_held ? item_from_key("tattered_gloves", 1) : std::nullopt;
    sheet.sync_needed = c.pending;
    const std::size_t mark = s.lines().size();
    const std::string frame = fmt::format(
        R"({{"type":"merchant_tx_result","ok":true,"new_coin_cp":0,"bought_id_key":"compressed_ration"{},"message":"Sold."}})",
        c.sold);
    ask_for(sheet, frame);
    s.apply(frame);
    if (!c.cursor_held) {
      ASSERT_TRUE(sheet.cursor.has_value());
      EXPECT_EQ(sheet.cursor->id_key, "compressed_ration");
      EXPECT_TRUE(sheet.sync_needed);
      EXPECT_EQ(s.lines_since(mark), std::vector<std::string>{"Sold."});
    } else {
      EXPECT_EQ(s.lines_since(mark), (std::vector<std::string>{no_room_text(*item_from_key("compressed_ration", 1)), "Sold."}));
      EXPECT_EQ(sheet.sync_needed, c.pending || !c.sold.empty());
      EXPECT_EQ(held(sheet).count("compressed_ration"), 0u);
    }
  }
}

// [SECTION] Property

// Catalog items by what they do in the sheet; deck key, starter weapons
// and NO DROP items left out.
struct Pools {
  std::vector<std::string_view> stackable, wearable, ammo, bags;
  Pools() {
    for (const ItemDef& d : ITEM_CATALOG) {
      if (!counted(d.id_key) || d.no_drop) continue;
      if (d.container_slots > 0) bags.push_back(d.id_key);
      else if (d.wear_slot && d.stackable) ammo.push_back(d.id_key);
      else if (d.wear_slot) wearable.push_back(d.id_key);
      else if (d.stackable) stackable.push_back(d.id_key);
    }
  }
};

class Frames {
 public:
  explicit Frames(u64 seed) : rng_(seed) {}

  u64 below(u64 n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(u64 in) { return below(in) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

  JsonValue loose_item() {
    if (chance(2)) return entry(pick(pools_.stackable), 1 + below(25));
    return entry(pick(pools_.wearable), 1);
  }
  JsonValue worn_list() {
    JsonValue w = JsonValue::object();
    w["items"] = JsonValue::array();
    const u64 n = below(6);
    for (u64 i = 0; i < n; ++i) {
      if (chance(3)) w["items"].push_back(entry(pick(pools_.ammo), 1 + below(20)));
      else w["items"].push_back(entry(pick(pools_.wearable), 1));
    }
    return w;
  }
  // Up to eight slots, often all full (so items find no room); each bag key
  // at most once, so contents that follow a bag are never ambiguous here.
  JsonValue bags_list(bool contents_optional) {
    JsonValue a = JsonValue::array();
    const u64 n = chance(3) ? below(GENERAL_SLOTS + 1) : GENERAL_SLOTS;
    std::vector<std::string_view> unused = pools_.bags;
    for (u64 k = 0; k < n; ++k) {
      if (chance(6)) {
        a.push_back(nullptr);
      } else if (!unused.empty() && chance(4)) {
        const std::size_t at = below(unused.size());
        JsonValue b = entry(unused[at], 1);
        unused.erase(unused.begin() + static_cast<std::ptrdiff_t>(at));
        if (!contents_optional || chance(2)) {
          b["contents"] = JsonValue::array();
          const u8 cap = find_item_def(b["id_key"].get<std::string>())->container_slots;
          for (u8 m = 0; m < cap; ++m) b["contents"].push_back(chance(3) ? JsonValue(nullptr) : loose_item());
        }
        a.push_back(std::move(b));
      } else {
        a.push_back(loose_item());
      }
    }
    return a;
  }
  JsonValue cursor_stack() { return chance(2) ? JsonValue(nullptr) : loose_item(); }
  std::string_view class_word() {
    static constexpr std::array<std::string_view, 3> words{"guardian", "conduit", "explorer"};
    return words[below(3)];
  }

 private:
  std::mt19937_64 rng_;
  Pools pools_;
};

// Every item and coin the relay listed or the sheet held is held after each
// step, or a line said it was lost; the state sync always carries exactly
// what is held.
TEST_F(ItemAccountingTest, RandomFramesAndMovesLoseNothingUnnamed) {
  constexpr int kSequences = 150;
  constexpr int kSteps = 14;
  Frames gen(0x7a1f0062u);
  for (int seq = 0; seq < kSequences; ++seq) {
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    i64 coins = 0;
    for (int step = 0; step < kSteps; ++step) {
      const bool pending = sheet.sync_needed;
      const std::size_t mark = s.lines().size();
      std::string frame;
      std::string what;
      bool replaces = false;  // the relay's state is authoritative: it clears a pending sync
      Tally next = held(sheet);
      const u64 kind = step == 0 ? 0 : gen.below(9);
      switch (kind) {
        case 0: {
          what = "welcome";
          replaces = true;
          const JsonValue w = gen.worn_list();
          const JsonValue b = gen.bags_list(false);
          const JsonValue c = gen.cursor_stack();
          coins = static_cast<i64>(gen.below(100000));
          next.clear();
          add_worn_json(next, w);
          add_bags_json(next, b);
          if (!c.is_null()) add_json(next, c);
          frame = welcome_frame(w, b, coins, c, gen.class_word());
          break;
        }
        case 1:
        case 2: {
          const bool death = kind == 2;
          what = death ? "death_penalty" : "corpse_updated";
          replaces = true;
          const std::optional<JsonValue> w = gen.chance(3) ? std::nullopt : std::optional(gen.worn_list());
          const std::optional<JsonValue> b = gen.chance(3) ? std::nullopt : std::optional(gen.bags_list(false));
          next.clear();
          if (w) add_worn_json(next, *w);
          else next = plus(next, worn_of(sheet));
          if (b) add_bags_json(next, *b);
          else next = plus(next, packs_of(sheet));
          if (sheet.cursor && (!death || is_lore_item(sheet.cursor->id_key))) add_item(next, *sheet.cursor);
          JsonValue m = JsonValue::object();
          if (death) {
            m = death_penalty_msg(w ? &*w : nullptr, b ? &*b : nullptr);
            if (gen.chance(2)) {
              coins = static_cast<i64>(gen.below(5000));
              m["new_coin_cp"] = coins;
            }
          } else {
            m = corpse_updated_msg(w ? &*w : nullptr, b ? &*b : nullptr);
            if (gen.chance(2)) {
              const JsonValue c = gen.loose_item();
              m["cursor_item"] = c["id_key"];
              m["cursor_count"] = c["count"];
              add_json(next, c);
            }
          }
          frame = m.dump();
          break;
        }
        case 3: {
          what = "class_selected";
          replaces = true;
          const JsonValue w = gen.worn_list();
          const JsonValue b = gen.chance(4) ? JsonValue::array() : gen.bags_list(true);
          next.clear();
          add_worn_json(next, w);
          if (b.empty()) {
            next = plus(next, packs_of(sheet));
          } else {
            add_bags_json(next, b);
            add_inherited(next, sheet, b);
          }
          if (sheet.cursor) add_item(next, *sheet.cursor);
          frame = class_selected_frame(w, b, gen.class_word());
          break;
        }
        case 4: {
          what = "merchant_tx_result";
          JsonValue m = JsonValue::object();
          m["type"] = "merchant_tx_result";
          m["ok"] = true;
          coins = static_cast<i64>(gen.below(5000));
          m["new_coin_cp"] = coins;
          m["message"] = "";
          // A sale of part or all of a stack the sheet holds.
          std::vector<std::tuple<std::size_t, std::optional<std::size_t>, u32>> sellable;
          for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
            if (sheet.general[k] && !sheet.general[k]->is_container()) sellable.emplace_back(k, std::nullopt, sheet.general[k]->count);
            for (std::size_t j = 0; j < sheet.bags[k].size(); ++j)
              if (sheet.bags[k][j] && !sheet.bags[k][j]->is_container()) sellable.emplace_back(k, j, sheet.bags[k][j]->count);
          }
          if (!sellable.empty() && gen.chance(2)) {
            const auto [k, j, have] = gen.pick(sellable);
            const u32 n = 1 + static_cast<u32>(gen.below(have));
            const InventoryItem& sold = j ? *sheet.bags[k][*j] : *sheet.general[k];
            if (counted(sold.id_key)) next[std::string(sold.id_key)] -= n;
            m["sold_slot"] = array({JsonValue(k), j ? JsonValue(*j) : JsonValue(nullptr), JsonValue(n)});
          }
          if (gen.chance(3) == false) {
            const JsonValue c = gen.loose_item();
            m["bought_id_key"] = c["id_key"];
            next[c["id_key"].get<std::string>()] += 1;
          }
          frame = m.dump();
          break;
        }
        case 5: {
          what = "loot_awarded";
          JsonValue m = JsonValue::object();
          m["type"] = "loot_awarded";
          coins = static_cast<i64>(gen.below(5000));
          m["coin_delta_cp"] = 1;
          m["new_coin_cp"] = coins;
          m["items"] = JsonValue::array();
          for (u64 i = 0, n = 1 + gen.below(3); i < n; ++i) {
            const JsonValue c = gen.loose_item();
            m["items"].push_back(c["id_key"]);
            next[c["id_key"].get<std::string>()] += 1;
          }
          m["message"] = "";
          frame = m.dump();
          break;
        }
        case 6: {
          what = "trade";
          frame = R"({"type":"trade_state","peer_alias":"Bo","my_items":[null,null,null,null],"peer_items":[null,null,null,null],"my_coins_cp":1000000000000,"peer_coins_cp":0,"my_accepted":false,"peer_accepted":false})";
          if (gen.chance(2)) {
            // Then completed: the relay names the new slots and cursor item.
            s.apply(frame);
            JsonValue m = JsonValue::object();
            m["type"] = "trade_completed";
            m["peer_alias"] = "Bo";
            coins = static_cast<i64>(gen.below(5000));
            m["new_coin_cp"] = coins;
            const JsonValue b = gen.bags_list(false);
            m["new_bags_json"] = b;
            const JsonValue c = gen.cursor_stack();
            if (!c.is_null()) m["new_cursor_item"] = stack_wire(c);
            m["message"] = "";
            next.clear();
            for (const InventoryItem& i : sheet.worn) add_item(next, i);
            add_bags_json(next, b);
            if (!c.is_null()) {
              if (sheet.cursor && sheet.cursor->is_container() && sheet.cursor->id_key == c["id_key"].get<std::string>())
                add_item(next, *sheet.cursor);
              else
                add_json(next, c);
            }
            frame = m.dump();
          }
          break;
        }
        default: {
          what = "local moves";
          random_local_moves(sheet, gen);
          break;
        }
      }
      SCOPED_TRACE(fmt::format("sequence {} step {}: {} {}", seq, step, what, frame));
      if (!frame.empty()) {
        ask_for(sheet, frame);
        s.apply(frame);
      }
      const Tally now = held(sheet);
      const Tally lost = shortfall(next, now);
      for (const auto& [key, n] : lost)
        EXPECT_TRUE(named_since(s, mark, key)) << key << " x" << n << " lost without a word";
      // What was lost is lost here too: no sync is held back for it.
      if (!replaces && pending) EXPECT_TRUE(sheet.sync_needed) << "a sync asked for before the step is kept";
      EXPECT_EQ(sync_tally(sheet), now) << "the sync must carry what is held";
      EXPECT_EQ(sheet.coins, coins);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace talvo::test
