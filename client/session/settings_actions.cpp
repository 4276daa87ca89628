#include "client/session/settings_actions.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/accounts/relay_endpoint.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/social_commands.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_transitions.hpp"

namespace talvo {

void choose_privacy_mode(ClientState& state, PrivacyMode value) {
  if (state.identity.privacy_mode == value) return;
  state.identity.privacy_mode = value;
  (void)save_identity(state);
  refresh_local_operator(state);
  client_msg::UpdateProfile msg;
  msg.privacy_mode = std::string(privacy_mode_name(value));
  (void)push_relay_msg(state, std::move(msg));
}

std::string save_operator_bio(ClientState& state, std::string_view draft) {
  state.identity.bio = cut_to_chars(draft, kBioMaxChars);
  (void)save_identity(state);
  if (state.relay.link.connected) {
    client_msg::UpdateProfile msg;
    msg.bio = state.identity.bio;
    (void)push_relay_msg(state, std::move(msg));
  }
  return state.identity.bio;
}

Result<void> save_settings(const ClientState& state) {
  return save_settings_at(state.settings, state.data_dir / "settings.json");
}

void choose_chat_history_limit(ClientState& state, u64 limit) {
  if (state.settings.chat_history_limit == limit) return;
  state.settings.chat_history_limit = limit;
  (void)save_settings(state);
  set_chat_history_limit(state.chat_deck, limit);
}

void reset_default_paths(ClientState& state) {
  const std::string base = relay_base_url(state.env);
  state.manifest_url = default_manifest_url(base);
  state.chunks_url = game_chunks_url(base);
  state.relay_base = base;
  state.install_dir = state.default_install_dir;
}

bool rescan_and_apply(ClientState& state, UiNotices& notices) {
  if (launcher_busy(state.launcher_phase)) return false;
  // 1.-2. Addresses without "/v1/games/" are custom and stay as typed.
  if (state.manifest_url.find("/v1/games/") != std::string::npos)
    state.manifest_url = default_manifest_url(state.relay_base);
  if (state.chunks_url.find("/v1/games/") != std::string::npos) state.chunks_url = game_chunks_url(state.relay_base);
  // 3. The arena ledger from the (possibly edited) relay address.
  (void)spawn_ledger_task(state);
  // 4. A new session with the (possibly edited) relay address.
  if (state.account.signed_in) enter_signed_in_state(state, notices);
  // 5. The frontend leaves the world view.
  // 6. Once the start-up check has ended, the game build is checked again for
  // a signed-in operator; until then the client's own check starts.
  if (state.client_check_done) {
    if (state.account.signed_in) (void)spawn_manifest_task(state, false);
  } else {
    (void)spawn_self_update_task(state);
  }
  return true;
}

}  // namespace talvo
