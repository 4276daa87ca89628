/*
 * Turns typed requests to the relay into JSON text through one generic encoder instead of a writer
 * per message. A sender fills one of the structs in client_msg and stores it in the ClientWsMsg
 * variant. encode_client_ws_msg visits the variant, writes the struct's tag, then walks the key
 * and field pairs from members() and hands each field to the append_client_value overload for its
 * type. The structs are plain data and check nothing, so ids, names and amounts must be right
 * before encoding. Static asserts tie the variant's order to the tag table at compile time.
 */
#pragma once
// Client-to-relay messages: `ClientWsMsg`, 57 kinds, and their encoder.
//
// Index
//   [SECTION] Member tables   how a kind lists its fields for the encoder
//   [SECTION] Kinds 0-23      chat, tells, movement, combat, party, profile, state sync
//   [SECTION] Kinds 24-56     pals, scribing, merchants, corpses, trade, arena, ping
//   [SECTION] ClientWsMsg     the variant (index = kind number) and encode_client_ws_msg
//
// Every kind is written as one compact object: "type" first, then every field
// in the order of its member table; an optional field that holds none is
// written as null, never left out. Encoding cannot fail.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

// [SECTION] Member tables

template <class K, class M>
struct MsgMember {
  using Member = M;
  // A view, not a copy: the text must outlive the table. The tables below pass string literals,
  // which live as long as the program.
  std::string_view key;
  // The encoder reads the field as kind.*(ptr). Because M is part of the type, the matching
  // append_client_value overload is picked at compile time.
  M K::*ptr;
};

// Deduces the struct and the field type from the pointer, so the tables need no template
// arguments. A pointer to another struct's field, such as &Move::x in Chat's table, gives a
// MsgMember for the wrong struct, and the encoder then does not compile.
template <class K, class M>
constexpr MsgMember<K, M> member(std::string_view key, M K::*ptr) {
  // Aggregate initialisation in declaration order, so key has to stay ahead of ptr in MsgMember.
  return {key, ptr};
}

namespace client_msg {

// Each kind: `tag` (the "type" text) and `members()` (keys and fields in the
// order written).

// [SECTION] Kinds 0-23

struct Chat {
  // Chat is the variant's first alternative, so a default-constructed ClientWsMsg is a Chat with
  // two empty strings, and it encodes like any other message instead of reading as "nothing to
  // send".
  static constexpr std::string_view tag = "chat";
  std::string channel;
  std::string text;
  // With channel "a" and text "hi" this table yields {"type":"chat","channel":"a","text":"hi"}.
  // The table decides what is sent: a field missing from it still compiles and still counts in
  // operator==, but is not written.
  static constexpr auto members() { return std::tuple{member("channel", &Chat::channel), member("text", &Chat::text)}; }
  // std::variant's own == needs this on its alternatives. It compares the kind index first and
  // calls this only when both sides hold the same kind.
  friend bool operator==(const Chat&, const Chat&) = default;
};

// Unlike Chat it has no channel field; the tag alone marks the text as group chat.
struct GroupChat {
  static constexpr std::string_view tag = "group_chat";
  std::string text;
  static constexpr auto members() { return std::tuple{member("text", &GroupChat::text)}; }
  friend bool operator==(const GroupChat&, const GroupChat&) = default;
};

// The three values are hex text made by the caller. They are written as ordinary JSON strings,
// with no check of length or digits here.
struct RegisterDmKey {
  static constexpr std::string_view tag = "register_dm_key";
  std::string signer_pubkey_hex;
  std::string ephem_x25519_pubkey_hex;
  std::string ephem_sig_hex;
  static constexpr auto members() {
    return std::tuple{member("signer_pubkey_hex", &RegisterDmKey::signer_pubkey_hex),
                      member("ephem_x25519_pubkey_hex", &RegisterDmKey::ephem_x25519_pubkey_hex),
                      member("ephem_sig_hex", &RegisterDmKey::ephem_sig_hex)};
  }
  friend bool operator==(const RegisterDmKey&, const RegisterDmKey&) = default;
};

struct RequestDmKey {
  static constexpr std::string_view tag = "request_dm_key";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &RequestDmKey::target_alias)}; }
  friend bool operator==(const RequestDmKey&, const RequestDmKey&) = default;
};

