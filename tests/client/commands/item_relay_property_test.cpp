// Items over the test relay, as a user moves them: random sequences (fixed
// seed) of local moves, destroys, sales, purchases, corpse takes and trades,
// with packs and cursor full or nearly full and bags kept inside bags. A
// small relay model answers from its copy of the sheet (the last sync),
// and holds its sales, purchases and cursor takes back so that later moves
// interleave with them. After every step each item is held, or a line said
// it was lost; no item is kept beside the coins paid for it; once the
// client is idle the relay's copy holds what the sheet holds.
#include <deque>
#include <random>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/commands/exchange_commands.hpp"
#include "client/events/item_tally.hpp"
#include "client/inventory/inventory_actions.hpp"
#include "client/world/world_looting.hpp"
#include "commands_fixture.hpp"
#include "proto/item_catalog.hpp"

namespace talvo::test {
namespace {

using namespace items;

constexpr u64 kCorpse = 9;

ItemContents contents_of(const JsonValue& list) {
  ItemContents out;
  if (!list.is_array()) return out;
  for (const JsonValue& e : list)
    out.push_back(e.is_array() && e.size() == 2 ? std::optional(ItemStack{e[0].get<std::string>(), e[1].get<u32>()})
                                                : std::nullopt);
  return out;
}

// What a sync (or the relay's own listing) says the operator holds.
items::Tally listed(const JsonValue& equipped, const JsonValue& bags, const JsonValue& cursor, const JsonValue& contents) {
  items::Tally t;
  add_worn_json(t, equipped, false);
  add_bags_json(t, bags, false);
  if (cursor.is_array() && counted(cursor[0].get<std::string>())) t[cursor[0].get<std::string>()] += cursor[1].get<u64>();
  for (const auto& s : contents_of(contents))
    if (s && counted(s->id_key)) t[s->id_key] += s->count;
  return t;
}

// The relay as far as items go: its copy of the sheet is the last sync (or
// its own last listing), and it decides from that copy.
struct ModelRelay {
  OperatorSheet copy = new_operator_sheet("");
  items::Tally tally;  // the copy, counted
  i64 coins = 0;
  std::vector<std::optional<std::string>> corpse;

