#pragma once
// identity.json: the device key pair, the last signed-in account's profile and
// its session token. Owner-only on disk; never logged or shown.
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json_decode.hpp"
#include "base/json_record_write.hpp"
#include "proto/privacy_mode.hpp"
#include "client/accounts/account_records.hpp"

namespace talvo {

struct StoredIdentity {
  std::string device_signing_key_hex;
  std::string device_pubkey_hex;
  std::optional<std::string> root_signing_key_hex;
  std::optional<std::string> root_pubkey_hex;
  std::optional<std::string> identity_cert_sig_hex;
  std::optional<std::string> server_pubkey_hex;
  std::optional<std::string> operator_id;
  std::optional<std::string> zvid;
  std::optional<std::string> alias;
  std::optional<std::string> role;
  PrivacyMode privacy_mode = default_privacy_mode();
  std::string bio;
  std::optional<std::string> session_token;
  // Members of the file that the table below does not know (a newer
  // client's, or a hand edit): written back after the thirteen keys.
  JsonMembers unknown_keys;

  friend bool operator==(const StoredIdentity&, const StoredIdentity&) = default;
};

template <>
struct JsonRecord<StoredIdentity> {
  using S = StoredIdentity;
  static constexpr std::string_view name = "struct StoredIdentity";
  static constexpr auto fields = std::tuple{
      field("device_signing_key_hex", &S::device_signing_key_hex, Presence::Default),
      field("device_pubkey_hex", &S::device_pubkey_hex, Presence::Default),
      field("root_signing_key_hex", &S::root_signing_key_hex, Presence::Optional),
      field("root_pubkey_hex", &S::root_pubkey_hex, Presence::Optional),
      field("identity_cert_sig_hex", &S::identity_cert_sig_hex, Presence::Optional),
      field("server_pubkey_hex", &S::server_pubkey_hex, Presence::Optional),
      field("operator_id", &S::operator_id, Presence::Optional),
      field("zvid", &S::zvid, Presence::Optional),
      field("alias", &S::alias, Presence::Optional),
      field("role", &S::role, Presence::Optional),
      field("privacy_mode", &S::privacy_mode, Presence::Default),
      field("bio", &S::bio, Presence::Default),
      field("session_token", &S::session_token, Presence::Optional),
  };
};

std::filesystem::path identity_path();

// The pretty two-space text of identity.json: all thirteen keys in table
// order, then the unknown keys kept from the file.
std::string stored_identity_json(const StoredIdentity& identity);

// Loads, repairs and returns the identity; never fails. A missing file gives
// a fresh identity (new device key) written at once. A file that cannot be
// read or parsed, or that parses but holds no usable device key, is first
// set aside as identity.json.bad-<unix_secs> (its account and session may be
// the only copy); when even that fails it is held (never written over this
// session) and the new key stays in memory. `notice` is the status line for
// either.
struct LoadedIdentity {
  StoredIdentity identity;
  std::optional<std::string> notice;
};
LoadedIdentity load_identity_file(const std::filesystem::path& path, i64 unix_secs);

// load_identity_file's identity at the system clock's time.
StoredIdentity load_stored_identity(const std::filesystem::path& path);

// Atomic owner-only write. "Failed to create {folder}" / "Failed to write {path}".
Result<void> save_stored_identity_at(const StoredIdentity& identity, const std::filesystem::path& path);
Result<void> save_stored_identity(const StoredIdentity& identity);

struct DeviceKeyHex {
  std::string signing_key_hex;
  std::string public_key_hex;
};

// Makes sure the identity holds a valid device key pair (repairing case,
// padding and the public half, or replacing an unusable key) and writes the
// file when something changed or the file is gone. Write failures are dropped.
DeviceKeyHex ensure_device_key_at(StoredIdentity& identity, const std::filesystem::path& path);
DeviceKeyHex ensure_device_key(StoredIdentity& identity);

// Copies a sign-in or session-restore answer into the identity. Root keys and
// the certificate signature are dropped when the answer is for another
// operator (or none was stored). Does not write the file.
void adopt_account_profile(StoredIdentity& identity, const LoginResponse& answer);

// Account creation succeeded: the new root pair and the answer's account.
void adopt_created_account(StoredIdentity& identity, const RegisterResponse& answer, std::string root_signing_key_hex,
                           std::string root_pubkey_hex);

// Account recovery succeeded. The root pair settled before the request was
// the one the relay just registered, so it is kept; the certificate signature
// of another (or unknown) operator is dropped.
void adopt_recovered_account(StoredIdentity& identity, const RecoverResponse& answer);

// Before a recovery request: keeps a usable stored root key (trimmed,
// lower-cased, public half derived again) or makes a new pair. Returns the
// root public key to send. Does not write the file.
std::string settle_recovery_root_key(StoredIdentity& identity);

}  // namespace talvo
