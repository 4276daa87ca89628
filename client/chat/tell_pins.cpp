/*
 * Reads, changes and writes the store of pinned signer keys, held in a map ordered by normalized
 * operator id. Loading decodes the text twice, once into typed pins and once generically, so that
 * members this client does not know can be written back. A changing call updates the map first and
 * then rewrites the whole file, so memory can be ahead of the disk when a write fails. An empty
 * path turns saving into a successful no-op.
 */
#include "client/chat/tell_pins.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json_reader.hpp"
#include "base/store_file.hpp"
#include "base/json_record_write.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace fs = std::filesystem;

// Pins are stored and looked up under this form, so " Ab12 " and "ab12" reach the same entry.
std::string operator_id_key(std::string_view operator_id) { return ascii_lowered(trim_white_space(operator_id)); }

namespace {

// The members of an object whose keys select no field of R, in file order;
// a repeated key keeps its first place and its last value.
template <JsonRecordType R>
JsonMembers unknown_members_of(BufferedValue object) {
  JsonMembers out;
  if (object.kind() != JsonKind::Object) return out;
  constexpr u32 n = static_cast<u32>(json_detail::field_count<R>);
  for (u32 i = 0; i < object.size(); ++i) {
    const std::string_view key = object.key(i);
    // match_record_key gives the field count when no field matches, so any other result is a known
    // field and is skipped here.
    if (match_record_key<R>(key) != n) continue;
    JsonValue value = content_to_json_value(object.value(i));
    auto same = [&](const auto& m) { return m.first == key; };
    if (auto it = std::find_if(out.begin(), out.end(), same); it != out.end()) it->second = std::move(value);
    else out.emplace_back(std::string(key), std::move(value));
  }
  return out;
}

// pin_members runs parallel to file.pins: index i in both is the same list element, until load
// re-keys them by operator id.
struct PinsText {
  TellPinsFile file;
  JsonMembers file_members;
  std::vector<JsonMembers> pin_members;  // in the order of file.pins
};

// The file as written: each pin followed by the members kept for it.
struct PinOut {
  // Both pointers borrow from the store's maps and are only good for the duration of one save.
  const TellPin* pin = nullptr;
  const JsonMembers* members = nullptr;
};
struct PinsFileOut {
  std::vector<PinOut> pins;
};

// Only the shape this store writes: an object whose "pins" is a list of pins.
// Anything else ({"version":2,"peers":[...]}, a bare list) decodes as no pins
// and would be overwritten by the next pin.
Result<PinsText> read_pins_text(std::string_view text) {
  if (!is_valid_utf8(text)) return make_error("not UTF-8");
  auto decoded = decode_json_text<TellPinsFile>(text);
  if (!decoded) return std::unexpected(decoded.error().to_error());
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  if (!root) return std::unexpected(root.error().to_error());
  std::optional<BufferedValue> pins;
  if (root->kind() == JsonKind::Object)
    for (u32 i = 0; i < root->size(); ++i)
      if (root->key(i) == "pins") pins = root->value(i);
  // The typed decode lets "pins" be absent, so this check is what turns an object without the list
  // into an error.
  if (!pins || pins->kind() != JsonKind::Array) return make_error("no \"pins\" list");
  PinsText out{std::move(*decoded), unknown_members_of<TellPinsFile>(*root), {}};
  for (u32 i = 0; i < pins->size() && i < out.file.pins.size(); ++i)
    out.pin_members.push_back(unknown_members_of<TellPin>(pins->element(i)));
  return out;
}

}  // namespace

template <>
struct JsonEncode<PinOut> {
  static void write(std::string& out, const PinOut& p, int indent) {
    append_json_record_pretty(out, *p.pin, indent, *p.members);
  }
};

template <>
struct JsonRecord<PinsFileOut> {
  static constexpr std::string_view name = "struct TellPinsFile";
  static constexpr auto fields = std::tuple{field("pins", &PinsFileOut::pins)};
};

TellPins::Loaded TellPins::load(const fs::path& path) { return load(path, store_file_now()); }

