/*
 * Stores the macro buttons as one JSON file per profile key and reads them back. A raw name is
 * reduced to a key and the key gives the path. Loading decodes the file and lays its buttons over
 * the class's default layout; a file that does not decode is set aside and reported, and the
 * defaults are used. Saving writes all the slots through the same record tables that loading reads
 * with.
 */
#include "client/macros/macro_profile.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/store_file.hpp"
#include "base/json_decode.hpp"
#include "base/json_record_write.hpp"
#include "base/unicode.hpp"

namespace talvo {

// Works on bytes, so characters outside ASCII vanish, and "A.b" and "ab" share the key "ab". With
// no dots or slashes left, the key cannot lead out of the macros folder. A name with nothing to
// keep gives an empty key, for which macro_profile_path returns no path.
std::string sanitize_profile_key(std::string_view raw) {
  std::string key;
  for (char c : trim_white_space(raw)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) continue;
    key.push_back(ascii_lower(c));
    if (key.size() == MACRO_PROFILE_KEY_CHARS) break;
  }
  return key;
}

std::optional<std::filesystem::path> macro_profile_path(const std::filesystem::path& data_dir,
                                                        std::string_view profile_key) {
  if (profile_key.empty()) return std::nullopt;
  return data_dir / "macros" / fmt::format("hotbuttons_{}.json", profile_key);
}

// [SECTION] The stored records
//
// One button as stored, and the whole file; one field table each for both
// reading and writing, so failures read as every other record's do.

using MacroLines = std::array<std::string, MACRO_LINES>;

// The field order differs from MacroButton, which has the lines before the colour; the positional
// initialisers that convert between the two depend on both orders.
struct MacroButtonDef {
  std::string label;
  u8 color_idx = 0;
  MacroLines lines;
};

struct PersistedMacroProfile {
  std::vector<MacroButtonDef> slots;
};

template <>
struct JsonRecord<MacroButtonDef> {
  using B = MacroButtonDef;
  static constexpr std::string_view name = "struct MacroButtonDef";
  static constexpr auto fields = std::tuple{
      field("label", &B::label),
      field("color_idx", &B::color_idx),
      field("lines", &B::lines),
  };
};

template <>
struct JsonRecord<PersistedMacroProfile> {
  static constexpr std::string_view name = "struct PersistedMacroProfile";
  static constexpr auto fields = std::tuple{field("slots", &PersistedMacroProfile::slots)};
};

// Exactly five lines: fewer or more is a fault of the whole file.
template <>
struct JsonDecode<MacroLines> {
  static constexpr std::string_view expected = "an array of length 5";
  static DecodeResult<MacroLines> read(BufferedValue v, const FieldOpts& o) {
    if (v.kind() != JsonKind::Array) return std::unexpected(invalid_type(v.describe(), expected));
    MacroLines lines;
    for (u32 i = 0; i < MACRO_LINES; ++i) {
      // Running out at index i means i lines were found, so a button with three lines reports
      // length 3.
      if (i >= v.size()) return std::unexpected(invalid_length(i, expected));
      if (auto r = decode_into(lines[i], v.element(i), o); !r) return std::unexpected(std::move(r).error());
    }
    // Tested after the first five elements are read, so a wrong type among those is reported
    // before the excess length.
    if (v.size() > MACRO_LINES) return std::unexpected(invalid_length(v.size(), elements_in_sequence_text(MACRO_LINES)));
    return lines;
  }
};

template <>
struct JsonEncode<MacroLines> {
  static void write(std::string& out, const MacroLines& lines, int indent) {
    JsonEncode<std::vector<std::string>>::write(out, std::vector<std::string>(lines.begin(), lines.end()), indent);
  }
};

// Empty buttons are written as well. Left out, a cleared slot would shift the later ones or get
// its class preset back on the next load.
std::string write_macro_profile(const MacroSlots& slots) {
  PersistedMacroProfile profile;
  profile.slots.reserve(slots.size());
  for (const MacroButton& b : slots) profile.slots.push_back({b.label, b.color_idx, b.lines});
  return json_record_pretty_text(profile);
}

// One bad button fails the whole text. The number of buttons is not checked here, as the merge
// copes with any count. Labels are normalised again because the file may hold text that never
// passed the label rule; the lines are taken as stored.
Result<std::vector<MacroButton>> read_macro_profile(std::string_view text) {
  DecodeResult<PersistedMacroProfile> decoded = decode_json_text<PersistedMacroProfile>(text);
  if (!decoded) return std::unexpected(decoded.error().to_error());
  std::vector<MacroButton> out;
  out.reserve(decoded->slots.size());
  for (MacroButtonDef& d : decoded->slots) out.push_back({normalize_macro_label(d.label), std::move(d.lines), d.color_idx});
  return out;
}

// Slots go by position: with two stored buttons, slots 3 to 8 keep the class defaults, and buttons
// past the eighth are ignored. A stored empty button still replaces a default.
MacroSlots merge_stored_profile(const std::vector<MacroButton>& stored, ClassId class_id) {
  MacroSlots slots = default_macro_profile(class_id);
  for (std::size_t i = 0; i < stored.size() && i < slots.size(); ++i) slots[i] = stored[i];
  return slots;
}

LoadedProfile load_profile_file(const std::optional<std::filesystem::path>& path, ClassId class_id, i64 unix_secs) {
  // This is the full result when there is no path or no file yet: the class defaults and no
  // notice.
  LoadedProfile out{default_macro_profile(class_id), ProfileLoad::Missing, std::nullopt};
  if (!path) return out;
  StoreFileRead read = read_store_file(*path, unix_secs);
  if (read.state == StoreFileState::Missing) return out;
  if (read.state == StoreFileState::Read) {
    Result<std::vector<MacroButton>> stored = read_macro_profile(read.bytes);
    if (stored) {
      out.slots = merge_stored_profile(*stored, class_id);
      out.outcome = ProfileLoad::Loaded;
      return out;
    }
    // Keep the operator's buttons for a look: the next save must not replace them.
    read = set_store_file_aside(*path, unix_secs, stored.error().root_cause());
  }
  out.outcome = read.state == StoreFileState::SetAside ? ProfileLoad::MovedAside : ProfileLoad::Unreadable;
  out.notice = store_file_notice(read, *path);
  return out;
}

Result<void> save_profile_file(const std::filesystem::path& path, const MacroSlots& slots) {
  return write_file_atomic(path, write_macro_profile(slots), FileAccess::Shared);
}

}  // namespace talvo