// Carries the finished result of an encryption done elsewhere; nothing is encrypted while
// encoding. All five fields are std::string, so a positional initialiser with two of them swapped
// still compiles. Naming the fields when filling it avoids that.
struct EncryptedTell {
  static constexpr std::string_view tag = "encrypted_tell";
  std::string target_alias;
  std::string sender_ephem_x25519_pubkey_hex;
  std::string recipient_ephem_x25519_pubkey_hex;
  std::string nonce_hex;
  std::string ciphertext_hex;
  // The order written follows this table and not the order of declaration. The two agree here, and
  // keeping them so lets a reader check one against the other.
  static constexpr auto members() {
    return std::tuple{member("target_alias", &EncryptedTell::target_alias),
                      member("sender_ephem_x25519_pubkey_hex", &EncryptedTell::sender_ephem_x25519_pubkey_hex),
                      member("recipient_ephem_x25519_pubkey_hex", &EncryptedTell::recipient_ephem_x25519_pubkey_hex),
                      member("nonce_hex", &EncryptedTell::nonce_hex),
                      member("ciphertext_hex", &EncryptedTell::ciphertext_hex)};
  }
  friend bool operator==(const EncryptedTell&, const EncryptedTell&) = default;
};

// Position, facing and horizontal velocity of one update; there is a y position but no vertical
// velocity field. Its size matters more than that of rare kinds: with its floats at their longest
// it still fits the 256 bytes the encoder reserves.
struct Move {
  static constexpr std::string_view tag = "move";
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  bool sitting = false;
  bool ducking = false;
  // Optional because 0 is a usable u8 value and could not also mean "none". Skiff 0 is written as
  // "skiff_id":0, no skiff as "skiff_id":null.
  std::optional<u8> skiff_id;
  static constexpr auto members() {
    return std::tuple{member("x", &Move::x),
                      member("y", &Move::y),
                      member("z", &Move::z),
                      member("yaw", &Move::yaw),
                      member("vx", &Move::vx),
                      member("vz", &Move::vz),
                      member("sitting", &Move::sitting),
                      member("ducking", &Move::ducking),
                      member("skiff_id", &Move::skiff_id)};
  }
  // The floats compare by ordinary float rules: a Move holding a NaN is unequal even to its own
  // copy, and 0.0 equals -0.0.
  friend bool operator==(const Move&, const Move&) = default;
};

struct AttackMob {
  static constexpr std::string_view tag = "attack_mob";
  // The default 0 is written like any other id, so a forgotten assignment cannot be told from mob
  // 0 in the text.
  u32 mob_id = 0;
  static constexpr auto members() { return std::tuple{member("mob_id", &AttackMob::mob_id)}; }
  friend bool operator==(const AttackMob&, const AttackMob&) = default;
};

struct SelectClass {
  static constexpr std::string_view tag = "select_class";
  // Free text and not the ClassId enum, so the compiler does not catch a misspelt class here.
  std::string class_id;
  static constexpr auto members() { return std::tuple{member("class_id", &SelectClass::class_id)}; }
  friend bool operator==(const SelectClass&, const SelectClass&) = default;
};

struct UseAbility {
  static constexpr std::string_view tag = "use_ability";
  // Value-initialised to the enum's zero value, so an unset ability is still sent as whatever
  // wire_name gives for that value. It travels as text, which keeps the message independent of the
  // enum's numbering.
  AbilityId ability{};
  bool target_self = false;
  // The three targets and target_self are independent, and nothing here stops several from being
  // set at once. With only target_mob_id = 7 the text ends in
  // "target_self":false,"target_alias":null,"target_mob_id":7,"target_corpse_id":null.
  std::optional<std::string> target_alias;
  std::optional<u32> target_mob_id;
  std::optional<u64> target_corpse_id;
  static constexpr auto members() {
    return std::tuple{member("ability", &UseAbility::ability),
                      member("target_self", &UseAbility::target_self),
                      member("target_alias", &UseAbility::target_alias),
                      member("target_mob_id", &UseAbility::target_mob_id),
                      member("target_corpse_id", &UseAbility::target_corpse_id)};
  }
  friend bool operator==(const UseAbility&, const UseAbility&) = default;
};

