#pragma once
// Relay-to-client messages: `ServerWsMsg`, 47 kinds, and the frame decoder.
//
// Index
//   [SECTION] ServerWsMsg   the variant in kind order (index = kind number)
//   [SECTION] Decoding      decode_server_ws_msg, server_ws_msg_tag
//
// A frame is one JSON object with a "type" entry anywhere among its keys, or
// an array whose first element is the tag. The other entries (or elements)
// form the payload, decoded by the kind's field table (server_msg_*.hpp); a
// world snapshot is read straight from the text, wherever its "type" stands.
#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/json_decode.hpp"
#include "base/json_reader.hpp"
#include "wire/server_msg_chat.hpp"
#include "wire/server_msg_items.hpp"
#include "wire/server_msg_progress.hpp"
#include "wire/server_msg_social.hpp"
#include "wire/server_msg_world.hpp"

namespace talvo {

// [SECTION] ServerWsMsg

using ServerWsMsg = std::variant<
    server_msg::Welcome, server_msg::ChatBroadcast, server_msg::GroupChatMessage, server_msg::DmKeyBundle, server_msg::DmKeyUnavailable,
    server_msg::EncryptedTell, server_msg::WorldSnapshot, server_msg::SkiffMountAck, server_msg::CombatEvent, server_msg::ClassSelected, server_msg::SkillUp,
    server_msg::CastStarted, server_msg::CastInterrupted, server_msg::AbilityResult, server_msg::XpGain, server_msg::DeathPenalty,
    server_msg::PartyInviteReceived, server_msg::PartyStateUpdate, server_msg::OperatorLeft, server_msg::WhoList, server_msg::InspectResult,
    server_msg::HmgAnnouncement, server_msg::HmgTop10Update, server_msg::HmgBoardsUpdate, server_msg::LootAwarded, server_msg::MerchantStockUpdate,
    server_msg::MerchantTxResult, server_msg::BandageUsed, server_msg::CorpseOpened, server_msg::CorpseUpdated, server_msg::GroundItemPickedUp,
    server_msg::CorpseSummoned, server_msg::ResurrectionOffer, server_msg::Resurrected, server_msg::CorpseClosed, server_msg::TradeState,
    server_msg::TradeCompleted, server_msg::TradeAborted, server_msg::ArenaWritStatus, server_msg::ArenaWritTurnInResult, server_msg::SystemNotice,
    server_msg::PlayedStats, server_msg::PalStateSync, server_msg::PalEventNotice, server_msg::QuestCompleted, server_msg::WaveformScribed, server_msg::Pong>;

inline constexpr std::size_t kServerWsMsgKinds = 47;

// The tags in kind order; also the list an unknown tag's failure names.
inline constexpr std::array<std::string_view, kServerWsMsgKinds> kServerWsMsgTags = {
    "welcome", "chat_broadcast", "group_chat_message", "dm_key_bundle", "dm_key_unavailable", "encrypted_tell",
    "world_snapshot", "skiff_mount_ack", "combat_event", "class_selected", "skill_up", "cast_started",
    "cast_interrupted", "ability_result", "xp_gain", "death_penalty", "party_invite_received",
    "party_state_update", "operator_left", "who_list", "inspect_result", "hmg_announcement", "hmg_top10_update",
    "hmg_boards_update", "loot_awarded", "merchant_stock_update", "merchant_tx_result", "bandage_used",
    "corpse_opened", "corpse_updated", "ground_item_picked_up", "corpse_summoned", "resurrection_offer",
    "resurrected", "corpse_closed", "trade_state", "trade_completed", "trade_aborted", "arena_writ_status",
    "arena_writ_turn_in_result", "system_notice", "played_stats", "pal_state_sync", "pal_event_notice",
    "quest_completed", "waveform_scribed", "pong"};

static_assert(std::variant_size_v<ServerWsMsg> == kServerWsMsgKinds);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return ((std::variant_alternative_t<I, ServerWsMsg>::tag == kServerWsMsgTags[I]) && ...);
}(std::make_index_sequence<kServerWsMsgKinds>{}), "ServerWsMsg alternatives must follow the tag table");

// The record a kind's payload decodes as: the chat broadcast's is the chat
// record.
template <class K>
using ServerMsgPayload = std::conditional_t<std::is_same_v<K, server_msg::ChatBroadcast>, ChatWireEvent, K>;

// The kind number of alternative K, for switches over msg.index().
template <class K>
inline constexpr std::size_t server_msg_index = [] {
  for (std::size_t i = 0; i < kServerWsMsgKinds; ++i) {
    if (kServerWsMsgTags[i] == K::tag) return i;
  }
  return kServerWsMsgKinds;
}();

static_assert(server_msg_index<server_msg::Welcome> == 0);
static_assert(server_msg_index<server_msg::ChatBroadcast> == 1);
static_assert(server_msg_index<server_msg::WorldSnapshot> == 6);
static_assert(server_msg_index<server_msg::SystemNotice> == 40);
static_assert(server_msg_index<server_msg::Pong> == 46);

// [SECTION] Decoding

// One frame's text to its message. Failures while reading the text (syntax,
// the frame's form, the tag, a missing or repeated "type", trailing
// characters) carry the reader's position; payload failures carry none. A
// payload failure is reported before trailing characters.
//
// The frame is buffered in `doc`, which is reset first: a relay session
// keeps one doc and passes it with every frame, so decoding takes no fresh
// memory for the buffer. Nothing of one frame's decode reaches the next.
DecodeResult<ServerWsMsg> decode_server_ws_msg(std::string_view frame, BufferedDoc& doc);
// The same with a doc kept per thread (released after a frame that made it
// grow past a few MiB).
DecodeResult<ServerWsMsg> decode_server_ws_msg(std::string_view frame);

// The same decode with every frame read through the buffer, never straight
// from the text: the reference the streamed read must agree with.
DecodeResult<ServerWsMsg> decode_server_ws_msg_buffered(std::string_view frame, BufferedDoc& doc);

// Reads the tag at the cursor (after the "type" colon, or the first element
// of an array frame) and returns its kind number.
DecodeResult<std::size_t> server_ws_msg_tag(JsonParser& parser);

// Decodes one kind's buffered payload (a map or a list). Instantiated for
// every kind in the server_msg_*.cpp files.
template <class K>
DecodeResult<ServerWsMsg> decode_server_msg_kind(BufferedValue payload);

struct StreamTag;

// Fills one kind's payload straight from the frame's text, with the cursor
// after the tag of an object frame whose first key is "type" (`tag` null),
// or after its '{' when the tag comes later among the entries, where it
// must name K (`tag` then says whether it came); false on any failure (the
// frame is then decoded through the buffer, which names it). Instantiated
// for the large frequent kinds only.
template <class K>
bool stream_server_msg_kind(JsonParser& parser, ServerWsMsg& out, StreamTag* tag);

}  // namespace talvo
