#pragma once
// The item accounting of the relay-frame tests: what a sheet holds and what
// its next state sync would say, counted by key, and the frames that carry
// items (welcome, class_selected, corpse_updated, death_penalty) built from
// JSON values.
#include <array>
#include <map>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "core/inventory_json.hpp"
#include "events_fixture.hpp"
#include "proto/item_catalog.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test::items {

// Item counts by key. The deck key and the starter weapons are left out:
// the client makes those itself (seeding, a class's own weapon).
using Tally = std::map<std::string, u64>;

inline bool counted(std::string_view key) { return key != "tattered_deck_key" && !is_starter_weapon(key); }

inline void add_item(Tally& t, const InventoryItem& item) {
  if (counted(item.id_key)) t[std::string(item.id_key)] += item.count;
  for (const ItemSlot& s : item.contents)
    if (s) add_item(t, *s);
}

inline Tally held(const OperatorSheet& sheet) {
  Tally t;
  for (const InventoryItem& w : sheet.worn) add_item(t, w);
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (sheet.general[k]) add_item(t, *sheet.general[k]);
    for (const ItemSlot& s : sheet.bags[k])
      if (s) add_item(t, *s);
  }
  if (sheet.cursor) add_item(t, *sheet.cursor);
  return t;
}

// The general slots and bags alone.
inline Tally packs_of(const OperatorSheet& sheet) {
  OperatorSheet packs = sheet;
  packs.worn.clear();
  packs.cursor.reset();
  return held(packs);
}

// What a JSON listing holds. With `clamp`, counted as the sheet's readers
// take it: catalog keys only, counts as `item_from_key` makes them, a bag's
// contents up to its capacity and to any depth, nothing under an unknown key
// or a plain item, and worn entries without contents. Without it, as written
// (a sync).
inline void add_json(Tally& t, const JsonValue& e, bool clamp = true, bool with_contents = true) {
  if (!is_item_object(e)) return;
  const std::string& key = item_key(e);
  const auto c = e.find("contents");
  const bool has_list = with_contents && c != e.end() && c->is_array();
  if (!clamp) {
    if (counted(key)) t[key] += item_count(e);
    if (has_list)
      for (const JsonValue& x : *c) add_json(t, x, false);
    return;
  }
  const ItemSlot made = item_from_key(key, static_cast<u32>(item_count(e)));
  if (!made) return;
  if (counted(made->id_key)) t[std::string(made->id_key)] += made->count;
  if (!has_list || !made->is_container()) return;
  for (std::size_t m = 0; m < made->capacity && m < c->size(); ++m) add_json(t, (*c)[m]);
}

// Worn items: the "items" list and, read, the numbered slots beside it.
inline void add_worn_json(Tally& t, const JsonValue& worn, bool clamp = true) {
  if (!worn.is_object()) return;
  for (const auto& [key, v] : worn.items()) {
    if (key != "items") {
      if (clamp) add_json(t, v, true, false);
    } else if (v.is_array()) {
      for (const JsonValue& e : v) add_json(t, e, clamp, false);
    }
  }
}

inline void add_bags_json(Tally& t, const JsonValue& bags, bool clamp = true) {
  if (!bags.is_array()) return;
  for (std::size_t k = 0; k < bags.size() && k < GENERAL_SLOTS; ++k) add_json(t, bags[k], clamp);
}

// The worn items alone.
inline Tally worn_of(const OperatorSheet& sheet) {
  Tally t;
  for (const InventoryItem& w : sheet.worn) add_item(t, w);
  return t;
}