// A kind without fields: its whole message is {"type":"cancel_cast"}. The encoder's comma fold
// over an empty tuple is valid and writes nothing after the tag.
struct CancelCast {
  static constexpr std::string_view tag = "cancel_cast";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const CancelCast&, const CancelCast&) = default;
};

// Holds no more than CancelCast does, so only the type tells the two apart. Inside ClientWsMsg
// they compare unequal because their indexes differ.
struct CancelCastDuck {
  static constexpr std::string_view tag = "cancel_cast_duck";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const CancelCastDuck&, const CancelCastDuck&) = default;
};

struct RecordFishingCast {
  static constexpr std::string_view tag = "record_fishing_cast";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const RecordFishingCast&, const RecordFishingCast&) = default;
};

// Carries no wanted state, unlike SetArenaState, so the message itself does not say whether the
// result should be on or off.
struct ToggleAfk {
  static constexpr std::string_view tag = "toggle_afk";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const ToggleAfk&, const ToggleAfk&) = default;
};

struct MountSkiff {
  static constexpr std::string_view tag = "mount_skiff";
  // Plain here but optional in Move: a mount has to name a skiff, so there is no "none" to express
  // and the default 0 is a real number in the text.
  u8 skiff_id = 0;
  static constexpr auto members() { return std::tuple{member("skiff_id", &MountSkiff::skiff_id)}; }
  friend bool operator==(const MountSkiff&, const MountSkiff&) = default;
};

// Gives x, z and yaw but no height, so y cannot be read from this message as it can from Move.
struct DismountSkiff {
  static constexpr std::string_view tag = "dismount_skiff";
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  static constexpr auto members() {
    return std::tuple{member("x", &DismountSkiff::x), member("z", &DismountSkiff::z),
                      member("yaw", &DismountSkiff::yaw)};
  }
  friend bool operator==(const DismountSkiff&, const DismountSkiff&) = default;
};

struct PartyInvite {
  static constexpr std::string_view tag = "party_invite";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &PartyInvite::target_alias)}; }
  friend bool operator==(const PartyInvite&, const PartyInvite&) = default;
};

// Names no inviter, and neither does PartyDecline. The message cannot say which invitation it
// answers.
struct PartyAccept {
  static constexpr std::string_view tag = "party_accept";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const PartyAccept&, const PartyAccept&) = default;
};

struct PartyDecline {
  static constexpr std::string_view tag = "party_decline";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const PartyDecline&, const PartyDecline&) = default;
};

struct PartyLeave {
  static constexpr std::string_view tag = "party_leave";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const PartyLeave&, const PartyLeave&) = default;
};

struct PartyDisband {
  static constexpr std::string_view tag = "party_disband";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const PartyDisband&, const PartyDisband&) = default;
};

struct Who {
  static constexpr std::string_view tag = "who";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const Who&, const Who&) = default;
};

struct Inspect {
  static constexpr std::string_view tag = "inspect";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &Inspect::target_alias)}; }
  friend bool operator==(const Inspect&, const Inspect&) = default;
};

struct UpdateProfile {
  static constexpr std::string_view tag = "update_profile";
  // None and an empty string differ in the text: an unset bio is written as null, an emptied one
  // as "". Leave a field unset when it is not meant to carry a value.
  std::optional<std::string> bio;
  std::optional<std::string> privacy_mode;
  static constexpr auto members() {
    return std::tuple{member("bio", &UpdateProfile::bio), member("privacy_mode", &UpdateProfile::privacy_mode)};
  }
  friend bool operator==(const UpdateProfile&, const UpdateProfile&) = default;
};

