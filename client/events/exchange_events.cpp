// Merchants, player trade, arena writs and scribed waveforms.
#include <deque>
#include <set>

#include "base/unicode.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_events.hpp"
#include "proto/aliases.hpp"
#include "proto/classes.hpp"

namespace talvo {

void apply_merchant_stock_update(ClientState& state, server_msg::MerchantStockUpdate msg) {
  state.world_actions.merchant.dynamic_stock = std::move(msg.dynamic_stock);
}

namespace {

// The merchant request this answer is for: the relay answers sales and
// purchases in the order they were asked, ok or refused, so every answer
// uses up the oldest one.
std::optional<MerchantRequest> answered_request(OperatorSheet& sheet) {
  std::deque<MerchantRequest>& asked = sheet.requests.merchant;
  if (asked.empty()) return std::nullopt;
  MerchantRequest head = std::move(asked.front());
  asked.pop_front();
  return head;
}

// Takes up to n of `key` from one place; how many it took. A bag that
// holds anything gives up nothing.
u32 take_here(OperatorSheet& sheet, std::size_t slot, std::optional<std::size_t> sub, std::string_view key, u32 n) {
  if (n == 0 || !slot_holds(sheet, slot, sub, key)) return 0;
  const ItemSlot& held = sub ? sheet.bags[slot][*sub] : sheet.general[slot];
  const u32 here = std::min(n, std::max<u32>(held->count, 1));
  return take_from_slot(sheet, slot, sub.has_value(), sub.value_or(0), here) ? here : 0;
}

// The relay sold n of `key`: taken from the slot the sale named while it
// holds that key, the rest from wherever the key lies now (moved or
// stacked since the request): general slots, bags, then the cursor. The
// count taken.
u32 take_sold(OperatorSheet& sheet, std::string_view key, const SoldSlot& sold) {
  u32 left = sold.count;
  if (sold.bag_slot < GENERAL_SLOTS)
    left -= take_here(sheet, static_cast<std::size_t>(sold.bag_slot),
                      sold.sub_slot ? std::optional<std::size_t>(static_cast<std::size_t>(*sold.sub_slot)) : std::nullopt,
                      key, left);
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) left -= take_here(sheet, k, std::nullopt, key, left);
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k)
    for (std::size_t m = 0; m < sheet.bags[k].size(); ++m) left -= take_here(sheet, k, m, key, left);
  if (left > 0 && sheet.cursor && sheet.cursor->id_key == key && !bag_holds_items(*sheet.cursor)) {
    const u32 here = std::min(left, std::max<u32>(sheet.cursor->count, 1));
    if (here < sheet.cursor->count) sheet.cursor->count -= here;
    else sheet.cursor.reset();
    sheet.sync_needed = true;
    left -= here;
  }
  return sold.count - left;
}

}  // namespace

void apply_merchant_tx_result(ClientState& state, server_msg::MerchantTxResult msg) {
  MerchantWindow& merchant = state.world_actions.merchant;
  OperatorSheet& sheet = state.sheet;
  merchant.dynamic_stock = std::move(msg.dynamic_stock);
  merchant.status = msg.message;
  const std::optional<MerchantRequest> asked = answered_request(sheet);
  if (msg.ok) {
    push_world_sound(state, SoundKind::Coins);
    // An answer that no request of ours asked for (the relay sent it twice)
    // moves no item: its sale is not taken again, its purchase not given.
    const bool bought = asked && msg.bought_id_key;
    // The sale first: the slot it names is the one the relay emptied, and a
    // purchase placed first could land there and be sold instead.
    bool paid = true;
    if (const std::optional<SoldSlot>& sold = msg.sold_slot) {
      u32 taken = 0;
      if (asked && asked->sold) {
        taken = take_sold(sheet, asked->id_key, *sold);
        if (taken == 0) log_sys_line(state, slot_changed_text(asked->id_key, sold->bag_slot, sold->sub_slot));
      } else if (asked && take_from_slot(sheet, sold->bag_slot, sold->sub_slot.has_value(),
                                         sold->sub_slot.value_or(0), sold->count)) {
        taken = sold->count;
      }
      // No coins for a sale that took nothing here: the item is not held
      // twice, and neither are the coins.
      paid = taken > 0 || bought;
    }
    if (paid) sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
    // Paid for already: the cursor takes it when the packs cannot.
    if (bought)
      if (const ItemSlot item = item_from_key(*msg.bought_id_key, 1)) (void)give_or_report(state, *item);
  }
  log_relay_text(state, std::move(msg.message));
}