// A bag listed without a "contents" list keeps the list the same bag held:
// the same slot first, then the first other slot holding one.
inline void add_inherited(Tally& t, const OperatorSheet& sheet, const JsonValue& bags) {
  std::array<bool, GENERAL_SLOTS> claimed{};
  std::vector<std::size_t> wanting;
  const auto same = [&](std::size_t j, std::size_t k) {
    return !claimed[j] && sheet.general[j] && sheet.general[j]->is_container() &&
           sheet.general[j]->id_key == item_from_key(item_key(bags[k]), 1)->id_key;
  };
  const auto take = [&](std::size_t j) {
    claimed[j] = true;
    for (const ItemSlot& i : sheet.bags[j])
      if (i) add_item(t, *i);
  };
  for (std::size_t k = 0; k < bags.size() && k < GENERAL_SLOTS; ++k) {
    if (!is_item_object(bags[k])) continue;
    const ItemSlot made = item_from_key(item_key(bags[k]), 1);
    if (!made || !made->is_container()) continue;
    if (const auto c = bags[k].find("contents"); c != bags[k].end() && c->is_array()) continue;
    if (same(k, k)) take(k);
    else wanting.push_back(k);
  }
  for (std::size_t k : wanting)
    for (std::size_t j = 0; j < GENERAL_SLOTS; ++j)
      if (same(j, k)) {
        take(j);
        break;
      }
}

// What the next state sync would tell the relay the operator holds.
inline Tally sync_tally(const OperatorSheet& sheet) {
  Tally t;
  const SheetInventoryJson json = sheet_inventory_json(sheet);
  add_worn_json(t, json.equipped, false);
  add_bags_json(t, json.bags, false);
  const CursorItemWire cursor = cursor_item_wire(sheet);
  if (cursor.item && counted(cursor.item->id_key)) t[cursor.item->id_key] += cursor.item->count;
  for (const auto& s : cursor.contents)
    if (s && counted(s->id_key)) t[s->id_key] += s->count;
  return t;
}

inline Tally plus(Tally a, const Tally& b) {
  for (const auto& [k, n] : b) a[k] += n;
  return a;
}

// Keys held fewer times than expected, with the shortfall; fails on any
// key held more often (an item made from nothing).
inline Tally shortfall(const Tally& expected, const Tally& now) {
  Tally lost;
  for (const auto& [k, n] : now) {
    const auto it = expected.find(k);
    EXPECT_LE(n, it == expected.end() ? 0 : it->second) << "more " << k << " than listed";
  }
  for (const auto& [k, n] : expected) {
    const auto it = now.find(k);
    const u64 have = it == now.end() ? 0 : it->second;
    if (have < n) lost[k] = n - have;
  }
  return lost;
}

// An item object {"id_key", "count"}.
inline JsonValue entry(std::string_view key, u64 count = 1) {
  JsonValue e = JsonValue::object();
  e["count"] = count;
  e["id_key"] = std::string(key);
  return e;
}
inline JsonValue array(std::vector<JsonValue> items) {
  JsonValue a = JsonValue::array();
  for (JsonValue& i : items) a.push_back(std::move(i));
  return a;
}
inline JsonValue bag(std::string_view key, std::vector<JsonValue> contents) {
  JsonValue e = entry(key);
  e["contents"] = array(std::move(contents));
  return e;
}
// An item stack in the relay's positional form ["key", count].
inline JsonValue stack_wire(const JsonValue& e) { return array({e["id_key"], e["count"]}); }
inline JsonValue worn(std::vector<JsonValue> items) {
  JsonValue w = JsonValue::object();
  w["items"] = array(std::move(items));
  return w;
}

// One to four of the moves a user makes with the mouse, at random slots:
// none of them may lose or make an item.
template <class Gen>
void random_local_moves(OperatorSheet& sheet, Gen& gen) {
  for (u64 i = 0, n = 1 + gen.below(4); i < n; ++i) {
    const std::size_t k = gen.below(GENERAL_SLOTS);
    switch (gen.below(6)) {
      case 0: pick_up_general_slot(sheet, k); break;
      case 1: place_cursor_in_general_slot(sheet, k); break;
      case 2: click_bag_sub_slot(sheet, k, gen.below(6)); break;
      case 3: click_worn_slot(sheet, gen.below(EQUIP_SLOT_TOTAL)); break;
      case 4: equip_general_slot(sheet, k); break;
      default: move_bag_item_to_general(sheet, k, gen.below(6)); break;
    }
  }
}

