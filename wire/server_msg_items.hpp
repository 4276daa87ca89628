/*
 * Declares item messages as plain structs and gives each a JsonRecord table that ties JSON keys to
 * its members. Two paths in server_msg_kind.hpp use them: decode_server_msg_kind runs
 * decode_record on a buffered payload, while stream_server_msg_kind emplaces a default-built
 * struct in ServerWsMsg and fills it from the parser. A struct, its tag and its table must change
 * together, since a member without a table entry just keeps its initial value. The extern template
 * lines at the end leave the decode_record bodies to one source file.
 */
#pragma once
// Relay messages about items: corpses and resurrection, loot, ground items,
// bandages, merchants and player trade.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/item_shapes.hpp"
#include "wire/trade_records.hpp"

namespace talvo {

namespace server_msg {

// Slots are matched by position across the two vectors. Check an index against slot_contents
// before using it: a message with 3 items and no slot_contents can occur, and index 2 is then
// valid in the first vector but out of range in the second.
struct CorpseOpened {
  // stream_server_msg_kind passes this text as the expected "type" when it is given a StreamTag,
  // so it must match the sender's spelling exactly. Being static, it takes no part in operator==.
  static constexpr std::string_view tag = "corpse_opened";
  u64 corpse_id = 0;
  std::string corpse_name;
  // An element may be none, so test it before reading the string. Do not drop such elements, or
  // the later slots shift to other indexes.
  std::vector<std::optional<std::string>> items;  // one id key per loot slot
  std::vector<ItemContents> slot_contents;        // not compared with `items` in length
  friend bool operator==(const CorpseOpened&, const CorpseOpened&) = default;
};

struct CorpseUpdated {
  static constexpr std::string_view tag = "corpse_updated";
  u64 corpse_id = 0;
  std::vector<std::optional<std::string>> items;
  std::vector<ItemContents> slot_contents;
  // Both values are kept as JSON trees. The table says nothing about their inner layout, so
  // whoever reads a tree has to check its shape.
  std::optional<JsonValue> new_equipped_json;
  std::optional<JsonValue> new_bags_json;
  std::optional<std::string> cursor_item;
  // Read it as value_or(1). The defaulted operator== compares the optional itself, so a message
  // with none and a message with 1 are unequal although both mean one item.
  std::optional<u32> cursor_count;  // none stands for 1
  ItemContents cursor_contents;
  u32 looted_count = 0;
  std::string message;
  friend bool operator==(const CorpseUpdated&, const CorpseUpdated&) = default;
};

struct CorpseSummoned {
  static constexpr std::string_view tag = "corpse_summoned";
  u64 corpse_id = 0;
  // The coordinates are compared exactly, without a tolerance, and a NaN in one of them makes the
  // message unequal even to itself. They are separate top-level keys here, whereas
  // ResurrectionOffer and Resurrected carry a Pos3 under one key.
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  std::string message;
  friend bool operator==(const CorpseSummoned&, const CorpseSummoned&) = default;
};

// This is an aggregate, so member order matters to code that initialises it by position. The
// caster's name comes before the corpse id here, but after it in Resurrected.
struct ResurrectionOffer {
  static constexpr std::string_view tag = "resurrection_offer";
  std::string caster_name;
  u64 corpse_id = 0;
  u32 exp_restore_pct = 0;
  Pos3 corpse_pos;
  friend bool operator==(const ResurrectionOffer&, const ResurrectionOffer&) = default;
};

struct Resurrected {
  static constexpr std::string_view tag = "resurrected";
  u64 corpse_id = 0;
  std::string caster_name;
  // The restored amount is unsigned while new_xp is signed. Cast before mixing them, since new_xp
  // would be converted to unsigned: 5 plus a new_xp of -10 gives a huge number, not -5.
  u64 xp_restored = 0;
  i64 new_xp = 0;
  i32 new_level = 0;
  i32 max_hp = 0;
  i32 max_mana = 0;
  Pos3 pos;
  std::string message;
  friend bool operator==(const Resurrected&, const Resurrected&) = default;
};

struct CorpseClosed {
  static constexpr std::string_view tag = "corpse_closed";
  u64 corpse_id = 0;
  // None and an empty string are different values here, both to operator== and to a reader that
  // tests has_value().
  std::optional<std::string> reason;
  friend bool operator==(const CorpseClosed&, const CorpseClosed&) = default;
};

struct LootAwarded {
  static constexpr std::string_view tag = "loot_awarded";
  // The change and the resulting amount travel side by side, and nothing here checks one against
  // the other. Both are i64, so swapping the two members would still compile wherever the struct
  // is filled by position.
  i64 coin_delta_cp = 0;
  i64 new_coin_cp = 0;
  std::vector<std::string> items;  // one id key per awarded item
  std::string message;
  friend bool operator==(const LootAwarded&, const LootAwarded&) = default;
};

struct GroundItemPickedUp {
  static constexpr std::string_view tag = "ground_item_picked_up";
  u64 ground_id = 0;
  std::string id_key;
  // The table sets no range for count, so a 0 reaches the reader like any other number.
  u32 count = 0;
  ItemContents contents;
  std::string message;
  friend bool operator==(const GroundItemPickedUp&, const GroundItemPickedUp&) = default;
};

struct BandageUsed {
  static constexpr std::string_view tag = "bandage_used";
  bool ok = false;
  u64 bag_slot = 0;
  // Slot 0 is a value like any other, so test has_value() and not the number: none means that no
  // sub slot was given.
  std::optional<u64> sub_slot;
  i32 hp = 0;
  i32 max_hp = 0;
  std::string message;
  friend bool operator==(const BandageUsed&, const BandageUsed&) = default;
};

struct MerchantStockUpdate {
  static constexpr std::string_view tag = "merchant_stock_update";
  // This message has no other content, so an empty list is still a meaningful update that says
  // there are no entries.
  std::vector<MerchantStockEntry> dynamic_stock;
  friend bool operator==(const MerchantStockUpdate&, const MerchantStockUpdate&) = default;
};

// `dynamic_stock` replaces the held stock whatever `ok` says.
struct MerchantTxResult {
  static constexpr std::string_view tag = "merchant_tx_result";
  bool ok = false;
  i64 new_coin_cp = 0;
  // The purchase and sale members are independent optionals. Nothing here rules out both or
  // neither being set, so test each one by itself.
  std::optional<std::string> bought_id_key;
  std::optional<SoldSlot> sold_slot;
  // Because the list replaces the held stock, an empty one clears it, even when ok is false.
  std::vector<MerchantStockEntry> dynamic_stock;
  std::string message;
  friend bool operator==(const MerchantTxResult&, const MerchantTxResult&) = default;
};

struct TradeState {
  static constexpr std::string_view tag = "trade_state";
  std::string peer_alias;
  // The offers are told apart as mine and the peer's by member name alone, and each pair of
  // members shares one type. A swapped pair in the table below would compile and show each side
  // the other's offer.
  TradeOfferSlots my_items;
  TradeOfferSlots peer_items;
  i64 my_coins_cp = 0;
  i64 peer_coins_cp = 0;
  bool my_accepted = false;
  bool peer_accepted = false;
  friend bool operator==(const TradeState&, const TradeState&) = default;
};

struct TradeCompleted {
  static constexpr std::string_view tag = "trade_completed";
  std::string peer_alias;
  i64 new_coin_cp = 0;
  JsonValue new_bags_json;
  // When read straight from the text, an ItemStack is an array of exactly two elements. With
  // JsonStreamForm<ItemStack>, ["rope", 3] is accepted, ["rope"] fails because the array ends
  // before the count, and ["rope", 3, 1] fails because it does not end after it.
  std::optional<ItemStack> new_cursor_item;
  std::string message;
  friend bool operator==(const TradeCompleted&, const TradeCompleted&) = default;
};

struct TradeAborted {
  static constexpr std::string_view tag = "trade_aborted";
  std::string reason;
  friend bool operator==(const TradeAborted&, const TradeAborted&) = default;
};

}  // namespace server_msg

// The specialisations stand outside server_msg because a template can only be specialised in a
// namespace that encloses it. They also have to come before any use that would instantiate
// JsonRecord for the same struct.
template <>
struct JsonRecord<server_msg::CorpseOpened> {
  using K = server_msg::CorpseOpened;
  // This is the name that decoding errors give the record, so it spells out the variant and the
  // kind, not the C++ type.
  static constexpr std::string_view name = "struct variant ServerWsMsg::CorpseOpened";
  // Each entry pairs a JSON key with a pointer to the member it fills. The pointers differ in type
  // from member to member, which is why the table is a tuple and not an array. No entry may use
  // the key "type", since a second one in a payload fails the streamed frame.
  static constexpr auto fields = std::tuple{
      field("corpse_id", &K::corpse_id),
      field("corpse_name", &K::corpse_name),
      field("items", &K::items),
      field("slot_contents", &K::slot_contents, Presence::Default),
  };
};

template <>
struct JsonRecord<server_msg::CorpseUpdated> {
  using K = server_msg::CorpseUpdated;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CorpseUpdated";
  // The mark follows the member's type: std::optional members use Presence::Optional, so a reader
  // can see that nothing was given, while cursor_contents and looted_count use Presence::Default
  // and cannot show that difference.
  static constexpr auto fields = std::tuple{
      field("corpse_id", &K::corpse_id),
      field("items", &K::items),
      field("slot_contents", &K::slot_contents, Presence::Default),
      field("new_equipped_json", &K::new_equipped_json, Presence::Optional),
      field("new_bags_json", &K::new_bags_json, Presence::Optional),
      field("cursor_item", &K::cursor_item, Presence::Optional),
      field("cursor_count", &K::cursor_count, Presence::Optional),
      field("cursor_contents", &K::cursor_contents, Presence::Default),
      field("looted_count", &K::looted_count, Presence::Default),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::CorpseSummoned> {
  using K = server_msg::CorpseSummoned;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CorpseSummoned";
  static constexpr auto fields = std::tuple{
      field("corpse_id", &K::corpse_id), field("x", &K::x), field("y", &K::y),
      field("z", &K::z),                 field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::ResurrectionOffer> {
  using K = server_msg::ResurrectionOffer;
  static constexpr std::string_view name = "struct variant ServerWsMsg::ResurrectionOffer";
  static constexpr auto fields = std::tuple{
      field("caster_name", &K::caster_name),
      field("corpse_id", &K::corpse_id),
      field("exp_restore_pct", &K::exp_restore_pct),
      field("corpse_pos", &K::corpse_pos),
  };
};

template <>
struct JsonRecord<server_msg::Resurrected> {
  using K = server_msg::Resurrected;
  static constexpr std::string_view name = "struct variant ServerWsMsg::Resurrected";
  static constexpr auto fields = std::tuple{
      field("corpse_id", &K::corpse_id), field("caster_name", &K::caster_name),
      field("xp_restored", &K::xp_restored), field("new_xp", &K::new_xp),
      field("new_level", &K::new_level), field("max_hp", &K::max_hp),
      field("max_mana", &K::max_mana),   field("pos", &K::pos),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::CorpseClosed> {
  using K = server_msg::CorpseClosed;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CorpseClosed";
  static constexpr auto fields =
      std::tuple{field("corpse_id", &K::corpse_id), field("reason", &K::reason, Presence::Optional)};
};

template <>
struct JsonRecord<server_msg::LootAwarded> {
  using K = server_msg::LootAwarded;
  static constexpr std::string_view name = "struct variant ServerWsMsg::LootAwarded";
  static constexpr auto fields = std::tuple{
      field("coin_delta_cp", &K::coin_delta_cp),
      field("new_coin_cp", &K::new_coin_cp),
      field("items", &K::items, Presence::Default),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::GroundItemPickedUp> {
  using K = server_msg::GroundItemPickedUp;
  static constexpr std::string_view name = "struct variant ServerWsMsg::GroundItemPickedUp";
  static constexpr auto fields = std::tuple{
      field("ground_id", &K::ground_id),
      field("id_key", &K::id_key),
      field("count", &K::count),
      field("contents", &K::contents, Presence::Default),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::BandageUsed> {
  using K = server_msg::BandageUsed;
  static constexpr std::string_view name = "struct variant ServerWsMsg::BandageUsed";
  // The two slot numbers carry .usize(), unlike other u64 members such as corpse_id. Keep it on
  // both, so that bag_slot and sub_slot are read under the same rule.
  static constexpr auto fields = std::tuple{
      field("ok", &K::ok),
      field("bag_slot", &K::bag_slot).usize(),
      field("sub_slot", &K::sub_slot, Presence::Optional).usize(),
      field("hp", &K::hp),
      field("max_hp", &K::max_hp),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::MerchantStockUpdate> {
  using K = server_msg::MerchantStockUpdate;
  static constexpr std::string_view name = "struct variant ServerWsMsg::MerchantStockUpdate";
  // Even a single entry is wrapped in a tuple, so that the table has the same form as the longer
  // ones.
  static constexpr auto fields = std::tuple{field("dynamic_stock", &K::dynamic_stock)};
};

template <>
struct JsonRecord<server_msg::MerchantTxResult> {
  using K = server_msg::MerchantTxResult;
  static constexpr std::string_view name = "struct variant ServerWsMsg::MerchantTxResult";
  // Here dynamic_stock is marked Presence::Default, while MerchantStockUpdate lists it without a
  // mark. Keep that difference when copying entries between the two tables.
  static constexpr auto fields = std::tuple{
      field("ok", &K::ok),
      field("new_coin_cp", &K::new_coin_cp),
      field("bought_id_key", &K::bought_id_key, Presence::Optional),
      field("sold_slot", &K::sold_slot, Presence::Optional),
      field("dynamic_stock", &K::dynamic_stock, Presence::Default),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::TradeState> {
  using K = server_msg::TradeState;
  static constexpr std::string_view name = "struct variant ServerWsMsg::TradeState";
  static constexpr auto fields = std::tuple{
      field("peer_alias", &K::peer_alias),
      field("my_items", &K::my_items),
      field("peer_items", &K::peer_items),
      field("my_coins_cp", &K::my_coins_cp),
      field("peer_coins_cp", &K::peer_coins_cp),
      field("my_accepted", &K::my_accepted),
      field("peer_accepted", &K::peer_accepted),
  };
};

template <>
struct JsonRecord<server_msg::TradeCompleted> {
  using K = server_msg::TradeCompleted;
  static constexpr std::string_view name = "struct variant ServerWsMsg::TradeCompleted";
  // The bags carry no Presence mark here, though CorpseUpdated marks its new_bags_json Optional.
  // That matches the member types: a plain JsonValue has no none state to fall back on.
  static constexpr auto fields = std::tuple{
      field("peer_alias", &K::peer_alias),
      field("new_coin_cp", &K::new_coin_cp),
      field("new_bags_json", &K::new_bags_json),
      field("new_cursor_item", &K::new_cursor_item, Presence::Optional),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::TradeAborted> {
  using K = server_msg::TradeAborted;
  static constexpr std::string_view name = "struct variant ServerWsMsg::TradeAborted";
  static constexpr auto fields = std::tuple{field("reason", &K::reason)};
};

// Decoded in server_msg_items.cpp; other files call the one instance.
extern template DecodeResult<server_msg::CorpseOpened> decode_record<server_msg::CorpseOpened>(BufferedValue);
// An extern line only suppresses instantiation and supplies no body, so each one needs its
// counterpart in the source file.
extern template DecodeResult<server_msg::CorpseUpdated> decode_record<server_msg::CorpseUpdated>(BufferedValue);
extern template DecodeResult<server_msg::CorpseSummoned> decode_record<server_msg::CorpseSummoned>(BufferedValue);
extern template DecodeResult<server_msg::ResurrectionOffer> decode_record<server_msg::ResurrectionOffer>(BufferedValue);
extern template DecodeResult<server_msg::Resurrected> decode_record<server_msg::Resurrected>(BufferedValue);
extern template DecodeResult<server_msg::CorpseClosed> decode_record<server_msg::CorpseClosed>(BufferedValue);
extern template DecodeResult<server_msg::LootAwarded> decode_record<server_msg::LootAwarded>(BufferedValue);
extern template DecodeResult<server_msg::GroundItemPickedUp> decode_record<server_msg::GroundItemPickedUp>(
    BufferedValue);
extern template DecodeResult<server_msg::BandageUsed> decode_record<server_msg::BandageUsed>(BufferedValue);
extern template DecodeResult<server_msg::MerchantStockUpdate> decode_record<server_msg::MerchantStockUpdate>(
    BufferedValue);
extern template DecodeResult<server_msg::MerchantTxResult> decode_record<server_msg::MerchantTxResult>(BufferedValue);
extern template DecodeResult<server_msg::TradeState> decode_record<server_msg::TradeState>(BufferedValue);
extern template DecodeResult<server_msg::TradeCompleted> decode_record<server_msg::TradeCompleted>(BufferedValue);
// These declarations follow the tables so that a reader of decode_record always has the matching
// JsonRecord in view.
extern template DecodeResult<server_msg::TradeAborted> decode_record<server_msg::TradeAborted>(BufferedValue);

}  // namespace talvo
