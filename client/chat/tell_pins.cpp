#include "client/chat/tell_pins.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "base/file_io.hpp"
#include "base/json_record_write.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace fs = std::filesystem;

std::string operator_id_key(std::string_view operator_id) { return ascii_lowered(trim_white_space(operator_id)); }

TellPins::Loaded TellPins::load(const fs::path& path) {
  Loaded out{TellPins(path), std::nullopt};
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec)) || ec) return out;
  auto bytes = read_file_bytes(path);
  std::optional<TellPinsFile> file;
  if (bytes && is_valid_utf8(*bytes)) {
    if (auto decoded = decode_json_text<TellPinsFile>(*bytes)) file = std::move(*decoded);
  }
  if (!file) {
    const auto now = static_cast<i64>(std::floor(system_clock().unix_seconds()));
    auto moved = move_file_aside(path, fmt::format(".bad-{}", now));
    if (moved) {
      out.notice = fmt::format("E2EE_PIN_FAULT // {} could not be read; set aside as {}; peer keys are trusted anew",
                               path.filename().string(), moved->filename().string());
    } else {
      // Neither readable nor movable: keep the pins in memory only, so the
      // file is never overwritten.
      out.pins.path_.clear();
      out.notice = fmt::format("E2EE_PIN_FAULT // {} could not be read: {}", path.filename().string(),
                               moved.error().to_string());
    }
    return out;
  }
  for (TellPin& p : file->pins) {
    p.operator_id = operator_id_key(p.operator_id);
    p.signer_pubkey_hex = ascii_lowered(trim_white_space(p.signer_pubkey_hex));
    if (p.operator_id.empty()) continue;
    std::string key = p.operator_id;
    out.pins.pins_[std::move(key)] = std::move(p);
  }
  return out;
}

const TellPin* TellPins::by_operator(std::string_view operator_id) const {
  auto it = pins_.find(operator_id_key(operator_id));
  return it == pins_.end() ? nullptr : &it->second;
}

const TellPin* TellPins::by_alias(std::string_view alias_key) const {
  if (alias_key.empty()) return nullptr;
  for (const auto& [_, p] : pins_)
    if (p.alias == alias_key) return &p;
  return nullptr;
}

Result<void> TellPins::pin(TellPin pin) {
  pin.operator_id = operator_id_key(pin.operator_id);
  pin.signer_pubkey_hex = ascii_lowered(trim_white_space(pin.signer_pubkey_hex));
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
  TellPinsFile file;
  for (const auto& [_, p] : pins_) file.pins.push_back(p);
  return write_file_atomic(path_, json_record_pretty_text(file), FileAccess::OwnerOnly);
}

}  // namespace talvo
