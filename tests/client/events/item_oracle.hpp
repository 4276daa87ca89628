/*
 * Feeds randomly built and damaged relay frames through the decoder and handlers and compares the
 * sheet's item tally with one worked out from the message. For each step run_item_oracle has
 * OracleFrames build and mutate a frame, drops it if it does not decode, lets expected_after read
 * the message and the old sheet, and only then applies it. That order is needed because applying
 * changes the sheet and moves the message away. A sheet lives through a whole sequence, so each
 * frame meets what earlier ones left behind. Frames and local moves draw on the same random
 * stream.
 */
#pragma once
// The item oracle: frames that carry items (welcome, class_selected,
// corpse_updated, death_penalty, trade_completed, loot_awarded,
// merchant_tx_result, bandage_used, ground_item_picked_up), built as the
// relay sends them and then mutated where they carry items (keys, counts,
// bags inside bags to any depth, wrong types, short and long lists), are
// decoded and applied through the real handlers. After each frame every
// item is where the frame says, or a line names it or the bag it arrived in
// as lost; nothing is held that the frame did not bring; the state sync
// carries exactly what the sheet holds. Local moves run between
// frames and must keep every item.
#include <cstdlib>
#include <random>

#include "item_tally.hpp"

namespace talvo::test::items {

// [SECTION] What a frame says

struct Expectation {
  Tally items;
  // What each bag the frame hands over holds: a bag that finds no room is
  // named with everything in it, as the relay handed it over whole.
  std::map<std::string, Tally> inside;
  // While this stays false, a sync pending before the frame must still be pending after it.
  bool replaces = false;  // the relay's state is authoritative: it clears a pending sync
};

// A loose item with wire contents: catalog keys, no bag inside.
inline void listed_stack(Expectation& x, std::string_view key, u32 count, const ItemContents& contents) {
  const ItemSlot made = item_with_contents(key, count, contents);
  // When no item can be made from the key and count, nothing is expected, so its absence later
  // does not count as a loss.
  if (!made) return;
  add_item(x.items, *made);
  // Filed under the bag's own key, so that one line naming the bag can account for the things lost
  // inside it.
  for (const ItemSlot& s : made->contents)
    if (s) add_item(x.inside[std::string(made->id_key)], *s);
}

// What the sheet must hold after `msg`, given the sheet before it.
inline Expectation expected_after(const ServerWsMsg& msg, const OperatorSheet& pre) {
  Expectation x;
  // Starts from the sheet as it was: a message type with no branch below is expected to change no
  // item.
  x.items = held(pre);
  if (const auto* m = std::get_if<server_msg::Welcome>(&msg)) {
    const OasisStateSnapshot& st = m->oasis_state;
    x.replaces = true;
    // A welcome speaks for the whole sheet, the cursor included, so nothing held before it is
    // expected to remain.
    x.items.clear();
    add_worn_json(x.items, st.equipped_json);
    add_bags_json(x.items, st.bags_json);
    if (st.cursor_item) listed_stack(x, st.cursor_item->id_key, st.cursor_item->count, st.cursor_contents);
  } else if (const auto* m = std::get_if<server_msg::ClassSelected>(&msg)) {
    // A class name that does not parse must leave the items as they were, and with replaces still
    // false a pending sync has to survive too.
    if (parse_class_name(m->class_id) == ClassId::None) return x;
    x.replaces = true;
    x.items.clear();
    add_worn_json(x.items, m->equipped_json);
    // An empty list or a value that is no array does not mean empty packs: the packs held before
    // are expected to stay.
    if (m->bags_json.is_array() && !m->bags_json.empty()) {
      add_bags_json(x.items, m->bags_json);
      add_inherited(x.items, pre, m->bags_json);
    } else {
      x.items = plus(x.items, packs_of(pre));
    }
    // The item on the cursor is expected to stay, whichever way the packs were worked out.
    if (pre.cursor) add_item(x.items, *pre.cursor);
  } else if (const auto* m = std::get_if<server_msg::CorpseUpdated>(&msg)) {
    // Either list is enough to set this. Worn gear and packs are then settled separately, and the
    // part the frame leaves out is taken from the old sheet.
    x.replaces = m->new_equipped_json || m->new_bags_json;
    x.items.clear();
    if (m->new_equipped_json) add_worn_json(x.items, *m->new_equipped_json);
    else x.items = plus(x.items, worn_of(pre));
    if (m->new_bags_json && m->new_bags_json->is_array()) add_bags_json(x.items, *m->new_bags_json);
    else x.items = plus(x.items, packs_of(pre));
    if (pre.cursor) add_item(x.items, *pre.cursor);
    // Expected on top of the old cursor item, not in its place. If both cannot be kept, the run
    // demands a line about the loss. A frame without a count means one item.
    if (m->cursor_item) listed_stack(x, *m->cursor_item, m->cursor_count.value_or(1), m->cursor_contents);
  } else if (const auto* m = std::get_if<server_msg::DeathPenalty>(&msg)) {
    x.replaces = true;
    x.items.clear();
    if (m->new_equipped_json) add_worn_json(x.items, *m->new_equipped_json);
    else x.items = plus(x.items, worn_of(pre));
    if (m->new_bags_json && m->new_bags_json->is_array()) add_bags_json(x.items, *m->new_bags_json);
    else x.items = plus(x.items, packs_of(pre));
    // Only a lore item outlives death on the cursor. Any other is left out of the expectation, so
    // it may vanish without a line.
    if (pre.cursor && is_lore_item(pre.cursor->id_key)) add_item(x.items, *pre.cursor);
  } else if (const auto* m = std::get_if<server_msg::TradeCompleted>(&msg)) {
    // Worn gear is carried over but the old cursor item is not: it counts again only if the frame
    // names a cursor item below.
    x.items = worn_of(pre);
    if (m->new_bags_json.is_array()) add_bags_json(x.items, m->new_bags_json);
    else x.items = plus(x.items, packs_of(pre));
    if (const std::optional<ItemStack>& c = m->new_cursor_item) {
      // The frame's stack gives just a key and a count here. If it names the bag already on the
      // cursor, the held bag is counted instead, because one rebuilt from the key would leave its
      // contents out: a pack with 4 scales in it would be expected without them.
      if (pre.cursor && pre.cursor->is_container() && pre.cursor->id_key == c->id_key) add_item(x.items, *pre.cursor);
      else if (const ItemSlot made = item_from_key(c->id_key, c->count)) add_item(x.items, *made);
    }
  } else if (const auto* m = std::get_if<server_msg::LootAwarded>(&msg)) {
    for (const std::string& key : m->items) listed_stack(x, key, 1, {});
  } else if (const auto* m = std::get_if<server_msg::MerchantTxResult>(&msg)) {
    if (!m->ok) return x;
    // The sale is played out on a copy, since take_from_slot changes the sheet it is given and pre
    // must stay as it was. Without a sold slot the copy still equals pre.
    OperatorSheet after_sale = pre;
    if (const std::optional<SoldSlot>& s = m->sold_slot)
      take_from_slot(after_sale, s->bag_slot, s->sub_slot.has_value(), s->sub_slot.value_or(0), s->count);
    x.items = held(after_sale);
    if (m->bought_id_key) listed_stack(x, *m->bought_id_key, 1, {});
  } else if (const auto* m = std::get_if<server_msg::BandageUsed>(&msg)) {
    // There are eight general slots, 0 to 7, and the generator also draws 8, which must take
    // nothing. This check has to come before pre.general is indexed.
    if (!m->ok || m->bag_slot >= GENERAL_SLOTS) return x;
    const ItemSlot* at = &pre.general[m->bag_slot];
    // A sub-slot past the end of the bag's list names no place, so nothing is taken: with a list
    // of 4, sub-slot 5 gives a null pointer.
    if (m->sub_slot) at = *m->sub_slot < pre.bags[m->bag_slot].size() ? &pre.bags[m->bag_slot][*m->sub_slot] : nullptr;
    // One bandage goes, whatever the size of the stack. A slot that is empty or holds something
    // else gives up nothing.
    if (at && *at && (*at)->id_key == "synth_bandages") x.items["synth_bandages"] -= 1;
  } else if (const auto* m = std::get_if<server_msg::GroundItemPickedUp>(&msg)) {
    listed_stack(x, m->id_key, m->count, m->contents);
  }
  return x;
}

// [SECTION] Frames and their mutation

class OracleFrames {
 public:
  explicit OracleFrames(u64 seed) : rng_(seed) {
    for (const ItemDef& d : ITEM_CATALOG) keys_.push_back(d.id_key);
  }