TellPins::Loaded TellPins::load(const fs::path& path, i64 unix_secs) {
  Loaded out{TellPins(path), std::nullopt};
  StoreFileRead read = read_store_file(path, unix_secs);
  std::optional<PinsText> text;
  if (read.state == StoreFileState::Read) {
    // A file that reads but does not parse takes the set-aside result as its new state, so the
    // notices below serve both kinds of failure. A missing file matches neither and returns an
    // empty store without a notice.
    Result<PinsText> parsed = read_pins_text(read.bytes);
    if (parsed) text = std::move(*parsed);
    else read = set_store_file_aside(path, unix_secs, parsed.error().root_cause());
  }
  const std::string name = path.filename().string();
  if (read.state == StoreFileState::SetAside) {
    out.notice = fmt::format("E2EE_PIN_FAULT // {} could not be read ({}); set aside as {}; peer keys are trusted anew",
                             name, read.problem, read.set_aside_as->filename().string());
  } else if (read.state == StoreFileState::Held) {
    // Neither usable nor movable: the pins live in memory only, so the file
    // is never overwritten.
    out.pins.path_.clear();
    out.notice = fmt::format("E2EE_PIN_FAULT // {} could not be read ({}) nor set aside ({}); pins stay in memory",
                             name, read.problem, read.move_problem);
  }
  if (!text) return out;
  out.pins.file_members_ = std::move(text->file_members);
  for (std::size_t i = 0; i < text->file.pins.size(); ++i) {
    TellPin& p = text->file.pins[i];
    p.operator_id = operator_id_key(p.operator_id);
    p.signer_pubkey_hex = ascii_lowered(trim_white_space(p.signer_pubkey_hex));
    // A pin without an operator id cannot be looked up; it is skipped here and so is absent from
    // the next save.
    if (p.operator_id.empty()) continue;
    if (i < text->pin_members.size() && !text->pin_members[i].empty())
      out.pins.pin_members_[p.operator_id] = std::move(text->pin_members[i]);
    // The key is a copy because the pin moved in below must keep its own operator_id.
    std::string key = p.operator_id;
    out.pins.pins_[std::move(key)] = std::move(p);
  }
  return out;
}

// The pointer stays valid across later pins, since map nodes do not move, but a re-pin changes
// what it shows.
const TellPin* TellPins::by_operator(std::string_view operator_id) const {
  auto it = pins_.find(operator_id_key(operator_id));
  return it == pins_.end() ? nullptr : &it->second;
}

const TellPin* TellPins::by_alias(std::string_view alias_key) const {
  // Pins that lost their alias hold an empty one, which an empty key would otherwise match.
  if (alias_key.empty()) return nullptr;
  for (const auto& [_, p] : pins_)
    if (p.alias == alias_key) return &p;
  return nullptr;
}

Result<void> TellPins::pin(TellPin pin) {
  pin.operator_id = operator_id_key(pin.operator_id);
  pin.signer_pubkey_hex = ascii_lowered(trim_white_space(pin.signer_pubkey_hex));
  // Keeps an alias with one operator: if "a" holds "kira" and "b" is pinned as "kira", the alias
  // of "a" is emptied but its signer stays pinned.
  for (auto& [op, p] : pins_)
    if (op != pin.operator_id && !pin.alias.empty() && p.alias == pin.alias) p.alias.clear();
  std::string key = pin.operator_id;
  pins_[std::move(key)] = std::move(pin);
  return save();
}

Result<void> TellPins::set_key_changed(std::string_view operator_id, bool changed) {
  auto it = pins_.find(operator_id_key(operator_id));
  if (it == pins_.end() || it->second.key_changed == changed) return {};
  it->second.key_changed = changed;
  return save();
}

bool TellPins::key_changed_for(std::string_view alias_key) const {
  const TellPin* p = by_alias(alias_key);
  return p && p->key_changed;
}

Result<void> TellPins::save() const {
  if (path_.empty()) return {};
  // Static, so that the pointers taken to it below outlive the loop.
  static const JsonMembers none;
  PinsFileOut file;
  for (const auto& [op, p] : pins_) {
    // A re-pin keeps what a newer client stored beside the key.
    auto members = pin_members_.find(op);
    file.pins.push_back(PinOut{&p, members == pin_members_.end() ? &none : &members->second});
  }
  return write_file_atomic(path_, json_record_pretty_text(file, file_members_), FileAccess::OwnerOnly);
}

}  // namespace talvo