  void take_sync(const JsonValue& m) {
    copy = new_operator_sheet("");
    copy.class_id = ClassId::Guardian;
    const JsonValue cursor = m.value("cursor_item", JsonValue());
    const JsonValue contents = m.value("cursor_contents", JsonValue::array());
    if (cursor.is_array()) copy.cursor = item_with_contents(cursor[0].get<std::string>(), cursor[1].get<u32>(), contents_of(contents));
    (void)load_inventory_json(copy, &m["equipped_json"], &m["bags_json"], BagsLoad::Replace);
    tally = listed(m["equipped_json"], m["bags_json"], cursor, contents);
  }
  // Its own listing after it changed the copy.
  JsonValue bags_listing() {
    tally = held(copy);
    return sheet_inventory_json(copy).bags;
  }
};

class ItemRelayPropertyTest : public CommandsTest {
 protected:
  // One frame of the client: relay events in, requests and the sync out.
  void frame() {
    drain_relay_events(*state_);
    flush_relay_outbox(*state_);
    run_relay_state_sync(*state_);
  }
  // Frames until the relay has seen everything the client sent so far (a
  // ping of its own marks the end), then the model reads it in order.
  void settle_requests() {
    frame();
    const u32 seq = ++pings_;
    ASSERT_TRUE(push_relay_msg(*state_, client_msg::Ping{seq, 0}));
    const std::string mark = fmt::format(R"("type":"ping","seq":{},)", seq);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    for (;;) {
      const std::vector<testing::WsFrame> frames = relay_.ws_frames(0);
      bool seen = false;
      for (std::size_t i = read_; i < frames.size(); ++i) {
        read_ = i + 1;
        if (frames[i].kind != testing::WsFrame::Kind::Text) continue;
        if (frames[i].data.find(mark) != std::string::npos) {
          seen = true;
          break;
        }
        handle(JsonValue::parse(frames[i].data));
      }
      if (seen) return;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the relay never saw the ping";
      frame();
      (void)relay_.wait_for_ws_frames(0, frames.size() + 1, std::chrono::milliseconds(20));
    }
  }
  // Sends one answer and waits until the client has applied it (its
  // message is logged).
  void deliver(const std::string& answer, const std::string& message) {
    relay_.ws_send_text(0, answer);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    for (;;) {
      const std::vector<std::string> now = lines();
      if (std::ranges::find(now, message) != now.end()) break;
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "never applied: " << answer;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle_requests();
  }
  std::string next_message() { return fmt::format("relay answer {}", ++answers_); }

  // [SECTION] The relay model's answers

  struct Pending {
    std::string text;
    std::string message;
    std::optional<std::string> handed;   // a key handed over
    std::optional<std::pair<std::string, u32>> sold;  // key and count sold
    std::optional<i64> coins;  // the purse the answer sets
    bool interleaved = false;  // moves happened between request and answer
  };

  void handle(const JsonValue& m) {
    const std::string type = m["type"].get<std::string>();
    if (type == "sync_oasis_state") {
      relay.take_sync(m);
      ++syncs_;
    } else if (type == "merchant_sell") {
      sell(m);
    } else if (type == "merchant_buy") {
      buy(m["id_key"].get<std::string>());
    } else if (type == "loot_corpse_item") {
      take(m["slot_idx"].get<u64>(), m["auto_slot"].get<bool>());
    } else if (type == "trade_set_accepted") {
      if (m["accepted"].get<bool>()) complete_trade();
    } else if (type == "pickup_ground_item" || type == "drop_cursor_item") {
      ADD_FAILURE() << "not driven here: " << type;
    }
  }

  void sell(const JsonValue& m) {
    const std::string key = m["id_key"].get<std::string>();
    const u64 slot = m["bag_slot"].get<u64>();
    const std::optional<u64> sub = m["sub_slot"].is_null() ? std::nullopt : std::optional(m["sub_slot"].get<u64>());
    const ItemSlot* at = nullptr;
    if (slot < GENERAL_SLOTS) at = !sub ? &relay.copy.general[slot] : *sub < relay.copy.bags[slot].size() ? &relay.copy.bags[slot][*sub] : nullptr;
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "merchant_tx_result";
    a["message"] = message;
    if (at == nullptr || !*at || (*at)->id_key != key) {
      a["ok"] = false;
      a["new_coin_cp"] = relay.coins;
      pending_.push_back({a.dump(), message});
      return;
    }
    // A plain relay: it sells what the slot holds, whatever is inside.
    const u32 n = std::min(m["count"].get<u32>(), std::max<u32>((*at)->count, 1));
    relay.coins += sale_unit_price(static_cast<i64>((*at)->value)) * n;
    a["ok"] = true;
    a["new_coin_cp"] = relay.coins;
    a["sold_slot"] = array({JsonValue(slot), sub ? JsonValue(*sub) : JsonValue(nullptr), JsonValue(n)});
    pending_.push_back({a.dump(), message, std::nullopt, std::pair{key, n}, relay.coins});
  }

  void buy(const std::string& key) {
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "merchant_tx_result";
    a["message"] = message;
    const MerchantOffer* offer = nullptr;
    for (const MerchantOffer& o : KRAA_VEK_OFFERS)
      if (o.id_key == key) offer = &o;
    // A plain relay sells when the coins suffice, room or not.
    if (offer == nullptr || relay.coins < offer->price_cp) {
      a["ok"] = false;
      a["new_coin_cp"] = relay.coins;
      pending_.push_back({a.dump(), message});
      return;
    }
    relay.coins -= offer->price_cp;
    a["ok"] = true;
    a["new_coin_cp"] = relay.coins;
    a["bought_id_key"] = key;
    pending_.push_back({a.dump(), message, key, std::nullopt, relay.coins});
  }

  void take(u64 slot, bool auto_slot) {
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "corpse_updated";
    a["corpse_id"] = kCorpse;
    a["message"] = message;
    if (slot >= relay.corpse.size() || !relay.corpse[slot]) {
      a["items"] = corpse_items();
      pending_.push_back({a.dump(), message});
      return;
    }
    const std::string key = *std::exchange(relay.corpse[slot], std::nullopt);
    a["items"] = corpse_items();
    if (!auto_slot) {
      // A plain relay hands it to the cursor, held or not.
      a["cursor_item"] = key;
      a["cursor_count"] = 1;
      pending_.push_back({a.dump(), message, key});
      return;
    }
    // It places the item in its copy and lists the result: answered at
    // once, since the listing replaces what the client holds.
    const bool cursor_free = !relay.copy.cursor;
    (void)receive_looted_item(relay.copy, *item_from_key(key, 1));
    if (cursor_free && relay.copy.cursor) {
      a["cursor_item"] = key;
      a["cursor_count"] = 1;
    }
    a["new_equipped_json"] = sheet_inventory_json(relay.copy).equipped;
    a["new_bags_json"] = relay.bags_listing();
    immediate_ = Pending{a.dump(), message, key};
  }

  void complete_trade() {
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "trade_completed";
    a["peer_alias"] = "Bo";
    a["new_coin_cp"] = relay.coins;
    a["message"] = message;
    // A plain relay: the packs, else the cursor, else the item is gone.
    if (give_item(relay.copy, *item_from_key(peer_key_, 1)) == GiveResult::NoRoom) relay.tally = held(relay.copy);
    a["new_bags_json"] = relay.bags_listing();
    if (relay.copy.cursor) a["new_cursor_item"] = array({relay.copy.cursor->id_key, JsonValue(relay.copy.cursor->count)});
    immediate_ = Pending{a.dump(), message, peer_key_};
  }

  JsonValue corpse_items() const {
    JsonValue items = JsonValue::array();
    for (const auto& k : relay.corpse) items.push_back(k ? JsonValue(*k) : JsonValue(nullptr));
    return items;
  }

  ModelRelay relay;
  std::deque<Pending> pending_;
  std::optional<Pending> immediate_;
  std::string peer_key_;
  std::size_t read_ = 0;
  u32 pings_ = 0;
  u64 answers_ = 0;
  u64 syncs_ = 0;
};

// A bag with anything in its own sub-slots.
bool loaded(const InventoryItem& item) {
  return std::ranges::any_of(item.contents, [](const ItemSlot& s) { return s.has_value(); });
}

// How many of `key` a sale's answer can take: general slots, bag sub-slots
// and the cursor, but no bag that holds anything.
u64 takeable(const OperatorSheet& sheet, std::string_view key) {
  u64 n = 0;
  const auto add = [&](const ItemSlot& i) {
    if (i && i->id_key == key && !loaded(*i)) n += std::max<u32>(i->count, 1);
  };
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (!(sheet.general[k] && sheet.general[k]->is_container() &&
          std::ranges::any_of(sheet.bags[k], [](const ItemSlot& s) { return s.has_value(); })))
      add(sheet.general[k]);
    for (const ItemSlot& s : sheet.bags[k]) add(s);
  }
  add(sheet.cursor);
  return n;
}

// What destroying the item at a place takes from the sheet: nothing for a
// NO DROP item or a bag that holds anything, wherever it sits.
items::Tally destroyed_by(const OperatorSheet& sheet, std::size_t slot, std::optional<std::size_t> sub) {
  items::Tally t;
  const ItemSlot* at = sub ? (*sub < sheet.bags[slot].size() ? &sheet.bags[slot][*sub] : nullptr) : &sheet.general[slot];
  if (at == nullptr || !*at || (*at)->no_drop) return t;
  if (!sub && std::ranges::any_of(sheet.bags[slot], [](const ItemSlot& s) { return s.has_value(); })) return t;
  if (loaded(**at)) return t;
  add_item(t, **at);
  return t;
}

items::Tally minus(items::Tally a, const items::Tally& b) {
  for (const auto& [k, n] : b) {
    a[k] -= std::min(a[k], n);
    if (a[k] == 0) a.erase(k);
  }
  return a;
}

TEST_F(ItemRelayPropertyTest, RandomRequestsAndMovesKeepEveryItemAndPayOnce) {
  constexpr int kSequences = 8;
  constexpr int kSteps = 24;
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  ASSERT_TRUE(relay_.wait_for_ws_connections(1, testing::kEventWait));
  std::mt19937_64 rng(0x87a11e5u);
  const auto below = [&](u64 n) { return n == 0 ? 0 : rng() % n; };
  struct Gen {
    std::mt19937_64& rng;
    u64 below(u64 n) { return n == 0 ? 0 : rng() % n; }
  } gen{rng};
  std::vector<std::string_view> loose, bags;
  for (const ItemDef& d : ITEM_CATALOG) {
    if (!counted(d.id_key) || d.no_drop || item_from_key(d.id_key, 1)->quest) continue;
    (d.container_slots > 0 ? bags : loose).push_back(d.id_key);
  }
  const auto any_loose = [&] { return std::string(loose[below(loose.size())]); };
  const auto loose_entry = [&] {
    const std::string k = any_loose();
    return entry(k, item_from_key(k, 1)->stackable ? 1 + below(20) : 1);
  };
  u64 lost = 0, not_sent = 0, interleaved_answers = 0, nothing_taken = 0;

  for (int seq = 0; seq < kSequences; ++seq) {
    // Packs full or nearly so; bags, some holding a bag that found no slot.
    JsonValue slots = JsonValue::array();
    const u64 free_slots = below(3);
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (k < free_slots) {
        slots.push_back(nullptr);
      } else if (below(3) == 0) {
        const std::string_view b = bags[below(bags.size())];
        std::vector<JsonValue> in;
        for (u8 m = 0; m < find_item_def(b)->container_slots; ++m) {
          const u64 r = below(6);
          if (r == 0) in.push_back(bag(bags[below(bags.size())], below(2) ? std::vector<JsonValue>{} : std::vector{loose_entry(), entry("tattered_deck_key")}));
          else if (r < 3) in.push_back(loose_entry());
          else in.push_back(nullptr);
        }
        slots.push_back(bag(b, std::move(in)));
      } else {
        slots.push_back(loose_entry());
      }
    }
    {
      std::vector<JsonValue> order(slots.begin(), slots.end());
      std::shuffle(order.begin(), order.end(), rng);
      slots = array(std::move(order));
    }
    const JsonValue cursor = below(2) ? loose_entry() : JsonValue(nullptr);
    relay.coins = static_cast<i64>(below(3000));
    const std::string welcome = welcome_frame(worn({}), slots, relay.coins, cursor);
    JsonValue w = JsonValue::parse(welcome);
    JsonValue listing = JsonValue::object();
    listing["equipped_json"] = w["oasis_state"]["equipped_json"];
    listing["bags_json"] = w["oasis_state"]["bags_json"];
    listing["cursor_item"] = cursor.is_null() ? JsonValue(nullptr) : stack_wire(cursor);
    listing["cursor_contents"] = JsonValue::array();
    relay.take_sync(listing);
    relay.corpse.clear();
    pending_.clear();
    relay_.ws_send_text(0, welcome);
    const std::string char_id = w["char_id"].get<std::string>();
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (s.relay.op.last_welcome_char_id != char_id) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.sheet->merchant_open = true;
    s.world_actions.merchant.trader = Trader::KraaVek;
    settle_requests();
    items::Tally owned = held(s.sheet);

    for (int step = 0; step < kSteps; ++step) {
      OperatorSheet& sheet = s.sheet;
      // The log keeps a bounded number of lines: each step reads its own.
      s.chat_deck->lines.clear();
      const std::size_t mark = 0;
      const items::Tally before = held(sheet);
      std::string what;
      std::optional<Pending> answered;
      const u64 kind = below(9);
      switch (kind) {
        case 0:
        case 1: {
          what = "local moves";
          random_local_moves(sheet, gen);
          EXPECT_EQ(held(sheet), before) << what;
          break;
        }
        case 2: {
          what = "destroy";
          const std::size_t k = below(GENERAL_SLOTS);
          const std::optional<std::size_t> sub = below(2) ? std::optional<std::size_t>(below(6)) : std::nullopt;
          const items::Tally gone = destroyed_by(sheet, k, sub);
          if (sub) {
            BagSlotActions a;
            a.destroy = static_cast<u8>(*sub);
            apply_bag_slot_actions(sheet, static_cast<u8>(k), a);
          } else {
            destroy_general_item(sheet, k);
          }
          owned = minus(owned, gone);
          EXPECT_EQ(held(sheet), minus(before, gone)) << what << " " << k;
          break;
        }
        case 3: {
          what = "sale";
          const std::vector<SellRow> rows = sellable_inventory_rows(sheet);
          if (rows.empty()) break;
          const SellRow& r = rows[below(rows.size())];
          apply_merchant_action(s, MerchantAction::sell(std::string(r.item.id_key), r.slot,
                                                        r.sub ? std::optional<u64>(*r.sub) : std::nullopt,
                                                        1 + static_cast<u32>(below(r.item.count))));
          break;
        }
        case 4: {
          what = "purchase";
          apply_merchant_action(s, MerchantAction::buy(std::string(KRAA_VEK_OFFERS[below(KRAA_VEK_OFFERS.size())].id_key), false));
          break;
        }
        case 5: {
          what = "corpse take";
          if (!s.world_actions.loot.open) {
            relay.corpse.clear();
            for (u64 i = 0, n = 1 + below(8); i < n; ++i) relay.corpse.push_back(any_loose());
            JsonValue o = JsonValue::object();
            o["type"] = "corpse_opened";
            o["corpse_id"] = kCorpse;
            o["corpse_name"] = "rat";
            o["items"] = corpse_items();
            // The user's opening of the corpse forgets the one set aside.
            s.world_actions.loot.last_corpse_id.reset();
            relay_.ws_send_text(0, o.dump());
            const auto t = std::chrono::steady_clock::now() + testing::kEventWait;
            while (!s.world_actions.loot.open) {
              ASSERT_LT(std::chrono::steady_clock::now(), t);
              frame();
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }
          apply_loot_action(s, LootAction::take(kCorpse, below(relay.corpse.size()), below(2) == 0, false));
          break;
        }
        case 6: {
          what = "trade";
          peer_key_ = any_loose();
          JsonValue t = JsonValue::object();
          t["type"] = "trade_state";
          t["peer_alias"] = "Bo";
          t["my_items"] = array({nullptr, nullptr, nullptr, nullptr});
          JsonValue offer = JsonValue::object();
          offer["id_key"] = peer_key_;
          offer["count"] = 1;
          t["peer_items"] = array({offer, nullptr, nullptr, nullptr});
          t["my_coins_cp"] = 0;
          t["peer_coins_cp"] = 0;
          t["my_accepted"] = false;
          t["peer_accepted"] = true;
          relay_.ws_send_text(0, t.dump());
          const auto until_open = std::chrono::steady_clock::now() + testing::kEventWait;
          while (!s.trade.peer_offers[0]) {
            ASSERT_LT(std::chrono::steady_clock::now(), until_open);
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          TradeWindowResult accept;
          accept.action.kind = TradeAction::Kind::SetAccepted;
          accept.action.accepted = true;
          apply_trade_window_result(s, accept);
          break;
        }
        default: {
          what = "answers";
          for (u64 n = 1 + below(3); n > 0 && !pending_.empty(); --n) {
            answered = std::move(pending_.front());
            pending_.pop_front();
            if (answered->interleaved) ++interleaved_answers;
            const items::Tally pre = held(sheet);
            const i64 pre_coins = sheet.coins;
            const std::size_t at = lines().size();
            const u64 can_take = answered->sold ? takeable(sheet, answered->sold->first) : 0;
            what += " " + answered->text;
            deliver(answered->text, answered->message);
            if (answered->handed) owned[*answered->handed] += 1;
            if (answered->sold) {
              const auto& [key, n_sold] = *answered->sold;
              const u64 taken = std::min<u64>(n_sold, can_take);
              owned = minus(owned, items::Tally{{key, taken}});
              EXPECT_EQ(held(sheet), minus(pre, items::Tally{{key, taken}})) << "a sale takes what it sold, once";
              if (taken == 0) {
                ++nothing_taken;
                EXPECT_EQ(sheet.coins, pre_coins) << "no coins without the item taken";
              } else {
                EXPECT_EQ(sheet.coins, answered->coins.value_or(-1)) << "the coins of what was taken";
              }
            } else if (answered->coins) {
              EXPECT_EQ(sheet.coins, *answered->coins);
            }
            const std::vector<std::string> all = lines();
            const bool lost_line = answered->handed && std::find(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(),
                                                                 no_room_text(*item_from_key(*answered->handed, 1))) != all.end();
            if (lost_line)
              EXPECT_TRUE(answered->interleaved) << "a request was sent for an item that could not be placed";
            answered.reset();
          }
          break;
        }
      }
      SCOPED_TRACE(fmt::format("sequence {} step {}: {}", seq, step, what));
      const std::size_t waiting = pending_.size();
      settle_requests();
      if (kind >= 3 && kind <= 6 && pending_.size() == waiting && !immediate_) ++not_sent;
      if (immediate_) {
        // Answered at once: nothing moved in between, so nothing may be lost.
        Pending p = std::move(*immediate_);
        immediate_.reset();
        const std::size_t at = lines().size();
        deliver(p.text, p.message);
        owned[*p.handed] += 1;
        const std::vector<std::string> all = lines();
        EXPECT_EQ(std::find(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(), no_room_text(*item_from_key(*p.handed, 1))),
                  all.end())
            << "a request was sent for an item that could not be placed";
      }
      if (s.trade.open) {
        TradeWindowResult cancel;
        cancel.action.kind = TradeAction::Kind::Cancel;
        apply_trade_window_result(s, cancel);
        settle_requests();
      }
      if (kind != 7 && kind != 8)
        for (Pending& p : pending_) p.interleaved = true;

      // Every item is held, or a line since the step said it was lost.
      const items::Tally now = held(sheet);
      const items::Tally missing = shortfall(owned, now);
      lost += missing.size();
      const std::vector<std::string> since = lines();
      for (const auto& [key, n] : missing)
        EXPECT_NE(std::find(since.begin() + static_cast<std::ptrdiff_t>(mark), since.end(),
                            no_room_text(*item_from_key(key, 1))),
                  since.end())
            << key << " x" << n << " lost without a word; lines: " << fmt::format("{}", fmt::join(since.begin() + static_cast<std::ptrdiff_t>(mark), since.end(), " | "));
      owned = now;
      EXPECT_EQ(sync_tally(sheet), now) << "the sync carries what is held";
      if (!sheet.sync_needed) EXPECT_EQ(relay.tally, now) << "the relay's copy holds what the sheet holds";
      if (HasFailure()) return;
    }
    // The rest of the answers before the next character.
    while (!pending_.empty()) {
      Pending p = std::move(pending_.front());
      pending_.pop_front();
      deliver(p.text, p.message);
    }
    if (s.world_actions.loot.open) apply_loot_action(s, LootAction::close(kCorpse, false));
    settle_requests();
  }
  RecordProperty("sequences", kSequences);
  RecordProperty("lost_items", std::to_string(lost));
  RecordProperty("requests_not_sent", std::to_string(not_sent));
  RecordProperty("sales_that_took_nothing", std::to_string(nothing_taken));
  RecordProperty("interleaved_answers", std::to_string(interleaved_answers));
  EXPECT_GT(interleaved_answers, 0u) << "moves interleave with answers";
}

}  // namespace
}  // namespace talvo::test