  // Gives 0 to n - 1. A zero n returns 0 without drawing, because a remainder by zero is
  // undefined.
  u64 below(u64 n) { return n == 0 ? 0 : rng_() % n; }
  // True about once in `in` draws: chance(4) holds for one value out of four.
  bool chance(u64 in) { return below(in) == 0; }

  std::string_view any_key() {
    // The last two differ from a real key only by a leading space or by case, so a lookup that
    // trims or folds case would show up.
    static constexpr std::array<std::string_view, 4> odd = {"unknown_future_item", "", " snake_scales", "SNAKE_SCALES"};
    if (chance(12)) return odd[below(odd.size())];
    return keys_[below(keys_.size())];
  }
  std::string_view bag_key() { return chance(2) ? "reinforced_field_pack" : "an_empty_carapace"; }
  JsonValue any_count() {
    // Cases 0 to 6 are the odd counts, so 7 draws in 12 give one of them and the other 5 give a
    // plain 1 to 20.
    switch (below(12)) {
      case 0: return -3;
      case 1: return 0;
      case 2: return 2.5;
      case 3: return "4";
      case 4: return nullptr;
      case 5: return 4294967299ull;  // low 32 bits: 3
      case 6: return 50;
      default: return 1 + below(20);
    }
  }
  JsonValue item(int depth = 0) {
    // Depth bounds the nesting: bag(0) to bag(4) can lie inside one another, and at depth 5 an
    // item gets no contents of its own. Callers that want no nested bags pass 5.
    if (depth < 5 && chance(4)) return bag(depth);
    JsonValue e = JsonValue::object();
    if (!chance(10)) e["count"] = any_count();
    e["id_key"] = std::string(any_key());
    return e;
  }
  JsonValue bag(int depth) {
    JsonValue b = JsonValue::object();
    b["count"] = 1;
    b["id_key"] = std::string(bag_key());
    // One bag in five has no contents field at all. The others list 0 to 7 entries, whatever the
    // bag's capacity is, so some lists are too short or too long for it.
    if (!chance(5)) {
      JsonValue c = JsonValue::array();
      const u64 n = below(8);
      for (u64 m = 0; m < n; ++m) c.push_back(chance(3) ? JsonValue(nullptr) : item(depth + 1));
      b["contents"] = std::move(c);
    }
    return b;
  }
  JsonValue slots(u64 most = GENERAL_SLOTS + 2) {
    JsonValue a = JsonValue::array();
    // Three lists in four have exactly one entry per general slot. The rest run from 0 to `most`,
    // which by default goes two past the last slot.
    const u64 n = chance(4) ? below(most + 1) : GENERAL_SLOTS;
    for (u64 k = 0; k < n; ++k) a.push_back(chance(5) ? JsonValue(nullptr) : item());
    return a;
  }
  JsonValue worn_items() {
    JsonValue w = JsonValue::object();
    w["items"] = JsonValue::array();
    for (u64 i = 0, n = below(6); i < n; ++i) w["items"].push_back(item(5));
    // Now and then an entry also sits beside the list under a number from 0 to 21 as its name, so
    // both ways of giving worn gear can occur in one frame.
    if (chance(4)) w[std::to_string(below(22))] = item(5);
    return w;
  }
  JsonValue stack() { return array({std::string(any_key()), JsonValue(1 + below(20))}); }
  JsonValue stacks() {
    JsonValue a = JsonValue::array();
    for (u64 i = 0, n = below(7); i < n; ++i) a.push_back(chance(3) ? JsonValue(nullptr) : stack());
    return a;
  }