// The character's stored state; `skills_json` comes from encode_character_skills.
struct SyncOasisState {
  // All thirteen keys appear under the same names in OasisStateSnapshot. That record has eight
  // more, among them vepp_balance, hp and class_id, which the client receives but does not send in
  // this message.
  static constexpr std::string_view tag = "sync_oasis_state";
  i32 level = 0;
  i64 xp = 0;
  i32 fishing_skill = 0;
  // This tree and bags_json are written out whole and can be large, which is why the encoder
  // starts this kind with 4096 bytes and the others with 256. The reserve is only a start; a
  // longer text still grows the string.
  JsonValue equipped_json;
  JsonValue bags_json;
  f32 last_x = 0.0f;
  // Height alone is optional among the coordinates. When unknown it should stay none, since 0.0
  // would be sent as a real height.
  std::optional<f32> pos_y;
  f32 last_z = 0.0f;
  std::optional<f32> yaw;
  std::optional<JsonValue> skills_json;
  // Written as a two-element array, so one item "rope" with count 1 becomes
  // "cursor_item":["rope",1], and an empty cursor becomes null.
  std::optional<ItemStack> cursor_item;
  // The position in the vector is kept: three places with only the middle one filled give
  // [null,["rope",2],null]. Dropping empty entries before sending would shift the ones behind
  // them.
  std::vector<std::optional<ItemStack>> cursor_contents;
  std::vector<std::string> scribed_waveforms;
  static constexpr auto members() {
    return std::tuple{member("level", &SyncOasisState::level),
                      member("xp", &SyncOasisState::xp),
                      member("fishing_skill", &SyncOasisState::fishing_skill),
                      member("equipped_json", &SyncOasisState::equipped_json),
                      member("bags_json", &SyncOasisState::bags_json),
                      member("last_x", &SyncOasisState::last_x),
                      member("pos_y", &SyncOasisState::pos_y),
                      member("last_z", &SyncOasisState::last_z),
                      member("yaw", &SyncOasisState::yaw),
                      member("skills_json", &SyncOasisState::skills_json),
                      member("cursor_item", &SyncOasisState::cursor_item),
                      member("cursor_contents", &SyncOasisState::cursor_contents),
                      member("scribed_waveforms", &SyncOasisState::scribed_waveforms)};
  }
  friend bool operator==(const SyncOasisState&, const SyncOasisState&) = default;
};

// [SECTION] Kinds 24-56

struct PalRequest {
  static constexpr std::string_view tag = "pal_request";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &PalRequest::target_alias)}; }
  friend bool operator==(const PalRequest&, const PalRequest&) = default;
};

struct PalAccept {
  static constexpr std::string_view tag = "pal_accept";
  // Optional, unlike the alias in PalRequest and PalRemove, so an answer can be sent without
  // naming anyone. Use none for that; an empty string would be written as "".
  std::optional<std::string> target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &PalAccept::target_alias)}; }
  friend bool operator==(const PalAccept&, const PalAccept&) = default;
};

struct PalDecline {
  static constexpr std::string_view tag = "pal_decline";
  std::optional<std::string> target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &PalDecline::target_alias)}; }
  friend bool operator==(const PalDecline&, const PalDecline&) = default;
};

struct PalRemove {
  static constexpr std::string_view tag = "pal_remove";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &PalRemove::target_alias)}; }
  friend bool operator==(const PalRemove&, const PalRemove&) = default;
};

struct PalListRequest {
  static constexpr std::string_view tag = "pal_list_request";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const PalListRequest&, const PalListRequest&) = default;
};

struct ScribeWaveformItem {
  static constexpr std::string_view tag = "scribe_waveform_item";
  std::string id_key;
  u64 bag_slot = 0;
  // None becomes null and stays distinct from position 0. Setting 0 to mean "no sub slot" would
  // send a different message.
  std::optional<u64> sub_slot;
  static constexpr auto members() {
    return std::tuple{member("id_key", &ScribeWaveformItem::id_key), member("bag_slot", &ScribeWaveformItem::bag_slot),
                      member("sub_slot", &ScribeWaveformItem::sub_slot)};
  }
  friend bool operator==(const ScribeWaveformItem&, const ScribeWaveformItem&) = default;
};

struct SelectCharacter {
  static constexpr std::string_view tag = "select_character";
  std::string char_id;
  static constexpr auto members() { return std::tuple{member("char_id", &SelectCharacter::char_id)}; }
  friend bool operator==(const SelectCharacter&, const SelectCharacter&) = default;
};

struct RequestMerchantStock {
  static constexpr std::string_view tag = "request_merchant_stock";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const RequestMerchantStock&, const RequestMerchantStock&) = default;
};

