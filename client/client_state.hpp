#pragma once
// `ClientState`: everything the client holds that is not window or widget
// state. The frame update, the task results and (later) the relay events
// change it; the frontend draws it. It is owned by the UI thread; tasks get
// copies of what they need and answer through the channels kept here.
//
// [SECTION] Relay session records
// [SECTION] Account and characters
// [SECTION] ClientState
// [SECTION] Construction and shared operations
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/boxed.hpp"
#include "base/clock.hpp"
#include "base/types.hpp"
#include "client/accounts/client_settings.hpp"
#include "client/accounts/stored_identity.hpp"
#include "client/accounts/task_result.hpp"
#include "client/chat/tell_pins.hpp"
#include "client/chat/tell_protocol.hpp"
#include "client/launcher/heal_task.hpp"
#include "client/launcher/launcher_phase.hpp"
#include "client/launcher/manifest_retry.hpp"
#include "client/macros/field_book.hpp"
#include "client/macros/macro_grid.hpp"
#include "client/launcher/self_update.hpp"
#include "client/platform/env.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session.hpp"
#include "client/session/relay_session_handle.hpp"
#include "client/sheet/inspect_view.hpp"
#include "client/sheet/trade_session.hpp"
#include "client/social/ledger_view.hpp"
#include "client/social/pal_roster.hpp"
#include "client/version.hpp"
#include "client/world/status_log.hpp"
#include "client/world/world_action_state.hpp"

namespace talvo {

// The big models are held boxed: a file includes a model's header only when
// it looks inside that model.
struct ChatDeck;
struct OperatorSheet;
struct VectorWorld;
struct WorldEffect;

// [SECTION] Relay session records
//
// The relay bookkeeping is kept in records by lifetime, and each is reset as
// a whole: the link whenever a session stops or is replaced, the operator
// record at sign-out and when another operator signs in, everything at
// sign-out.

// What the running relay connection has reported.
struct RelayLink {
  bool connected = false;
  bool world_synced = false;    // the avatar's position agrees with the relay; moves are sent only then
  bool state_received = false;  // the character state of this connection arrived
  bool move_stale = true;       // the next movement check sends a move whatever changed
  bool avatar_placed = false;   // a welcome of this session placed the avatar
  std::optional<u64> rtt_ms;
  std::optional<f64> fault_line_at;  // monotonic seconds of the last connection notice
};

// The operator the relay last welcomed, and the choice that waits for the
// next welcome.
struct RelayOperator {
  bool welcomed = false;
  bool refused = false;  // the session is held back until a character is chosen
  bool camped = false;   // the operator left the world by a camp logout
  std::optional<std::string> session_operator_id;
  std::optional<std::string> last_welcome_char_id;
  std::optional<std::string> session_alias;
};

// The /camp countdown.
struct CampCountdown {
  bool active = false;
  f32 seconds_left = 0.0f;
  i32 next_notice = 0;  // the next whole second left that is announced
  std::optional<f64> last_tick;  // monotonic seconds of the last advance
};

// The movement values of the last move message, for the change test.
struct SentMove {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  bool on_skiff = false;
  u8 skiff_id = 0;
  bool sitting = false;
  bool ducking = false;
};

// The state sync's memory across frames; the link's `move_stale` forces
// the next move whatever changed.
struct RelayStateSync {
  std::optional<f64> last_move_sent_at;  // monotonic seconds; none: the next move goes out at once
  SentMove last_move;
};

// Windows of later parts that the pending world commands open or close.
// An empty hook does nothing.
struct WorldCommandHooks {
  // The Field Book and the VIFS editor act on the state itself when these
  // are empty.
  std::function<void()> toggle_field_book;    // closing also clears the selected card
  std::function<void()> toggle_pals_drawer;
  std::function<void(u64 slot)> open_vifs_editor;  // slot 0..7; drops an open editor unsaved
  // Offline trade with the quest artisan; true: the cursor item is offered.
  std::function<void(bool offer_cursor_item)> open_artisan_trade;
};

struct RelaySessionState {
  RelayLink link;
  RelayStateSync sync;
  RelayOperator op;
  bool state_applied = false;  // a welcome's character state was applied since the last sign-in
};

// [SECTION] Account and characters

enum class RecoveryKeyOrigin : u8 { Created = 0, Recovered = 1 };
inline constexpr std::array<std::string_view, 2> kRecoveryKeyOriginNames = {"created", "recovered"};
std::string_view recovery_key_origin_name(RecoveryKeyOrigin origin);
std::optional<RecoveryKeyOrigin> parse_recovery_key_origin(std::string_view name);

// The recovery key that account creation or recovery issued; shown until the
// operator confirms it was saved.
struct IssuedRecoveryKey {
  std::string zvid;
  std::string alias;
  std::string recovery_key;
  RecoveryKeyOrigin origin = RecoveryKeyOrigin::Created;
};

// The account session as the account requests leave it.
struct AccountSession {
  bool signed_in = false;
  bool offline_chosen = false;   // entered the world without an account
  bool restore_pending = false;  // the start-up session restore has not reported yet
  bool busy = false;             // an account request runs
  std::optional<std::string> error;  // the last failed request's or form's message
  std::optional<IssuedRecoveryKey> issued_key;
};

inline constexpr std::size_t kMaxCharactersPerAccount = 3;

// The account's characters as the character requests report them. The
// character tasks post to `result_tx`; the frame update drains `result_rx`.
struct CharacterRoster {
  ChannelSender<CharacterResult> result_tx;
  ChannelReceiver<CharacterResult> result_rx;
  std::vector<CharacterSlotSummary> slots;  // sorted by slot_index
  std::optional<std::string> error_text;
  std::optional<std::string> status_text;
  bool busy = false;  // a character request runs

