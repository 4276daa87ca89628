#include "client/client_state.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/accounts/relay_endpoint.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/launcher/startup.hpp"
#include "client/platform/data_dir.hpp"
#include "client/platform/system_info.hpp"
#include "client/session/account_actions.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "core/root_key.hpp"
#include "core/update_addresses.hpp"
#include "proto/aliases.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

ClientState::ClientState() {
  // The tells a session transition drops unsent are named in the message log.
  dm_session.in_flight.notices = [this](std::string line) { push_sys_line(chat_deck, std::move(line), now()); };
}
ClientState::~ClientState() {
  release_relay_session(relay_session);
  cancel_game_build(*this);  // a heal stops at its next step rather than running out its downloads
}

std::string_view recovery_key_origin_name(RecoveryKeyOrigin origin) {
  return kRecoveryKeyOriginNames[static_cast<std::size_t>(origin)];
}

std::optional<RecoveryKeyOrigin> parse_recovery_key_origin(std::string_view name) {
  for (std::size_t i = 0; i < kRecoveryKeyOriginNames.size(); ++i)
    if (kRecoveryKeyOriginNames[i] == name) return static_cast<RecoveryKeyOrigin>(i);
  return std::nullopt;
}

void reset_character_roster(CharacterRoster& roster) {
  roster.slots.clear();
  roster.busy = false;
  roster.error_text.reset();
  roster.status_text.reset();
}

void post_status_line(ClientState& state, std::string text) {
  state.status_log.push(text);
  push_sys_line(state.chat_deck, std::move(text), state.now());
}

std::string default_manifest_url(std::string_view base) {
  return manifest_url(base, kArenaGameId, kHostPlatformId);
}

std::filesystem::path identity_file(const ClientState& state) { return state.data_dir / "identity.json"; }

Result<void> save_identity(const ClientState& state) {
  return save_stored_identity_at(state.identity, identity_file(state));
}

std::optional<std::string> local_operator_id(const ClientState& state) {
  if (state.relay.op.session_operator_id) return state.relay.op.session_operator_id;
  return state.identity.operator_id;
}

std::string local_operator_identity(const ClientState& state) {
  const RelayOperator& op = state.relay.op;
  if (state.identity.privacy_mode == PrivacyMode::Ghost)
    return ghost_alias(local_operator_id(state).value_or("local-operator"), "GHOST");
  if (op.session_alias) return *op.session_alias;
  if (state.identity.alias) return *state.identity.alias;
  return "local_op";
}

void refresh_local_operator(ClientState& state) {
  // Relay mode while signed in, whether or not the link is up yet.
  if (state.account.signed_in) {
    std::string name = local_operator_identity(state);
    state.local_display_name = name;
    state.chat_deck->own_alias = std::move(name);
    state.chat_deck->anonymous = state.identity.privacy_mode != PrivacyMode::Public;
    set_world_session(state.world, true, local_operator_id(state), state.local_display_name, state.now());
  } else {
    state.local_display_name = "local_op";
    set_world_session(state.world, false, std::nullopt, "local_op", state.now());
  }
  // The character window's paperdoll names the operator as the session shows it.
  state.sheet->alias = state.local_display_name;
  // Each operator key keeps its own buttons.
  load_macro_profile(state);
}

void prepare_client_state(ClientState& s, ClientStateDeps deps) {
  s.clock = deps.clock;
  s.self_update_at_start = deps.self_update_at_start;
  s.env = deps.env ? std::move(deps.env) : process_env();

  // 5. System labels.
  SystemInfo sys = read_system_info();
  s.cpu_label = sys.cpu_brand ? std::string(trim_white_space(*sys.cpu_brand)) : std::string();
  if (s.cpu_label.empty()) s.cpu_label = "UNKNOWN_CPU";
  s.ram_gb = sys.total_memory_bytes >> 30;
  s.platform_label = sys.os_name + " " + sys.os_version.value_or("");

  // 6. Channels, 7. runtime.
  {
    auto [tx, rx] = make_channel<TaskResult>();
    s.task_result_tx = std::move(tx);
    s.task_result_rx = std::move(rx);
  }
  {
    auto [tx, rx] = make_net_event_channel();
    s.net_event_tx = std::move(tx);
    s.net_event_rx = std::move(rx);
  }
  s.repaint = std::move(deps.repaint);
  s.runtime = std::make_unique<Runtime>(deps.runtime_options);

  // 8. Data folder.
  s.data_dir = deps.data_dir ? *deps.data_dir : resolve_data_dir(s.env);
  (void)create_data_dir(s.data_dir);  // a failure shows in the reads and writes that follow
  s.install_dir = utf8_lossy((s.data_dir / "games" / "Morrowgale").native());
  s.default_install_dir = s.install_dir;

  // 9. Identity, 10. settings, and the pinned tell signers. A file that
  // could not be used is set aside (or held) by each store alike.
  const i64 unix_secs = static_cast<i64>(std::floor(s.clock->unix_seconds()));
  LoadedIdentity identity = load_identity_file(identity_file(s), unix_secs);
  s.identity = std::move(identity.identity);
  LoadedSettings settings = load_settings_file(s.data_dir / "settings.json", unix_secs);
  s.settings = std::move(settings.settings);
  s.pals.link_pulse = s.settings.pal_link_pulse_enabled;  // the pals drawer's own copy
  TellPins::Loaded pins = TellPins::load(s.data_dir / kTellPinsFileName, unix_secs);
  s.tell_pins = std::move(pins.pins);

  // 12. Message log.
  s.chat_deck = new_chat_deck(s.now());
  set_chat_history_limit(s.chat_deck, s.settings.chat_history_limit);
  for (const std::string& entry : s.settings.friends_watchlist) {
    std::string alias = normalize_alias(entry);
    if (!alias.empty()) s.chat_deck->watchlist.insert(std::move(alias));
  }

  // 13. Starter sheet.
  s.sheet = new_operator_sheet(s.identity.bio);

  // 14. Addresses.
  s.relay_base = relay_base_url(s.env);
  s.manifest_url = default_manifest_url(s.relay_base);
  s.chunks_url = game_chunks_url(s.relay_base);

  // 15. The world as the first frame finds it.
  s.world = make_vector_world(s.now());

  // Damaged store files were set aside: say so once the log exists.
  for (std::optional<std::string>* notice : {&identity.notice, &settings.notice, &pins.notice})
    if (*notice) post_status_line(s, std::move(**notice));
}

void post_startup_lines(ClientState& s) {
  post_status_line(s, fmt::format("NODE: {} // {}GB // {}", s.cpu_label, s.ram_gb, s.platform_label));
  post_status_line(s, fmt::format("STORAGE_ROOT: {}", trim_white_space(utf8_lossy(s.data_dir.native()))));
  const std::string_view key = manifest_root_key_hex();
  post_status_line(s, fmt::format("ED25519 ROOT KEY: {}..{}", key.substr(0, 16), key.substr(key.size() - 16)));
}

void start_client_tasks(ClientState& s, const std::optional<std::filesystem::path>& exe_path) {
  // 18. The arena ledger. 19. Session restore.
  (void)spawn_ledger_task(s);
  start_session_restore(s);
  // 20. Self-update decision.
  if (decide_self_update(s.env, exe_path) == SelfUpdateDecision::Skip) {
    s.client_check_done = true;
    post_status_line(s, "SELF_UPDATE // SKIPPED (DEV HOST)");
  } else if (s.self_update_at_start) {
    spawn_self_update_task(s);
  }
}

}  // namespace talvo
