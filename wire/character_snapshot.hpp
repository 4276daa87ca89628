#pragma once
// The stored state of the player's current character as the relay sends it
// on connecting. The three JSON-value fields are kept as trees and not
// looked into here; null is a valid value for each of them.
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/item_shapes.hpp"

namespace talvo {

struct OasisStateSnapshot {
  i32 level = 0;
  i64 xp = 0;
  i32 fishing_skill = 0;
  i64 vepp_balance = 0;
  i64 coin_cp = 0;
  std::optional<std::string> char_id{};
  JsonValue equipped_json;
  JsonValue bags_json;
  f32 last_x = 0.0f;
  std::optional<f32> pos_y{};
  f32 last_z = 0.0f;
  f32 yaw = 0.0f;
  std::optional<i32> hp{};
  std::optional<std::string> class_id{};
  JsonValue skills_json;  // null when absent
  i32 veskar_empire_faction = 0;
  std::optional<ItemStack> cursor_item{};
  ItemContents cursor_contents;
  u64 played_seconds = 0;
  i64 created_at_unix = 0;
  std::vector<std::string> scribed_waveforms;

  friend bool operator==(const OasisStateSnapshot&, const OasisStateSnapshot&) = default;
};

template <>
struct JsonRecord<OasisStateSnapshot> {
  using R = OasisStateSnapshot;
  static constexpr std::string_view name = "struct OasisStateSnapshot";
  static constexpr auto fields = std::tuple{
      field("level", &R::level),
      field("xp", &R::xp),
      field("fishing_skill", &R::fishing_skill),
      field("vepp_balance", &R::vepp_balance),
      field("coin_cp", &R::coin_cp, Presence::Default),
      field("char_id", &R::char_id, Presence::Optional),
      field("equipped_json", &R::equipped_json),
      field("bags_json", &R::bags_json),
      field("last_x", &R::last_x),
      field("pos_y", &R::pos_y, Presence::Optional),
      field("last_z", &R::last_z),
      field("yaw", &R::yaw, Presence::Default),
      field("hp", &R::hp, Presence::Optional),
      field("class_id", &R::class_id, Presence::Optional),
      field("skills_json", &R::skills_json, Presence::Default),
      field("veskar_empire_faction", &R::veskar_empire_faction, Presence::Default),
      field("cursor_item", &R::cursor_item, Presence::Optional),
      field("cursor_contents", &R::cursor_contents, Presence::Default),
      field("played_seconds", &R::played_seconds, Presence::Default),
      field("created_at_unix", &R::created_at_unix, Presence::Default),
      field("scribed_waveforms", &R::scribed_waveforms, Presence::Default),
  };
};

// Decoded in character_snapshot.cpp; other files call the one instance.
extern template DecodeResult<OasisStateSnapshot> decode_record<OasisStateSnapshot>(BufferedValue);

inline DecodeResult<OasisStateSnapshot> decode_oasis_state_snapshot(BufferedValue v) {
  return decode_record<OasisStateSnapshot>(v);
}

}  // namespace talvo
