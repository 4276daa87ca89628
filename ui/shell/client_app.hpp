#pragma once
// `ClientApp`: the whole client state, owned by the UI thread, and its
// construction. Later subsystems add their parts here.
//
// [SECTION] Frame input and window requests
// [SECTION] Shell state records
// [SECTION] ClientApp
// [SECTION] Construction
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/clock.hpp"
#include "base/types.hpp"
#include "client/accounts/client_settings.hpp"
#include "client/accounts/task_result.hpp"
#include "client/accounts/stored_identity.hpp"
#include "ui/audio/engine.hpp"
#include "ui/account/char_select_state.hpp"
#include "ui/shell/image.hpp"
#include "client/launcher/launcher_phase.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/platform/env.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

// [SECTION] Frame input and window requests

// What the window reports at the start of a frame.
struct WindowReport {
  bool minimised = false;
  bool focused = true;
  std::optional<bool> fullscreen;
};

// Requests the frame makes of the window; the host carries them out after
// the frame has been drawn.
struct WindowCommands {
  bool close = false;
  bool minimise = false;
  bool recall = false;  // visible, restored, focused
  std::optional<bool> fullscreen;
  bool start_move = false;
};

struct FrameIo {
  WindowReport window;
  WindowCommands commands;
  // Earliest requested next frame, seconds from now.
  std::optional<f64> repaint_after;
  void request_repaint(f64 delay_seconds) {
    if (!repaint_after || delay_seconds < *repaint_after) repaint_after = delay_seconds < 0.0 ? 0.0 : delay_seconds;
  }
};

// [SECTION] Shell state records

enum class ScreenTab : u8 { Library = 0, Viewport = 1, Settings = 2 };

enum class AccountPanelMode : u8 { SignIn = 0, CreateAccount = 1, Recover = 2 };

// The recovery key notice shown after an account was created or recovered.
struct RecoveryKeyRecord {
  std::string zvid;
  std::string alias;
  std::string recovery_key;
  std::optional<std::string> key_status;
  bool key_status_is_error = false;
  u8 origin = 0;  // 0 created, 1 recovered
  bool reveal_zvid = false;
  bool reveal_key = false;
  bool saved_confirmed = false;
};

// The account panel: its tab, entry texts, flags and the recovery key notice.
struct AuthPanelState {
  AccountPanelMode auth_mode = AccountPanelMode::SignIn;
  bool auth_busy = false;
  std::optional<std::string> auth_error;
  std::string auth_sign_in_alias;
  std::string auth_sign_in_password;
  std::string auth_create_alias;
  std::string auth_create_password;
  std::string auth_create_confirm;
  std::string auth_recover_id;
  std::string auth_recover_key;
  std::string auth_recover_password;
  std::string auth_recover_confirm;
  bool account_panel_open = false;
  bool offline_chosen = false;
  bool signed_in = false;
  bool restore_pending = false;
  std::optional<RecoveryKeyRecord> recovery_key_notice;
};

// Empties the six secret entry texts (passwords and the recovery key),
// overwriting their bytes first.
void clear_secret_entries(AuthPanelState& panel);

// [SECTION] ClientApp

struct ClientApp {
  // Shell.
  bool japanese = false;
  u8 palette = 0;
  ScreenTab screen_tab = ScreenTab::Library;
  bool fullscreen = false;
  u8 window_recall_frames = 0;
  bool client_check_done = false;
  bool relay_connected = false;
  std::string cpu_label;
  std::string platform_label;
  u64 ram_gb = 0;
  ImTextureID hero_texture = nullptr;
  ImTextureID rail_texture = nullptr;
  f64 emblem_clock = 0.0;  // monotonic seconds at construction

  ClientSettings settings;
  std::string relay_base;
  std::string manifest_url;
  std::string chunks_url;
  std::string install_dir;
  std::string default_install_dir;
  std::vector<std::string> status_log;

  StoredIdentity identity;
  AuthPanelState auth_panel;
  bool zvid_revealed = false;
  std::string bio_draft;
  std::optional<f64> bio_edited_at;

  LauncherPhase launcher_phase;
  bool patcher_log_open = false;

  // Relay bookkeeping (the session itself comes with the relay session).
  bool relay_refused = false;  // held back until a character is chosen
  bool relay_welcomed = false;
  bool relay_state_received = false;
  bool relay_state_applied = false;
  bool camped = false;  // left the world by a camp logout
  bool relay_mode = false;  // playing through the relay, not the sandbox
  std::optional<u64> relay_rtt_ms;
  std::optional<std::string> welcome_operator_id;
  std::optional<std::string> welcome_char_id;
  std::optional<std::string> welcome_alias;
  std::string local_display_name = "local_op";

  CharacterSelectState char_select;
  ChatDeck chat_deck;
  std::unique_ptr<AudioHost> audio_host;
  AudioEngine audio;

  // Services.
  const Clock* clock = &system_clock();
  EnvLookup env;
  UiFonts fonts;
  std::filesystem::path data_dir;
  bool cjk_registered = false;

  // Background work: tasks get clones of the senders and the repaint
  // handle; the frame update drains the receivers.
  RepaintHandle repaint;
  ChannelSender<TaskResult> task_result_tx;
  ChannelReceiver<TaskResult> task_result_rx;

  f64 now() const { return clock->monotonic_seconds(); }

  // Last member: dropped first, so no task outlives the state it reports to.
  std::unique_ptr<Runtime> runtime;
};

// [SECTION] Construction

struct ClientAppDeps {
  EnvLookup env;
  FileReader read_file;
  const Clock* clock = &system_clock();
  // Registers an RGBA texture with the renderer; headless runs return null.
  std::function<ImTextureID(std::string_view name, const RgbaImage& image)> make_texture;
  // Audio device host; null gives the silent engine.
  std::function<std::unique_ptr<AudioHost>()> make_audio_host;
  std::optional<std::filesystem::path> exe_path;
  std::optional<std::filesystem::path> data_dir;  // resolved from env when absent
  // Wakes the frame loop from any thread; the window host wires it to its
  // SDL user event.
  RepaintHandle repaint;
  Runtime::Options runtime_options;
};

// Builds the client on the current ImGui context: fonts, language, style,
// textures, settings, identity, audio, the message log's start-up lines.
std::unique_ptr<ClientApp> client_app_new(ClientAppDeps deps);

// The status log and the message log.
void post_status_line(ClientApp& app, std::string text);

// 128 and 56 px emblem textures from the embedded image.
ImTextureID make_emblem_texture(const ClientAppDeps& deps, std::string_view name, const RgbaImage& image, u32 edge);

// How the local operator is shown, and its re-publication after sign-in,
// sign-out and privacy changes.
std::string local_operator_identity(const ClientApp& app);
void refresh_local_operator(ClientApp& app);

std::string default_manifest_url(std::string_view base);

}  // namespace talvo
