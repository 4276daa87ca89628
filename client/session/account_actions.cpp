// Account requests, sign-out and the issued recovery key.
//
// [SECTION] Helpers
// [SECTION] Account requests
// [SECTION] Sign-out
// [SECTION] The issued recovery key
#include "client/session/account_actions.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "client/accounts/account_api.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_resets.hpp"
#include "proto/aliases.hpp"
#include "proto/tell_keys.hpp"

namespace talvo {

// [SECTION] Helpers

namespace {

AccountTaskContext account_context(const ClientState& state) {
  return AccountTaskContext{state.task_result_tx, state.repaint, std::string(trim_white_space(state.relay_base))};
}

// The device public key; the signing half is dropped at once.
std::string device_public_key(ClientState& state) {
  DeviceKeyHex keys = ensure_device_key_at(state.identity, identity_file(state));
  wipe_string(keys.signing_key_hex);
  return std::move(keys.public_key_hex);
}

void mark_account_request_started(ClientState& state) {
  state.account.busy = true;
  state.account.error.reset();
}

}  // namespace

// [SECTION] Account requests

void start_sign_in(ClientState& state, std::string alias_or_zvid, std::string password) {
  mark_account_request_started(state);
  LoginRequest request;
  request.alias_or_zvid = std::move(alias_or_zvid);
  request.password = std::move(password);
  request.device_pubkey_hex = device_public_key(state);
  request.root_pubkey_hex.reset();  // sign-in never sends the root key
  request.platform_label = state.platform_label;
  state.runtime->spawn(sign_in_request(account_context(state), std::move(request)));
}

void start_account_creation(ClientState& state, std::string alias, std::string password) {
  mark_account_request_started(state);
  RegisterRequest request;
  request.alias = std::move(alias);
  request.password = std::move(password);
  request.device_pubkey_hex = device_public_key(state);
  // A new root pair for every attempt; it lives only in the task and its
  // result until AccountCreated is applied.
  Ed25519KeyPairHex root = generate_root_key_pair();
  request.root_pubkey_hex = root.public_key_hex;
  request.platform_label = state.platform_label;
  state.runtime->spawn(
      create_account_request(account_context(state), std::move(request), std::move(root.signing_key_hex)));
}

void start_account_recovery(ClientState& state, std::string zvid_or_alias, std::string recovery_key,
                            std::string new_password) {
  mark_account_request_started(state);
  RecoverRequest request;
  request.zvid_or_alias = std::move(zvid_or_alias);
  request.recovery_key = std::move(recovery_key);
  request.new_password = std::move(new_password);
  request.device_pubkey_hex = device_public_key(state);
  request.root_pubkey_hex = settle_recovery_root_key(state.identity);
  (void)save_identity(state);  // the request goes out even when the file cannot be written
  state.runtime->spawn(recover_account_task(account_context(state), std::move(request)));
}

void start_session_restore(ClientState& state) {
  const StoredIdentity& id = state.identity;
  if (!id.zvid || trim_white_space(*id.zvid).empty()) return;
  if (!id.session_token || trim_white_space(*id.session_token).empty()) return;
  state.account.restore_pending = true;
  state.runtime->spawn(restore_session_request(account_context(state), *id.session_token));
}

// [SECTION] Sign-out

UiNotices sign_out(ClientState& state) {
  UiNotices notices;
  // 1.-12., 16. and 22. The relay session, the tell session, every relay
  // and operator record, the character list, the world's windows, the build
  // records and a running heal, the camp countdown, the token, the chat
  // outbox: what a rejected token ends too.
  Result<void> saved = end_account_session(state);
  notices.push_back(ResetCharacterScreen{});
  // 13.-15. The account panel.
  state.account.offline_chosen = false;
  dismiss_issued_key(state);
  notices.push_back(HideZvid{});
  notices.push_back(ClearSecretEntries{});
  // 17.-21. The ledger's rows go and are fetched again.
  clear_social_state(state);
  refetch_ledger(state);
  // 23. Say what happened: a token still in identity.json would restore the
  // session at the next start.
  if (saved) {
    post_status_line(state, std::string(kSignedOutLine));
  } else {
    post_status_line(state, fmt::format("TALVO_AUTH // SIGNED OUT — SESSION TOKEN COULD NOT BE CLEARED FROM DISK ({})",
                                        saved.error().to_string()));
  }
  return notices;
}

// [SECTION] The issued recovery key

void dismiss_issued_key(ClientState& state) {
  if (state.account.issued_key) wipe_string(state.account.issued_key->recovery_key);
  state.account.issued_key.reset();
}

std::string recovery_key_file_name(std::string_view alias) {
  std::string part;
  for (char c : alias)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') part += c;
  if (part.empty()) part = "operator";
  return fmt::format("orlem-recovery-key-{}.txt", part);
}

std::string recovery_key_file_text(const IssuedRecoveryKey& key) {
  const std::string rule(72, '-');
  std::string out;
  out += "ORLEM CORPORATION // TALVO RECOVERY KEY\n";
  out += rule + "\n";
  out += "ALIAS:        " + std::string(strip_leading_at(trim_white_space(key.alias))) + "\n";
  out += "ZVID:         " + key.zvid + "\n";
  out += "RECOVERY KEY: " + key.recovery_key + "\n";
  out += rule + "\n";
  out += std::string(kRecoveryNoteZvid) + "\n";
  out += std::string(kRecoveryNoteKey) + "\n";
  return out;
}

Result<std::filesystem::path> save_recovery_key_file(const IssuedRecoveryKey& key,
                                                     const std::filesystem::path& data_dir, const EnvLookup& env) {
  std::optional<std::string> home = env ? env("USERPROFILE") : std::nullopt;
  if (!home && env) home = env("HOME");
  std::filesystem::path folder = data_dir;
  if (home) {
    std::error_code ec;
    const std::filesystem::path h(*home);
    if (std::filesystem::is_directory(h / "Desktop", ec)) folder = h / "Desktop";
    else if (std::filesystem::is_directory(h / "Downloads", ec)) folder = h / "Downloads";
  }
  TRY_VOID(create_folders(folder, FileAccess::OwnerOnly));
  const std::filesystem::path path = folder / recovery_key_file_name(key.alias);
  // The key is a master secret: owner-only, like identity.json.
  TRY_VOID(write_file_atomic(path, recovery_key_file_text(key), FileAccess::OwnerOnly));
  return path;
}

}  // namespace talvo
