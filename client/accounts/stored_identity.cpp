/*
 * Keeps the identity record usable from load to save, and folds account answers from the relay
 * into it. Loading reads the file, sets it aside if it is unusable, and then repairs or replaces
 * the device key, writing only if the file is not held. The adopt functions and
 * settle_recovery_root_key change the record in memory alone, so their caller has to save it
 * afterwards. For a recovery, settle_recovery_root_key has to run before adopt_recovered_account,
 * which leaves the root pair as it finds it.
 */
#include "client/accounts/stored_identity.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/store_file.hpp"
#include "base/unicode.hpp"
#include "proto/tell_keys.hpp"
#include "client/platform/data_dir.hpp"

namespace talvo {
namespace fs = std::filesystem;
namespace {

// Brings a stored hex key to the one spelling that is written back, so that a plain string
// comparison can tell whether the file needs repair.
std::string trimmed_lower(std::string_view text) {
  std::string out(trim_white_space(text));
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

// Only the device pair is filled in; the account fields keep their defaults. Nothing is written
// here, because the caller first has to know whether the path may be used.
StoredIdentity fresh_identity() {
  StoredIdentity id;
  Ed25519KeyPairHex pair = generate_ed25519_keypair();
  id.device_signing_key_hex = std::move(pair.signing_key_hex);
  id.device_pubkey_hex = std::move(pair.public_key_hex);
  return id;
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link still counts as an existing file. An
  // error counts as absent.
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

}  // namespace

fs::path identity_path() { return resolve_data_dir() / "identity.json"; }

std::string stored_identity_json(const StoredIdentity& identity) {
  return json_record_pretty_text(identity, identity.unknown_keys);
}

Result<void> save_stored_identity_at(const StoredIdentity& identity, const fs::path& path) {
  return write_file_atomic(path, stored_identity_json(identity), FileAccess::OwnerOnly);
}

Result<void> save_stored_identity(const StoredIdentity& identity) {
  return save_stored_identity_at(identity, identity_path());
}

LoadedIdentity load_identity_file(const fs::path& path, i64 unix_secs) {
  LoadedIdentity out;
  std::optional<StoredIdentity> loaded;
  StoreFileRead read = read_store_file(path, unix_secs);
  if (read.state == StoreFileState::Read) {
    std::string problem;
    if (!is_valid_utf8(read.bytes)) {
      problem = "not UTF-8";
    } else if (auto decoded = decode_json_text<StoredIdentity>(read.bytes)) {
      // Kept even if the key check below fails: the account fields and unknown keys then survive
      // in the new file, and only the device key is replaced.
      loaded = std::move(*decoded);
      loaded->unknown_keys = unknown_record_members<StoredIdentity>(read.bytes);
      // A file without a usable device key ({}, [], misspelt keys, a cut
      // key) is not one this client wrote: the key replacing it would
      // overwrite whatever it holds.
      if (!ed25519_public_key_hex(loaded->device_signing_key_hex)) problem = "no usable device key";
    } else {
      problem = decoded.error().to_error().root_cause();
    }
    // From here read.state tells how the move went, not how the read went. Held means the old file
    // is still at the path.
    if (!problem.empty()) read = set_store_file_aside(path, unix_secs, std::move(problem));
  }
  out.notice = store_file_notice(read, path);
  const bool may_write = read.state != StoreFileState::Held;
  // No record was decoded: the file was missing, unreadable, not UTF-8 or not a valid record.
  if (!loaded) {
    out.identity = fresh_identity();
    if (may_write) (void)save_stored_identity_at(out.identity, path);
    return out;
  }
  // After a set-aside the key is unusable, so this call makes a new pair and writes the file
  // afresh. A good file is rewritten only if the key's spelling or its public half needed repair.
  if (may_write) {
    (void)ensure_device_key_at(*loaded, path);
  } else if (!ed25519_public_key_hex(loaded->device_signing_key_hex)) {
    // The old file stays where it is; the new key lives in memory only.
    Ed25519KeyPairHex pair = generate_ed25519_keypair();
    loaded->device_signing_key_hex = std::move(pair.signing_key_hex);
    loaded->device_pubkey_hex = std::move(pair.public_key_hex);
  }
  out.identity = std::move(*loaded);
  return out;
}

StoredIdentity load_stored_identity(const fs::path& path) {
  return load_identity_file(path, store_file_now()).identity;
}

DeviceKeyHex ensure_device_key_at(StoredIdentity& identity, const fs::path& path) {
  const bool existed = file_exists(path);
  auto pk = ed25519_public_key_hex(identity.device_signing_key_hex);
  if (!pk) {
    Ed25519KeyPairHex pair = generate_ed25519_keypair();
    identity.device_signing_key_hex = std::move(pair.signing_key_hex);
    identity.device_pubkey_hex = std::move(pair.public_key_hex);
    (void)save_stored_identity_at(identity, path);
  } else {
    std::string sk = trimmed_lower(identity.device_signing_key_hex);
    // The public half is always derived from the signing key, never believed from the file. A key
    // stored in upper case, or a public half that does not match, leads to a rewrite; a pair
    // already in order does not.
    if (sk != identity.device_signing_key_hex || *pk != identity.device_pubkey_hex) {
      identity.device_signing_key_hex = std::move(sk);
      identity.device_pubkey_hex = std::move(*pk);
      (void)save_stored_identity_at(identity, path);
    } else if (!existed) {
      (void)save_stored_identity_at(identity, path);
    }
  }
  return {identity.device_signing_key_hex, identity.device_pubkey_hex};
}

DeviceKeyHex ensure_device_key(StoredIdentity& identity) { return ensure_device_key_at(identity, identity_path()); }

void adopt_account_profile(StoredIdentity& identity, const LoginResponse& answer) {
  // Has to run before operator_id is overwritten below, or the comparison would always find the
  // same operator and keep another account's root keys.
  if (!identity.operator_id || *identity.operator_id != answer.operator_id) {
    identity.root_signing_key_hex.reset();
    identity.root_pubkey_hex.reset();
    identity.identity_cert_sig_hex.reset();
  }
  identity.operator_id = answer.operator_id;
  identity.zvid = answer.zvid;
  identity.alias = answer.alias;
  identity.role = answer.role;
  identity.privacy_mode = normalize_privacy_mode(answer.privacy_mode);
  // An empty bio in the answer leaves the stored one as it is.
  if (!answer.bio.empty()) identity.bio = answer.bio;
  identity.session_token = answer.session_token;
  identity.server_pubkey_hex = answer.server_pubkey_hex;
}

void adopt_created_account(StoredIdentity& identity, const RegisterResponse& answer, std::string root_signing_key_hex,
                           std::string root_pubkey_hex) {
  // No operator check is needed: the root pair, certificate signature and operator are all
  // replaced together.
  identity.root_signing_key_hex = std::move(root_signing_key_hex);
  identity.root_pubkey_hex = std::move(root_pubkey_hex);
  identity.identity_cert_sig_hex = answer.identity_cert_sig_hex;
  identity.server_pubkey_hex = answer.server_pubkey_hex;
  identity.operator_id = answer.operator_id;
  identity.zvid = answer.zvid;
  identity.alias = answer.alias;
  identity.session_token = answer.session_token;
  identity.role = "user";
  identity.privacy_mode = PrivacyMode::Public;
}

void adopt_recovered_account(StoredIdentity& identity, const RecoverResponse& answer) {
  // Compares with the operator stored so far, so it must come before the assignment below.
  if (!identity.operator_id || *identity.operator_id != answer.operator_id) {
    identity.identity_cert_sig_hex.reset();
  }
  identity.operator_id = answer.operator_id;
  identity.zvid = answer.zvid;
  identity.alias = answer.alias;
  identity.role = answer.role;
  identity.session_token = answer.session_token;
  identity.server_pubkey_hex = answer.server_pubkey_hex;
  if (!answer.bio.empty()) identity.bio = answer.bio;
  identity.privacy_mode = normalize_privacy_mode(answer.privacy_mode);
}

std::string settle_recovery_root_key(StoredIdentity& identity) {
  if (identity.root_signing_key_hex) {
    // A usable key is kept, so calling this again before another attempt returns the same public
    // key. An absent or unusable key falls through to a new pair.
    if (auto pk = ed25519_public_key_hex(*identity.root_signing_key_hex)) {
      identity.root_signing_key_hex = trimmed_lower(*identity.root_signing_key_hex);
      identity.root_pubkey_hex = std::move(*pk);
      return *identity.root_pubkey_hex;
    }
  }
  Ed25519KeyPairHex pair = generate_root_key_pair();
  identity.root_signing_key_hex = std::move(pair.signing_key_hex);
  identity.root_pubkey_hex = std::move(pair.public_key_hex);
  return *identity.root_pubkey_hex;
}

}  // namespace talvo
