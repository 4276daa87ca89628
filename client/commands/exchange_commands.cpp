// The exchange windows' requests carried out on the client state.
#include "client/commands/exchange_commands.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/sandbox_quests.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_looting.hpp"
#include "proto/aliases.hpp"

namespace talvo {

namespace {

bool relay_up(const ClientState& s) { return s.relay.link.connected; }

void say_as_artisan(ClientState& s, std::string text) {
  push_log_line(s.chat_deck, ChatLineKind::of(ChatLineTag::Say), std::string(ARTISAN_NAME), std::move(text), s.now());
}

void refresh_picks(ClientState& s) { s.sheet->trade_picks = trade_picks_of(s.trade); }

// The purse sound of an offline purchase or sale that changed it.
void after_offline_exchange(ClientState& s, i64 purse_before, std::string answer) {
  if (s.sheet->coins != purse_before) push_world_sound(s, SoundKind::Coins);
  log_sys_line(s, std::move(answer));
}

void sell_offline(ClientState& s, const MerchantAction& a) {
  const i64 before = s.sheet->coins;
  std::string answer =
      sell_to_offline_merchant(s.world_actions.merchant, s.sheet, a.id_key, a.bag_slot, a.sub_slot, a.count);
  after_offline_exchange(s, before, std::move(answer));
}

// Whether an item the relay would hand over finds room: `place` tried on a
// copy of the sheet. A purchase or take it cannot place is refused here,
// before the relay takes the coins or the corpse's item.
template <class Place>
bool fits_in_copy(const OperatorSheet& sheet, Place place) {
  OperatorSheet trial = sheet;
  return place(trial);
}

// A refusal of the merchant window: its status line and the log.
void refuse_in_merchant(ClientState& s, std::string_view refusal) {
  std::string text(refusal);
  s.world_actions.merchant.status = text;
  log_sys_line(s, std::move(text));
}

// Whether the sale asks for a bag that holds anything: it is not sold,
// wherever it sits, or the relay would take its contents with it, paid as
// the bag alone.
bool sells_loaded_bag(const OperatorSheet& sheet, const MerchantAction& a) {
  if (a.bag_slot >= GENERAL_SLOTS) return false;
  const std::string_view key = trim_white_space(a.id_key);
  if (!a.sub_slot) {
    const ItemSlot& item = sheet.general[a.bag_slot];
    return item && item->is_container() && item->id_key == key &&
           std::ranges::any_of(sheet.bags[a.bag_slot], [](const ItemSlot& i) { return i.has_value(); });
  }
  const BagList& bag = sheet.bags[a.bag_slot];
  return *a.sub_slot < bag.size() && bag[*a.sub_slot] && bag[*a.sub_slot]->id_key == key &&
         bag_holds_items(*bag[*a.sub_slot]);
}

// Whether what the peer offers finds room, in the packs or on an empty
// cursor, once the own offers have left: accepting hands it over.
bool peer_offers_fit(const ClientState& s) {
  OperatorSheet trial = s.sheet;
  for (const TradeOfferSlot& o : s.trade.own_offers) {
    if (!o.item || !o.bag_slot) continue;
    const u64 slot = *o.bag_slot;
    if (slot == TRADE_CURSOR_SLOT) {
      trial.cursor.reset();
    } else if (slot < GENERAL_SLOTS && o.sub_slot) {
      if (*o.sub_slot < trial.bags[slot].size()) trial.bags[slot][*o.sub_slot].reset();
    } else if (slot < GENERAL_SLOTS) {
      trial.general[slot].reset();
      trial.bags[slot].clear();
    }
  }
  return std::ranges::all_of(s.trade.peer_offers,
                             [&](const ItemSlot& p) { return !p || give_item(trial, *p) != GiveResult::NoRoom; });
}

void artisan_hand_in(ClientState& s) {
  const bool found = offer_holds_carapace(s.trade);
  const std::string identity = local_operator_identity(s);
  reset_exchange_state(s);
  if (found) {
    CuirassOutcome out = carapace_quest_turn_in(s.world, identity, s.sheet);
    say_as_artisan(s, std::move(out.npc_line));
    if (out.system_line) log_sys_line(s, std::move(*out.system_line));
    if (out.levelled_up) {
      push_world_sound(s, SoundKind::LevelUp);
      log_sys_line(s, level_up_line(s.japanese, s.sheet->level, s.sheet->max_hp));
    }
    return;
  }
  turn_artisan_to_avatar(s.world);
  say_as_artisan(s, fmt::format("I have no need for that, {}. Bring me an uncracked Pristine Prismatic Carapace "
                                "(`*PCAR`) from the [crystal grotto] if you wish me to [craft cuirass].",
                                strip_leading_at(trim_white_space(identity))));
  push_sys_line(s.chat_deck, std::string(ARTISAN_RETURNS_TEXT), s.now());
}

// An offline offer in the artisan's trade: a copy of the source's item.
void offer_locally(ClientState& s, std::size_t trade_slot, u64 bag_slot, std::optional<u64> sub_slot) {
  ItemSlot copy = trade_source_item(s.sheet, bag_slot, sub_slot);
  if (!copy) return;
  s.trade.own_offers[trade_slot] = {std::move(copy), bag_slot, sub_slot};
  refresh_picks(s);
}

}  // namespace

// [SECTION] Requests in flight

void sync_before_request(ClientState& s) {
  // While another answer is out the relay reads its own copy, which holds
  // that request's result: this sheet lacks it.
  if (s.sheet->sync_needed && !sheet_held(s.sheet) && relay_sync_live(s)) (void)push_state_sync(s);
}

bool send_listing_request(ClientState& s, ClientWsMsg msg, ListingRequest kind, std::optional<u64> corpse_id) {
  // A sync sent while another answer is on its way tells the relay of a
  // sheet without that answer, and the listing would be read from it.
  if (hold_refuses(s.sheet)) {
    log_sys_line(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
    return false;
  }
  sync_before_request(s);
  if (!push_relay_msg(s, std::move(msg))) return false;
  s.sheet->requests.listings.push_back(ListingWait{kind, s.now(), false, corpse_id});
  return true;
}

// [SECTION] Bandages

void take_bandage_request(ClientState& s) {
  const std::optional<InventoryPlace> request = std::exchange(s.sheet->pending_bandage, std::nullopt);
  if (!request) return;
  // The listing on its way would bring the bandage back, or fill its place.
  if (awaits_listing(s.sheet)) return log_sys_line(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
  const std::optional<u64> sub = request->sub ? std::optional<u64>(*request->sub) : std::nullopt;
  if (relay_online(s)) {
    // Used once: the relay's copy may not know of the first use yet.
    if (place_named(s.sheet, request->slot, sub)) return log_sys_line(s, std::string(ITEM_AWAITS_RELAY_TEXT));
    if (places_untold(s.sheet)) return log_sys_line(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
    sync_before_request(s);
    if (push_relay_msg(s, client_msg::UseBandage{request->slot, sub}))
      s.sheet->requests.bandages.push_back(BandageRequest{{request->slot, sub}, s.now()});
    return;
  }
  OperatorSheet& sheet = s.sheet;
  if (avatar_of(*s.world).auto_attack) return push_sys_line(s.chat_deck, std::string(BANDAGE_ATTACKING_TEXT), s.now());
  i32 limit = sheet.max_hp / 2;
  if (limit < 2) limit = 1;
  if (sheet.hp >= limit) return push_sys_line(s.chat_deck, std::string(BANDAGE_LIMIT_TEXT), s.now());
  if (!take_from_slot(sheet, request->slot, request->sub.has_value(), request->sub.value_or(0), 1)) return;
  const i32 healed = std::min(sheet.hp + BANDAGE_HEAL, limit);
  const i32 gain = healed - sheet.hp;
  sheet.hp = healed;
  log_sys_line(s, fmt::format("You bind your wounds with Synth-Bandages (+{} HP).", gain));
}

// [SECTION] Merchant

void take_pending_sale(ClientState& s) {
  std::optional<PendingSale> sale = std::exchange(s.sheet->pending_sale, std::nullopt);
  if (!sale || !s.sheet->merchant_open) return;
  const std::optional<u64> sub = sale->place.sub ? std::optional<u64>(*sale->place.sub) : std::nullopt;
  apply_merchant_action(s, MerchantAction::sell(std::move(sale->id_key), sale->place.slot, sub, sale->count));
}

void apply_merchant_action(ClientState& s, const MerchantAction& a) {
  if (a.kind == MerchantAction::Kind::None || !s.sheet->merchant_open) return;
  // The listing on its way could fill the sold place, or bring back what
  // a sale here took.
  if (awaits_listing(s.sheet)) return refuse_in_merchant(s, ITEMS_AWAIT_RELAY_TEXT);
  if (relay_online(s)) {
    if (a.kind == MerchantAction::Kind::Sell) {
      if (sells_loaded_bag(s.sheet, a)) return refuse_in_merchant(s, SLOT_NOT_SOLD_TEXT);
      // Sold once: the relay's copy may not know of the first sale yet.
      if (place_named(s.sheet, a.bag_slot, a.sub_slot)) return refuse_in_merchant(s, ITEM_AWAITS_RELAY_TEXT);
      // The relay reads the place in its copy, which lacks the moves made
      // since the request out.
      if (places_untold(s.sheet)) return refuse_in_merchant(s, ITEMS_AWAIT_RELAY_TEXT);
      sync_before_request(s);
      if (!push_relay_msg(s, client_msg::MerchantSell{a.id_key, a.bag_slot, a.sub_slot, a.count})) return;
      // Its answer names only the slot: the key asked for is kept, and the
      // item stays where it is until the answer.
      s.sheet->requests.merchant.push_back(MerchantRequest{RequestedPlace{a.bag_slot, a.sub_slot},
                                                           std::string(trim_white_space(a.id_key)), a.count, s.now()});
      return;
    }
    // The relay places a purchase as the offline rule does; one that
    // cannot be placed is not bought.
    if (const ItemSlot item = item_from_key(trim_white_space(a.id_key), 1);
        item && !fits_in_copy(s.sheet, [&](OperatorSheet& t) { return auto_place_item(t, *item).placed; }))
      return refuse_in_merchant(s, INVENTORY_FULL_TEXT);
    sync_before_request(s);
    if (push_relay_msg(s, client_msg::MerchantBuy{a.id_key, a.is_dynamic}))
      s.sheet->requests.merchant.push_back(
          MerchantRequest{std::nullopt, std::string(trim_white_space(a.id_key)), 1, s.now()});
    return;
  }
  if (a.kind == MerchantAction::Kind::Sell) return sell_offline(s, a);
  const i64 before = s.sheet->coins;
  std::string answer = buy_from_offline_merchant(s.world_actions.merchant, s.sheet, a.id_key, a.is_dynamic);
  after_offline_exchange(s, before, std::move(answer));
}

// [SECTION] Trade

void take_trade_offer_request(ClientState& s) {
  const std::optional<InventoryPlace> request = std::exchange(s.sheet->pending_trade_offer, std::nullopt);
  if (!request || !s.trade.open) return;
  const std::optional<u64> sub = request->sub ? std::optional<u64>(*request->sub) : std::nullopt;
  const std::optional<std::size_t> free = first_free_offer_slot(s.trade);
  if (relay_online(s)) {
    if (!free) return push_sys_line(s.chat_deck, std::string(TRADE_SLOTS_FULL_TEXT), s.now());
    if (places_untold(s.sheet)) return log_sys_line(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
    (void)push_relay_msg(s, client_msg::TradeSetItem{*free, request->slot, sub});
    return;
  }
  if (!is_quest_artisan_name(s.trade.peer_alias) || !free) return;
  if (request->slot >= GENERAL_SLOTS) return;
  offer_locally(s, *free, request->slot, sub);
}

void cancel_trade(ClientState& s) {
  end_trade(s);
  reset_exchange_state(s);
}

void apply_trade_window_result(ClientState& s, const TradeWindowResult& result) {
  TradeAction action = result.action;
  if (const std::optional<i64> own = apply_trade_coin_results(s.trade, s.sheet->coins, result.coin_step, result.coins_edited)) {
    action = TradeAction{};
    action.kind = TradeAction::Kind::SetCoins;
    action.coins = split_trade_coins(*own);
  }
  const bool relay = relay_up(s) && s.relay_session.has_value();
  const bool artisan = !relay_up(s) && is_quest_artisan_name(s.trade.peer_alias);
  switch (action.kind) {
    case TradeAction::Kind::None: return;
    case TradeAction::Kind::Cancel: return cancel_trade(s);
    case TradeAction::Kind::SetItem:
      if (relay) {
        if (places_untold(s.sheet)) return log_sys_line(s, std::string(ITEMS_AWAIT_RELAY_TEXT));
        if (action.bag_slot == TRADE_CURSOR_SLOT) (void)push_offer_sync(s);
        (void)push_relay_msg(s, client_msg::TradeSetItem{action.trade_slot, action.bag_slot, action.sub_slot});
      } else if (artisan && action.trade_slot < TRADE_SLOTS) {
        offer_locally(s, static_cast<std::size_t>(action.trade_slot), action.bag_slot, action.sub_slot);
      }
      return;
    case TradeAction::Kind::RemoveItem:
      if (relay) {
        (void)push_relay_msg(s, client_msg::TradeRemoveItem{action.trade_slot});
      } else if (artisan && action.trade_slot < TRADE_SLOTS) {
        s.trade.own_offers[action.trade_slot] = {};
        refresh_picks(s);
      }
      return;
    case TradeAction::Kind::SetCoins:
      if (relay)
        (void)push_relay_msg(s, client_msg::TradeSetCoins{action.coins.vepp, action.coins.vegp, action.coins.vesp,
                                                          action.coins.vecp});
      return;
    case TradeAction::Kind::SetAccepted:
      if (relay) {
        // Accepting hands the peer's offer over: refused here when it could
        // not be placed, before the relay completes the trade.
        if (action.accepted && !peer_offers_fit(s)) return log_sys_line(s, std::string(PACKS_AND_CURSOR_FULL_TEXT));
        if (action.accepted) (void)send_listing_request(s, client_msg::TradeSetAccepted{true}, ListingRequest::TradeAccept);
        else (void)push_relay_msg(s, client_msg::TradeSetAccepted{false});
      } else if (artisan && action.accepted) artisan_hand_in(s);
      return;
  }
}

void start_artisan_trade(ClientState& s, bool offer_cursor_item) {
  open_artisan_trade(s.trade, offer_cursor_item ? s.sheet->cursor : ItemSlot{});
  s.sheet->trade_open = true;
  refresh_picks(s);
}

// [SECTION] Corpse loot

void apply_loot_action(ClientState& s, const LootAction& a) {
  CorpseLootSession& loot = s.world_actions.loot;
  switch (a.kind) {
    case LootAction::Kind::None: return;
    case LootAction::Kind::Close:
      // Set aside, so a late opening of the same corpse does not reopen it.
      loot.corpse_id = a.corpse_id;
      reset_corpse_loot(loot);
      if (!a.local && relay_up(s)) (void)push_relay_msg(s, client_msg::CloseCorpse{a.corpse_id});
      return;
    case LootAction::Kind::Take:
      if (!a.local) {
        if (!relay_up(s)) return;
        // A take onto the cursor needs it free, as the local take does: the
        // relay would hand the item to a held cursor.
        if (!a.auto_slot && s.sheet->cursor) return log_sys_line(s, std::string(CURSOR_HOLDING_TEXT));
        // Auto-slot: the relay places the item as the local take does; one
        // that finds no room anywhere stays in the corpse.
        if (a.auto_slot && a.slot_idx < loot.slots.size() && loot.slots[a.slot_idx]) {
          const InventoryItem& item = *loot.slots[a.slot_idx];
          LootReceipt receipt;
          if (!fits_in_copy(s.sheet, [&](OperatorSheet& t) {
                receipt = receive_looted_item(t, item);
                return !receipt.unplaced;
              }))
            return log_sys_line(s, std::move(receipt.text));
        }
        (void)send_listing_request(s, client_msg::LootCorpseItem{a.corpse_id, a.slot_idx, a.auto_slot},
                                   ListingRequest::CorpseTake, a.corpse_id);
        return;
      }
      {
        SessionRequestSink sink(s);
        WorldActionContext ctx = world_action_context(s, sink, events_world_in_play(s));
        take_local_corpse_slot(ctx, a.corpse_id, static_cast<std::size_t>(a.slot_idx), a.auto_slot);
      }
      return;
  }
}

void tidy_loot_window(ClientState& s) {
  CorpseLootSession& loot = s.world_actions.loot;
  if (!loot.open || loot.corpse_id) return;
  close_corpse_loot(loot);
  loot.text.reset();
}

}  // namespace talvo
