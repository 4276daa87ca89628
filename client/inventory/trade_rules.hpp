#pragma once
// The trade window's rules that need no relay: the quest artisan's name and
// her offline trade, the window's texts, the picker's candidates, the coin
// fields (typed text, steps, the amount they add up to), the copy an
// offline offer takes from its source, and the request the window leaves
// (`TradeAction`).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/sheet/trade_session.hpp"

namespace talvo {

inline constexpr u64 TRADE_CURSOR_SLOT = 99;
inline constexpr std::size_t TRADE_ALIAS_CHARS = 14;
inline constexpr std::size_t TRADE_COIN_TEXT_CHARS = 6;
inline constexpr std::array<i64, 4> TRADE_COIN_STEPS{1000, 100, 10, 1};
inline constexpr std::array<std::string_view, 4> TRADE_COIN_KEYS{"vepp", "vegp", "vesp", "vecp"};
inline constexpr std::string_view TRADE_SLOTS_FULL_TEXT =
    "All 4 trade offer slots are full (click an offered slot to remove an item first).";
inline constexpr std::string_view ARTISAN_NAME = "Sura'Vel";
inline constexpr std::string_view ARTISAN_RETURNS_TEXT = "Sura'Vel returns your items untouched.";

// "sura'vel", trimmed, leading at-signs skipped, ASCII case ignored.
bool is_quest_artisan_name(std::string_view name);

// Opens the offline trade with the artisan; a cursor item that may be
// traded is offered in slot 0 as a copy (the cursor keeps it).
void open_artisan_trade(TradeSession& trade, const ItemSlot& cursor);

// The alias without leading at-signs, cut to 14 characters; the heading is
// that in ASCII capitals with "'S OFFER".
std::string trade_title_alias(std::string_view peer_alias);
std::string trade_peer_heading(std::string_view peer_alias);

struct TradePickCandidate {
  std::optional<u64> sub_slot;
  u64 bag_slot = 0;  // 99: the cursor
  std::string label;
  friend bool operator==(const TradePickCandidate&, const TradePickCandidate&) = default;
};
// The cursor item, each general slot's item (a bag only while empty), then
// each bag's items; offered and NO DROP items are left out.
std::vector<TradePickCandidate> trade_pick_candidates(const OperatorSheet& sheet, const TradeSession& trade);

// Whether the own offer holds this source.
bool trade_source_offered(const TradeSession& trade, u64 bag_slot, std::optional<u64> sub_slot);

// A coin field's text after a frame of typing: digits only, at most
// `limit` (6 for typing; a field the client filled with a longer amount
// keeps its length, so an offer is never cut to another number unseen).
std::string filter_coin_text(std::string_view text, std::size_t limit = TRADE_COIN_TEXT_CHARS);
// Whether a "+" of `step` keeps the offer within the purse; saturating, so
// no amount overflows.
bool trade_coin_step_fits(i64 own, i64 step, i64 purse);
// A coin text as a number: an optional sign and digits; anything else, an
// out-of-range value or a negative one reads as 0.
i64 read_coin_text(std::string_view text);
// VEPP x 1000 + VEGP x 100 + VESP x 10 + VECP, saturating.
i64 coin_texts_total(const std::array<std::string, 4>& texts);

struct TradeCoins {
  i64 vepp = 0, vegp = 0, vesp = 0, vecp = 0;
  friend bool operator==(const TradeCoins&, const TradeCoins&) = default;
};
TradeCoins split_trade_coins(i64 amount);

// The coin controls' outcome of a frame on the session: a step wins over
// edited texts. Returns the amount to offer, or none when neither happened.
std::optional<i64> apply_trade_coin_results(TradeSession& trade, i64 purse, std::optional<i64> step, bool edited);

// A copy of the item at an offer source: the cursor (99), a general slot,
// or a bag's sub-slot. None when empty or NO DROP.
ItemSlot trade_source_item(const OperatorSheet& sheet, u64 bag_slot, std::optional<u64> sub_slot);
std::optional<std::size_t> first_free_offer_slot(const TradeSession& trade);
bool offer_holds_carapace(const TradeSession& trade);

// One request of the trade window.
struct TradeAction {
  enum class Kind : u8 { None = 0, SetItem = 1, RemoveItem = 2, SetCoins = 3, SetAccepted = 4, Cancel = 5 };
  Kind kind = Kind::None;
  u64 trade_slot = 0;
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  TradeCoins coins;
  bool accepted = false;
  friend bool operator==(const TradeAction&, const TradeAction&) = default;
};

// What the window reports besides its action.
struct TradeWindowResult {
  TradeAction action;
  std::optional<i64> coin_step;
  bool coins_edited = false;
};

}  // namespace talvo
