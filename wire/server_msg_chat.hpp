/*
 * Holds five message structs and, for four of them, the JsonRecord table that ties wire names to
 * members. The frame's tag picks the struct, then its payload is buffered and decoded through the
 * table, by key from an object frame and by position from an array frame. The order of a table's
 * entries is therefore part of the wire format. The broadcast has no table of its own and leaves
 * its payload to ChatWireEvent's.
 */
#pragma once
// Relay messages that carry what operators say: channel chat, group chat and
// the three messages of end-to-end encrypted tells. Key, signature, nonce
// and ciphertext texts are carried as received; the tell code checks them.
#include <string>
#include <string_view>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/social_records.hpp"

namespace talvo {

namespace server_msg {

// The frame's payload is one ChatWireEvent; its errors name that record.
struct ChatBroadcast {
  // Must equal entry 1 of kServerWsMsgTags, this type's place in the ServerWsMsg variant. A
  // static_assert in server_msg.hpp compares the two, and server_msg_index finds the kind number
  // by this text.
  static constexpr std::string_view tag = "chat_broadcast";
  ChatWireEvent event;
  friend bool operator==(const ChatBroadcast&, const ChatBroadcast&) = default;
};

struct GroupChatMessage {
  static constexpr std::string_view tag = "group_chat_message";
  std::string from_alias;
  std::string text;
  i64 ts_unix_ms = 0;
  friend bool operator==(const GroupChatMessage&, const GroupChatMessage&) = default;
};

// An empty or blank signer key means: verify with the root key.
struct DmKeyBundle {
  static constexpr std::string_view tag = "dm_key_bundle";
  std::string alias;
  std::string operator_id;
  std::string signer_pubkey_hex;
  std::string root_pubkey_hex;
  std::string ephem_x25519_pubkey_hex;
  std::string ephem_sig_hex;
  friend bool operator==(const DmKeyBundle&, const DmKeyBundle&) = default;
};

// The reason is carried as plain text; the table holds it to no fixed set of values.
struct DmKeyUnavailable {
  static constexpr std::string_view tag = "dm_key_unavailable";
  std::string target_alias;
  std::string reason;
  friend bool operator==(const DmKeyUnavailable&, const DmKeyUnavailable&) = default;
};

// The first six fields are those of DmKeyBundle with a from_ prefix, so a tell brings its sender's
// keys along with the ciphertext.
struct EncryptedTell {
  static constexpr std::string_view tag = "encrypted_tell";
  std::string from_alias;
  std::string from_operator_id;
  std::string from_signer_pubkey_hex;
  std::string from_root_pubkey_hex;
  std::string from_ephem_x25519_pubkey_hex;
  std::string from_ephem_sig_hex;
  std::string to_alias;
  std::string recipient_ephem_x25519_pubkey_hex;
  std::string nonce_hex;
  std::string ciphertext_hex;
  i64 ts_unix_ms = 0;
  friend bool operator==(const EncryptedTell&, const EncryptedTell&) = default;
};

}  // namespace server_msg

// As an array frame, ["group_chat_message","ana","hi",5] sets from_alias to ana, text to hi and
// ts_unix_ms to 5. Swapping the two text entries would still compile and decode, with the values
// crossed.
template <>
struct JsonRecord<server_msg::GroupChatMessage> {
  using K = server_msg::GroupChatMessage;
  static constexpr std::string_view name = "struct variant ServerWsMsg::GroupChatMessage";
  static constexpr auto fields = std::tuple{
      field("from_alias", &K::from_alias),
      field("text", &K::text),
      field("ts_unix_ms", &K::ts_unix_ms),
  };
};

// An object frame may leave out the two Presence::Default keys, and those members then stay empty.
// They stand at positions 2 and 3, so an array frame must still fill both places for the ephemeral
// key to land at position 4.
template <>
struct JsonRecord<server_msg::DmKeyBundle> {
  using K = server_msg::DmKeyBundle;
  static constexpr std::string_view name = "struct variant ServerWsMsg::DmKeyBundle";
  static constexpr auto fields = std::tuple{
      field("alias", &K::alias),
      field("operator_id", &K::operator_id),
      field("signer_pubkey_hex", &K::signer_pubkey_hex, Presence::Default),
      field("root_pubkey_hex", &K::root_pubkey_hex, Presence::Default),
      field("ephem_x25519_pubkey_hex", &K::ephem_x25519_pubkey_hex),
      field("ephem_sig_hex", &K::ephem_sig_hex),
  };
};

template <>
struct JsonRecord<server_msg::DmKeyUnavailable> {
  using K = server_msg::DmKeyUnavailable;
  static constexpr std::string_view name = "struct variant ServerWsMsg::DmKeyUnavailable";
  static constexpr auto fields = std::tuple{field("target_alias", &K::target_alias), field("reason", &K::reason)};
};

// Eleven entries, positions 0 to 10 after the tag, with the timestamp last. A further array
// element, at position 11, matches no field and is kept by its kind alone.
template <>
struct JsonRecord<server_msg::EncryptedTell> {
  using K = server_msg::EncryptedTell;
  static constexpr std::string_view name = "struct variant ServerWsMsg::EncryptedTell";
  static constexpr auto fields = std::tuple{
      field("from_alias", &K::from_alias),
      field("from_operator_id", &K::from_operator_id),
      field("from_signer_pubkey_hex", &K::from_signer_pubkey_hex, Presence::Default),
      field("from_root_pubkey_hex", &K::from_root_pubkey_hex, Presence::Default),
      field("from_ephem_x25519_pubkey_hex", &K::from_ephem_x25519_pubkey_hex),
      field("from_ephem_sig_hex", &K::from_ephem_sig_hex),
      field("to_alias", &K::to_alias),
      field("recipient_ephem_x25519_pubkey_hex", &K::recipient_ephem_x25519_pubkey_hex),
      field("nonce_hex", &K::nonce_hex),
      field("ciphertext_hex", &K::ciphertext_hex),
      field("ts_unix_ms", &K::ts_unix_ms),
  };
};

// Decoded in server_msg_chat.cpp; other files call the one instance.
extern template DecodeResult<server_msg::GroupChatMessage> decode_record<server_msg::GroupChatMessage>(BufferedValue);
// A new record needs its line both here and in server_msg_chat.cpp; with this one alone, calls to
// its decoder have no definition to link to.
extern template DecodeResult<server_msg::DmKeyBundle> decode_record<server_msg::DmKeyBundle>(BufferedValue);
extern template DecodeResult<server_msg::DmKeyUnavailable> decode_record<server_msg::DmKeyUnavailable>(BufferedValue);
extern template DecodeResult<server_msg::EncryptedTell> decode_record<server_msg::EncryptedTell>(BufferedValue);

}  // namespace talvo
