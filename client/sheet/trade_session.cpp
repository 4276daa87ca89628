/*
 * Resets a trade, splits a coin amount into its four entry texts, and lists the own offers' pack
 * positions, which trade_picks_of then narrows to what a TradePick can carry.
 */
#include "client/sheet/operator_sheet.hpp"
#include "client/sheet/trade_session.hpp"

namespace talvo {

void reset_trade_window(TradeSession& trade) {
  trade.open = false;
  trade.peer_alias.clear();
  trade.own_offers = {};
  trade.peer_offers = {};
  trade.my_accepted = false;
  trade.peer_accepted = false;
  trade.own_coins = 0;
  trade.peer_coins = 0;
  set_trade_coin_fields(trade, 0);
  trade.move_to_pos.reset();
  trade.drag_pos.reset();
}

void set_trade_coin_fields(TradeSession& trade, i64 amount) {
  // 12345 becomes "12", "3", "4" and "5"; the first text is not cut to one digit.
  trade.coin_texts = {std::to_string(amount / 1000), std::to_string((amount / 100) % 10),
                      std::to_string((amount / 10) % 10), std::to_string(amount % 10)};
  trade.coin_field_amount = amount;
}

std::vector<TradeOfferPosition> offered_trade_items(const TradeSession& trade) {
  std::vector<TradeOfferPosition> out;
  for (const TradeOfferSlot& s : trade.own_offers)
    if (s.item && s.bag_slot) out.push_back({*s.bag_slot, s.sub_slot});
  return out;
}

std::vector<TradePick> trade_picks_of(const TradeSession& trade) {
  std::vector<TradePick> out;
  for (const TradeOfferPosition& p : offered_trade_items(trade)) {
    // Both range checks must precede the casts to u8: a sub-slot of 256 would wrap to 0 and mark
    // another place.
    if (p.bag_slot >= GENERAL_SLOTS) continue;
    if (p.sub_slot && *p.sub_slot > 255) continue;
    // The flag tells a missing sub-slot from sub-slot 0, since both carry 0 as the number.
    out.push_back(TradePick{static_cast<u8>(p.bag_slot), p.sub_slot.has_value(),
                            static_cast<u8>(p.sub_slot.value_or(0))});
  }
  return out;
}

}  // namespace talvo
