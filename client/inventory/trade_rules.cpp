/*
 * Works on a TradeSession and OperatorSheet handed in by the caller and keeps no state of its own.
 * Sources are named by a pair, slot and optional sub-slot, which the picker hands out, the offered
 * test compares and the item copy resolves again. Coin input runs from filtered text through
 * parsing and a saturating sum to an amount held within the purse, which is then stored in the
 * session.
 */
#include "client/inventory/trade_rules.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"

namespace talvo {

namespace {

constexpr i64 kMaxI64 = std::numeric_limits<i64>::max();

// A count of 0 or 1 adds nothing; 3 gives " x3".
std::string count_suffix(const InventoryItem& item) {
  return item.count >= 2 ? fmt::format(" x{}", item.count) : std::string();
}

// Both helpers test against the limit before calculating, since signed overflow is undefined.
// mul_sat expects non-negative operands and tests a for zero before dividing by it. add_sat needs
// a at or above 0, but b may be negative, as a minus step is.
i64 mul_sat(i64 a, i64 b) { return a != 0 && b > kMaxI64 / a ? kMaxI64 : a * b; }
i64 add_sat(i64 a, i64 b) { return b > kMaxI64 - a ? kMaxI64 : a + b; }

}  // namespace

bool is_quest_artisan_name(std::string_view name) {
  const std::string_view n = strip_leading_at(trim_white_space(name));
  return n.size() == 8 && ascii_ieq(n, "sura'vel");
}

void open_artisan_trade(TradeSession& trade, const ItemSlot& cursor) {
  trade.open = true;
  trade.peer_alias = std::string(ARTISAN_NAME);
  trade.own_offers = {};
  // Recorded under the cursor's slot number with no sub-slot, the same pair the picker tests for
  // the cursor. A NO DROP item leaves all the offers empty.
  if (cursor && !cursor->no_drop) trade.own_offers[0] = {clone_item_slot(cursor), TRADE_CURSOR_SLOT, std::nullopt};
  trade.peer_offers = {};
  trade.my_accepted = false;
  trade.peer_accepted = true;  // the artisan is always ready
  trade.own_coins = 0;
  trade.peer_coins = 0;
  set_trade_coin_fields(trade, 0);
}

std::string trade_title_alias(std::string_view peer_alias) {
  // At-signs go before the cut, so they use up none of the 14 characters.
  return cut_to_chars(strip_leading_at(trim_white_space(peer_alias)), TRADE_ALIAS_CHARS);
}

std::string trade_peer_heading(std::string_view peer_alias) {
  std::string name = trade_title_alias(peer_alias);
  for (char& c : name) c = ascii_upper(c);
  return fmt::format("{}'S OFFER", name);
}

bool trade_source_offered(const TradeSession& trade, u64 bag_slot, std::optional<u64> sub_slot) {
  const std::vector<TradeOfferPosition> offered = offered_trade_items(trade);
  // No sub-slot means the slot's own item, while sub-slot 0 means the first item inside it, so the
  // two never match.
  return std::ranges::find(offered, TradeOfferPosition{bag_slot, sub_slot}) != offered.end();
}

std::vector<TradePickCandidate> trade_pick_candidates(const OperatorSheet& sheet, const TradeSession& trade) {
  const std::vector<TradeOfferPosition> offered = offered_trade_items(trade);
  auto is_offered = [&](u64 bag, std::optional<u64> sub) {
    return std::ranges::find(offered, TradeOfferPosition{bag, sub}) != offered.end();
  };
  std::vector<TradePickCandidate> out;
  if (sheet.cursor && !sheet.cursor->no_drop && !is_offered(TRADE_CURSOR_SLOT, std::nullopt))
    out.push_back({std::nullopt, TRADE_CURSOR_SLOT,
                   fmt::format("CURSOR: {}{}", sheet.cursor->item_name, count_suffix(*sheet.cursor))});
  for (u64 n = 0; n < GENERAL_SLOTS; ++n) {
    const ItemSlot& item = sheet.general[n];
    if (!item) continue;
    const BagList& bag = sheet.bags[n];
    const bool holds = std::ranges::any_of(bag, [](const ItemSlot& s) { return s.has_value(); });
    // A bag with content is not offered whole, but its items still get their own entries below,
    // even when the bag itself is NO DROP.
    if (!item->no_drop && !is_offered(n, std::nullopt) && !(item->is_container() && holds))
      out.push_back({std::nullopt, n, fmt::format("BAG {}: {}{}", n + 1, item->item_name, count_suffix(*item))});
    for (u64 k = 0; k < item->capacity && k < bag.size(); ++k) {
      const ItemSlot& inner = bag[k];
      if (!inner || inner->no_drop || is_offered(n, k)) continue;
      // Labels count from 1 while the stored positions count from 0: slot 0, sub-slot 2 reads "BAG
      // 1.3".
      out.push_back({k, n, fmt::format("BAG {}.{}: {}{}", n + 1, k + 1, inner->item_name, count_suffix(*inner))});
    }
  }
  return out;
}

std::string filter_coin_text(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    // Other characters are skipped before the limit is tested, so they take no room: "1a2b345678"
    // with limit 6 gives "123456".
    if (c < '0' || c > '9') continue;
    if (out.size() == limit) break;
    out.push_back(c);
  }
  return out;
}

