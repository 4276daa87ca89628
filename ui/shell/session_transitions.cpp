// Task spawners and session transitions.
//
// [SECTION] Helpers
// [SECTION] Account request starts
// [SECTION] Character tasks
// [SECTION] Session transitions
#include "ui/shell/session_transitions.hpp"

#include <cstring>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/tell_keys.hpp"
#include "client/accounts/account_api.hpp"
#include "client/accounts/character_api.hpp"
#include "client/accounts/relay_endpoint.hpp"

namespace talvo {

// [SECTION] Helpers

namespace {

void wipe(std::string& s) {
  if (!s.empty()) std::memset(s.data(), 0, s.size());
  s.clear();
}

AccountTaskContext account_context(const ClientApp& app) {
  return AccountTaskContext{app.task_result_tx, app.repaint, std::string(trim_white_space(app.relay_base))};
}

// The device public key; the signing half is dropped at once.
std::string device_public_key(ClientApp& app) {
  DeviceKeyHex keys = ensure_device_key_at(app.identity, identity_file(app));
  wipe(keys.signing_key_hex);
  return std::move(keys.public_key_hex);
}

void mark_account_request_started(ClientApp& app) {
  app.auth_panel.auth_busy = true;
  app.auth_panel.auth_error.reset();
}

}  // namespace

void clear_secret_entries(AuthPanelState& p) {
  for (std::string* s : {&p.auth_sign_in_password, &p.auth_create_password, &p.auth_create_confirm,
                         &p.auth_recover_key, &p.auth_recover_password, &p.auth_recover_confirm})
    wipe(*s);
}

std::filesystem::path identity_file(const ClientApp& app) { return app.data_dir / "identity.json"; }

Result<void> save_identity(const ClientApp& app) { return save_stored_identity_at(app.identity, identity_file(app)); }

// [SECTION] Account request starts

void start_sign_in(ClientApp& app, std::string alias_or_zvid, std::string password) {
  mark_account_request_started(app);
  LoginRequest request;
  request.alias_or_zvid = std::move(alias_or_zvid);
  request.password = std::move(password);
  request.device_pubkey_hex = device_public_key(app);
  request.root_pubkey_hex.reset();  // sign-in never sends the root key
  request.platform_label = app.platform_label;
  app.runtime->spawn(sign_in_request(account_context(app), std::move(request)));
}

void start_account_creation(ClientApp& app, std::string alias, std::string password) {
  mark_account_request_started(app);
  RegisterRequest request;
  request.alias = std::move(alias);
  request.password = std::move(password);
  request.device_pubkey_hex = device_public_key(app);
  // A new root pair for every attempt; it lives only in the task and its
  // result until AccountCreated is applied.
  Ed25519KeyPairHex root = generate_root_key_pair();
  request.root_pubkey_hex = root.public_key_hex;
  request.platform_label = app.platform_label;
  app.runtime->spawn(create_account_request(account_context(app), std::move(request), std::move(root.signing_key_hex)));
}

void start_account_recovery(ClientApp& app, std::string zvid_or_alias, std::string recovery_key,
                            std::string new_password) {
  mark_account_request_started(app);
  RecoverRequest request;
  request.zvid_or_alias = std::move(zvid_or_alias);
  request.recovery_key = std::move(recovery_key);
  request.new_password = std::move(new_password);
  request.device_pubkey_hex = device_public_key(app);
  request.root_pubkey_hex = settle_recovery_root_key(app.identity);
  (void)save_identity(app);  // the request goes out even when the file cannot be written
  app.runtime->spawn(recover_account_task(account_context(app), std::move(request)));
}

void start_session_restore(ClientApp& app) {
  const StoredIdentity& id = app.identity;
  if (!id.zvid || trim_white_space(*id.zvid).empty()) return;
  if (!id.session_token || trim_white_space(*id.session_token).empty()) return;
  app.auth_panel.restore_pending = true;
  app.runtime->spawn(restore_session_request(account_context(app), *id.session_token));
}

// [SECTION] Character tasks

namespace {

CharacterTaskContext character_context(const CharacterSelectState& state, const RepaintHandle& repaint) {
  return CharacterTaskContext{state.result_tx, repaint};
}

}  // namespace

void spawn_character_list_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                               std::string_view relay_base, std::string_view session_token, bool require_choice) {
  const std::string token(trim_white_space(session_token));
  if (token.empty()) return;
  state.busy = true;
  state.error_text.reset();
  runtime.spawn(fetch_character_list(character_context(state, repaint), characters_url(relay_base), token,
                                     require_choice));
}

