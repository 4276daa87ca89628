#include "client/accounts/client_settings.hpp"

#include <algorithm>

#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "client/platform/data_dir.hpp"

namespace talvo {

std::filesystem::path settings_path() { return resolve_data_dir() / "settings.json"; }

Result<ClientSettings> parse_client_settings(std::string_view text) {
  auto decoded = decode_json_text<ClientSettings>(text);
  if (!decoded) return std::unexpected(decoded.error().to_error());
  ClientSettings s = std::move(*decoded);
  s.unknown_keys = unknown_record_members<ClientSettings>(text);
  s.chat_history_limit = std::clamp(s.chat_history_limit, kChatHistoryMin, kChatHistoryMax);
  s.master_volume_pct = std::min(s.master_volume_pct, kVolumePctMax);
  s.ambient_skiff_volume_pct = std::min(s.ambient_skiff_volume_pct, kVolumePctMax);
  s.combat_sfx_volume_pct = std::min(s.combat_sfx_volume_pct, kVolumePctMax);
  return s;
}

ClientSettings load_client_settings(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes || !is_valid_utf8(*bytes)) return ClientSettings{};
  auto parsed = parse_client_settings(*bytes);
  return parsed ? std::move(*parsed) : ClientSettings{};
}

std::string client_settings_json(const ClientSettings& settings) {
  return json_record_pretty_text(settings, settings.unknown_keys);
}

Result<void> save_settings_at(const ClientSettings& settings, const std::filesystem::path& path) {
  return write_file_atomic(path, client_settings_json(settings), FileAccess::Shared);
}

void save_settings(const ClientSettings& settings) { (void)save_settings_at(settings, settings_path()); }

}  // namespace talvo