struct MerchantBuy {
  static constexpr std::string_view tag = "merchant_buy";
  std::string id_key;
  // Always written, also when false, so the text states the choice for every purchase.
  bool is_dynamic = false;
  static constexpr auto members() {
    return std::tuple{member("id_key", &MerchantBuy::id_key), member("is_dynamic", &MerchantBuy::is_dynamic)};
  }
  friend bool operator==(const MerchantBuy&, const MerchantBuy&) = default;
};

struct MerchantSell {
  static constexpr std::string_view tag = "merchant_sell";
  std::string id_key;
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  // Starts at 0 and is written as it stands, so the sender has to set the number to sell; the
  // encoder does not treat 0 as "all" or as 1.
  u32 count = 0;
  static constexpr auto members() {
    return std::tuple{member("id_key", &MerchantSell::id_key), member("bag_slot", &MerchantSell::bag_slot),
                      member("sub_slot", &MerchantSell::sub_slot), member("count", &MerchantSell::count)};
  }
  friend bool operator==(const MerchantSell&, const MerchantSell&) = default;
};

// Names only places and not the item, while ScribeWaveformItem and MerchantSell send id_key along
// with the same pair of slots.
struct UseBandage {
  static constexpr std::string_view tag = "use_bandage";
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  static constexpr auto members() {
    return std::tuple{member("bag_slot", &UseBandage::bag_slot), member("sub_slot", &UseBandage::sub_slot)};
  }
  friend bool operator==(const UseBandage&, const UseBandage&) = default;
};

struct OpenCorpse {
  static constexpr std::string_view tag = "open_corpse";
  u64 corpse_id = 0;
  static constexpr auto members() { return std::tuple{member("corpse_id", &OpenCorpse::corpse_id)}; }
  friend bool operator==(const OpenCorpse&, const OpenCorpse&) = default;
};

struct LootCorpseItem {
  static constexpr std::string_view tag = "loot_corpse_item";
  u64 corpse_id = 0;
  // A u64 index beside a u64 id: the two have the same type, so swapping them in a positional
  // initialiser goes unnoticed by the compiler.
  u64 slot_idx = 0;
  bool auto_slot = false;
  static constexpr auto members() {
    return std::tuple{member("corpse_id", &LootCorpseItem::corpse_id), member("slot_idx", &LootCorpseItem::slot_idx),
                      member("auto_slot", &LootCorpseItem::auto_slot)};
  }
  friend bool operator==(const LootCorpseItem&, const LootCorpseItem&) = default;
};

struct LootAllCorpse {
  static constexpr std::string_view tag = "loot_all_corpse";
  u64 corpse_id = 0;
  static constexpr auto members() { return std::tuple{member("corpse_id", &LootAllCorpse::corpse_id)}; }
  friend bool operator==(const LootAllCorpse&, const LootAllCorpse&) = default;
};

struct CloseCorpse {
  static constexpr std::string_view tag = "close_corpse";
  u64 corpse_id = 0;
  static constexpr auto members() { return std::tuple{member("corpse_id", &CloseCorpse::corpse_id)}; }
  friend bool operator==(const CloseCorpse&, const CloseCorpse&) = default;
};

struct SummonCorpse {
  static constexpr std::string_view tag = "summon_corpse";
  // The only corpse id in these messages, apart from the one in UseAbility, that may be absent;
  // the other corpse kinds need a definite one, whose default 0 is sent as a number.
  std::optional<u64> corpse_id;
  static constexpr auto members() { return std::tuple{member("corpse_id", &SummonCorpse::corpse_id)}; }
  friend bool operator==(const SummonCorpse&, const SummonCorpse&) = default;
};

struct ConsentCorpse {
  static constexpr std::string_view tag = "consent_corpse";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &ConsentCorpse::target_alias)}; }
  friend bool operator==(const ConsentCorpse&, const ConsentCorpse&) = default;
};

struct DenyCorpse {
  static constexpr std::string_view tag = "deny_corpse";
  std::string target_alias;
  static constexpr auto members() { return std::tuple{member("target_alias", &DenyCorpse::target_alias)}; }
  friend bool operator==(const DenyCorpse&, const DenyCorpse&) = default;
};