void spawn_character_create_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token, std::string alias,
                                 std::string class_word) {
  const std::string token(trim_white_space(session_token));
  if (token.empty()) return;
  state.busy = true;
  state.error_text.reset();
  runtime.spawn(create_character_request(character_context(state, repaint), characters_url(relay_base), token,
                                         std::move(alias), std::move(class_word)));
}

void spawn_character_delete_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token,
                                 std::string confirm_alias, std::string char_id) {
  const std::string token(trim_white_space(session_token));
  if (token.empty()) return;
  state.busy = true;
  state.error_text.reset();
  std::string url = character_delete_url(relay_base, char_id);
  runtime.spawn(delete_character_request(character_context(state, repaint), std::move(url), token,
                                         std::move(confirm_alias), std::move(char_id)));
}

// [SECTION] Session transitions

void enter_signed_in_state(ClientApp& app) {
  // 1.-2. Only with a token.
  if (!app.identity.session_token || app.identity.session_token->empty()) return;
  const std::string token = *app.identity.session_token;

  // 3. Device key; 4. panel flags.
  (void)ensure_device_key_at(app.identity, identity_file(app));
  app.auth_panel.signed_in = true;
  app.auth_panel.offline_chosen = false;
  app.auth_panel.restore_pending = false;
  app.auth_panel.auth_busy = false;

  // 5. Relay bookkeeping (the movement marker and camp countdown join with
  // the world view).
  app.relay_state_received = false;
  app.relay_state_applied = false;

  // 6. A stored bio replaces the draft only when it says something.
  if (!trim_white_space(app.identity.bio).empty()) app.bio_draft = app.identity.bio;

  // 7. Another operator than the one last welcomed: drop that operator's state.
  if (app.welcome_operator_id && app.identity.operator_id && !ascii_ieq(*app.welcome_operator_id, *app.identity.operator_id) &&
      !(app.welcome_char_id && ascii_ieq(*app.welcome_operator_id, *app.welcome_char_id))) {
    app.relay_welcomed = false;
    app.welcome_operator_id.reset();
    app.welcome_char_id.reset();
    app.welcome_alias.reset();
    app.relay_refused = false;
    app.camped = false;
    reset_character_select(app.char_select);
    // Merchant, exchange, tell session and build records join with their windows.
    if (!std::holds_alternative<PhaseCheckingClient>(app.launcher_phase) &&
        !std::holds_alternative<PhaseUpdatingClient>(app.launcher_phase))
      app.launcher_phase = PhaseIdle{};
  }

  // 8. A fresh message log for the session.
  reset_chat_deck(app.chat_deck, local_operator_identity(app));
  refresh_local_operator(app);

  // 9.-10. The old relay session (when it exists) is released here.
  app.relay_connected = false;
  app.relay_rtt_ms.reset();

  // 11. The character list.
  spawn_character_list_task(app.char_select, *app.runtime, app.repaint, app.relay_base, token, !app.camped);

  // 12.-14. The relay session, the ledger fetch and the game-build scan
  // start here with their tasks.
}

void leave_world_view(ClientApp& app) {
  // Releasing mouse-look and the re-scan of step 3 join with the world view
  // and the games deck.
  app.screen_tab = ScreenTab::Library;
}

void apply_character_choice(ClientApp& app, const EnterWorldRequest& choice, FrameIo& io) {
  if (!app.identity.session_token || trim_white_space(*app.identity.session_token).empty()) return;
  // 1. The held relay session is dropped here once it exists.
  // 2. Remember the choice for the next welcome.
  app.welcome_char_id = choice.char_id;
  app.welcome_alias = choice.alias;
  // 3. Session flags.
  app.relay_refused = false;
  app.relay_connected = false;
  app.relay_rtt_ms.reset();
  app.relay_state_received = false;
  app.relay_state_applied = false;
  // 4. The world's pending state joins with the world windows.
  // 5. A fresh message log.
  reset_chat_deck(app.chat_deck, local_operator_identity(app));
  refresh_local_operator(app);
  // 6. The relay session for the chosen character starts here.
  io.request_repaint(0.0);
}

void enter_offline_sandbox(ClientApp& app) {
  // 1.-2. The relay session and the tell session are released here once
  // they exist.
  app.relay_connected = false;
  app.relay_welcomed = false;
  app.relay_state_received = false;
  app.welcome_char_id.reset();
  // 4.-5. The chat outbox, the ledger rows and their refetch join with chat
  // and the ledger.
  refresh_local_operator(app);
  post_status_line(app, "VIEWPORT // OFFLINE SANDBOX ACTIVE (LOCAL SIMULATION)");
}

}  // namespace talvo
