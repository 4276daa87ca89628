#pragma once
// Items changing hands: one offered item of a player trade (four offer
// slots per side), a line of a trader's dynamic stock, and where an item
// sold to a trader came from.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"

namespace talvo {

struct TradeItemWire {
  std::string id_key;
  u32 count = 1;
  std::optional<u64> bag_slot{};
  std::optional<u64> sub_slot{};

  friend bool operator==(const TradeItemWire&, const TradeItemWire&) = default;
};

template <>
struct JsonRecord<TradeItemWire> {
  using R = TradeItemWire;
  static constexpr std::string_view name = "struct TradeItemWire";
  static constexpr auto fields = std::tuple{
      field("id_key", &R::id_key),
      field("count", &R::count, Presence::Default),
      field("bag_slot", &R::bag_slot, Presence::Optional).usize(),
      field("sub_slot", &R::sub_slot, Presence::Optional).usize(),
  };
};

// One side's offer: exactly four slots, null for an empty one.
inline constexpr std::size_t TRADE_OFFER_SLOTS = 4;
using TradeOfferSlots = std::array<std::optional<TradeItemWire>, TRADE_OFFER_SLOTS>;

template <>
struct JsonDecode<TradeOfferSlots> {
  static DecodeResult<TradeOfferSlots> read(BufferedValue v, const FieldOpts&);
};

struct MerchantStockEntry {
  std::string id_key;
  i64 price_cp = 0;
  u32 quantity = 0;

  friend bool operator==(const MerchantStockEntry&, const MerchantStockEntry&) = default;
};

template <>
struct JsonRecord<MerchantStockEntry> {
  using R = MerchantStockEntry;
  static constexpr std::string_view name = "struct MerchantStockEntry";
  static constexpr auto fields = std::tuple{
      field("id_key", &R::id_key),
      field("price_cp", &R::price_cp),
      field("quantity", &R::quantity),
  };
};

// Decoded in trade_records.cpp; other files call the one instance.
extern template DecodeResult<TradeItemWire> decode_record<TradeItemWire>(BufferedValue);
extern template DecodeResult<MerchantStockEntry> decode_record<MerchantStockEntry>(BufferedValue);

// [bag slot, sub-slot or null, count]: the sub-slot element must be there.
struct SoldSlot {
  u64 bag_slot = 0;
  std::optional<u64> sub_slot{};
  u32 count = 0;

  friend bool operator==(const SoldSlot&, const SoldSlot&) = default;
};

template <>
struct JsonDecode<SoldSlot> {
  static DecodeResult<SoldSlot> read(BufferedValue v, const FieldOpts&);
};

// Both readers refuse a longer list after its first elements.
template <>
inline constexpr u32 json_detail::elements_read<TradeOfferSlots> = TRADE_OFFER_SLOTS;
template <>
inline constexpr u32 json_detail::elements_read<SoldSlot> = 3;

inline DecodeResult<TradeItemWire> decode_trade_item_wire(BufferedValue v) { return decode_record<TradeItemWire>(v); }
inline DecodeResult<TradeOfferSlots> decode_trade_item_wire_list(BufferedValue v) {
  return JsonDecode<TradeOfferSlots>::read(v, {});
}
inline DecodeResult<std::vector<MerchantStockEntry>> decode_merchant_stock_entry_list(BufferedValue v) {
  return JsonDecode<std::vector<MerchantStockEntry>>::read(v, {});
}
inline DecodeResult<SoldSlot> decode_sold_slot(BufferedValue v) { return JsonDecode<SoldSlot>::read(v, {}); }

}  // namespace talvo