  // A frame as the relay sends it, with items where it carries them.
  JsonValue frame() {
    JsonValue m = JsonValue::object();
    switch (below(10)) {
      case 0: {
        JsonValue st = JsonValue::parse(welcome_frame(worn_items(), slots(), static_cast<i64>(below(5000))));
        if (chance(2)) {
          st["oasis_state"]["cursor_item"] = stack();
          st["oasis_state"]["cursor_contents"] = stacks();
        }
        return st;
      }
      case 1:
      // The empty list, drawn one time in five, reaches the case where expected_after keeps the
      // packs already held.
      case 2: return JsonValue::parse(class_selected_frame(worn_items(), chance(5) ? JsonValue::array() : slots(),
                                                            chance(20) ? "nobody" : "explorer"));
      case 3: {
        const JsonValue w = worn_items();
        const JsonValue b = slots();
        m = corpse_updated_msg(chance(3) ? nullptr : &w, chance(3) ? nullptr : &b);
        if (chance(2)) {
          m["cursor_item"] = std::string(any_key());
          m["cursor_count"] = 1 + below(20);
          m["cursor_contents"] = stacks();
        }
        return m;
      }
      case 4: {
        const JsonValue w = worn_items();
        const JsonValue b = slots();
        return death_penalty_msg(chance(3) ? nullptr : &w, chance(3) ? nullptr : &b);
      }
      case 5: {
        m["type"] = "trade_completed";
        m["peer_alias"] = "Bo";
        m["new_coin_cp"] = 10;
        m["new_bags_json"] = chance(5) ? JsonValue(nullptr) : slots();
        if (chance(2)) m["new_cursor_item"] = stack();
        m["message"] = "";
        return m;
      }
      case 6: {
        m["type"] = "loot_awarded";
        m["coin_delta_cp"] = 0;
        m["new_coin_cp"] = 0;
        m["items"] = JsonValue::array();
        for (u64 i = 0, n = 1 + below(3); i < n; ++i) m["items"].push_back(std::string(any_key()));
        m["message"] = "";
        return m;
      }
      case 7: {
        m["type"] = "merchant_tx_result";
        m["ok"] = !chance(5);
        m["new_coin_cp"] = 100;
        if (chance(2)) m["bought_id_key"] = std::string(any_key());
        // The draws go past what a sheet has: slot 8 does not exist, sub-slots run to 6, and the
        // count can be 0 or more than the slot holds.
        if (chance(2))
          m["sold_slot"] = array({JsonValue(below(9)), chance(2) ? JsonValue(nullptr) : JsonValue(below(7)),
                                  JsonValue(below(25))});
        m["message"] = "";
        return m;
      }
      case 8: {
        m["type"] = "bandage_used";
        m["ok"] = !chance(5);
        m["bag_slot"] = below(9);
        m["sub_slot"] = chance(2) ? JsonValue(nullptr) : JsonValue(below(7));
        m["hp"] = 10;
        m["max_hp"] = 20;
        m["message"] = "";
        return m;
      }
      default: {
        m["type"] = "ground_item_picked_up";
        m["ground_id"] = 4;
        m["id_key"] = std::string(any_key());
        m["count"] = 1 + below(25);
        m["contents"] = stacks();
        m["message"] = "";
        return m;
      }
    }
  }