void apply_trade_state(ClientState& state, const server_msg::TradeState& msg) {
  TradeSession& trade = state.trade;
  const bool was_open = trade.open;
  trade.open = true;
  trade.peer_alias = std::string(strip_leading_at(trim_white_space(msg.peer_alias)));
  for (std::size_t i = 0; i < TRADE_SLOTS; ++i) {
    trade.own_offers[i] = {};
    if (const auto& e = msg.my_items[i]) {
      if (ItemSlot item = item_from_key(e->id_key, e->count))
        trade.own_offers[i] = TradeOfferSlot{std::move(item), e->bag_slot, e->sub_slot};
    }
    trade.peer_offers[i] = msg.peer_items[i] ? item_from_key(msg.peer_items[i]->id_key, msg.peer_items[i]->count)
                                             : std::nullopt;
  }
  trade.own_coins = std::max<i64>(msg.my_coins_cp, 0);
  trade.peer_coins = std::max<i64>(msg.peer_coins_cp, 0);
  trade.my_accepted = msg.my_accepted;
  trade.peer_accepted = msg.peer_accepted;
  // Digits the player is typing stay unless the amount itself changed.
  if (!was_open || trade.own_coins != trade.coin_field_amount) set_trade_coin_fields(trade, trade.own_coins);
  if (!was_open) {
    // A bio being typed keeps its page, and the keyboard with it: the trade
    // window offers from the pack on its own.
    OperatorSheet& sheet = state.sheet;
    const bool typing_bio =
        sheet.character_window_open && sheet.character_tab == CharacterTab::Bio && sheet.bio_field_focused;
    sheet.character_window_open = true;
    if (!typing_bio) sheet.character_tab = CharacterTab::Inventory;
  }
  state.sheet->trade_open = true;
  state.sheet->trade_picks = trade_picks_of(trade);
  // The relay holds a confirmed accept while the peer decides: the packs
  // stay as it read them until the trade ends. A state without the accept
  // takes back only a confirmed one; before the confirmation it is a state
  // the relay sent before it read the accept.
  std::deque<ListingWait>& waits = state.sheet->requests.listings;
  if (msg.my_accepted) {
    for (ListingWait& w : waits)
      if (w.kind == ListingRequest::TradeAccept) w.acknowledged = true;
  } else {
    std::erase_if(waits, [](const ListingWait& w) { return w.kind == ListingRequest::TradeAccept && w.acknowledged; });
  }
}

void apply_trade_completed(ClientState& state, server_msg::TradeCompleted msg) {
  reset_exchange_state(state);
  OperatorSheet& sheet = state.sheet;
  end_listing_wait(sheet, ListingRequest::TradeAccept);
  sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
  load_bags_json(sheet, msg.new_bags_json, false);
  ItemSlot cursor;
  if (const std::optional<ItemStack>& held = msg.new_cursor_item) {
    // The message names only the cursor item's key: a bag that stays on the
    // cursor keeps what it holds.
    if (sheet.cursor && sheet.cursor->is_container() && sheet.cursor->id_key == held->id_key) cursor = std::move(sheet.cursor);
    else cursor = item_from_key(held->id_key, held->count);
  }
  sheet.cursor = std::move(cursor);
  // The relay read a sync before this listing or not: it hears the sheet
  // again, so its copy agrees with what is held.
  sheet.sync_needed = true;
  push_world_sound(state, SoundKind::Coins);
  log_relay_text(state, std::move(msg.message));
}

void close_trade(ClientState& state) {
  // Whatever ends the trade here ends the relay's hold on the accept: its
  // answer may still come, but no longer without a limit.
  release_trade_accept(state.sheet, state.now());
  reset_trade_window(state.trade);
  state.sheet->trade_open = false;
  state.sheet->trade_picks.clear();
  state.sheet->pending_trade_offer.reset();
}

void end_trade(ClientState& state) {
  const bool was_open = state.trade.open || state.sheet->trade_open;
  close_trade(state);
  if (was_open && state.relay.link.connected) (void)push_relay_msg(state, client_msg::TradeCancel{});
}

void apply_trade_aborted(ClientState& state, server_msg::TradeAborted msg) {
  close_trade(state);
  end_listing_wait(state.sheet, ListingRequest::TradeAccept);
  log_relay_text(state, std::move(msg.reason));
}

void apply_arena_writ_turn_in_result(ClientState& state, server_msg::ArenaWritTurnInResult msg) {
  if (msg.ok) {
    OperatorSheet& sheet = state.sheet;
    avatar_of(*state.world).veskar_standing = msg.veskar_empire_faction;
    const bool rose = set_level_and_xp(sheet, static_cast<u32>(std::max(msg.new_level, 0)), msg.new_xp);
    sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
    if (msg.new_bags_json) {
      load_bags_json(sheet, *msg.new_bags_json, false);
      sheet.sync_needed = true;  // the relay's copy agrees with the listing applied
    }
    push_world_sound(state, SoundKind::Coins);
    if (rose) {
      push_world_sound(state, SoundKind::LevelUp);
      log_sys_line(state, level_up_line(state.japanese, state.sheet->level, state.sheet->max_hp));
    }
  }
  log_relay_text(state, std::move(msg.message));
}

void apply_waveform_scribed(ClientState& state, server_msg::WaveformScribed msg) {
  OperatorSheet& sheet = state.sheet;
  std::set<u8> scribed;
  for (AbilityId a : class_abilities(sheet.class_id, sheet.level)) scribed.insert(static_cast<u8>(a));
  for (const std::string& slug : msg.scribed_waveforms)
    if (const std::optional<AbilityId> a = parse_ability_name(slug)) scribed.insert(static_cast<u8>(*a));
  sheet.scribed = std::move(scribed);
  end_listing_wait(sheet, ListingRequest::Scribe);
  if (msg.new_bags_json) {
    load_bags_json(sheet, *msg.new_bags_json, false);
    // Sent back: whatever sync the relay read before, its copy then agrees.
    sheet.sync_needed = true;
  }
  log_relay_text(state, std::move(msg.message));
}

}  // namespace talvo
