/*
 * Reads two fixed-length JSON arrays by hand, checking kind, elements and length in that order,
 * and instantiates the table-driven decoders of the trade records.
 */
#include "wire/trade_records.hpp"

#include "base/error.hpp"

namespace talvo {

DecodeResult<TradeOfferSlots> JsonDecode<TradeOfferSlots>::read(BufferedValue v, const FieldOpts&) {
  static constexpr std::string_view kExpected = "an array of length 4";
  if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), kExpected));
  const u32 len = v.size();
  TradeOfferSlots out;
  for (u32 i = 0; i < TRADE_OFFER_SLOTS; ++i) {
    // Two elements fail here with length 2, after both were decoded.
    if (i >= len) return std::unexpected(invalid_length(i, kExpected));
    out[i] = TRY(JsonDecode<std::optional<TradeItemWire>>::read(v.element(i), {}));
  }
  // Checked last, so a bad element among the first four is reported before the excess length. Six
  // good elements give an error with length 6.
  if (len > TRADE_OFFER_SLOTS) {
    return std::unexpected(invalid_length(len, elements_in_sequence_text(TRADE_OFFER_SLOTS)));
  }
  return out;
}

DecodeResult<SoldSlot> JsonDecode<SoldSlot>::read(BufferedValue v, const FieldOpts&) {
  static constexpr std::string_view kExpected = "a tuple of size 3";
  if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), kExpected));
  const u32 len = v.size();
  const FieldOpts usize{"usize"};
  // Length is tested before each access: [3, null] fails with length 2, while [3, null, 5] gives
  // bag 3, no sub-slot and count 5.
  if (len < 1) return std::unexpected(invalid_length(0, kExpected));
  const u64 bag = TRY(JsonDecode<u64>::read(v.element(0), usize));
  if (len < 2) return std::unexpected(invalid_length(1, kExpected));
  const std::optional<u64> sub = TRY(JsonDecode<std::optional<u64>>::read(v.element(1), usize));
  if (len < 3) return std::unexpected(invalid_length(2, kExpected));
  const u32 count = TRY(content_to_u32(v.element(2)));
  if (len > 3) return std::unexpected(invalid_length(len, elements_in_sequence_text(3)));
  return SoldSlot{bag, sub, count};
}

template DecodeResult<TradeItemWire> decode_record<TradeItemWire>(BufferedValue);
template DecodeResult<MerchantStockEntry> decode_record<MerchantStockEntry>(BufferedValue);

}  // namespace talvo
