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
#include "ui/accounts/client_settings.hpp"
#include "ui/accounts/stored_identity.hpp"
#include "ui/audio/engine.hpp"
#include "ui/image.hpp"
#include "ui/launcher_phase.hpp"
#include "ui/message_log.hpp"
#include "ui/platform/env.hpp"
#include "ui/style.hpp"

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

// The account panel's state as the shell reads it; the panel adds its forms.
struct AuthPanelState {
  bool signed_in = false;
  bool offline_chosen = false;
  bool restore_pending = false;
  bool busy = false;
  bool open_request = false;
  bool show_issued_key = false;
  std::optional<std::string> status_text;
};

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
  bool relay_refused = false;
  bool relay_mode = false;  // playing through the relay, not the sandbox
  std::optional<u64> relay_rtt_ms;
  std::optional<std::string> welcome_operator_id;
  std::optional<std::string> welcome_char_id;
  std::optional<std::string> welcome_alias;
  std::string local_display_name = "local_op";

  ChatDeck chat_deck;
  std::unique_ptr<AudioHost> audio_host;
  AudioEngine audio;

  // Services.
  const Clock* clock = &system_clock();
  UiFonts fonts;
  std::filesystem::path data_dir;
  bool cjk_registered = false;

  f64 now() const { return clock->monotonic_seconds(); }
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
