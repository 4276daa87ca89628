/*
 * Builds the buy and sell lists from the trader's offers and the player's sheet, turns keys into a
 * MerchantAction, and carries out sales and purchases offline. The keyboard step rebuilds the rows
 * it acts on, so a selection is a position in the current list, not a slot number. A sale turns an
 * item on the sheet into coins and may add it to view.dynamic_stock, from which a later dynamic
 * purchase can take it. In both offline functions a refusal returns before coins or stock change.
 */
#include "client/inventory/merchant_rules.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {

namespace {

constexpr std::string_view kCarapaceKey = "pristine_prismatic_carapace";

// Catalog values are unsigned while coins are signed; a value past the i64 maximum is held there,
// since a plain cast would turn it negative.
i64 value_of(u64 value) { return static_cast<i64>(std::min<u64>(value, std::numeric_limits<i64>::max())); }

const MerchantOffer* fixed_offer(Trader trader, std::string_view key) {
  for (const MerchantOffer& o : trader_offers(trader))
    if (o.id_key == key) return &o;
  return nullptr;
}

// Gives null for a position outside the general slots or past the end of the bag's list. A
// non-null result may still point to an empty slot, so callers have to check both.
const ItemSlot* slot_at(const OperatorSheet& sheet, u64 bag_slot, std::optional<u64> sub_slot) {
  if (bag_slot >= GENERAL_SLOTS) return nullptr;
  if (!sub_slot) return &sheet.general[bag_slot];
  const BagList& bag = sheet.bags[bag_slot];
  return *sub_slot < bag.size() ? &bag[*sub_slot] : nullptr;
}

// Stores the answer as the window's status and hands the same text back, so a caller can report
// and return in one statement.
std::string set_status(MerchantWindow& view, std::string text) {
  view.status = text;
  return text;
}

}  // namespace

bool sellable(const InventoryItem& item) { return !item.no_drop && !item.quest && item.value >= 1; }

std::span<const MerchantOffer> trader_offers(Trader trader) {
  if (trader == Trader::KaelZir) return KAEL_ZIR_OFFERS;
  return KRAA_VEK_OFFERS;
}

std::string_view trader_name(Trader trader) { return trader == Trader::KaelZir ? "Kael'Zir" : "Kraa'Vek"; }

// Hundreds and remainder are priced separately so that value * 85 cannot overflow. 250 gives 2 *
// 85 + 50 * 85 / 100 = 170 + 42 = 212; a value of 1 rounds down to 0 and is raised to 1.
i64 sale_unit_price(i64 value) { return std::max<i64>(1, value / 100 * 85 + value % 100 * 85 / 100); }

std::vector<SellRow> sellable_inventory_rows(const OperatorSheet& sheet) {
  std::vector<SellRow> rows;
  for (u8 i = 0; i < GENERAL_SLOTS; ++i) {
    const ItemSlot& item = sheet.general[i];
    if (!item) continue;
    const BagList& bag = sheet.bags[i];
    const bool bag_holds = std::ranges::any_of(bag, [](const ItemSlot& s) { return s.has_value(); });
    // A full bag gets no row of its own, but the loop below still lists what is inside it.
    if (sellable(*item) && !(item->is_container() && bag_holds))
      rows.push_back({i, std::nullopt, fmt::format("BAG {}", i + 1), *item, sale_unit_price(value_of(item->value))});
    // Bounded by the item's capacity as well as the list's length, so entries beyond what the bag
    // can hold are not offered.
    for (u8 k = 0; k < item->capacity && k < bag.size(); ++k) {
      const ItemSlot& inner = bag[k];
      // A bag kept inside a bag is offered only empty, as in a general slot.
      if (!inner || !sellable(*inner) || bag_holds_items(*inner)) continue;
      rows.push_back({i, k, fmt::format("BAG {}:S{}", i + 1, k + 1), *inner, sale_unit_price(value_of(inner->value))});
    }
  }
  return rows;
}

std::vector<OfferRow> merchant_offer_rows(const MerchantWindow& view) {
  std::vector<OfferRow> rows;
  for (const MerchantOffer& o : trader_offers(view.trader))
    rows.push_back({std::string(o.id_key), std::nullopt, o.price_cp, false});
  // The limit counts entries looked at, not rows produced: a sold-out entry among them uses up a
  // place without giving a row.
  const std::size_t n = std::min(view.dynamic_stock.size(), MERCHANT_STOCK_LIMIT);
  for (std::size_t i = 0; i < n; ++i) {
    const MerchantStockEntry& e = view.dynamic_stock[i];
    if (e.quantity > 0) rows.push_back({e.id_key, e.quantity, e.price_cp, true});
  }
  return rows;
}

