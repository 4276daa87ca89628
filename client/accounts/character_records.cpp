#include "client/accounts/character_records.hpp"

#include <optional>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "client/accounts/relay_endpoint.hpp"

namespace talvo {
namespace {

// The relay's error body; only an object with a string "error" counts.
struct RelayApiErrorBody {
  std::optional<std::string> error;
};

}  // namespace

template <>
struct JsonRecord<RelayApiErrorBody> {
  static constexpr std::string_view name = "struct RelayApiErrorBody";
  static constexpr auto fields = std::tuple{field("error", &RelayApiErrorBody::error, Presence::Optional)};
};

std::string characters_url(std::string_view relay_base) {
  return normalize_base_url(relay_base) + std::string(kCharactersPath);
}

std::string character_delete_url(std::string_view relay_base, std::string_view char_id) {
  // Unreserved characters stay; everything else, "/" and "%" included, is
  // escaped so the id can never leave its path segment.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = characters_url(relay_base);
  url += '/';
  for (const char ch : char_id) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xf];
    }
  }
  return url;
}

std::string create_character_body(std::string_view alias, std::string_view class_id) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("alias", alias);
  w.string_field("class_id", class_id);
  w.close();
  return out;
}

std::string delete_character_body(std::string_view confirm_alias) {
  std::string out;
  JsonObjectWriter w(out);
  w.string_field("confirm_alias", confirm_alias);
  w.close();
  return out;
}

std::string json_error_message(std::string_view body, u16 status) {
  // The record engine also reads an array form; an error body must be an object.
  const auto first = body.find_first_not_of(" \t\n\r");
  if (first != std::string_view::npos && body[first] == '{') {
    auto decoded = decode_json_text<RelayApiErrorBody>(body);
    if (decoded && decoded->error) return std::move(*decoded->error);
  }
  return fmt::format("Request failed (HTTP {})", status);
}

}  // namespace talvo