// A welcome for a character not seen before, so the whole state applies.
inline std::string welcome_frame(const JsonValue& equipped, const JsonValue& bags, i64 coins = 0,
                          const JsonValue& cursor = nullptr, std::string_view class_id = "guardian") {
  static int welcomes = 0;
  JsonValue oasis = JsonValue::object();
  oasis["level"] = 5;
  oasis["xp"] = 1200;
  oasis["fishing_skill"] = 1;
  oasis["vepp_balance"] = 0;
  oasis["coin_cp"] = coins;
  oasis["equipped_json"] = equipped;
  oasis["bags_json"] = bags;
  oasis["last_x"] = 0.0;
  oasis["last_z"] = 0.0;
  if (!class_id.empty()) oasis["class_id"] = std::string(class_id);
  if (!cursor.is_null()) oasis["cursor_item"] = stack_wire(cursor);
  JsonValue m = JsonValue::object();
  m["type"] = "welcome";
  m["operator_id"] = std::string(LOCAL_ID);
  m["char_id"] = fmt::format("char-{}", ++welcomes);
  m["zvid"] = "zv";
  m["alias"] = std::string(LOCAL_ALIAS);
  m["server_unix_ms"] = 1'700'000'000'000;
  m["online_count"] = 1;
  m["oasis_state"] = std::move(oasis);
  m["recent_chat"] = JsonValue::array();
  m["hmg_top"] = JsonValue::array();
  return m.dump();
}
inline JsonValue corpse_updated_msg(const JsonValue* equipped, const JsonValue* bags) {
  JsonValue m = JsonValue::object();
  m["type"] = "corpse_updated";
  m["corpse_id"] = 9;
  m["items"] = JsonValue::array();
  m["message"] = "x";
  if (equipped) m["new_equipped_json"] = *equipped;
  if (bags) m["new_bags_json"] = *bags;
  return m;
}
inline JsonValue death_penalty_msg(const JsonValue* equipped, const JsonValue* bags) {
  JsonValue m = JsonValue::object();
  m["type"] = "death_penalty";
  m["xp_lost"] = 0;
  m["new_xp"] = 1200;
  m["new_level"] = 5;
  m["deleveled"] = false;
  if (equipped) m["new_equipped_json"] = *equipped;
  if (bags) m["new_bags_json"] = *bags;
  return m;
}
inline std::string class_selected_frame(const JsonValue& equipped, const JsonValue& bags, std::string_view class_id = "guardian") {
  JsonValue m = JsonValue::object();
  m["type"] = "class_selected";
  m["class_id"] = std::string(class_id);
  m["skills"] = JsonValue::object();
  m["hp"] = 10;
  m["max_hp"] = 10;
  m["mana"] = 0;
  m["max_mana"] = 0;
  m["equipped_json"] = equipped;
  m["bags_json"] = bags;
  return m.dump();
}

// The no-room line for the item with this key, among the lines since `mark`.
inline bool named_since(const EventsTest& t, std::size_t mark, std::string_view key) {
  const std::vector<std::string> since = t.lines_since(mark);
  return std::ranges::find(since, no_room_text(*item_from_key(key, 1))) != since.end();
}

// The request a pack-changing answer is for, sent first: only an answer
// that was asked for changes the packs. A sale and purchase in one result
// is asked as the purchase, whose answer takes the sale where it names.
inline void ask_for(OperatorSheet& sheet, const ServerWsMsg& msg) {
  ItemRequests& out = sheet.requests;
  if (const auto* m = std::get_if<server_msg::MerchantTxResult>(&msg))
    out.merchant.push_back(MerchantRequest{.id_key = m->bought_id_key.value_or("")});
  else if (const auto* b = std::get_if<server_msg::BandageUsed>(&msg))
    out.bandages.push_back(BandageRequest{.place = {b->bag_slot, b->sub_slot}});
  else if (const auto* g = std::get_if<server_msg::GroundItemPickedUp>(&msg))
    out.pickups.push_back(PickupRequest{.ground_id = g->ground_id});
  else if (std::holds_alternative<server_msg::ClassSelected>(msg))
    out.listings.push_back(ListingWait{.kind = ListingRequest::ClassChoice});
}

inline void ask_for(OperatorSheet& sheet, std::string_view frame) {
  if (const auto msg = decode_server_ws_msg(frame)) ask_for(sheet, *msg);
}

}  // namespace talvo::test::items