MerchantAction MerchantAction::sell(std::string id_key, u64 bag_slot, std::optional<u64> sub_slot, u32 count) {
  MerchantAction a;
  a.kind = Kind::Sell;
  a.id_key = std::move(id_key);
  a.bag_slot = bag_slot;
  a.sub_slot = sub_slot;
  a.count = count;
  return a;
}

MerchantAction MerchantAction::buy(std::string id_key, bool is_dynamic) {
  MerchantAction a;
  a.kind = Kind::Buy;
  a.id_key = std::move(id_key);
  a.is_dynamic = is_dynamic;
  return a;
}

MerchantAction merchant_keyboard_step(MerchantWindow& view, const OperatorSheet& sheet, const InventoryKeys& keys) {
  // Each list's selection keeps to the rows it has, whichever tab shows: a
  // sale or a purchase the last step made may have left it past the end,
  // and the list is not drawn before a key turns to the other tab.
  const auto keep_in = [](u64& selected, std::size_t count) {
    // An empty list leaves the selection as it is, because count - 1 would wrap around.
    if (count > 0 && selected >= count) selected = count - 1;
  };
  keep_in(view.sell_selected, sellable_inventory_rows(sheet).size());
  keep_in(view.buy_selected, merchant_offer_rows(view).size());
  // The tab is chosen before the selection moves, so a step with both dx and dy moves the
  // selection of the tab just opened.
  if (keys.dx < 0) view.tab = MERCHANT_TAB_BUY;
  if (keys.dx > 0) view.tab = MERCHANT_TAB_SELL;
  const bool act = keys.activate_pressed || keys.use_pressed || keys.equip_pressed;
  auto step = [&](u64& selected, std::size_t count) {
    const i64 last = static_cast<i64>(count) - 1;
    // The selection is cut to count before the signed cast, so a huge value cannot become
    // negative. The clamp needs last to be at least 0, which is why both callers return on an
    // empty list first.
    selected = static_cast<u64>(std::clamp<i64>(static_cast<i64>(std::min<u64>(selected, count)) + keys.dy, 0, last));
  };
  if (view.tab == MERCHANT_TAB_SELL) {
    const std::vector<SellRow> rows = sellable_inventory_rows(sheet);
    if (rows.empty()) return {};
    step(view.sell_selected, rows.size());
    if (!act) return {};
    const SellRow& r = rows[view.sell_selected];
    return MerchantAction::sell(std::string(r.item.id_key), r.slot,
                                r.sub ? std::optional<u64>(*r.sub) : std::nullopt, 1);
  }
  const std::vector<OfferRow> rows = merchant_offer_rows(view);
  if (rows.empty()) return {};
  step(view.buy_selected, rows.size());
  if (!act) return {};
  const OfferRow& r = rows[view.buy_selected];
  return MerchantAction::buy(r.id_key, r.is_dynamic);
}