struct RequestPlayed {
  static constexpr std::string_view tag = "request_played";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const RequestPlayed&, const RequestPlayed&) = default;
};

// One kind covers both answers through the flag, where the party and pal answers use two kinds
// each. The flag starts false, so accepting takes an explicit assignment.
struct RespondResurrection {
  static constexpr std::string_view tag = "respond_resurrection";
  u64 corpse_id = 0;
  bool accept = false;
  static constexpr auto members() {
    return std::tuple{member("corpse_id", &RespondResurrection::corpse_id),
                      member("accept", &RespondResurrection::accept)};
  }
  friend bool operator==(const RespondResurrection&, const RespondResurrection&) = default;
};

struct TradeInitiate {
  static constexpr std::string_view tag = "trade_initiate";
  std::string target_alias;
  // Only a flag: the item itself is not part of this message, nor is its count.
  bool offer_cursor_item = false;
  static constexpr auto members() {
    return std::tuple{member("target_alias", &TradeInitiate::target_alias),
                      member("offer_cursor_item", &TradeInitiate::offer_cursor_item)};
  }
  friend bool operator==(const TradeInitiate&, const TradeInitiate&) = default;
};

// Sends id_key and count as two separate keys, not in the ["id",count] form that SyncOasisState
// uses for its cursor_item. Only the entries in contents take that array form.
struct DropCursorItem {
  static constexpr std::string_view tag = "drop_cursor_item";
  std::string id_key;
  u32 count = 0;
  std::vector<std::optional<ItemStack>> contents;
  static constexpr auto members() {
    return std::tuple{member("id_key", &DropCursorItem::id_key), member("count", &DropCursorItem::count),
                      member("contents", &DropCursorItem::contents)};
  }
  friend bool operator==(const DropCursorItem&, const DropCursorItem&) = default;
};

struct PickupGroundItem {
  static constexpr std::string_view tag = "pickup_ground_item";
  u64 ground_id = 0;
  static constexpr auto members() { return std::tuple{member("ground_id", &PickupGroundItem::ground_id)}; }
  friend bool operator==(const PickupGroundItem&, const PickupGroundItem&) = default;
};

struct TradeSetItem {
  static constexpr std::string_view tag = "trade_set_item";
  u64 trade_slot = 0;
  // trade_slot and bag_slot are different index spaces with the same type, so a mix-up compiles.
  // TradeRemoveItem needs the first one only.
  u64 bag_slot = 0;
  std::optional<u64> sub_slot;
  static constexpr auto members() {
    return std::tuple{member("trade_slot", &TradeSetItem::trade_slot), member("bag_slot", &TradeSetItem::bag_slot),
                      member("sub_slot", &TradeSetItem::sub_slot)};
  }
  friend bool operator==(const TradeSetItem&, const TradeSetItem&) = default;
};

struct TradeRemoveItem {
  static constexpr std::string_view tag = "trade_remove_item";
  u64 trade_slot = 0;
  static constexpr auto members() { return std::tuple{member("trade_slot", &TradeRemoveItem::trade_slot)}; }
  friend bool operator==(const TradeRemoveItem&, const TradeRemoveItem&) = default;
};

// One amount per coin denomination, largest first.
struct TradeSetCoins {
  static constexpr std::string_view tag = "trade_set_coins";
  // Zero amounts are written too: vepp = 2 and vecp = 5 give "vepp":2,"vegp":0,"vesp":0,"vecp":5,
  // so each message states all four amounts and not a change. The type is signed and the sign is
  // kept as given; range checks belong to the caller.
  i64 vepp = 0;
  i64 vegp = 0;
  i64 vesp = 0;
  i64 vecp = 0;
  static constexpr auto members() {
    return std::tuple{member("vepp", &TradeSetCoins::vepp), member("vegp", &TradeSetCoins::vegp),
                      member("vesp", &TradeSetCoins::vesp), member("vecp", &TradeSetCoins::vecp)};
  }
  friend bool operator==(const TradeSetCoins&, const TradeSetCoins&) = default;
};

