/*
 * Turns JSON text into settings one value at a time, so a bad value costs only its own field, and
 * writes the record back whole. parse_client_settings hands each member or element to
 * take_value_at, which picks the field by its position in the JsonRecord table. load_settings_file
 * adds the file handling around it: read, check, set aside on trouble, and only then write, since
 * writing first would overwrite the file to be kept.
 */
#include "client/accounts/client_settings.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/file_io.hpp"
#include "base/json_reader.hpp"
#include "base/store_file.hpp"
#include "base/unicode.hpp"
#include "client/platform/data_dir.hpp"

namespace talvo {

std::filesystem::path settings_path() { return resolve_data_dir() / "settings.json"; }

namespace {

using SettingsFields = decltype(JsonRecord<ClientSettings>::fields);
// Doubles as the position match_record_key gives for a key outside the table.
constexpr std::size_t kSettingsFieldCount = std::tuple_size_v<SettingsFields>;

// One value into its field; none, or a bad value, gives the field's default.
template <std::size_t I>
bool take_value(ClientSettings& out, std::optional<BufferedValue> v) {
  constexpr const auto& f = std::get<I>(JsonRecord<ClientSettings>::fields);
  using M = typename std::remove_cvref_t<decltype(f)>::Member;
  if (v) {
    if (DecodeResult<M> r = JsonDecode<M>::read(*v, FieldOpts{f.int_name})) {
      out.*(f.member) = std::move(*r);
      return true;
    }
  }
  // The default is copied in again rather than left in place, since a key given twice has already
  // stored its first value here.
  out.*(f.member) = ClientSettings{}.*(f.member);
  return false;
}

template <std::size_t... I>
bool take_value_at(ClientSettings& out, std::size_t pos, std::optional<BufferedValue> v, std::index_sequence<I...>) {
  bool ok = false;
  (void)((pos == I && (ok = take_value<I>(out, v), true)) || ...);
  return ok;
}

bool take_value_at(ClientSettings& out, std::size_t pos, std::optional<BufferedValue> v) {
  return take_value_at(out, pos, v, std::make_index_sequence<kSettingsFieldCount>{});
}

std::string field_key(std::size_t pos) { return std::string(json_detail::main_keys<ClientSettings>[pos]); }

}  // namespace

Result<ParsedSettings> parse_client_settings(std::string_view text) {
  BufferedDoc doc;
  DecodeResult<BufferedValue> root = parse_json(text, doc);
  if (!root) return std::unexpected(root.error().to_error());
  ParsedSettings out;
  ClientSettings& s = out.settings;
  if (root->kind() == JsonKind::Object) {
    std::array<bool, kSettingsFieldCount> seen{};
    for (u32 i = 0; i < root->size(); ++i) {
      const u32 pos = match_record_key<ClientSettings>(root->key(i));
      if (pos == kSettingsFieldCount) continue;
      // With master_volume_pct given as 20 and then 30, the second pass puts back the default 75
      // and names the key.
      if (std::exchange(seen[pos], true)) {
        // Which of the two was meant is unknown: neither is taken.
        take_value_at(s, pos, std::nullopt);
        out.bad_values.push_back(field_key(pos));
        continue;
      }
      if (!take_value_at(s, pos, root->value(i))) out.bad_values.push_back(field_key(pos));
    }
    s.unknown_keys = unknown_record_members<ClientSettings>(text);
  } else if (root->kind() == JsonKind::Array) {
    // An array is read by position in table order: [600, false] sets the first two fields and
    // leaves the other five at their defaults, unreported.
    for (u32 i = 0; i < root->size(); ++i) {
      if (i >= kSettingsFieldCount) {
        out.bad_values.push_back(fmt::format("element {}", i + 1));
      } else if (!take_value_at(s, i, root->element(i))) {
        out.bad_values.push_back(field_key(i));
      }
    }
  } else {
    return make_error(fmt::format("{} where the settings belong", root->describe()));
  }
  // Numbers that decode but exceed the limits are pulled in without being listed as bad: a history
  // limit of 100 becomes 500, 9000 becomes 2000, and a volume of 120 becomes 100.
  s.chat_history_limit = std::clamp(s.chat_history_limit, kChatHistoryMin, kChatHistoryMax);
  s.master_volume_pct = std::min(s.master_volume_pct, kVolumePctMax);
  s.ambient_skiff_volume_pct = std::min(s.ambient_skiff_volume_pct, kVolumePctMax);
  s.combat_sfx_volume_pct = std::min(s.combat_sfx_volume_pct, kVolumePctMax);
  return out;
}

LoadedSettings load_settings_file(const std::filesystem::path& path, i64 unix_secs) {
  LoadedSettings out;
  StoreFileRead read = read_store_file(path, unix_secs);
  if (read.state == StoreFileState::Read) {
    Result<ParsedSettings> parsed =
        is_valid_utf8(read.bytes) ? parse_client_settings(read.bytes) : Result<ParsedSettings>(make_error("not UTF-8"));
    // Nothing was refused, so the file is neither moved nor rewritten and the notice stays empty.
    if (parsed && parsed->bad_values.empty()) {
      out.settings = std::move(parsed->settings);
      return out;
    }
    std::string problem = parsed ? fmt::format("bad value for {}", fmt::join(parsed->bad_values, ", "))
                                 : parsed.error().root_cause();
    if (parsed) out.settings = std::move(parsed->settings);
    // The state after the move replaces Read, and decides below whether the path may be written.
    read = set_store_file_aside(path, unix_secs, std::move(problem));
  }
  out.notice = store_file_notice(read, path);
  // What was readable lives on in a fresh file; a held file is not written.
  if (read.state == StoreFileState::SetAside) (void)save_settings_at(out.settings, path);
  return out;
}

ClientSettings load_client_settings(const std::filesystem::path& path) {
  return load_settings_file(path, store_file_now()).settings;
}

std::string client_settings_json(const ClientSettings& settings) {
  return json_record_pretty_text(settings, settings.unknown_keys);
}

Result<void> save_settings_at(const ClientSettings& settings, const std::filesystem::path& path) {
  return write_file_atomic(path, client_settings_json(settings), FileAccess::Shared);
}

void save_settings(const ClientSettings& settings) { (void)save_settings_at(settings, settings_path()); }

}  // namespace talvo
