#pragma once
// The player trade as the client sees it: both sides' offers and coins, who
// has accepted, the four coin entry texts and the trade window's placement.
// The relay's trade messages, the trade window and the trade requests change
// it, on the UI thread only; the window itself is not built here.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"

namespace talvo {

struct TradePick;

inline constexpr std::size_t TRADE_SLOTS = 4;

struct TradeOfferSlot {
  ItemSlot item;
  std::optional<u64> bag_slot;  // general slot 0..7, or 99 for the cursor
  std::optional<u64> sub_slot;  // sub-slot of the bag in `bag_slot`
  friend bool operator==(const TradeOfferSlot&, const TradeOfferSlot&) = default;
};

struct TradeOfferPosition {
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  friend bool operator==(const TradeOfferPosition&, const TradeOfferPosition&) = default;
};

struct TradeSession {
  std::array<TradeOfferSlot, TRADE_SLOTS> own_offers{};
  std::array<ItemSlot, TRADE_SLOTS> peer_offers{};
  std::string peer_alias;
  std::array<std::string, 4> coin_texts{"0", "0", "0", "0"};  // VEPP, VEGP, VESP, VECP
  i64 own_coins = 0;
  i64 peer_coins = 0;
  i64 coin_field_amount = 0;
  std::optional<ScreenPoint> stored_pos;
  std::optional<ScreenPoint> move_to_pos;
  std::optional<ScreenPoint> drag_pos;
  bool open = false;
  bool my_accepted = false;
  bool peer_accepted = false;
};

// Ends the trade locally; the window keeps its remembered position.
void reset_trade_window(TradeSession& trade);
// The coin texts of `amount` (>= 0): amount / 1000, then one digit each of
// hundreds, tens and ones.
void set_trade_coin_fields(TradeSession& trade, i64 amount);
// The pack positions of the own offers that hold an item and name a slot.
std::vector<TradeOfferPosition> offered_trade_items(const TradeSession& trade);
// The same positions as the sheet marks them (the cursor and positions the
// sheet cannot hold are left out).
std::vector<TradePick> trade_picks_of(const TradeSession& trade);

}  // namespace talvo
