#include "client/macros/macro_profile.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/store_file.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/unicode.hpp"

namespace talvo {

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

std::string write_macro_profile(const MacroSlots& slots) {
  std::string out = "{\n  \"slots\": [\n";
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const MacroButton& b = slots[s];
    out += "    {\n      \"label\": ";
    append_json_string(out, b.label);
    out += ",\n      \"color_idx\": ";
    append_json_u64(out, b.color_idx);
    out += ",\n      \"lines\": [\n";
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      out += "        ";
      append_json_string(out, b.lines[i]);
      out += i + 1 < b.lines.size() ? ",\n" : "\n";
    }
    out += "      ]\n    }";
    out += s + 1 < slots.size() ? ",\n" : "\n";
  }
  out += "  ]\n}";
  return out;
}

namespace {

Error profile_error(std::string what) { return Error(std::move(what)); }

Result<std::array<std::string, MACRO_LINES>> read_lines(BufferedValue v) {
  if (v.kind() != JsonKind::Array) return std::unexpected(profile_error("\"lines\" is not an array"));
  if (v.size() != MACRO_LINES)
    return std::unexpected(profile_error(fmt::format("\"lines\" holds {} entries, not 5", v.size())));
  std::array<std::string, MACRO_LINES> lines;
  for (u32 i = 0; i < v.size(); ++i) {
    if (v.element(i).kind() != JsonKind::Text) return std::unexpected(profile_error("a line is not a string"));
    lines[i] = std::string(v.element(i).text());
  }
  return lines;
}

Result<MacroButton> read_button(BufferedValue v) {
  std::optional<BufferedValue> label, colour, lines;
  if (v.kind() == JsonKind::Object) {
    for (u32 i = 0; i < v.size(); ++i) {
      const std::string_view key = v.key(i);
      std::optional<BufferedValue>* field = key == "label" ? &label
                                            : key == "color_idx" ? &colour
                                            : key == "lines" ? &lines
                                                              : nullptr;
      if (!field) continue;
      if (*field) return std::unexpected(profile_error(fmt::format("duplicate field `{}`", key)));
      *field = v.value(i);
    }
  } else if (v.kind() == JsonKind::Array) {
    if (v.size() != 3) return std::unexpected(profile_error("a slot array does not hold 3 values"));
    label = v.element(0);
    colour = v.element(1);
    lines = v.element(2);
  } else {
    return std::unexpected(profile_error("a slot is neither an object nor an array"));
  }
  if (!label || !colour || !lines) return std::unexpected(profile_error("a slot lacks label, color_idx or lines"));
  if (label->kind() != JsonKind::Text) return std::unexpected(profile_error("\"label\" is not a string"));
  if (colour->kind() != JsonKind::Unsigned || colour->as_unsigned() > 255)
    return std::unexpected(profile_error("\"color_idx\" is not an integer 0..255"));
  MacroButton b;
  b.label = normalize_macro_label(label->text());
  b.color_idx = static_cast<u8>(colour->as_unsigned());
  b.lines = TRY(read_lines(*lines));
  return b;
}

}  // namespace

Result<std::vector<MacroButton>> read_macro_profile(std::string_view text) {
  BufferedDoc doc;
  DecodeResult<BufferedValue> parsed = parse_json(text, doc);
  if (!parsed) return std::unexpected(profile_error("not valid JSON"));
  const BufferedValue root = *parsed;
  std::optional<BufferedValue> slots;
  if (root.kind() == JsonKind::Object) {
    for (u32 i = 0; i < root.size(); ++i) {
      if (root.key(i) != "slots") continue;
      if (slots) return std::unexpected(profile_error("duplicate field `slots`"));
      slots = root.value(i);
    }
    if (!slots) return std::unexpected(profile_error("missing field `slots`"));
  } else if (root.kind() == JsonKind::Array) {
    if (root.size() != 1) return std::unexpected(profile_error("the profile array does not hold 1 value"));
    slots = root.element(0);
  } else {
    return std::unexpected(profile_error("the profile is neither an object nor an array"));
  }
  if (slots->kind() != JsonKind::Array) return std::unexpected(profile_error("\"slots\" is not an array"));
  std::vector<MacroButton> out;
  out.reserve(slots->size());
  for (u32 i = 0; i < slots->size(); ++i) out.push_back(TRY(read_button(slots->element(i))));
  return out;
}

MacroSlots merge_stored_profile(const std::vector<MacroButton>& stored, ClassId class_id) {
  MacroSlots slots = default_macro_profile(class_id);
  for (std::size_t i = 0; i < stored.size() && i < slots.size(); ++i) slots[i] = stored[i];
  return slots;
}

LoadedProfile load_profile_file(const std::optional<std::filesystem::path>& path, ClassId class_id, i64 unix_secs) {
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
