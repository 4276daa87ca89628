#pragma once
// What the exchange windows' requests do on the client state: a bandage,
// the inventory's pending sale and trade offer, a merchant purchase or
// sale, a corpse loot take or close, the trade window's coins and action,
// and the offline trade with the quest artisan with her hand-in. Online
// each becomes a relay request and nothing changes until the relay
// answers; offline the local rules apply at once.
//
// The in-world screen calls them in its frame order:
//   take_bandage_request(app);  take_pending_sale(app);  take_trade_offer_request(app);
//   ... merchant window ...     apply_merchant_action(app, action);
//   ... loot window ...         apply_loot_action(app, loot_action);
//   ... trade window ...        apply_trade_window_result(app, result);
#include <string_view>

#include "client/client_state.hpp"
#include "client/inventory/loot_rules.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "client/inventory/trade_rules.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

inline constexpr i32 BANDAGE_HEAL = 12;
inline constexpr std::string_view BANDAGE_ATTACKING_TEXT = "You cannot bind wounds with Synth-Bandages while attacking!";
inline constexpr std::string_view BANDAGE_LIMIT_TEXT = "Synth-Bandages can only bind wounds up to 50% Max HP.";

// A request that reads the relay's copy of the packs goes after the sync of
// what changed here: the relay answers from what it holds. Not while
// another answer is out: the relay's copy then holds a result this sheet
// has not.
void sync_before_request(ClientState& state);
// Sends a request whose answer carries the relay's listing of the packs
// (after the sync it reads); no item moves here until it is answered. A
// take names its corpse. False when the relay's queue refused it.
bool send_listing_request(ClientState& state, ClientWsMsg msg, ListingRequest kind,
                          std::optional<u64> corpse_id = std::nullopt);

// The inventory's bandage request, taken whatever follows.
void take_bandage_request(ClientState& state);

// The inventory's pending sale, taken whatever follows; dropped while the
// merchant window is closed.
void take_pending_sale(ClientState& state);
// A purchase or sale of the merchant window (only while it is open).
void apply_merchant_action(ClientState& state, const MerchantAction& action);

// The inventory's request to offer an item, taken whatever follows.
void take_trade_offer_request(ClientState& state);
// The trade window's coin controls, then its action.
void apply_trade_window_result(ClientState& state, const TradeWindowResult& result);
// Ends the trade here and tells the relay when it runs the trade.
void cancel_trade(ClientState& state);
// The offline trade with the quest artisan, opened by the trade command.
void start_artisan_trade(ClientState& state, bool offer_cursor_item);

// The loot window's take or close.
void apply_loot_action(ClientState& state, const LootAction& action);
// An open loot window without a corpse closes.
void tidy_loot_window(ClientState& state);

}  // namespace talvo