std::string sell_to_offline_merchant(MerchantWindow& view, OperatorSheet& sheet, std::string_view id_key,
                                     u64 bag_slot, std::optional<u64> sub_slot, u32 count) {
  const std::string_view key = trim_white_space(id_key);
  const ItemDef* def = find_item_def(key);
  if (def == nullptr) return "Unknown item.";
  const std::string_view trader = trader_name(view.trader);
  // These refusals go by the catalog entry, not by the item held, and leave the window's status
  // unchanged.
  if (def->no_drop || key == kCarapaceKey || def->stats_lore.find("[QUEST ITEM]") != std::string_view::npos ||
      def->value == 0)
    return fmt::format("{} cannot buy that item.", trader);
  const u32 n = std::clamp<u32>(count, 1, MERCHANT_SALE_MAX);
  // The slot must still hold the item asked for: a stale request must not
  // sell whatever lies there now at this item's price.
  const ItemSlot* held = slot_at(sheet, bag_slot, sub_slot);
  if (held == nullptr || !*held || (*held)->id_key != key)
    return set_status(view, std::string(SLOT_NOT_SOLD_TEXT));
  // A stack count of 0 is treated as one unit. A request for 20 from a stack of 5 takes 5, and
  // payment and stock below both use that number.
  const u32 taken = std::min(n, std::max<u32>((*held)->count, 1));
  // The items leave the slot before any coins are added, so a failed removal pays nothing.
  if (!take_from_slot(sheet, static_cast<std::size_t>(bag_slot), sub_slot.has_value(),
                      static_cast<std::size_t>(sub_slot.value_or(0)), taken))
    return set_status(view, std::string(SLOT_NOT_SOLD_TEXT));
  const i64 unit = sale_unit_price(value_of(def->value));
  // Dividing first tests for overflow without causing it; taken is at least 1, so the division is
  // defined.
  const i64 paid = unit > std::numeric_limits<i64>::max() / taken ? std::numeric_limits<i64>::max() : unit * taken;
  sheet.coins = add_coins_saturating(sheet.coins, paid);
  // An item the trader already offers at a fixed price is not added to the resold stock.
  if (fixed_offer(view.trader, key) == nullptr) {
    auto entry = std::ranges::find_if(view.dynamic_stock, [&](const MerchantStockEntry& e) { return e.id_key == key; });
    if (entry != view.dynamic_stock.end()) {
      const u32 sum = entry->quantity > std::numeric_limits<u32>::max() - taken ? std::numeric_limits<u32>::max()
                                                                               : entry->quantity + taken;
      // Units beyond the cap are paid for but not stocked: 95 in stock plus 10 sold stays at 99.
      entry->quantity = std::min(sum, MERCHANT_STOCK_QUANTITY_CAP);
    } else {
      // New entries go to the back, so a full list makes room by dropping the one that has been
      // there longest.
      if (view.dynamic_stock.size() >= MERCHANT_STOCK_LIMIT) view.dynamic_stock.erase(view.dynamic_stock.begin());
      // Resold at the full catalog value, not at the price paid: an item worth 200 brings the
      // seller 170 and costs 200 to buy back.
      view.dynamic_stock.push_back({std::string(key), value_of(def->value), taken});
    }
  }
  return set_status(view, fmt::format("{} gives you {} for {}.", trader, format_coin_amount(paid), def->item_name));
}

std::string buy_from_offline_merchant(MerchantWindow& view, OperatorSheet& sheet, std::string_view id_key,
                                      bool is_dynamic) {
  const std::string_view key = trim_white_space(id_key);
  const ItemDef* def = find_item_def(key);
  if (def == nullptr) return "Unknown item.";
  const std::string_view trader = trader_name(view.trader);
  i64 price = 0;
  // This iterator is used again after the item is placed. Nothing in between changes
  // dynamic_stock, so it stays valid until the erase.
  auto entry = view.dynamic_stock.end();
  if (is_dynamic) {
    // The entry that gives the price is the one that loses the unit.
    entry = std::ranges::find_if(view.dynamic_stock,
                                 [&](const MerchantStockEntry& e) { return e.id_key == key && e.quantity > 0; });
    if (entry == view.dynamic_stock.end()) return "That item is out of stock.";
    price = entry->price_cp;
  } else {
    const MerchantOffer* offer = fixed_offer(view.trader, key);
    if (offer == nullptr) return "Item unavailable.";
    price = offer->price_cp;
  }
  // A negative price would pay the buyer.
  if (price < 0) return "Item unavailable.";
  if (sheet.coins < price)
    return set_status(view,
                      fmt::format("{} says, 'You need {} for {}.'", trader, format_coin_amount(price), def->item_name));
  ItemSlot item = item_from_key(key, 1);
  if (!item) return "Invalid item.";
  // Placing comes before payment, so a full inventory costs no coins and leaves the stock entry
  // untouched.
  if (!auto_place_item(sheet, std::move(*item)).placed) return set_status(view, std::string(INVENTORY_FULL_TEXT));
  sheet.coins -= price;
  sheet.sync_needed = true;
  if (is_dynamic) {
    // The last unit removes the whole entry, which moves the later rows up by one; the next
    // keyboard step brings the selection back into range.
    if (entry->quantity <= 1) view.dynamic_stock.erase(entry);
    else --entry->quantity;
  }
  return set_status(view, fmt::format("You buy {} from {} for {}.", def->item_name, trader, format_coin_amount(price)));
}

}  // namespace talvo