bool trade_coin_step_fits(i64 own, i64 step, i64 purse) {
  own = std::max<i64>(own, 0);
  purse = std::max<i64>(purse, 0);
  // Compared on the purse's side: own + step could pass the largest amount.
  if (step > 0) return step <= purse && own <= purse - step;
  return own + step <= purse;
}

i64 read_coin_text(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // The sign is taken off first because from_chars accepts no '+'. It would accept a '-', so this
  // test also turns away a second sign, as in "+-5".
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return 0;
  i64 value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return negative ? 0 : value;
}

i64 coin_texts_total(const std::array<std::string, 4>& texts) {
  i64 total = 0;
  for (std::size_t k = 0; k < 4; ++k) total = add_sat(total, mul_sat(read_coin_text(texts[k]), TRADE_COIN_STEPS[k]));
  return total;
}

TradeCoins split_trade_coins(i64 amount) {
  // 12345 splits into 12, 3, 4 and 5. The first part has no upper limit; the others stay single
  // digits for a non-negative amount.
  return {amount / 1000, (amount / 100) % 10, (amount / 10) % 10, amount % 10};
}

std::optional<i64> apply_trade_coin_results(TradeSession& trade, i64 purse, std::optional<i64> step, bool edited) {
  purse = std::max<i64>(purse, 0);
  if (step) {
    // The purse was raised to at least 0 above because clamp needs its lower bound not to exceed
    // the upper. An offer of 50 with a step of -100 ends at 0.
    const i64 own = std::clamp(add_sat(std::max<i64>(trade.own_coins, 0), *step), i64{0}, purse);
    trade.own_coins = own;
    set_trade_coin_fields(trade, own);
    return own;
  }
  if (!edited) return std::nullopt;
  const i64 total = coin_texts_total(trade.coin_texts);
  const i64 own = std::min(total, purse);
  trade.own_coins = own;
  trade.coin_field_amount = own;
  // Texts within the purse stay as typed. A total of 12000 against a purse of 5000 is offered as
  // 5000, and the fields are set again to match.
  if (total > purse) set_trade_coin_fields(trade, own);
  return own;
}

ItemSlot trade_source_item(const OperatorSheet& sheet, u64 bag_slot, std::optional<u64> sub_slot) {
  const ItemSlot* src = nullptr;
  if (bag_slot == TRADE_CURSOR_SLOT) {
    src = &sheet.cursor;
  } else if (bag_slot < GENERAL_SLOTS) {
    if (!sub_slot) src = &sheet.general[bag_slot];
    else if (*sub_slot < sheet.bags[bag_slot].size()) src = &sheet.bags[bag_slot][*sub_slot];
  }
  // An unknown slot, a sub-slot past the bag's end, an empty place and a NO DROP item all end here
  // as none.
  if (src == nullptr || !*src || (*src)->no_drop) return std::nullopt;
  return clone_item_slot(*src);
}

std::optional<std::size_t> first_free_offer_slot(const TradeSession& trade) {
  for (std::size_t i = 0; i < TRADE_SLOTS; ++i)
    if (!trade.own_offers[i].item) return i;
  return std::nullopt;
}

bool offer_holds_carapace(const TradeSession& trade) {
  return std::ranges::any_of(trade.own_offers, [](const TradeOfferSlot& s) {
    return s.item && s.item->id_key == "pristine_prismatic_carapace";
  });
}

}  // namespace talvo
