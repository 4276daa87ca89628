#pragma once
// The two traders' side of the merchant window: their fixed offers, the
// rows of the BUY and SELL tabs, the request the window leaves
// (`MerchantAction`), its keyboard step, and the offline purchase and sale.
// Online the relay decides and these rules only build the rows.
//
//   const std::string line = sell_to_offline_merchant(view, sheet, "snake_scales", 2, std::nullopt, 1);
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/inventory/inventory_keys.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

struct MerchantOffer {
  std::string_view id_key;
  i64 price_cp = 0;
};

inline constexpr std::array<MerchantOffer, 10> KRAA_VEK_OFFERS{{
    {"micro_dart", 13},
    {"synth_bandages", 82},
    {"crystallized_pumice", 24842},
    {"harvest_crystal", 1656},
    {"compressed_ration", 248},
    {"reinforced_field_pack", 496},
    {"flux_shuriken", 16},
    {"spring_crystal", 165},
    {"carbon_throwing_blade", 16},
    {"condenser_flask", 10},
}};

inline constexpr std::array<MerchantOffer, 12> KAEL_ZIR_OFFERS{{
    {"tidal_kelp_ration", 185},
    {"condenser_flask", 10},
    {"synth_bandages", 82},
    {"reinforced_field_pack", 496},
    {"an_empty_carapace", 150},
    {"compressed_ration", 248},
    {"spring_crystal", 165},
    {"brine_lantern_cell", 420},
    {"schematic_solar_lance", 120},
    {"schematic_aegis_harmonic", 145},
    {"carbon_throwing_blade", 16},
    {"flux_shuriken", 16},
}};

inline constexpr std::size_t MERCHANT_STOCK_LIMIT = 20;
inline constexpr u32 MERCHANT_STOCK_QUANTITY_CAP = 99;
inline constexpr u32 MERCHANT_SALE_MAX = 20;
inline constexpr u8 MERCHANT_TAB_BUY = 0;
inline constexpr u8 MERCHANT_TAB_SELL = 1;
inline constexpr std::string_view INVENTORY_FULL_TEXT = "Your inventory is full.";
inline constexpr std::string_view SLOT_NOT_SOLD_TEXT = "Could not sell item from that slot.";

std::span<const MerchantOffer> trader_offers(Trader trader);
std::string_view trader_name(Trader trader);

// What a trader pays for one unit: 85 % of the catalog value, at least 1.
i64 sale_unit_price(i64 value);

struct SellRow {
  u8 slot = 0;                // general slot 0..7
  std::optional<u8> sub;      // sub-slot of the bag in that slot
  std::string label;          // "BAG 3" or "BAG 3:S2"
  InventoryItem item;
  i64 unit_price = 0;
};

struct OfferRow {
  std::string id_key;
  std::optional<u32> quantity;  // none for a fixed offer
  i64 price_cp = 0;
  bool is_dynamic = false;
};

// A merchant buys it: droppable, no quest item, worth a coin.
bool sellable(const InventoryItem& item);

// The general slots' sellable items in order, each followed by the
// sellable items of its bag; a bag that holds items is not itself listed.
std::vector<SellRow> sellable_inventory_rows(const OperatorSheet& sheet);
// The open trader's fixed offers, then the resold stock in stock (only the
// first 20 entries are looked at).
std::vector<OfferRow> merchant_offer_rows(const MerchantWindow& view);

// One request of the window, its keys or the inventory's pending sale.
struct MerchantAction {
  enum class Kind : u8 { None = 0, Sell = 1, Buy = 2 };
  Kind kind = Kind::None;
  std::string id_key;
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  u32 count = 1;
  bool is_dynamic = false;

  static MerchantAction sell(std::string id_key, u64 bag_slot, std::optional<u64> sub_slot, u32 count);
  static MerchantAction buy(std::string id_key, bool is_dynamic);
  friend bool operator==(const MerchantAction&, const MerchantAction&) = default;
};

// The window's keys (the caller checks that the window holds the
// keyboard): h/l choose the tab, j/k move that tab's selection, Space, U
// or E acts on the selected row.
MerchantAction merchant_keyboard_step(MerchantWindow& view, const OperatorSheet& sheet, const InventoryKeys& keys);

// The offline sale at the open trader. Only the item the request names is
// sold, and only what the slot gave up is paid for. Returns the trader's
// answer; some answers also become the view's status.
std::string sell_to_offline_merchant(MerchantWindow& view, OperatorSheet& sheet, std::string_view id_key,
                                     u64 bag_slot, std::optional<u64> sub_slot, u32 count);
// The offline purchase; a resold item is priced and taken from the same
// stock entry.
std::string buy_from_offline_merchant(MerchantWindow& view, OperatorSheet& sheet, std::string_view id_key,
                                      bool is_dynamic);

}  // namespace talvo
