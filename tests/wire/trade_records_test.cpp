/*
 * Checks the JSON decoding of the trade and merchant records: an offered item, the four offer
 * slots, a stock entry and the sold slot. Items and stock entries may come as objects or as
 * positional arrays, whereas the slots and the sold slot are arrays of fixed length. Good input is
 * compared with the whole record and bad input with the exact failure text, so a change of wording
 * in the decoder shows up here.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/trade_records.hpp"

namespace talvo {
namespace {

using test::decode;
using test::expect_cases;
using test::failure;

TEST(TradeItemWireRecord, Cases) {
  // A missing count means 1, but a count of 0 is kept as sent and null is an error. Both slot
  // numbers are optional and take null, and their range reaches 18446744073709551615. A whole
  // number written as 1.0 is still refused, because the literal is a floating point one.
  expect_cases<TradeItemWire>(
      {
          {R"({"id_key":"snake_egg"})", {"snake_egg", 1, std::nullopt, std::nullopt}},
          {R"({"id_key":"snake_egg","count":0,"bag_slot":null,"sub_slot":3})", {"snake_egg", 0, std::nullopt, 3}},
          {R"(["snake_egg"])", {"snake_egg", 1, std::nullopt, std::nullopt}},
          {R"(["snake_egg",5,18446744073709551615,null])", {"snake_egg", 5, 18446744073709551615u, std::nullopt}},
      },
      {
          {R"({"count":2})", "missing field `id_key`"},
          {R"({"id_key":"k","count":null})", "invalid type: null, expected u32"},
          {R"({"id_key":"k","bag_slot":-1})", "invalid value: integer `-1`, expected usize"},
          {R"({"id_key":"k","sub_slot":1.0})", "invalid type: floating point `1.0`, expected usize"},
          {R"({"id_key":"k","id_key":"k"})", "duplicate field `id_key`"},
          {"[]", "invalid length 0, expected struct TradeItemWire with 4 elements"},
          {R"(["k",1,null,null,0])", "invalid length 5, expected 4 elements in sequence"},
          {"7", "invalid type: integer `7`, expected struct TradeItemWire"},
      });
}

TEST(TradeOfferSlotsWire, Cases) {
  // Four nulls equal a default value: empty slots still take up their places.
  EXPECT_EQ(decode<TradeOfferSlots>("[null,null,null,null]").value(), TradeOfferSlots{});
  // Null, object and array elements may stand side by side, and each item stays at its own index.
  const TradeOfferSlots slots = decode<TradeOfferSlots>(R"([null,{"id_key":"a","count":2},["b"],null])").value();
  EXPECT_FALSE(slots[0].has_value());
  EXPECT_EQ(slots[1], (TradeItemWire{"a", 2, std::nullopt, std::nullopt}));
  EXPECT_EQ(slots[2], (TradeItemWire{"b", 1, std::nullopt, std::nullopt}));
  // The length is fixed, so slots cannot be left off the end. Three elements are reported against
  // the array length, five as leftover elements in the sequence.
  const test::FailCase cases[] = {
      {"[null,null,null]", "invalid length 3, expected an array of length 4"},
      {"[]", "invalid length 0, expected an array of length 4"},
      {"[null,null,null,null,null]", "invalid length 5, expected 4 elements in sequence"},
      {"[null,5,null,null]", "invalid type: integer `5`, expected struct TradeItemWire"},
      {"null", "invalid type: null, expected an array of length 4"},
      {"{}", "invalid type: map, expected an array of length 4"},
      // an element's failure comes before the length check
      {R"([null,{},null])", "missing field `id_key`"},
  };
  // Streaming the input names the failing row, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(failure<TradeOfferSlots>(c.json), c.expected) << c.json;
}

TEST(MerchantStockEntryWire, Cases) {
  // The price is signed and may be negative, while the quantity is unsigned and goes up to
  // 4294967295. With both missing, price_cp is named because it is declared first.
  // 9223372036854775808 is one above the i64 maximum.
  expect_cases<MerchantStockEntry>(
      {
          {R"({"id_key":"snake_egg","price_cp":-5,"quantity":4294967295})", {"snake_egg", -5, 4294967295u}},
          {R"(["snake_egg",12,3])", {"snake_egg", 12, 3}},
      },
      {
          {R"({"id_key":"k","price_cp":1})", "missing field `quantity`"},
          {R"({"id_key":"k"})", "missing field `price_cp`"},
          {R"({"id_key":"k","price_cp":1,"quantity":-1})", "invalid value: integer `-1`, expected u32"},
          {R"({"price_cp":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
          {R"(["k",1])", "invalid length 2, expected struct MerchantStockEntry with 3 elements"},
          {R"(["k",1,1,1])", "invalid length 4, expected 3 elements in sequence"},
      });
  using L = std::vector<MerchantStockEntry>;
  EXPECT_TRUE(decode<L>("[]").value().empty());
  // The first entry is good, yet the list as a whole gives the error of the second.
  EXPECT_EQ(failure<L>(R"([["k",1,1],null])"), "invalid type: null, expected struct MerchantStockEntry");
  EXPECT_EQ(failure<L>(R"({"id_key":"k"})"), "invalid type: map, expected a sequence");
}

TEST(SoldSlotWire, Cases) {
  // There is no object form here: the slot is a triple of bag slot, sub slot and count. Just the
  // middle one may be null, and it must still be written, so [3,1] is too short and is not read as
  // a slot and a count. A sub slot of 0 is a real position and differs from null.
  expect_cases<SoldSlot>(
      {
          {"[3,null,1]", {3, std::nullopt, 1}},
          {"[3,0,2]", {3, 0, 2}},
          {"[18446744073709551615,18446744073709551615,4294967295]",
           {18446744073709551615u, 18446744073709551615u, 4294967295u}},
      },
      {
          {"[3,1]", "invalid length 2, expected a tuple of size 3"},
          {"[3]", "invalid length 1, expected a tuple of size 3"},
          {"[]", "invalid length 0, expected a tuple of size 3"},
          {"[3,null,1,0]", "invalid length 4, expected 3 elements in sequence"},
          {"[-3,null,1]", "invalid value: integer `-3`, expected usize"},
          {"[3,-1,1]", "invalid value: integer `-1`, expected usize"},
          {"[3,null,-1]", "invalid value: integer `-1`, expected u32"},
          {"[3,null,null]", "invalid type: null, expected u32"},
          {R"({"bag_slot":3})", "invalid type: map, expected a tuple of size 3"},
      });
}

}  // namespace
}  // namespace talvo
