// Items over the test relay, as a user moves them: random sequences (fixed
// seed) of local moves, destroys, sales, purchases, bandage uses, scribes,
// corpse takes and trades, with packs and cursor full or nearly full and
// bags kept inside bags. A small relay model keeps each sync it reads as its
// copy of the sheet and carries each request out on that copy when it reads
// it; its answer arrives 1 to 3 steps later (now and then several at once,
// or twice, or never, past the time limit, so the connection is renewed),
// so moves, double clicks and repeated sales fall in between. A picked-up
// item leaves the world now and then before its answer comes, sometimes by
// more than the time limit: the client cannot tell that from a lost race,
// and holds the sheet until the answer or the welcome. After every
// step each item is held, or a line said it was lost; a sale or use takes
// only what the relay took; a listing is laid over nothing the user moved
// since; once the client is idle the relay's copy and purse are the sheet
// and its coins. After every renewal's welcome the client holds exactly
// what the relay's ledger says, item by item, and its scribed set.
#include <deque>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/item_tally.hpp"
#include "client/inventory/inventory_actions.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/sheet/sheet_json.hpp"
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
  std::set<std::string> scribed;  // the copy's scribed waveforms
  std::vector<std::optional<std::string>> corpse;

  void take_sync(const JsonValue& m) {
    if (m.contains("scribed_waveforms")) scribed = m["scribed_waveforms"].get<std::set<std::string>>();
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

items::Tally minus(items::Tally a, const items::Tally& b);

// The slugs the sheet's next sync names as scribed.
std::set<std::string> scribed_slugs(const OperatorSheet& sheet) {
  const std::vector<std::string> slugs = scribed_waveform_slugs(sheet);
  return {slugs.begin(), slugs.end()};
}

// The waveform a schematic teaches, as the relay names it.
std::string taught_slug(std::string_view schematic) {
  OperatorSheet none = new_operator_sheet("");
  none.scribed.clear();
  OperatorSheet one = none;
  one.scribed.insert(static_cast<u8>(*schematic_ability(schematic)));
  std::set<std::string> taught = scribed_slugs(one);
  for (const std::string& s : scribed_slugs(none)) taught.erase(s);
  return taught.empty() ? std::string() : *taught.begin();
}

// A catch's line when nothing could take it.
bool released_line(const std::string& line, std::string_view key) {
  return line.find(item_from_key(key, 1)->item_name) != std::string::npos && line.find("release it") != std::string::npos;
}

// What is held, with the catches that wait to land once a listing is laid.
items::Tally holding(const OperatorSheet& sheet) {
  items::Tally t = held(sheet);
  for (const InventoryItem& c : sheet.requests.catches)
    if (counted(c.id_key)) t[std::string(c.id_key)] += std::max<u32>(c.count, 1);
  return t;
}

// A line names the item as lost: no room for it, or a catch let go.
bool named_lost(const std::vector<std::string>& lines, std::string_view key) {
  const ItemSlot item = item_from_key(key, 1);
  return std::ranges::any_of(lines, [&](const std::string& l) {
    return l == no_room_text(*item) || (l.find(item->item_name) != std::string::npos &&
                                        (l.find("release it") != std::string::npos || l.find("got away") != std::string::npos));
  });
}

class ItemRelayPropertyTest : public CommandsTest {
 protected:
  // One frame of the client: relay events in, requests and the sync out.
  void frame() {
    std::vector<std::string> waiting;
    for (const InventoryItem& c : state_->sheet->requests.catches) waiting.emplace_back(c.id_key);
    const std::size_t at = state_->chat_deck->lines.size();
    drain_relay_events(*state_);
    // A catch that waited and then found no room is let go, with its line:
    // the relay never had it.
    if (!waiting.empty()) {
      const std::vector<std::string> all = lines();
      for (std::size_t i = std::min(at, all.size()); i < all.size(); ++i) {
        const auto it = std::ranges::find_if(waiting, [&](const std::string& k) { return released_line(all[i], k); });
        if (it == waiting.end()) continue;
        lose({{*it, 1}}, false);
        released_[*it] += 1;
        waiting.erase(it);
      }
    }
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
      const std::vector<testing::WsFrame> frames = relay_.ws_frames(conn_);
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
      if (!state_->relay.link.connected) {
        // The client gave this connection up meanwhile.
        renew(*state_);
        if (!HasFailure()) settle_requests();
        return;
      }
      (void)relay_.wait_for_ws_frames(conn_, frames.size() + 1, std::chrono::milliseconds(20));
    }
  }
  // Sends one answer and waits until the client has applied it (its
  // message is logged).
  // False when the client gave the connection up first: the answer died
  // with it.
  bool deliver(const std::string& answer, const std::string& message) {
    return deliver_all({answer}, message);
  }
  // Several answers at once; applied when the last one's message is logged.
  bool deliver_all(const std::vector<std::string>& answers, const std::string& message) {
    const auto logged = [&] { return std::ranges::count(lines(), message); };
    const auto before = logged();
    for (const std::string& a : answers) relay_.ws_send_text(conn_, a);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    for (;;) {
      if (message.empty() ? state_->trade.my_accepted : logged() > before) break;
      EXPECT_LT(std::chrono::steady_clock::now(), until) << "never applied: " << answers.back();
      if (HasFailure()) return false;
      frame();
      if (!state_->relay.link.connected) {
        renew(*state_);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::string next_message() { return fmt::format("relay answer {}", ++answers_); }

  // [SECTION] The relay model's answers
  //
  // The model decides each request when it reads it, in the order sent, as
  // the relay does; its answer reaches the client 1 to 3 steps later.

  enum class Answer : u8 { Sale, Purchase, Bandage, Take, Trade, Scribe, Pickup, Confirm, Other };
  struct Pending {
    Answer kind = Answer::Other;
    std::string text;
    std::string message;
    int due = 0;                                      // the step it arrives at
    std::optional<std::string> handed;                // a key handed over
    std::optional<std::pair<std::string, u32>> used;  // key and count sold or used up
    std::optional<i64> coins;                         // the purse the answer sets
    std::optional<items::Tally> listing;              // what the answer's listing holds, cursor aside
    bool interleaved = false;                         // steps ran between request and answer
    bool kept = true;                                 // the relay's copy holds what it handed over
    bool left_world_first = false;                    // a pick-up whose item's snapshot came first
  };
  void queue(Pending p) {
    p.due = step_ + 1 + static_cast<int>(rng_() % 3);
    // The relay answers in order: none arrives before one sent earlier.
    if (!pending_.empty()) p.due = std::max(p.due, pending_.back().due);
    pending_.push_back(std::move(p));
  }

  void handle(const JsonValue& m) {
    const std::string type = m["type"].get<std::string>();
    if (type == "sync_oasis_state") {
      relay.take_sync(m);
      ++syncs_;
      // The relay now knows every change made here before this sheet.
      untold_gain_.clear();
      untold_loss_.clear();
      return;
    }
    // What the relay does to its copy it does to the ledger.
    const items::Tally before = held(relay.copy);
    carry_out(type, m);
    const items::Tally after = held(relay.copy);
    ledger_ = minus(items::plus(ledger_, minus(after, before)), minus(before, after));
  }

  void carry_out(const std::string& type, const JsonValue& m) {
    if (type == "merchant_sell") {
      sell(m);
    } else if (type == "merchant_buy") {
      buy(m["id_key"].get<std::string>());
    } else if (type == "loot_corpse_item") {
      take(m["slot_idx"].get<u64>(), m["auto_slot"].get<bool>());
    } else if (type == "trade_set_accepted") {
      if (!m["accepted"].get<bool>()) return;
      // Now and then the peer takes its time: the accept is confirmed and
      // held, and the trade ends here before it completes.
      if (hold_trade_) {
        trade_held_ = true;
        JsonValue t = trade_state_msg(true);
        queue({Answer::Confirm, t.dump(), ""});
      } else {
        complete_trade();
      }
    } else if (type == "trade_cancel") {
      // The trade ended on the client's side; a held accept is dropped and
      // nothing is sent back (the client does not wait for it).
      trade_held_ = false;
    } else if (type == "use_bandage") {
      use_bandage(m);
    } else if (type == "scribe_waveform_item") {
      scribe(m);
    } else if (type == "pickup_ground_item") {
      pick_up(m["ground_id"].get<u64>());
    } else if (type == "drop_cursor_item") {
      relay.copy.cursor.reset();
      relay.tally = held(relay.copy);
    }
  }

  JsonValue trade_state_msg(bool my_accepted) const {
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
    t["my_accepted"] = my_accepted;
    t["peer_accepted"] = true;
    return t;
  }

  // The item goes onto the relay's cursor, as the answer puts it onto the
  // client's.
  void pick_up(u64 ground_id) {
    const std::string message = next_message();
    const auto it = ground_.find(ground_id);
    if (it == ground_.end()) return;
    const std::string key = it->second;
    ground_.erase(it);
    JsonValue a = JsonValue::object();
    a["type"] = "ground_item_picked_up";
    a["ground_id"] = ground_id;
    a["id_key"] = key;
    a["count"] = 1;
    a["message"] = message;
    // A plain relay hands it to the cursor, held or not.
    const bool kept = !relay.copy.cursor;
    if (kept) relay.copy.cursor = item_from_key(key, 1);
    relay.tally = held(relay.copy);
    Pending p{Answer::Pickup, a.dump(), message, 0, key};
    p.kept = kept;
    // Now and then the world without the item goes out before the answer.
    p.left_world_first = snapshot_rng_() % 2 == 0;
    if (p.left_world_first) {
      ++left_world_first_;
      relay_.ws_send_text(conn_, ground_snapshot());
    }
    queue(std::move(p));
  }

  // A world snapshot with the relay's ground items, at the avatar's feet.
  std::string ground_snapshot() const {
    JsonValue items = JsonValue::array();
    for (const auto& [id, key] : ground_) {
      JsonValue g = JsonValue::object();
      g["ground_id"] = id;
      g["id_key"] = key;
      g["count"] = 1;
      g["x"] = state_->world->avatar_x;
      g["y"] = 0.0;
      g["z"] = state_->world->avatar_z;
      g["yaw"] = 0.0;
      items.push_back(g);
    }
    JsonValue m = JsonValue::object();
    m["type"] = "world_snapshot";
    m["operators"] = JsonValue::array();
    m["ground_items"] = items;
    return m.dump();
  }

  // The item the copy holds at a place the request names.
  ItemSlot* copy_at(const JsonValue& m) {
    const u64 slot = m["bag_slot"].get<u64>();
    const std::optional<u64> sub = m["sub_slot"].is_null() ? std::nullopt : std::optional(m["sub_slot"].get<u64>());
    if (slot >= GENERAL_SLOTS) return nullptr;
    if (!sub) return &relay.copy.general[slot];
    return *sub < relay.copy.bags[slot].size() ? &relay.copy.bags[slot][*sub] : nullptr;
  }

  void sell(const JsonValue& m) {
    const std::string key = m["id_key"].get<std::string>();
    ItemSlot* at = copy_at(m);
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "merchant_tx_result";
    a["message"] = message;
    // The relay refuses what the slot does not hold, and now and then for
    // reasons of its own.
    if (at == nullptr || !*at || (*at)->id_key != key || rng_() % 6 == 0) {
      a["ok"] = false;
      a["new_coin_cp"] = relay.coins;
      queue({Answer::Sale, a.dump(), message});
      return;
    }
    // A plain relay: it sells what the slot holds, whatever is inside.
    const u32 n = std::min(m["count"].get<u32>(), std::max<u32>((*at)->count, 1));
    relay.coins += sale_unit_price(static_cast<i64>((*at)->value)) * n;
    if (n < (*at)->count) (*at)->count -= n;
    else at->reset();
    relay.tally = held(relay.copy);
    a["ok"] = true;
    a["new_coin_cp"] = relay.coins;
    a["sold_slot"] = array({m["bag_slot"], m["sub_slot"], JsonValue(n)});
    queue({Answer::Sale, a.dump(), message, 0, std::nullopt, std::pair{key, n}, relay.coins});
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
      queue({Answer::Purchase, a.dump(), message});
      return;
    }
    relay.coins -= offer->price_cp;
    Pending p{Answer::Purchase, "", message, 0, key, std::nullopt, relay.coins};
    p.kept = give_item(relay.copy, *item_from_key(key, 1)) != GiveResult::NoRoom;
    relay.tally = held(relay.copy);
    a["ok"] = true;
    a["new_coin_cp"] = relay.coins;
    a["bought_id_key"] = key;
    p.text = a.dump();
    queue(std::move(p));
  }

  void use_bandage(const JsonValue& m) {
    ItemSlot* at = copy_at(m);
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "bandage_used";
    a["bag_slot"] = m["bag_slot"];
    a["sub_slot"] = m["sub_slot"];
    a["hp"] = 20;
    a["max_hp"] = 40;
    a["message"] = message;
    a["ok"] = at != nullptr && *at && (*at)->id_key == "synth_bandages";
    if (!a["ok"].get<bool>()) {
      queue({Answer::Bandage, a.dump(), message});
      return;
    }
    if ((*at)->count > 1) --(*at)->count;
    else at->reset();
    relay.tally = held(relay.copy);
    queue({Answer::Bandage, a.dump(), message, 0, std::nullopt, std::pair{std::string("synth_bandages"), 1u}});
  }

  // A listing of the copy, as corpse_updated, trade_completed and
  // waveform_scribed carry it.
  items::Tally packs_and_worn() {
    OperatorSheet c = relay.copy;
    c.cursor.reset();
    return held(c);
  }

  void take(u64 slot, bool auto_slot) {
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "corpse_updated";
    a["corpse_id"] = kCorpse;
    a["message"] = message;
    if (slot >= relay.corpse.size() || !relay.corpse[slot]) {
      a["items"] = corpse_items();
      queue({Answer::Take, a.dump(), message});
      return;
    }
    const std::string key = *std::exchange(relay.corpse[slot], std::nullopt);
    a["items"] = corpse_items();
    if (!auto_slot) {
      // A plain relay hands it to the cursor, held or not.
      a["cursor_item"] = key;
      a["cursor_count"] = 1;
      Pending p{Answer::Take, a.dump(), message, 0, key};
      p.kept = !relay.copy.cursor;
      if (p.kept) {
        relay.copy.cursor = item_from_key(key, 1);
        relay.tally = held(relay.copy);
      }
      queue(std::move(p));
      return;
    }
    // It places the item in its copy and lists the result.
    const bool cursor_free = !relay.copy.cursor;
    const bool kept = !receive_looted_item(relay.copy, *item_from_key(key, 1)).unplaced;
    if (cursor_free && relay.copy.cursor) {
      a["cursor_item"] = key;
      a["cursor_count"] = 1;
    }
    a["new_equipped_json"] = sheet_inventory_json(relay.copy).equipped;
    a["new_bags_json"] = relay.bags_listing();
    Pending p{Answer::Take, a.dump(), message, 0, key, std::nullopt, std::nullopt, packs_and_worn()};
    p.kept = kept;
    queue(std::move(p));
  }

  void complete_trade() {
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "trade_completed";
    a["peer_alias"] = "Bo";
    a["new_coin_cp"] = relay.coins;
    a["message"] = message;
    // A plain relay: the packs, else the cursor, else the item is gone.
    const bool kept = give_item(relay.copy, *item_from_key(peer_key_, 1)) != GiveResult::NoRoom;
    a["new_bags_json"] = relay.bags_listing();
    if (relay.copy.cursor) a["new_cursor_item"] = array({relay.copy.cursor->id_key, JsonValue(relay.copy.cursor->count)});
    Pending p{Answer::Trade, a.dump(), message, 0, peer_key_, std::nullopt, relay.coins, packs_and_worn()};
    p.kept = kept;
    queue(std::move(p));
  }

  void scribe(const JsonValue& m) {
    const std::string key = m["id_key"].get<std::string>();
    ItemSlot* at = copy_at(m);
    const std::string message = next_message();
    JsonValue a = JsonValue::object();
    a["type"] = "waveform_scribed";
    a["waveform_slug"] = taught_slug(key);
    a["message"] = message;
    a["ok"] = at != nullptr && *at && (*at)->id_key == key;
    if (!a["ok"].get<bool>()) {
      a["scribed_waveforms"] = relay.scribed;
      queue({Answer::Scribe, a.dump(), message});
      return;
    }
    at->reset();
    relay.scribed.insert(taught_slug(key));
    a["scribed_waveforms"] = relay.scribed;
    a["new_bags_json"] = relay.bags_listing();
    queue({Answer::Scribe, a.dump(), message, 0, std::nullopt, std::pair{key, 1u}, std::nullopt, packs_and_worn()});
  }

  JsonValue corpse_items() const {
    JsonValue items = JsonValue::array();
    for (const auto& k : relay.corpse) items.push_back(k ? JsonValue(*k) : JsonValue(nullptr));
    return items;
  }

  // The relay's welcome on a new connection of the same session: its copy
  // and purse. Waits until the client has applied it.
  void welcome_again(ClientState& s) {
    const SheetInventoryJson inv = sheet_inventory_json(relay.copy);
    const CursorItemWire cursor = cursor_item_wire(relay.copy);
    JsonValue w = JsonValue::parse(welcome_frame(inv.equipped, inv.bags, relay.coins,
                                                 cursor.item ? entry(cursor.item->id_key, cursor.item->count)
                                                             : JsonValue(nullptr)));
    w["char_id"] = char_id_;
    w["oasis_state"]["scribed_waveforms"] = relay.scribed;
    if (cursor.item) {
      JsonValue contents = JsonValue::array();
      for (const auto& c : cursor.contents)
        contents.push_back(c ? array({JsonValue(c->id_key), JsonValue(c->count)}) : JsonValue(nullptr));
      w["oasis_state"]["cursor_contents"] = contents;
    }
    relay_.ws_send_text(conn_, w.dump());
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (!s.relay.link.state_received) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the welcome never applied";
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The client gave the connection up: the relay reads what reached it
  // before the close, the answers it owed die with the connection, and the
  // next connection's welcome lays the relay's copy, purse and scribed set.
  // What the client holds then is the ledger, exactly: what the relay did
  // is held, and what it was never told is undone.
  void renew(ClientState& s) {
    ++renewals_;
    const std::size_t old = conn_;
    ASSERT_TRUE(relay_.wait_for_ws_end(old, testing::kEventWait)) << "the old connection is closed";
    const std::vector<testing::WsFrame> frames = relay_.ws_frames(old);
    for (std::size_t i = read_; i < frames.size(); ++i)
      if (frames[i].kind == testing::WsFrame::Kind::Text) handle(JsonValue::parse(frames[i].data));
    for (const Pending& p : pending_) {
      relay_.ws_send_text(old, p.text);  // too late: that connection is gone
      if (p.used) ++carried_out_unanswered_[p.kind];
    }
    pending_.clear();
    // The losses first: the ledger then holds every gain it takes back.
    ledger_ = minus(items::plus(ledger_, untold_loss_), untold_gain_);
    untold_gain_.clear();
    untold_loss_.clear();
    trade_held_ = false;
    conn_ = old + 1;
    read_ = 0;
    ASSERT_TRUE(relay_.wait_for_ws_connections(conn_ + 1, testing::kEventWait)) << "a new connection follows";
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (!s.relay.link.connected) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.chat_deck->lines.clear();
    welcome_again(s);
    if (HasFailure()) return;
    OperatorSheet& sheet = s.sheet;
    EXPECT_FALSE(awaits_listing(sheet)) << "the welcome's listing is laid";
    frame();  // catches that waited land over it
    const items::Tally now = holding(sheet);
    ++ledger_checks_;
    EXPECT_EQ(now, ledger_) << "the welcome lays what the relay did; lines: " << fmt::format("{}", fmt::join(lines(), " | "));
    EXPECT_EQ(sheet.coins, relay.coins) << "the relay's purse";
    EXPECT_EQ(scribed_slugs(sheet), relay.scribed) << "the relay's scribed waveforms";
    owned_ = now;
    settle_requests();
  }

  // [SECTION] The ledger
  //
  // What the user owns by what the relay did and was told: a request
  // changes it when the relay carries it out, the user's own changes
  // (destroys, catches, an answer's item the packs had no room for) when
  // they are made. Those the relay has not been told yet, by a sheet it
  // read since, a renewal undoes; a catch that waits in the record is
  // placed again after the welcome.
  void gain(const items::Tally& t, bool undone_by_renewal) {
    ledger_ = items::plus(ledger_, t);
    if (undone_by_renewal) untold_gain_ = items::plus(untold_gain_, t);
  }
  void lose(const items::Tally& t, bool undone_by_renewal) {
    ledger_ = minus(ledger_, t);
    if (undone_by_renewal) untold_loss_ = items::plus(untold_loss_, t);
  }
  // An answer applied: what it handed over is held, or named lost.
  void account(const Pending& p, bool handed_lost) {
    if (p.handed) {
      const items::Tally one{{*p.handed, 1}};
      // The relay's copy holds it: lost here only until the next sheet.
      if (p.kept && handed_lost) lose(one, true);
      // The relay's copy lacks it: held here only until the next sheet.
      if (!p.kept && !handed_lost) gain(one, true);
      if (!handed_lost) owned_[*p.handed] += 1;
    }
    if (p.used) owned_ = minus(owned_, items::Tally{{p.used->first, p.used->second}});
  }

  ModelRelay relay;
  std::deque<Pending> pending_;
  std::map<u64, std::string> ground_;  // the relay's ground items
  bool hold_trade_ = false;           // the next accept is confirmed and held
  bool trade_held_ = false;
  std::size_t conn_ = 0;
  std::string char_id_;
  items::Tally owned_;  // what the user holds, as far as the test knows
  items::Tally ledger_;  // what the user owns by the relay's account
  items::Tally untold_gain_, untold_loss_;
  items::Tally released_;  // catches let go as they landed after waiting
  u64 renewals_ = 0;
  u64 ledger_checks_ = 0;
  u64 left_world_first_ = 0;
  std::map<Answer, u64> carried_out_unanswered_;  // by kind: what a renewal's welcome had to lay
  std::mt19937_64 rng_{0x87a11e5u};
  // Its own draws: the user's steps stay those of the seed above.
  std::mt19937_64 snapshot_rng_{0x5a9u};
  int step_ = 0;
  std::string peer_key_;
  std::size_t read_ = 0;
  u32 pings_ = 0;
  u64 answers_ = 0;
  u64 syncs_ = 0;
};

items::Tally held_one(const InventoryItem& item) {
  OperatorSheet one = new_operator_sheet("");
  one.general = {};
  one.bags = {};
  one.cursor = item;
  return held(one);
}

items::Tally minus(items::Tally a, const items::Tally& b) {
  for (const auto& [k, n] : b) {
    a[k] -= std::min(a[k], n);
    if (a[k] == 0) a.erase(k);
  }
  return a;
}

// The places of the packs that hold `key`, general slots and bag sub-slots.
std::vector<std::pair<u8, std::optional<u8>>> places_of(const OperatorSheet& sheet, std::string_view key) {
  std::vector<std::pair<u8, std::optional<u8>>> out;
  for (u8 k = 0; k < GENERAL_SLOTS; ++k) {
    if (sheet.general[k] && sheet.general[k]->id_key == key) out.emplace_back(k, std::nullopt);
    for (u8 m = 0; m < sheet.bags[k].size(); ++m)
      if (sheet.bags[k][m] && sheet.bags[k][m]->id_key == key) out.emplace_back(k, m);
  }
  return out;
}

constexpr std::array<std::string_view, 3> kSchematics = {"schematic_solar_lance", "schematic_revive_spark",
                                                         "schematic_aegis_harmonic"};

// Random sequences of the user's moves, destroys, sales (double clicks and
// counts past the stack among them), purchases, bandage uses, scribes,
// corpse takes and trades, whose answers the model sends 1 to 3 steps late.
TEST_F(ItemRelayPropertyTest, RandomRequestsAndMovesKeepEveryItemAndPayOnce) {
  constexpr int kSequences = 20;
  constexpr int kSteps = 30;
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  ASSERT_TRUE(relay_.wait_for_ws_connections(1, testing::kEventWait));
  std::mt19937_64& rng = rng_;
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
  const auto any_loose = [&] {
    // Bandages and schematics often enough to be used.
    if (below(5) == 0) return std::string(below(2) ? "synth_bandages" : kSchematics[below(kSchematics.size())]);
    return std::string(loose[below(loose.size())]);
  };
  const auto loose_entry = [&] {
    const std::string k = any_loose();
    return entry(k, item_from_key(k, 1)->stackable ? 1 + below(20) : 1);
  };
  std::map<Answer, u64> late;  // answers that arrived after other steps, by kind
  u64 lost = 0, not_sent = 0, nothing_taken = 0, refused_moves = 0, idle_checks = 0;
  u64 stalls = 0, local_trade_ends = 0, catches = 0, waiting_catches = 0, batches = 0, repeated = 0;
  u64 picked = 0, left_world_past_limit = 0;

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
    relay_.ws_send_text(conn_, welcome);
    const std::string char_id = w["char_id"].get<std::string>();
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (s.relay.op.last_welcome_char_id != char_id) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    char_id_ = char_id;
    ground_.clear();
    hold_trade_ = trade_held_ = false;
    s.sheet->merchant_open = true;
    s.world_actions.merchant.trader = Trader::KraaVek;
    settle_requests();
    owned_ = holding(s.sheet);
    ledger_ = owned_;
    untold_gain_.clear();
    untold_loss_.clear();
    relay.scribed = scribed_slugs(s.sheet);

    for (step_ = 0; step_ < kSteps; ++step_) {
      OperatorSheet& sheet = s.sheet;
      // The log keeps a bounded number of lines: each step reads its own.
      s.chat_deck->lines.clear();
      std::string what;

      // 0. Time passes; now and then the relay stalls past the time limit
      // with answers owed, while the link stays up.
      clock_.advance(1.0);
      // A pick-up whose item left the world first often meets one: its
      // answer then comes past the limit, or dies with the connection.
      const bool left_world_pending = std::ranges::any_of(
          pending_, [](const Pending& p) { return p.kind == Answer::Pickup && p.left_world_first; });
      if (!pending_.empty() && (below(6) == 0 || (left_world_pending && snapshot_rng_() % 2 == 0))) {
        ++stalls;
        left_world_past_limit += static_cast<u64>(std::ranges::count_if(pending_, [](const Pending& p) {
          return p.kind == Answer::Pickup && p.left_world_first;
        }));
        clock_.advance(ITEM_REQUEST_WAIT_SECS + 1.0);
        frame();
        if (!s.relay.link.connected) {
          SCOPED_TRACE(fmt::format("sequence {} step {}: renewed connection", seq, step_));
          renew(s);
          if (HasFailure()) return;
        }
      }

      // 1. The answers due now, in the order the requests were read: now
      // and then all of them at once, and now and then one sent twice.
      while (!pending_.empty() && pending_.front().due <= step_) {
        std::size_t due = 0;
        while (due < pending_.size() && pending_[due].due <= step_) ++due;
        const bool batchable = std::all_of(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due),
                                           [](const Pending& p) { return !p.message.empty() && p.kept; });
        if (due >= 2 && batchable && below(2) == 0) {
          std::vector<Pending> batch(std::make_move_iterator(pending_.begin()),
                                     std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(due)));
          pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
          SCOPED_TRACE(fmt::format("sequence {} step {}: {} answers at once", seq, step_, batch.size()));
          std::vector<std::string> texts;
          for (const Pending& p : batch) {
            if (p.interleaved) ++late[p.kind];
            texts.push_back(p.text);
          }
          const std::size_t at = lines().size();
          if (!deliver_all(texts, batch.back().message)) {
            if (HasFailure()) return;
            continue;
          }
          ++batches;
          // An item named lost goes to the first answer that handed it over.
          const std::vector<std::string> all = lines();
          std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(at), all.end());
          for (const Pending& p : batch) {
            bool lost_here = false;
            if (p.handed) {
              const auto it = std::ranges::find(since, no_room_text(*item_from_key(*p.handed, 1)));
              lost_here = it != since.end();
              if (lost_here) since.erase(it);
            }
            account(p, lost_here);
          }
          for (auto it = batch.rbegin(); it != batch.rend(); ++it)
            if (it->coins) {
              EXPECT_EQ(sheet.coins, *it->coins) << "the purse the last answer set";
              break;
            }
          if (HasFailure()) return;
          continue;
        }
        Pending p = std::move(pending_.front());
        pending_.pop_front();
        if (p.interleaved) ++late[p.kind];
        SCOPED_TRACE(fmt::format("sequence {} step {}: answer {}", seq, step_, p.text));
        const items::Tally pre = holding(sheet);
        const i64 pre_coins = sheet.coins;
        // Catches that waited land once the answers are in.
        items::Tally caught;
        for (const InventoryItem& c : sheet.requests.catches) caught[std::string(c.id_key)] += std::max<u32>(c.count, 1);
        const items::Tally released_before = released_;
        const std::size_t at = lines().size();
        if (!deliver(p.text, p.message)) {
          // Never applied: it died with its connection, whose renewal
          // checked the ledger.
          if (HasFailure()) return;
          continue;
        }
        const items::Tally now = holding(sheet);
        // Catches let go for want of room as they landed.
        const items::Tally let_go = minus(released_, released_before);
        const std::vector<std::string> all = lines();
        const bool handed_lost = p.handed && std::find(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(),
                                                       no_room_text(*item_from_key(*p.handed, 1))) != all.end();
        account(p, handed_lost);
        if (p.used) {
          // A sale or a use takes exactly what the relay took, from what
          // is held, once.
          const auto& [key, n] = *p.used;
          if (p.kind != Answer::Scribe)
            EXPECT_EQ(now, minus(minus(pre, items::Tally{{key, n}}), let_go)) << "a sale or use takes what the relay took";
          if (p.kind == Answer::Sale && now == minus(pre, let_go)) ++nothing_taken;
        }
        if (p.coins) EXPECT_EQ(sheet.coins, *p.coins) << "the purse the relay set";
        else if (p.kind == Answer::Sale) EXPECT_EQ(sheet.coins, pre_coins) << "a refused sale pays nothing";
        if (p.listing) {
          // Nothing moved since the request: the packs and worn items are
          // the relay's listing, and what it handed over was placed.
          OperatorSheet packs = sheet;
          packs.cursor.reset();
          if (caught.empty()) {
            EXPECT_EQ(held(packs), *p.listing) << "the listing is laid over what the relay read";
          } else {
            // The listing is laid, then the catches.
            items::Tally in_packs = held(packs), most = *p.listing;
            for (const auto& [k, n] : caught) most[k] += n;
            for (const auto& [k, n] : *p.listing) EXPECT_GE(in_packs[k], n) << k << ": the listing is laid";
            for (const auto& [k, n] : in_packs) EXPECT_LE(n, most[k]) << k << ": nothing but catches on top";
          }
          EXPECT_FALSE(handed_lost) << "a request was sent for an item that could not be placed";
        }
        if (p.kind == Answer::Sale || p.kind == Answer::Bandage || p.kind == Answer::Scribe) {
          // Nothing more than what the answer took changed.
          if (!p.used) EXPECT_EQ(now, minus(pre, let_go));
        }
        // The relay sends it again: no request asks for it any more, and it
        // changes no item (only while no later answer of its kind is owed,
        // which the copy would meet instead).
        const auto same_queue = [&](const Pending& q) {
          const auto merchant = [](Answer k) { return k == Answer::Sale || k == Answer::Purchase; };
          return q.kind == p.kind || (merchant(q.kind) && merchant(p.kind));
        };
        const bool repeatable = p.kind == Answer::Sale || p.kind == Answer::Purchase || p.kind == Answer::Bandage ||
                                p.kind == Answer::Pickup;
        if (repeatable && std::none_of(pending_.begin(), pending_.end(), same_queue) && below(4) == 0) {
          const items::Tally once = holding(sheet);
          const i64 coins_once = sheet.coins;
          if (deliver(p.text, p.message)) {
            ++repeated;
            EXPECT_EQ(holding(sheet), once) << "an answer sent twice changes no item";
            EXPECT_EQ(sheet.coins, coins_once) << "an answer sent twice pays once";
          }
        }
        if (HasFailure()) return;
      }
      // What the answers let go to the relay is read before the user acts:
      // a sheet it reads after this holds what the user does next.
      settle_requests();
      if (HasFailure()) return;

      // 2. What the user does.
      const items::Tally before = holding(sheet);
      // Other corpses' news comes more often while a take or an accept waits.
      const bool listing_out = std::ranges::any_of(
          pending_, [](const Pending& p) { return p.kind == Answer::Take || p.kind == Answer::Confirm; });
      const u64 kind = listing_out && below(3) == 0 ? 15 : below(16);
      const u64 kind_or_frames = kind == 15 ? 10 : kind;
      switch (kind_or_frames) {
        case 0:
        case 1: {
          what = "local moves";
          const std::optional<std::string> status_before = sheet.status;
          sheet.status.reset();
          random_local_moves(sheet, gen);
          if (sheet.status == ITEMS_AWAIT_RELAY_TEXT || sheet.status == ITEM_AWAITS_RELAY_TEXT) ++refused_moves;
          EXPECT_EQ(holding(sheet), before) << what;
          break;
        }
        case 2: {
          what = "destroy";
          const std::size_t k = below(GENERAL_SLOTS);
          const std::optional<std::size_t> sub = below(2) ? std::optional<std::size_t>(below(6)) : std::nullopt;
          if (sub) {
            BagSlotActions a;
            a.destroy = static_cast<u8>(*sub);
            apply_bag_slot_actions(sheet, static_cast<u8>(k), a);
          } else {
            destroy_general_item(sheet, k);
          }
          // What went is what the user destroyed: one place's item.
          const items::Tally gone = minus(before, holding(sheet));
          EXPECT_LE(gone.size(), 1u) << what << " " << k;
          owned_ = minus(owned_, gone);
          lose(gone, true);
          break;
        }
        case 3:
        case 4: {
          what = "sale";
          const std::vector<SellRow> rows = sellable_inventory_rows(sheet);
          if (rows.empty()) break;
          const SellRow& r = rows[below(rows.size())];
          // Now and then more than the stack holds, or the same row twice
          // (a double click).
          const u32 count = 1 + static_cast<u32>(below(r.item.count + 1));
          const MerchantAction sale = MerchantAction::sell(std::string(r.item.id_key), r.slot,
                                                           r.sub ? std::optional<u64>(*r.sub) : std::nullopt, count);
          apply_merchant_action(s, sale);
          if (below(3) == 0) {
            what = "sale twice";
            apply_merchant_action(s, sale);
          }
          break;
        }
        case 5: {
          what = "purchase";
          apply_merchant_action(s, MerchantAction::buy(std::string(KRAA_VEK_OFFERS[below(KRAA_VEK_OFFERS.size())].id_key), false));
          break;
        }
        case 6: {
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
            relay_.ws_send_text(conn_, o.dump());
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
        case 7: {
          what = "trade";
          if (s.trade.open && s.trade.my_accepted) {
            // The peer takes its time: the trade ends here, one way or
            // another, and the relay sends nothing back.
            const u64 way = below(3);
            what = std::array{"trade ended by CANCEL", "trade ended by Escape", "trade ended by pad B or /camp"}[way];
            if (way == 0) cancel_trade(s);
            else if (way == 1) end_trade(s);
            else {
              end_trade(s);
              reset_exchange_state(s);
            }
            ++local_trade_ends;
            break;
          }
          if (std::ranges::any_of(sheet.requests.listings,
                                  [](const ListingWait& w) { return w.kind == ListingRequest::TradeAccept; }))
            break;  // an accepted trade waits for its answer
          if (!s.trade.open) {
          peer_key_ = any_loose();
          hold_trade_ = below(3) == 0;
          JsonValue t = trade_state_msg(false);
          relay_.ws_send_text(conn_, t.dump());
          const auto until_open = std::chrono::steady_clock::now() + testing::kEventWait;
          while (!s.trade.peer_offers[0]) {
            ASSERT_LT(std::chrono::steady_clock::now(), until_open);
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          }
          TradeWindowResult accept;
          accept.action.kind = TradeAction::Kind::SetAccepted;
          accept.action.accepted = true;
          apply_trade_window_result(s, accept);
          break;
        }
        case 8: {
          what = "bandage";
          const auto at = places_of(sheet, "synth_bandages");
          if (at.empty()) break;
          const auto& [k, m] = at[below(at.size())];
          sheet.pending_bandage = InventoryPlace{k, m};
          take_bandage_request(s);
          // Twice now and then.
          if (below(3) == 0) {
            sheet.pending_bandage = InventoryPlace{k, m};
            take_bandage_request(s);
          }
          break;
        }
        case 10: {
          // News of another corpse, and a trade state that crosses an
          // accept, between a take and its answer.
          what = "another corpse's frames, then a destroy";
          // A trade state the relay sent before it read an accept crosses it.
          if (s.trade.open && !s.trade.my_accepted) relay_.ws_send_text(conn_, trade_state_msg(false).dump());
          JsonValue u = JsonValue::object();
          u["type"] = "corpse_updated";
          u["corpse_id"] = 77;
          u["items"] = JsonValue::array();
          u["message"] = next_message();
          if (!deliver(u.dump(), u["message"].get<std::string>())) break;
          JsonValue c = JsonValue::object();
          c["type"] = "corpse_closed";
          c["corpse_id"] = 78;
          c["reason"] = next_message();
          if (!deliver(c.dump(), c["reason"].get<std::string>())) break;
          // A move that a listing on its way would undo.
          settle_requests();
          if (HasFailure()) return;
          const items::Tally pre = holding(sheet);
          destroy_general_item(sheet, below(GENERAL_SLOTS));
          owned_ = minus(owned_, minus(pre, holding(sheet)));
          lose(minus(pre, holding(sheet)), true);
          break;
        }
        case 11: {
          what = "Bind Wound from the ability bar";
          if (places_of(sheet, "synth_bandages").empty()) break;
          s.world->ability_cooldowns = {};
          SessionRequestSink sink(s);
          WorldActionContext ctx = world_action_context(s, sink);
          activate_ability(ctx, static_cast<u8>(AbilityId::BindWound));
          take_bandage_request(s);  // the in-world screen's turn
          break;
        }
        case 9:
        case 12: {
          SessionRequestSink sink(s);
          WorldActionContext ctx = world_action_context(s, sink);
          if (sheet.cursor && below(2) == 0) {
            what = "drop";
            const InventoryItem dropped = *sheet.cursor;
            drop_cursor_item_to_ground(ctx);
            if (!sheet.cursor) owned_ = minus(owned_, held_one(dropped));
            break;
          }
          what = "ground pick-up";
          // The cursor's item goes to a free slot first, when one is.
          const auto free = std::ranges::find_if(sheet.general, [](const ItemSlot& g) { return !g; });
          if (sheet.cursor && free != sheet.general.end())
            place_cursor_in_general_slot(sheet, static_cast<std::size_t>(free - sheet.general.begin()));
          const u64 id = 500 + ground_.size() + static_cast<u64>(step_) * 1000 + static_cast<u64>(seq) * 100000;
          ground_[id] = any_loose();
          GroundItem g;
          g.id_key = ground_[id];
          g.ground_id = id;
          g.x = s.world->avatar_x;
          g.z = s.world->avatar_z;
          lists_of(*s.world).ground_items.push_back(g);
          const std::size_t asked = sheet.requests.pickups.size();
          pick_up_ground_item(ctx, id, false);
          if (sheet.requests.pickups.size() > asked) ++picked;
          break;
        }
        case 13: {
          what = "catch";
          SessionRequestSink sink(s);
          WorldActionContext ctx = world_action_context(s, sink);
          const InventoryItem fish = *item_from_key(any_loose(), 1);
          owned_[std::string(fish.id_key)] += counted(fish.id_key) ? 1 : 0;
          const std::size_t waiting = sheet.requests.catches.size();
          const items::Tally pre = holding(sheet);
          apply_world_event(ctx, WorldEvent{world_event::LootItem{false, fish}});
          // One that waits in the record lands after a renewal's welcome
          // too; one in the packs is the relay's once it reads the sheet.
          if (sheet.requests.catches.size() > waiting) gain(minus(holding(sheet), pre), false);
          else gain(minus(holding(sheet), pre), true);
          ++catches;
          if (sheet.requests.catches.size() > waiting) ++waiting_catches;
          break;
        }
        default: {
          what = "scribe";
          std::vector<std::pair<std::string_view, std::pair<u8, std::optional<u8>>>> held_schematics;
          for (std::string_view key : kSchematics)
            for (const auto& place : places_of(sheet, key)) held_schematics.emplace_back(key, place);
          if (held_schematics.empty()) break;
          const auto& [key, place] = held_schematics[below(held_schematics.size())];
          sheet.pending_scribe = PendingScribe{std::string(key), InventoryPlace{place.first, place.second}};
          scribe_schematic(s, false);
          break;
        }
      }
      SCOPED_TRACE(fmt::format("sequence {} step {}: {}", seq, step_, what));
      const std::size_t waiting = pending_.size();
      settle_requests();
      if (kind >= 3 && kind != 7 && kind_or_frames != 10 && kind != 13 && pending_.size() == waiting) ++not_sent;
      for (std::size_t i = 0; i < waiting; ++i) pending_[i].interleaved = true;

      // Every item is held, or a line since the step said it was lost.
      const items::Tally now = holding(sheet);
      const items::Tally missing = shortfall(owned_, now);
      lost += missing.size();
      const std::vector<std::string> since = lines();
      for (const auto& [key, n] : missing)
        EXPECT_TRUE(named_lost(since, key))
            << key << " x" << n << " lost without a word; lines: " << fmt::format("{}", fmt::join(since, " | "));
      owned_ = now;
      EXPECT_EQ(sync_tally(sheet), held(sheet)) << "the sync carries what is held";
      if (pending_.empty() && !sheet.sync_needed && sheet.requests.catches.empty()) {
        // Idle: the relay's copy and purse are the sheet and its coins.
        ++idle_checks;
        EXPECT_EQ(relay.tally, held(sheet)) << "the relay's copy holds what the sheet holds";
        EXPECT_EQ(ledger_, held(sheet)) << "the relay's ledger holds what the sheet holds";
        EXPECT_EQ(relay.coins, sheet.coins) << "the relay's purse is the client's";
        EXPECT_EQ(relay.scribed, scribed_slugs(sheet)) << "the relay's scribed waveforms are the client's";
      }
      if (HasFailure()) return;
    }
    // The rest of the answers before the next character; then the time
    // limit passes: nothing the client waits for is left, and nothing it
    // no longer waits for is still held.
    while (!pending_.empty()) {
      Pending p = std::move(pending_.front());
      pending_.pop_front();
      const std::size_t at = lines().size();
      if (!deliver(p.text, p.message)) break;
      const std::vector<std::string> all = lines();
      account(p, p.handed && std::find(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(),
                                       no_room_text(*item_from_key(*p.handed, 1))) != all.end());
    }
    // A trade the relay holds for the peer ends here.
    if (s.trade.open && s.trade.my_accepted) {
      cancel_trade(s);
      ++local_trade_ends;
    }
    settle_requests();
    clock_.advance(ITEM_REQUEST_WAIT_SECS + 1.0);
    frame();
    if (!s.relay.link.connected) {
      SCOPED_TRACE(fmt::format("sequence {}: renewed connection at the end", seq));
      owned_ = holding(s.sheet);
      renew(s);
      if (HasFailure()) return;
    }
    settle_requests();
    EXPECT_FALSE(item_requests_out(s.sheet))
        << "sequence " << seq << " ends with nothing awaited: " << s.sheet->requests.listings.size() << " listings, "
        << s.sheet->requests.merchant.size() << " sales and purchases, " << s.sheet->requests.bandages.size()
        << " bandage uses, " << s.sheet->requests.pickups.size() << " pick-ups"
        << (s.sheet->requests.listing_owed ? ", a listing owed" : "");
    EXPECT_EQ(relay.tally, held(s.sheet)) << "sequence " << seq << " ends with the relay's copy as held";
    EXPECT_EQ(relay.coins, s.sheet->coins) << "sequence " << seq << " ends with the relay's purse as held";
    if (s.world_actions.loot.open) apply_loot_action(s, LootAction::close(kCorpse, false));
    if (s.trade.open) cancel_trade(s);
    settle_requests();
  }
  RecordProperty("stalls", std::to_string(stalls));
  RecordProperty("renewed_connections", std::to_string(renewals_));
  RecordProperty("local_trade_ends", std::to_string(local_trade_ends));
  RecordProperty("catches", std::to_string(catches));
  RecordProperty("catches_that_waited", std::to_string(waiting_catches));
  RecordProperty("renewal_ledger_checks", std::to_string(ledger_checks_));
  RecordProperty("answers_at_once", std::to_string(batches));
  RecordProperty("pick_ups", std::to_string(picked));
  RecordProperty("pick_ups_left_the_world_first", std::to_string(left_world_first_));
  RecordProperty("pick_ups_left_the_world_past_the_limit", std::to_string(left_world_past_limit));
  RecordProperty("answers_sent_twice", std::to_string(repeated));
  RecordProperty("sales_lost_with_their_connection", std::to_string(carried_out_unanswered_[Answer::Sale]));
  RecordProperty("bandage_uses_lost_with_their_connection", std::to_string(carried_out_unanswered_[Answer::Bandage]));
  RecordProperty("scribes_lost_with_their_connection", std::to_string(carried_out_unanswered_[Answer::Scribe]));
  EXPECT_GT(renewals_, 0u);
  EXPECT_GT(batches, 0u);
  EXPECT_GT(repeated, 0u);
  EXPECT_GT(waiting_catches, 0u);
  EXPECT_GT(local_trade_ends, 0u);
  EXPECT_GT(left_world_first_, 0u);
  EXPECT_GT(left_world_past_limit, 0u) << "the limit passes on a pick-up whose item left the world";
  RecordProperty("sequences", kSequences);
  RecordProperty("lost_items", std::to_string(lost));
  RecordProperty("requests_not_sent", std::to_string(not_sent));
  RecordProperty("refused_moves", std::to_string(refused_moves));
  RecordProperty("sales_that_took_nothing", std::to_string(nothing_taken));
  RecordProperty("idle_checks", std::to_string(idle_checks));
  constexpr std::array<std::pair<Answer, std::string_view>, 6> kKinds = {{{Answer::Sale, "late_sales"},
                                                                          {Answer::Purchase, "late_purchases"},
                                                                          {Answer::Bandage, "late_bandages"},
                                                                          {Answer::Take, "late_takes"},
                                                                          {Answer::Trade, "late_trades"},
                                                                          {Answer::Scribe, "late_scribes"}}};
  for (const auto& [a, name] : kKinds) {
    RecordProperty(std::string(name), std::to_string(late[a]));
    EXPECT_GT(late[a], 0u) << name << ": answers arrive after other steps";
  }
  EXPECT_GT(refused_moves, 0u) << "moves meet requests in flight";
  EXPECT_GT(idle_checks, 0u);
}

}  // namespace
}  // namespace talvo::test
