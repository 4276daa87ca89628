#pragma once
// The operator's privacy mode: shown by name, hidden behind "anon", or shown
// under a ghost alias. Texts from files and the relay are turned into the
// enum where they are read; the rest of the client compares enum values.
#include <array>
#include <string>
#include <string_view>

#include "base/json_decode.hpp"
#include "base/json_record_write.hpp"
#include "base/types.hpp"

namespace talvo {

enum class PrivacyMode : u8 { Public, Anon, Ghost };

// The words stored in identity.json and sent to the relay, by enum value.
inline constexpr std::array<std::string_view, 3> kPrivacyModeNames = {"public", "anon", "ghost"};

constexpr std::string_view privacy_mode_name(PrivacyMode mode) { return kPrivacyModeNames[static_cast<u8>(mode)]; }

// The privacy mode of an identity that names none.
constexpr PrivacyMode default_privacy_mode() { return PrivacyMode::Public; }

// For stored files and account answers: trimmed, ASCII letters lower-cased,
// then "anon", "unlisted", "anonymous" -> Anon; "ghost" -> Ghost; anything
// else (the empty text included) -> Public.
PrivacyMode normalize_privacy_mode(std::string_view text);

// For a privacy text taken as it was sent (not normalised): the operator is
// public only when the text is exactly "public" and a ghost only when it is
// exactly "ghost", ASCII case ignored and nothing trimmed; every other text
// keeps the operator unlisted.
PrivacyMode privacy_mode_from_text(std::string_view text);

// In JSON a privacy mode is a string (null refused), normalised when read
// and written by its name.
template <>
struct JsonDecode<PrivacyMode> {
  static DecodeResult<PrivacyMode> read(BufferedValue v, const FieldOpts&) {
    auto text = content_to_string(v);
    if (!text) return std::unexpected(std::move(text).error());
    return normalize_privacy_mode(*text);
  }
};

template <>
struct JsonEncode<PrivacyMode> {
  static void write(std::string& out, PrivacyMode v, int) { append_json_string(out, privacy_mode_name(v)); }
};

}  // namespace talvo
