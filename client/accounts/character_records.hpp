#pragma once
// The relay's character API: the records of its answers, the request bodies
// and the text of a failed answer.
//
//   GET    /v1/characters              -> CharacterListResponse
//   POST   /v1/characters   {alias, class_id}  -> CharacterSlotSummary
//   DELETE /v1/characters/{char_id} {confirm_alias}
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_value.hpp"
#include "proto/class_json.hpp"

namespace talvo {

inline constexpr std::string_view kCharactersPath = "/v1/characters";

struct CharacterSlotSummary {
  std::string char_id;
  i16 slot_index = 0;
  std::string alias;
  ClassId class_id = ClassId::None;  // an unknown word reads as None
  i32 level = 0;
  std::string zone_label;
  JsonValue equipped_json;  // null when absent
  friend bool operator==(const CharacterSlotSummary&, const CharacterSlotSummary&) = default;
};

struct CharacterListResponse {
  std::vector<CharacterSlotSummary> characters;
};

template <>
struct JsonRecord<CharacterSlotSummary> {
  using C = CharacterSlotSummary;
  static constexpr std::string_view name = "struct CharacterSlotSummary";
  static constexpr auto fields = std::tuple{
      field("char_id", &C::char_id),       field("slot_index", &C::slot_index),
      field("alias", &C::alias),           field("class_id", &C::class_id),
      field("level", &C::level),           field("zone_label", &C::zone_label),
      field("equipped_json", &C::equipped_json, Presence::Default),
  };
};

template <>
struct JsonRecord<CharacterListResponse> {
  static constexpr std::string_view name = "struct CharacterListResponse";
  static constexpr auto fields = std::tuple{field("characters", &CharacterListResponse::characters)};
};

// The request URLs from a relay base URL (trimmed, trailing "/" removed
// here). The character id goes into the path percent-encoded as one segment.
std::string characters_url(std::string_view relay_base);
std::string character_delete_url(std::string_view relay_base, std::string_view char_id);

std::string create_character_body(std::string_view alias, std::string_view class_id);
std::string delete_character_body(std::string_view confirm_alias);

// The text for a failed character answer: the string "error" of a JSON object
// body, else "Request failed (HTTP {status})".
std::string json_error_message(std::string_view body, u16 status);

}  // namespace talvo
