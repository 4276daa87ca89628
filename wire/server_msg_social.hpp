/*
 * Holds plain value types for one family of tagged JSON messages, together with the tables that
 * tie their JSON keys to members. A caller hands a buffered JSON value to decode_record for the
 * wanted type and gets back either the filled struct or an error. The structs have no behaviour
 * beyond equality, so rules that span several fields are left to whoever reads them. A new kind
 * needs a struct, a JsonRecord table, an extern declaration at the end and the matching
 * instantiation in server_msg_social.cpp.
 */
#pragma once
// Relay messages about other operators: party invitation and state, the who
// list, inspection, the pal list and pal notices; and the arena hall's
// ledger and writs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"
#include "wire/ledger_records.hpp"
#include "wire/social_records.hpp"

namespace talvo {

namespace server_msg {

// The static tag belongs to the type, not to a value: it takes no room in the struct, is not
// listed in the field table and plays no part in operator==.
struct PartyInviteReceived {
  static constexpr std::string_view tag = "party_invite_received";
  std::string inviter_alias;
  friend bool operator==(const PartyInviteReceived&, const PartyInviteReceived&) = default;
};

struct PartyStateUpdate {
  static constexpr std::string_view tag = "party_state_update";
  // No value and an empty string stay distinct in these two ids: std::nullopt never equals an
  // optional that holds a string. Test for presence before reading the text.
  std::optional<std::string> party_id;
  std::optional<std::string> leader_id;
  // Equality compares this vector in order, so the same members listed in another order make two
  // updates unequal.
  std::vector<PartyMemberState> members;  // the local operator included
  friend bool operator==(const PartyStateUpdate&, const PartyStateUpdate&) = default;
};

struct WhoList {
  static constexpr std::string_view tag = "who_list";
  std::vector<WhoEntry> operators;
  friend bool operator==(const WhoList&, const WhoList&) = default;
};

struct InspectResult {
  static constexpr std::string_view tag = "inspect_result";
  std::string alias;
  i32 level = 0;
  std::string bio;
  // Kept as a JSON tree, so a successful decode says nothing about the shape inside. A reader must
  // check kinds and keys before using it.
  JsonValue equipped_json;
  friend bool operator==(const InspectResult&, const InspectResult&) = default;
};

struct PalStateSync {
  static constexpr std::string_view tag = "pal_state_sync";
  std::vector<PalEntryWire> pals;
  // Starts empty, so the vector alone cannot show whether the relay sent an empty list or none.
  std::vector<PalPendingWire> pending;
  friend bool operator==(const PalStateSync&, const PalStateSync&) = default;
};

struct PalEventNotice {
  static constexpr std::string_view tag = "pal_event_notice";
  std::string text;
  std::optional<std::string> pulse_online_alias;  // a pal came online: pulse the link
  friend bool operator==(const PalEventNotice&, const PalEventNotice&) = default;
};

struct HmgAnnouncement {
  static constexpr std::string_view tag = "hmg_announcement";
  std::string headline;
  // The element type is HmgWireEntry, as in Welcome's hmg_top, while HmgTop10Update holds
  // HmgEntry. Look at both types before sharing code between these lists.
  std::vector<HmgWireEntry> entries;
  friend bool operator==(const HmgAnnouncement&, const HmgAnnouncement&) = default;
};

struct HmgTop10Update {
  static constexpr std::string_view tag = "hmg_top10_update";
  // A vector sets no upper bound: a list of 12 entries would fit here despite the tag, so code
  // with ten rows to fill must limit its own loop.
  std::vector<HmgEntry> entries;
  friend bool operator==(const HmgTop10Update&, const HmgTop10Update&) = default;
};

struct HmgBoardsUpdate {
  static constexpr std::string_view tag = "hmg_boards_update";
  std::vector<HmgLevelBoard> boards;
  friend bool operator==(const HmgBoardsUpdate&, const HmgBoardsUpdate&) = default;
};

// Carries the two unclaimed counts on their own. ArenaWritTurnInResult repeats them under the same
// keys, so both messages can feed one pair of stored counts.
struct ArenaWritStatus {
  static constexpr std::string_view tag = "arena_writ_status";
  u32 ashen_unclaimed = 0;
  u32 crimson_unclaimed = 0;
  friend bool operator==(const ArenaWritStatus&, const ArenaWritStatus&) = default;
};

// The state fields apply only when `ok` is true.
struct ArenaWritTurnInResult {
  static constexpr std::string_view tag = "arena_writ_turn_in_result";
  // Starts false, so a default-made result reads as a refusal until something stores true.
  bool ok = false;
  // The braces value-initialise the member, so it is never indeterminate. That starting value does
  // not tell which track was handed in.
  ArenaFaction track{};
  u32 writs_claimed = 0;
  u32 xp_gained = 0;
  // Gains and new totals travel side by side, here and for coin below. The struct neither adds one
  // to the other nor checks that they agree, so a reader that takes the total must not add the
  // gain as well.
  i64 new_xp = 0;
  i32 new_level = 0;
  i64 coin_delta_cp = 0;
  i64 new_coin_cp = 0;
  // The type lets either of these two optionals hold a value without the other, so each needs its
  // own test.
  std::optional<std::string> awarded_item_id;
  std::optional<JsonValue> new_bags_json;
  u32 ashen_unclaimed = 0;
  u32 crimson_unclaimed = 0;
  // Both this and faction_delta start at 0 and are marked Presence::Default in the table, so a 0
  // is no proof that the relay sent one.
  i32 veskar_empire_faction = 0;
  i32 faction_delta = 0;
  std::string message;
  friend bool operator==(const ArenaWritTurnInResult&, const ArenaWritTurnInResult&) = default;
};

}  // namespace server_msg

// The key is spelled as text and the member is named by pointer: renaming the member in C++ leaves
// the JSON format alone, while editing the string changes it. The member's type settles what is
// decoded. The specialization must come before anything instantiates JsonRecord for this type.
template <>
struct JsonRecord<server_msg::PartyInviteReceived> {
  using K = server_msg::PartyInviteReceived;
  static constexpr std::string_view name = "struct variant ServerWsMsg::PartyInviteReceived";
  static constexpr auto fields = std::tuple{field("inviter_alias", &K::inviter_alias)};
};

template <>
struct JsonRecord<server_msg::PartyStateUpdate> {
  using K = server_msg::PartyStateUpdate;
  static constexpr std::string_view name = "struct variant ServerWsMsg::PartyStateUpdate";
  // Both ids take OptionalElementRequired, while pulse_online_alias and awarded_item_id take
  // Optional although their C++ type is the same. The mark, not the member type, makes the
  // difference, so do not swap them.
  static constexpr auto fields = std::tuple{
      field("party_id", &K::party_id, Presence::OptionalElementRequired),
      field("leader_id", &K::leader_id, Presence::OptionalElementRequired),
      field("members", &K::members),
  };
};

template <>
struct JsonRecord<server_msg::WhoList> {
  using K = server_msg::WhoList;
  static constexpr std::string_view name = "struct variant ServerWsMsg::WhoList";
  static constexpr auto fields = std::tuple{field("operators", &K::operators)};
};

template <>
struct JsonRecord<server_msg::InspectResult> {
  using K = server_msg::InspectResult;
  static constexpr std::string_view name = "struct variant ServerWsMsg::InspectResult";
  static constexpr auto fields = std::tuple{
      field("alias", &K::alias),
      field("level", &K::level),
      field("bio", &K::bio),
      field("equipped_json", &K::equipped_json),
  };
};

template <>
struct JsonRecord<server_msg::PalStateSync> {
  using K = server_msg::PalStateSync;
  static constexpr std::string_view name = "struct variant ServerWsMsg::PalStateSync";
  // Only the pending list carries Presence::Default; pals is listed without a mark.
  static constexpr auto fields = std::tuple{field("pals", &K::pals), field("pending", &K::pending, Presence::Default)};
};

template <>
struct JsonRecord<server_msg::PalEventNotice> {
  using K = server_msg::PalEventNotice;
  static constexpr std::string_view name = "struct variant ServerWsMsg::PalEventNotice";
  static constexpr auto fields =
      std::tuple{field("text", &K::text), field("pulse_online_alias", &K::pulse_online_alias, Presence::Optional)};
};

template <>
struct JsonRecord<server_msg::HmgAnnouncement> {
  using K = server_msg::HmgAnnouncement;
  static constexpr std::string_view name = "struct variant ServerWsMsg::HmgAnnouncement";
  static constexpr auto fields = std::tuple{field("headline", &K::headline), field("entries", &K::entries)};
};

template <>
struct JsonRecord<server_msg::HmgTop10Update> {
  using K = server_msg::HmgTop10Update;
  static constexpr std::string_view name = "struct variant ServerWsMsg::HmgTop10Update";
  static constexpr auto fields = std::tuple{field("entries", &K::entries)};
};

template <>
struct JsonRecord<server_msg::HmgBoardsUpdate> {
  using K = server_msg::HmgBoardsUpdate;
  static constexpr std::string_view name = "struct variant ServerWsMsg::HmgBoardsUpdate";
  static constexpr auto fields = std::tuple{field("boards", &K::boards)};
};

template <>
struct JsonRecord<server_msg::ArenaWritStatus> {
  using K = server_msg::ArenaWritStatus;
  static constexpr std::string_view name = "struct variant ServerWsMsg::ArenaWritStatus";
  static constexpr auto fields =
      std::tuple{field("ashen_unclaimed", &K::ashen_unclaimed), field("crimson_unclaimed", &K::crimson_unclaimed)};
};

template <>
struct JsonRecord<server_msg::ArenaWritTurnInResult> {
  using K = server_msg::ArenaWritTurnInResult;
  static constexpr std::string_view name = "struct variant ServerWsMsg::ArenaWritTurnInResult";
  // One table serves success and refusal alike: no mark here depends on the value of `ok`.
  // Whatever a refusal may leave out has to be allowed field by field, through the marks.
  static constexpr auto fields = std::tuple{
      field("ok", &K::ok),
      field("track", &K::track),
      field("writs_claimed", &K::writs_claimed),
      field("xp_gained", &K::xp_gained),
      field("new_xp", &K::new_xp),
      field("new_level", &K::new_level),
      field("coin_delta_cp", &K::coin_delta_cp),
      field("new_coin_cp", &K::new_coin_cp),
      field("awarded_item_id", &K::awarded_item_id, Presence::Optional),
      field("new_bags_json", &K::new_bags_json, Presence::Optional),
      field("ashen_unclaimed", &K::ashen_unclaimed),
      field("crimson_unclaimed", &K::crimson_unclaimed),
      field("veskar_empire_faction", &K::veskar_empire_faction, Presence::Default),
      field("faction_delta", &K::faction_delta, Presence::Default),
      field("message", &K::message),
  };
};

// Decoded in server_msg_social.cpp; other files call the one instance.
extern template DecodeResult<server_msg::PartyInviteReceived> decode_record<server_msg::PartyInviteReceived>(
    BufferedValue);
// An extern declaration keeps including files from instantiating the decoder themselves. If its
// definition in server_msg_social.cpp is missing, a call can compile and still fail to link.
extern template DecodeResult<server_msg::PartyStateUpdate> decode_record<server_msg::PartyStateUpdate>(BufferedValue);
extern template DecodeResult<server_msg::WhoList> decode_record<server_msg::WhoList>(BufferedValue);
extern template DecodeResult<server_msg::InspectResult> decode_record<server_msg::InspectResult>(BufferedValue);
extern template DecodeResult<server_msg::PalStateSync> decode_record<server_msg::PalStateSync>(BufferedValue);
extern template DecodeResult<server_msg::PalEventNotice> decode_record<server_msg::PalEventNotice>(BufferedValue);
extern template DecodeResult<server_msg::HmgAnnouncement> decode_record<server_msg::HmgAnnouncement>(BufferedValue);
extern template DecodeResult<server_msg::HmgTop10Update> decode_record<server_msg::HmgTop10Update>(BufferedValue);
extern template DecodeResult<server_msg::HmgBoardsUpdate> decode_record<server_msg::HmgBoardsUpdate>(BufferedValue);
extern template DecodeResult<server_msg::ArenaWritStatus> decode_record<server_msg::ArenaWritStatus>(BufferedValue);
extern template DecodeResult<server_msg::ArenaWritTurnInResult> decode_record<server_msg::ArenaWritTurnInResult>(
    BufferedValue);

}  // namespace talvo