  CharacterRoster() {
    auto [tx, rx] = make_channel<CharacterResult>();
    result_tx = std::move(tx);
    result_rx = std::move(rx);
  }
};

// Empty list, no texts, not busy; the channel stays.
void reset_character_roster(CharacterRoster& roster);

// [SECTION] ClientState

struct ClientState {
  // Account and session.
  StoredIdentity identity;
  ClientSettings settings;
  AccountSession account;
  CharacterRoster characters;
  RelaySessionState relay;
  CampCountdown camp;
  std::string local_display_name = "local_op";

  // The relay session: absent before sign-in, offline, after a rejection and
  // after sign-out. Its events arrive on `net_event_rx`.
  std::optional<RelaySessionHandle> relay_session;
  RelaySessionTimings relay_timings;  // tests shrink the session's second

  // End-to-end tells: the session's keys and peers, and the signers pinned
  // on first contact (kept across sign-outs).
  DmSession dm_session;
  TellPins tell_pins;

  // Launcher.
  LauncherPhase launcher_phase;
  bool client_check_done = false;
  ManifestRetry manifest_retry;  // the arena portal's own fetches
  // What the last game-build run verified and found (kept across a fault).
  std::optional<BuildManifest> build_manifest;
  std::optional<InstallScan> install_scan;
  // The last game-build run: the switch that ends it and the channel its
  // results come back on, and what every run holds fixed (tests give their
  // own key and deadlines).
  struct GameBuildRun {
    CancelSignal cancel;
    ChannelReceiver<TaskResult> results;
  };
  std::optional<GameBuildRun> game_build;
  HealSettings game_build_settings;
  // What every self-update run holds fixed (tests give their own key and
  // executable), and whether the start-up decision may start one.
  SelfUpdateSettings self_update_settings;
  bool self_update_at_start = true;

  // The world and the local operator's character.
  Boxed<VectorWorld> world;
  Boxed<OperatorSheet> sheet;
  WorldActionState world_actions;  // loot, merchant, ledger and prompt windows the world opens
  // The eight macro buttons with the running macro and the VIFS editor, and
  // the Field Book with its rig.
  MacroGridState macros;
  FieldBookState field_book;

  // Logs.
  StatusLog status_log;
  Boxed<ChatDeck> chat_deck;

  // What the relay's events fill beyond the world and the sheet: the trade,
  // pals, the ledger, the inspect view, the party invitation, and the sound
  // cues the frontend hands to the audio ring.
  TradeSession trade;
  PalRoster pals;
  HmgLedgerView ledger;
  std::optional<InspectView> inspect_view;
  std::optional<std::string> inspect_target_alias;
  bool inspect_window_open = false;
  std::optional<std::string> pending_party_invite;
  std::vector<WorldEffect> sound_cues;
  WorldCommandHooks world_command_hooks;
  bool japanese = false;  // the client language: the frontend's texts and the lines with a Japanese twin
  // Played time as the relay last reported it, and when (monotonic).
  u64 played_base_secs = 0;
  std::optional<f64> played_mark;

  // Machine, folders and addresses.
  std::string cpu_label;
  std::string platform_label;
  u64 ram_gb = 0;
  std::filesystem::path data_dir;
  std::string relay_base;
  std::string manifest_url;
  std::string chunks_url;
  std::string install_dir;
  std::string default_install_dir;

  // Services.
  const Clock* clock = &system_clock();
  EnvLookup env;

  // Background work: tasks get clones of the senders and the repaint handle;
  // the frame update drains the receivers.
  RepaintHandle repaint;
  ChannelSender<TaskResult> task_result_tx;
  ChannelReceiver<TaskResult> task_result_rx;
  NetEventSender net_event_tx;
  NetEventReceiver net_event_rx;

  f64 now() const { return clock->monotonic_seconds(); }

  // Last member: dropped first, so no task outlives the state it reports to.
  std::unique_ptr<Runtime> runtime;

  // Out of line: the members' construction and teardown are compiled once,
  // not in every file that makes a state.
  ClientState();
  ClientState(const ClientState&) = delete;
  ClientState& operator=(const ClientState&) = delete;
  // A running session is told to stop before the runtime winds down.
  ~ClientState();
};

// [SECTION] Construction and shared operations

struct ClientStateDeps {
  EnvLookup env;  // the process environment when empty
  const Clock* clock = &system_clock();
  std::optional<std::filesystem::path> data_dir;  // resolved from env when absent
  RepaintHandle repaint;
  Runtime::Options runtime_options;
  // Tests without a release store keep the start-up check from starting.
  bool self_update_at_start = true;
};

// Start-up steps that need no window: system labels, channels, runtime, data
// folder, identity, settings, message log and addresses.
void prepare_client_state(ClientState& state, ClientStateDeps deps);

// The start-up lines after the ones the frontend reports (audio, fonts), and
// the session restore; then the self-update decision.
void post_startup_lines(ClientState& state);
void start_client_tasks(ClientState& state, const std::optional<std::filesystem::path>& exe_path);

// Appends to the status log and the message log.
void post_status_line(ClientState& state, std::string text);

// The game build for the machine the client runs on.
std::string default_manifest_url(std::string_view base);

std::filesystem::path identity_file(const ClientState& state);
// identity.json in the data folder; callers that ignore a failed write say so.
Result<void> save_identity(const ClientState& state);

// The local operator's id: the session's, else the stored identity's.
std::optional<std::string> local_operator_id(const ClientState& state);

// How the local operator is shown, and its re-publication after sign-in,
// sign-out, character choice, the offline choice and privacy changes.
std::string local_operator_identity(const ClientState& state);
void refresh_local_operator(ClientState& state);

}  // namespace talvo
