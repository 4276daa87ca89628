/*
 * Defines the small records that describe other people, each with a table tying JSON keys to its
 * members, plus inline helpers that decode single records or whole lists. Larger messages embed
 * these types: the party update holds PartyMemberState, Welcome holds ChatWireEvent. The
 * per-record decoders are compiled once in social_records.cpp, and the list helpers go through
 * JsonDecode for a vector. Decoding reports failure through DecodeResult, so callers must check it
 * before using the value.
 */
#pragma once
// People around the player: party members, pals and pending pal requests,
// chat lines and who-list entries.
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

struct PartyMemberState {
  std::string operator_id;
  std::string alias;
  // Signed, and nothing here keeps hp between 0 and max_hp. max_hp starts at 0, so code that draws
  // a bar must test it before dividing.
  i32 hp = 0;
  i32 max_hp = 0;
  i32 level = 0;
  std::optional<std::string> class_id{};
  i32 mana = 0;
  i32 max_mana = 0;
  // Whole seconds in an unsigned type: compare before subtracting elapsed time, since 2 - 3 would
  // wrap to a huge number.
  u32 phase_ward_secs = 0;
  u32 poisoned_secs = 0;

  friend bool operator==(const PartyMemberState&, const PartyMemberState&) = default;
};

template <>
struct JsonRecord<PartyMemberState> {
  using R = PartyMemberState;
  static constexpr std::string_view name = "struct PartyMemberState";
  // operator_id, alias, hp and max_hp are unmarked; the rest carry Default or Optional. A level or
  // mana of 0 may thus be just the starting value.
  static constexpr auto fields = std::tuple{
      field("operator_id", &R::operator_id),
      field("alias", &R::alias),
      field("hp", &R::hp),
      field("max_hp", &R::max_hp),
      field("level", &R::level, Presence::Default),
      field("class_id", &R::class_id, Presence::Optional),
      field("mana", &R::mana, Presence::Default),
      field("max_mana", &R::max_mana, Presence::Default),
      field("phase_ward_secs", &R::phase_ward_secs, Presence::Default),
      field("poisoned_secs", &R::poisoned_secs, Presence::Default),
  };
};

struct PalEntryWire {
  std::string alias;
  bool online = false;
  // Independent of `online`: the struct does not stop an offline pal from having a sector or an
  // online one from lacking it, so test the optional itself.
  std::optional<SectorId> sector_id{};
  i32 level = 0;
  std::optional<std::string> class_id{};
  bool is_afk = false;

  friend bool operator==(const PalEntryWire&, const PalEntryWire&) = default;
};

template <>
struct JsonRecord<PalEntryWire> {
  using R = PalEntryWire;
  static constexpr std::string_view name = "struct PalEntryWire";
  // Level carries Presence::Default here but no mark in WhoEntry, so the two records are not
  // interchangeable even where their keys agree.
  static constexpr auto fields = std::tuple{
      field("alias", &R::alias),
      field("online", &R::online),
      field("sector_id", &R::sector_id, Presence::Optional),
      field("level", &R::level, Presence::Default),
      field("class_id", &R::class_id, Presence::Optional),
      field("is_afk", &R::is_afk, Presence::Default),
  };
};

struct PalPendingWire {
  std::string alias;
  bool incoming = false;  // true: the other operator asked the local player

  friend bool operator==(const PalPendingWire&, const PalPendingWire&) = default;
};

template <>
struct JsonRecord<PalPendingWire> {
  using R = PalPendingWire;
  static constexpr std::string_view name = "struct PalPendingWire";
  // Neither field is marked, which suits `incoming`: its starting value false has a meaning of its
  // own and would turn the direction of a request around.
  static constexpr auto fields = std::tuple{
      field("alias", &R::alias),
      field("incoming", &R::incoming),
  };
};

// One chat line; also the whole payload of a chat broadcast, whose keys
// stand beside "type".
struct ChatWireEvent {
  std::string channel;
  std::string from_alias;
  std::string text;
  i64 ts_unix_ms = 0;

  friend bool operator==(const ChatWireEvent&, const ChatWireEvent&) = default;
};

template <>
struct JsonRecord<ChatWireEvent> {
  using R = ChatWireEvent;
  static constexpr std::string_view name = "struct ChatWireEvent";
  // As the keys of a broadcast stand beside "type", a field added here must not use that name.
  static constexpr auto fields = std::tuple{
      field("channel", &R::channel),
      field("from_alias", &R::from_alias),
      field("text", &R::text),
      field("ts_unix_ms", &R::ts_unix_ms),
  };
};

struct WhoEntry {
  std::string alias;
  std::string role;
  std::string client_kind;
  i32 level = 0;
  bool is_afk = false;
  std::optional<std::string> class_id{};
  std::optional<SectorId> sector_id{};

  friend bool operator==(const WhoEntry&, const WhoEntry&) = default;
};

template <>
struct JsonRecord<WhoEntry> {
  using R = WhoEntry;
  static constexpr std::string_view name = "struct WhoEntry";
  // The keys are matched to members by the pairs in this table, not by the struct's order;
  // operator== still covers each member of the struct.
  static constexpr auto fields = std::tuple{
      field("alias", &R::alias),
      field("role", &R::role),
      field("client_kind", &R::client_kind),
      field("level", &R::level),
      field("is_afk", &R::is_afk, Presence::Default),
      field("class_id", &R::class_id, Presence::Optional),
      field("sector_id", &R::sector_id, Presence::Optional),
  };
};

// Decoded in social_records.cpp; other files call the one instance.
extern template DecodeResult<PartyMemberState> decode_record<PartyMemberState>(BufferedValue);
extern template DecodeResult<PalEntryWire> decode_record<PalEntryWire>(BufferedValue);
extern template DecodeResult<PalPendingWire> decode_record<PalPendingWire>(BufferedValue);
extern template DecodeResult<ChatWireEvent> decode_record<ChatWireEvent>(BufferedValue);
extern template DecodeResult<WhoEntry> decode_record<WhoEntry>(BufferedValue);

// The empty braces pass default field options, so no extra treatment such as usize applies to the
// list. The other list helpers below do the same.
inline DecodeResult<std::vector<PartyMemberState>> decode_party_member_state_list(BufferedValue v) {
  return JsonDecode<std::vector<PartyMemberState>>::read(v, {});
}
inline DecodeResult<std::vector<PalEntryWire>> decode_pal_entry_wire_list(BufferedValue v) {
  return JsonDecode<std::vector<PalEntryWire>>::read(v, {});
}
inline DecodeResult<std::vector<PalPendingWire>> decode_pal_pending_wire_list(BufferedValue v) {
  return JsonDecode<std::vector<PalPendingWire>>::read(v, {});
}
// Goes straight to decode_record because a single line is one object, not an array.
inline DecodeResult<ChatWireEvent> decode_chat_wire_event(BufferedValue v) { return decode_record<ChatWireEvent>(v); }
inline DecodeResult<std::vector<ChatWireEvent>> decode_chat_wire_event_list(BufferedValue v) {
  return JsonDecode<std::vector<ChatWireEvent>>::read(v, {});
}
inline DecodeResult<std::vector<WhoEntry>> decode_who_entry_list(BufferedValue v) {
  return JsonDecode<std::vector<WhoEntry>>::read(v, {});
}

}  // namespace talvo
