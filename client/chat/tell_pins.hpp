#pragma once
// Trust on first use for tells: the signer key first seen for each peer
// operator id, and the alias that operator goes by, kept in tell_pins.json in
// the data folder (owner-only, written atomically). The relay cannot swap a
// peer's key unnoticed once the pin exists. Nothing in a sign-out or a
// session reset clears it. A pin also keeps whether its peer's signer
// changed since the operator last sent that peer a tell by hand.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json_decode.hpp"
#include "base/json_record_write.hpp"
#include "base/types.hpp"

namespace talvo {

struct TellPin {
  std::string operator_id;        // trimmed, ASCII lower-cased
  std::string signer_pubkey_hex;  // trimmed, lower-cased
  std::string alias;              // normalized alias; empty once another operator took it
  // The signer changed after it was pinned, and the operator has not sent
  // this peer a tell by hand since: the tell window and every tell line say so.
  bool key_changed = false;
  friend bool operator==(const TellPin&, const TellPin&) = default;
};

template <>
struct JsonRecord<TellPin> {
  using S = TellPin;
  static constexpr std::string_view name = "struct TellPin";
  static constexpr auto fields = std::tuple{
      field("operator_id", &S::operator_id),
      field("signer_pubkey_hex", &S::signer_pubkey_hex),
      field("alias", &S::alias, Presence::Default),
      field("key_changed", &S::key_changed, Presence::Default),
  };
};

struct TellPinsFile {
  std::vector<TellPin> pins;
};

template <>
struct JsonRecord<TellPinsFile> {
  using S = TellPinsFile;
  static constexpr std::string_view name = "struct TellPinsFile";
  static constexpr auto fields = std::tuple{field("pins", &S::pins, Presence::Default)};
};

inline constexpr std::string_view kTellPinsFileName = "tell_pins.json";

// The operator id as statements bind it: trimmed, ASCII lower-cased.
std::string operator_id_key(std::string_view operator_id);

class TellPins {
 public:
  // A store that writes to `path` (an empty path keeps it in memory).
  explicit TellPins(std::filesystem::path path = {}) : path_(std::move(path)) {}

  // Reads `path`. A missing file gives an empty store. A file that cannot be
  // read, or is not an object with a "pins" list of pins, is set aside as
  // <name>.bad-<unix_secs> (it is not ours to overwrite) and the store starts
  // empty; one that cannot be set aside is held and the store stays in
  // memory. `notice` then says so. Members the store does not know, of the
  // file and of each pin, are written back.
  struct Loaded;
  static Loaded load(const std::filesystem::path& path, i64 unix_secs);
  // At the system clock's time.
  static Loaded load(const std::filesystem::path& path);

  const TellPin* by_operator(std::string_view operator_id) const;
  // The operator that currently goes by the normalized alias.
  const TellPin* by_alias(std::string_view alias_key) const;

  // Pins (or re-pins) `pin.operator_id` and gives it `pin.alias`, taking the
  // alias from any other operator; then writes the file. The pin holds in
  // memory even when the write fails.
  Result<void> pin(TellPin pin);

  // Marks or clears the changed-key state of a pinned operator and writes
  // the file; nothing happens for an unpinned operator or an unchanged state.
  Result<void> set_key_changed(std::string_view operator_id, bool changed);
  // Whether the operator that goes by the normalized alias is marked changed.
  bool key_changed_for(std::string_view alias_key) const;

  const std::map<std::string, TellPin>& all() const { return pins_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  Result<void> save() const;
  std::filesystem::path path_;
  std::map<std::string, TellPin> pins_;
  // What the table does not know (a newer client's), written back: the
  // file's members besides "pins", and each pin's by operator id.
  JsonMembers file_members_;
  std::map<std::string, JsonMembers> pin_members_;
};

struct TellPins::Loaded {
  TellPins pins;
  std::optional<std::string> notice;
};

}  // namespace talvo