struct TradeSetAccepted {
  static constexpr std::string_view tag = "trade_set_accepted";
  // Holds the wanted state and not a flip, so withdrawing acceptance is the same kind with false.
  bool accepted = false;
  static constexpr auto members() { return std::tuple{member("accepted", &TradeSetAccepted::accepted)}; }
  friend bool operator==(const TradeSetAccepted&, const TradeSetAccepted&) = default;
};

struct TradeCancel {
  static constexpr std::string_view tag = "trade_cancel";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const TradeCancel&, const TradeCancel&) = default;
};

struct SetArenaState {
  static constexpr std::string_view tag = "set_arena_state";
  bool in_arena = false;
  static constexpr auto members() { return std::tuple{member("in_arena", &SetArenaState::in_arena)}; }
  friend bool operator==(const SetArenaState&, const SetArenaState&) = default;
};

struct RequestArenaWrits {
  static constexpr std::string_view tag = "request_arena_writs";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const RequestArenaWrits&, const RequestArenaWrits&) = default;
};

struct ClaimArenaWrits {
  static constexpr std::string_view tag = "claim_arena_writs";
  // An unset track is not left out: it holds the enum's zero value and goes out as the text
  // wire_name gives for it.
  ArenaFaction track{};
  static constexpr auto members() { return std::tuple{member("track", &ClaimArenaWrits::track)}; }
  friend bool operator==(const ClaimArenaWrits&, const ClaimArenaWrits&) = default;
};

struct CampLogout {
  static constexpr std::string_view tag = "camp_logout";
  static constexpr auto members() { return std::tuple{}; }
  friend bool operator==(const CampLogout&, const CampLogout&) = default;
};

// Keepalive and latency probe; `client_ts_us` is the sender's wall clock.
struct Ping {
  static constexpr std::string_view tag = "ping";
  // The encoder neither counts nor reads a clock. Both values stay 0 unless the caller fills them
  // for each ping.
  u32 seq = 0;
  u64 client_ts_us = 0;
  static constexpr auto members() {
    return std::tuple{member("seq", &Ping::seq), member("client_ts_us", &Ping::client_ts_us)};
  }
  friend bool operator==(const Ping&, const Ping&) = default;
};

}  // namespace client_msg

// [SECTION] ClientWsMsg

using ClientWsMsg = std::variant<
    client_msg::Chat, client_msg::GroupChat, client_msg::RegisterDmKey, client_msg::RequestDmKey,
    client_msg::EncryptedTell, client_msg::Move, client_msg::AttackMob, client_msg::SelectClass,
    client_msg::UseAbility, client_msg::CancelCast, client_msg::CancelCastDuck, client_msg::RecordFishingCast,
    client_msg::ToggleAfk, client_msg::MountSkiff, client_msg::DismountSkiff, client_msg::PartyInvite,
    client_msg::PartyAccept, client_msg::PartyDecline, client_msg::PartyLeave, client_msg::PartyDisband,
    client_msg::Who, client_msg::Inspect, client_msg::UpdateProfile, client_msg::SyncOasisState,
    client_msg::PalRequest, client_msg::PalAccept, client_msg::PalDecline, client_msg::PalRemove,
    client_msg::PalListRequest, client_msg::ScribeWaveformItem, client_msg::SelectCharacter,
    client_msg::RequestMerchantStock, client_msg::MerchantBuy, client_msg::MerchantSell, client_msg::UseBandage,
    client_msg::OpenCorpse, client_msg::LootCorpseItem, client_msg::LootAllCorpse, client_msg::CloseCorpse,
    client_msg::SummonCorpse, client_msg::ConsentCorpse, client_msg::DenyCorpse, client_msg::RequestPlayed,
    client_msg::RespondResurrection, client_msg::TradeInitiate, client_msg::DropCursorItem,
    client_msg::PickupGroundItem, client_msg::TradeSetItem, client_msg::TradeRemoveItem, client_msg::TradeSetCoins,
    client_msg::TradeSetAccepted, client_msg::TradeCancel, client_msg::SetArenaState, client_msg::RequestArenaWrits,
    client_msg::ClaimArenaWrits, client_msg::CampLogout, client_msg::Ping>;

