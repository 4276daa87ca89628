#pragma once
// settings.json: the operator's client settings, read once at start-up and
// written whole after every change.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json_decode.hpp"
#include "base/json_record_write.hpp"
#include "base/types.hpp"

namespace talvo {

struct ClientSettings {
  u64 chat_history_limit = 500;
  bool audio_enabled = true;
  u8 master_volume_pct = 75;
  u8 ambient_skiff_volume_pct = 70;
  u8 combat_sfx_volume_pct = 80;
  bool pal_link_pulse_enabled = true;
  std::vector<std::string> friends_watchlist;
  // Members of the file that the table below does not know: written back
  // after the seven keys.
  JsonMembers unknown_keys;

  friend bool operator==(const ClientSettings&, const ClientSettings&) = default;
};

template <>
struct JsonRecord<ClientSettings> {
  static constexpr std::string_view name = "struct ClientSettings";
  static constexpr auto fields = std::tuple{
      field("chat_history_limit", &ClientSettings::chat_history_limit, Presence::Default),
      field("audio_enabled", &ClientSettings::audio_enabled, Presence::Default),
      field("master_volume_pct", &ClientSettings::master_volume_pct, Presence::Default),
      field("ambient_skiff_volume_pct", &ClientSettings::ambient_skiff_volume_pct, Presence::Default),
      field("combat_sfx_volume_pct", &ClientSettings::combat_sfx_volume_pct, Presence::Default),
      field("pal_link_pulse_enabled", &ClientSettings::pal_link_pulse_enabled, Presence::Default),
      field("friends_watchlist", &ClientSettings::friends_watchlist, Presence::Default),
  };
};

inline constexpr u64 kChatHistoryMin = 500;
inline constexpr u64 kChatHistoryMax = 2000;
inline constexpr u8 kVolumePctMax = 100;

// Settings text read value by value, then clamped: a value of the wrong type
// or range (and a key given twice) keeps its default and is named in
// `bad_values`; keys the table does not know are kept. An error only when
// the text is not one JSON object or array.
struct ParsedSettings {
  ClientSettings settings;
  std::vector<std::string> bad_values;
};
Result<ParsedSettings> parse_client_settings(std::string_view text);

// What start-up read from settings.json, and the status line when the file
// could not be used as it is. A file that could not be read, was no settings
// record or held a bad value is set aside as settings.json.bad-<unix secs>
// before the readable values (defaults for the rest, unknown keys kept) are
// written back; one that cannot be set aside is left alone and the settings
// live in memory for the session.
struct LoadedSettings {
  ClientSettings settings;
  std::optional<std::string> notice;
};
LoadedSettings load_settings_file(const std::filesystem::path& path, i64 unix_secs);

// The settings of load_settings_file at the system clock's time.
ClientSettings load_client_settings(const std::filesystem::path& path);

// The pretty two-space text that save_settings writes: the seven keys in
// table order, then the unknown keys kept from the file.
std::string client_settings_json(const ClientSettings& settings);

// Writes settings.json in the data folder, atomically. A failure is dropped:
// the record in memory stays in effect.
void save_settings(const ClientSettings& settings);
Result<void> save_settings_at(const ClientSettings& settings, const std::filesystem::path& path);

std::filesystem::path settings_path();

}  // namespace talvo