  // One to three changes where the frame carries items.
  void mutate(JsonValue& frame) {
    std::vector<JsonValue*> nodes;
    // The lambda is handed to itself as `self` because it has no name to call itself by. It
    // records a container before its children, so a pick can hit a whole list, one entry or a bare
    // number.
    const auto walk = [&](auto&& self, JsonValue& v) -> void {
      nodes.push_back(&v);
      if (v.is_array()) {
        for (JsonValue& x : v) self(self, x);
      } else if (v.is_object()) {
        for (auto& [k, x] : v.items()) self(self, x);
      }
    };
    // A welcome keeps its items one level down, in oasis_state; the other frames carry them at the
    // top.
    JsonValue& root = frame.contains("oasis_state") ? frame["oasis_state"] : frame;
    // The type is not among these fields, so a mutated frame keeps its kind however badly its
    // items are damaged.
    for (const char* field : {"equipped_json", "bags_json", "new_equipped_json", "new_bags_json", "cursor_item",
                              "cursor_count", "cursor_contents", "new_cursor_item", "items", "bought_id_key",
                              "sold_slot", "bag_slot", "sub_slot", "id_key", "count", "contents", "class_id"})
      if (root.contains(field)) walk(walk, root[field]);
    if (nodes.empty()) return;
    for (u64 i = 0, n = 1 + below(3); i < n; ++i) {
      // Later rounds may pick inside a value that an earlier round put in, so damage can pile up
      // in one place.
      JsonValue& v = *nodes[below(nodes.size())];
      switch (below(9)) {
        case 0: if (v.is_string()) v = std::string(any_key()); else v = item(); break;
        case 1: if (v.is_number() || v.is_null()) v = any_count(); else v = nullptr; break;
        case 2:
          // An object gets contents even when its key is no bag's, and up to nine entries.
          if (v.is_object()) v["contents"] = slots(9);
          else v = bag(0);
          break;
        case 3:
          if (v.is_array()) v.push_back(item());
          else v = JsonValue::array();
          break;
        case 4:
          // Removing an entry moves the later ones down a slot and leaves the list one short.
          if (v.is_array() && !v.empty()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(below(v.size())));
          else v = JsonValue::object();
          break;
        case 5:
          if (v.is_object() && !v.empty()) v.erase(v.begin());
          else v = std::string(any_key());
          break;
        case 6:
          if (v.is_array() && v.size() > 1) std::swap(v[0], v[v.size() - 1]);
          else v = item();
          break;
        case 7: v = bag(0); break;
        default: v = chance(2) ? JsonValue(nullptr) : JsonValue(true); break;
      }
      // Nodes under a replaced value are gone: walk again.
      nodes.clear();
      for (const char* field : {"equipped_json", "bags_json", "new_equipped_json", "new_bags_json", "cursor_item",
                                "cursor_count", "cursor_contents", "new_cursor_item", "items", "bought_id_key",
                                "sold_slot", "bag_slot", "sub_slot", "id_key", "count", "contents", "class_id"})
        if (root.contains(field)) walk(walk, root[field]);
      if (nodes.empty()) return;
    }
  }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string_view> keys_;
};

// [SECTION] The run

// The sheet as the sync writes it, and the cursor item's own sub-slots.
inline std::string sheet_view(const OperatorSheet& sheet) {
  const SheetInventoryJson json = sheet_inventory_json(sheet);
  std::string cursor = "none";
  if (sheet.cursor) {
    cursor = std::string(sheet.cursor->id_key) + " [";
    for (const ItemSlot& s : sheet.cursor->contents) {
      // A bag inside the cursor's bag is only marked as holding something; what it holds is not
      // listed.
      cursor += s ? std::string(s->id_key) + (s->is_container() && !s->contents.empty() ? "(+contents)" : "") : "-";
      cursor += " ";
    }
    cursor += "]";
  }
  return fmt::format("bags {} cursor {}", json.bags.dump(), cursor);
}

// The test compares the two, so a run in which most frames fail to decode cannot pass for having
// checked little.
struct OracleCounts {
  u64 mutated = 0;  // frames made and mutated
  u64 applied = 0;  // of them, frames that decoded and were applied
};

// Runs `frames` mutated frames in sequences of fresh sheets; stops at the
// first broken rule (the test has failed then).
inline OracleCounts run_item_oracle(u64 frames, u64 seed) {
  OracleCounts counts;
  OracleFrames gen(seed);
  constexpr int kSequenceFrames = 40;
  // Counts frames made, not frames applied, so the loop ends even if none of them decodes.
  while (counts.mutated < frames) {
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    for (int step = 0; step < kSequenceFrames && counts.mutated < frames; ++step) {
      // The first step is always a frame, so the moves never run on a sheet that no frame has been
      // tried on.
      if (step > 0 && gen.chance(4)) {
        // Local moves keep every item.
        const Tally before = held(sheet);
        random_local_moves(sheet, gen);
        EXPECT_EQ(held(sheet), before) << "local moves";
        EXPECT_EQ(sync_tally(sheet), held(sheet)) << "local moves: " << sheet_view(sheet);
        if (::testing::Test::HasFailure()) return counts;
      }
      JsonValue frame = gen.frame();
      gen.mutate(frame);
      ++counts.mutated;
      const std::string text = frame.dump();
      auto msg = decode_server_ws_msg(text);
      // A rejected frame never reaches the sheet, but it still uses up a step of the sequence.
      if (!msg) continue;
      ++counts.applied;
      SCOPED_TRACE(text);
      // Read before the frame is applied, since the handler may set or clear the flag.
      const bool pending = sheet.sync_needed;
      const std::size_t mark = s.lines().size();
      // Has to come before expected_after, so that the expectation starts from the sheet just as
      // the handler will meet it.
      ask_for(sheet, *msg);
      const Expectation x = expected_after(*msg, sheet);
      apply_server_ws_msg(s.state, std::move(*msg));
      const Tally now = held(sheet);
      const Tally lost = shortfall(x.items, now);
      for (const auto& [key, n] : lost) {
        // A missing item needs a line of its own or enough of it inside bags that were named. If a
        // pack that came with 4 scales is named as lost, 4 missing scales are covered; were 5
        // missing, the pack would account for only 4 and the scales would need their own line.
        u64 named_bags_held = 0;
        for (const auto& [bag, within] : x.inside)
          if (const auto it = within.find(key); it != within.end() && named_since(s, mark, bag)) named_bags_held += it->second;
        EXPECT_TRUE(named_since(s, mark, key) || named_bags_held >= n) << key << " x" << n << " lost without a word";
      }
      // What was lost is lost here too: no sync is held back for it.
      if (!x.replaces && pending) EXPECT_TRUE(sheet.sync_needed) << "a sync asked for before the frame is kept";
      EXPECT_EQ(sync_tally(sheet), now) << "the sync must carry what is held";
      if (::testing::Test::HasFailure()) return counts;
    }
  }
  return counts;
}

// Frames for a run: the environment's TALVO_ITEM_ORACLE_FRAMES, else `fallback`.
inline u64 oracle_frames(u64 fallback) {
  if (const char* v = std::getenv("TALVO_ITEM_ORACLE_FRAMES")) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    // The whole value has to be a number above zero: "5000" is used, while "5000x", "0" or an
    // empty value falls back.
    if (end != v && *end == '\0' && n > 0) return n;
  }
  return fallback;
}

}  // namespace talvo::test::items