// Adding a kind means raising this number, adding the struct to the variant and its tag to the
// table at the same position. The encoder itself needs no change unless a field has a type that no
// append_client_value overload takes.
inline constexpr std::size_t kClientWsMsgKinds = 57;

// The "type" texts in kind order.
inline constexpr std::array<std::string_view, kClientWsMsgKinds> kClientWsMsgTags = {
    "chat", "group_chat", "register_dm_key", "request_dm_key", "encrypted_tell", "move", "attack_mob",
    "select_class", "use_ability", "cancel_cast", "cancel_cast_duck", "record_fishing_cast", "toggle_afk",
    "mount_skiff", "dismount_skiff", "party_invite", "party_accept", "party_decline", "party_leave",
    "party_disband", "who", "inspect", "update_profile", "sync_oasis_state", "pal_request", "pal_accept",
    "pal_decline", "pal_remove", "pal_list_request", "scribe_waveform_item", "select_character",
    "request_merchant_stock", "merchant_buy", "merchant_sell", "use_bandage", "open_corpse", "loot_corpse_item",
    "loot_all_corpse", "close_corpse", "summon_corpse", "consent_corpse", "deny_corpse", "request_played",
    "respond_resurrection", "trade_initiate", "drop_cursor_item", "pickup_ground_item", "trade_set_item",
    "trade_remove_item", "trade_set_coins", "trade_set_accepted", "trade_cancel", "set_arena_state",
    "request_arena_writs", "claim_arena_writs", "camp_logout", "ping"};

// Guards the count before the tags are compared. With too many alternatives the next assert would
// look only at the first 57 and miss the rest.
static_assert(std::variant_size_v<ClientWsMsg> == kClientWsMsgKinds);
// Expands to one comparison per index, 0 to 56, joined by &&; index 5, for example, checks
// Move::tag against "move". A tag missing at the end of the table leaves an empty string_view
// there, which matches no tag, so that fails here as well.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return ((std::variant_alternative_t<I, ClientWsMsg>::tag == kClientWsMsgTags[I]) && ...);
}(std::make_index_sequence<kClientWsMsgKinds>{}), "ClientWsMsg alternatives must follow the tag table");

// The compact JSON text of one frame. Never fails: NaN and infinities are
// written as null (senders keep their floats finite).
std::string encode_client_ws_msg(const ClientWsMsg& msg);

// Appends one member value as the encoder writes it (exposed for the
// account requests and tests).
void append_client_value(std::string& out, const std::string& v);
// A string literal passed directly would land here and not in the std::string overload, because
// pointer to bool is a standard conversion and ranks higher. Pass text as std::string.
void append_client_value(std::string& out, bool v);
// Written as a number, so the value 7 gives 7 and not a character.
void append_client_value(std::string& out, u8 v);
void append_client_value(std::string& out, u32 v);
void append_client_value(std::string& out, u64 v);
// The signed overloads go through the signed writer to keep the minus sign; sending them through
// the u64 one would turn -1 into a huge number.
void append_client_value(std::string& out, i32 v);
void append_client_value(std::string& out, i64 v);
void append_client_value(std::string& out, f32 v);
void append_client_value(std::string& out, const JsonValue& v);
// Gives a JSON array in which position carries the meaning: the id first, then the count, as in
// ["rope",3].
void append_client_value(std::string& out, const ItemStack& v);
void append_client_value(std::string& out, AbilityId v);
void append_client_value(std::string& out, ArenaFaction v);
// The object writer has already put the key down when this runs, so something must follow it;
// writing nothing for none would break the JSON. The overloads above have to stay declared before
// this template: types such as f32 and std::string bring no talvo namespace into the lookup, so
// later ones would not be found.
template <class T>
void append_client_value(std::string& out, const std::optional<T>& v) {
  if (v) append_client_value(out, *v);
  else out += "null";
}
// Stands after the optional template so that elements which are themselves optional, as in
// cursor_contents, find their overload. An empty vector gives [].
template <class T>
void append_client_value(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The comma goes before every element but the first, since JSON allows none after the last.
    // For none followed by ("rope",2) the steps are null, then the comma, then ["rope",2].
    if (i != 0) out += ',';
    append_client_value(out, v[i]);
  }
  out += ']';
}

}  // namespace talvo
