// Merchants, player trade, arena writs and scribed waveforms.
#include <set>

#include "base/unicode.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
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

// The answer to a sale this client sent from that slot. Returns the key the
// sale asked for when the slot holds something else now; none when it
// still holds that key, or when no sale from that slot was sent.
std::optional<std::string> stale_sale_key(std::vector<SaleSent>& sent, const OperatorSheet& sheet,
                                          const SoldSlot& sold) {
  const auto from_there = [&](const SaleSent& p) { return p.bag_slot == sold.bag_slot && p.sub_slot == sold.sub_slot; };
  const auto held = std::ranges::find_if(sent, [&](const SaleSent& p) {
    return from_there(p) && slot_holds(sheet, sold.bag_slot, sold.sub_slot, p.id_key);
  });
  if (held != sent.end()) {
    sent.erase(held);
    return std::nullopt;
  }
  const auto asked = std::ranges::find_if(sent, from_there);
  if (asked == sent.end()) return std::nullopt;
  std::string key = std::move(asked->id_key);
  sent.erase(asked);
  return key;
}

}  // namespace

void apply_merchant_tx_result(ClientState& state, server_msg::MerchantTxResult msg) {
  MerchantWindow& merchant = state.world_actions.merchant;
  OperatorSheet& sheet = state.sheet;
  merchant.dynamic_stock = std::move(msg.dynamic_stock);
  merchant.status = msg.message;
  if (msg.ok) {
    push_world_sound(state, SoundKind::Coins);
    const bool pending = sheet.sync_needed;
    sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
    bool changed = false;
    bool lost = false;
    // The sale first: the slot it names is the one the relay emptied, and a
    // purchase placed first could land there and be sold instead.
    if (const std::optional<SoldSlot>& sold = msg.sold_slot) {
      if (const std::optional<std::string> asked = stale_sale_key(merchant.sales_sent, sheet, *sold))
        log_sys_line(state, slot_changed_text(*asked, sold->bag_slot, sold->sub_slot));
      else
        changed = take_from_slot(sheet, sold->bag_slot, sold->sub_slot.has_value(), sold->sub_slot.value_or(0),
                                 sold->count);
    }
    if (msg.bought_id_key) {
      // Paid for already: the cursor takes it when the packs cannot.
      if (const ItemSlot item = item_from_key(*msg.bought_id_key, 1)) {
        if (give_or_report(state, *item, pending)) changed = true;
        else lost = true;
      }
    }
    sheet.sync_needed = lost ? pending : pending || changed;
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
}

void apply_trade_completed(ClientState& state, server_msg::TradeCompleted msg) {
  reset_exchange_state(state);
  OperatorSheet& sheet = state.sheet;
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
  push_world_sound(state, SoundKind::Coins);
  log_relay_text(state, std::move(msg.message));
}

void close_trade(ClientState& state) {
  reset_trade_window(state.trade);
  state.sheet->trade_open = false;
  state.sheet->trade_picks.clear();
  state.sheet->pending_trade_offer.reset();
}

void apply_trade_aborted(ClientState& state, server_msg::TradeAborted msg) {
  close_trade(state);
  log_relay_text(state, std::move(msg.reason));
}

void apply_arena_writ_turn_in_result(ClientState& state, server_msg::ArenaWritTurnInResult msg) {
  if (msg.ok) {
    OperatorSheet& sheet = state.sheet;
    avatar_of(*state.world).veskar_standing = msg.veskar_empire_faction;
    const bool rose = set_level_and_xp(sheet, static_cast<u32>(std::max(msg.new_level, 0)), msg.new_xp);
    sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
    if (msg.new_bags_json) load_bags_json(sheet, *msg.new_bags_json, false);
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
  if (msg.new_bags_json) load_bags_json(sheet, *msg.new_bags_json, false);
  if (msg.ok) sheet.sync_needed = false;
  log_relay_text(state, std::move(msg.message));
}

}  // namespace talvo
