#pragma once
// `ClientApp`: the client's state (`ClientState`) plus the frontend's own,
// owned by the UI thread, and its construction.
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

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "client/input/hotkeys.hpp"
#include "client/input/input_frame.hpp"
#include "client/session/ui_notice.hpp"
#include "ui/account/char_select_state.hpp"
#include "ui/audio/engine.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/image.hpp"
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

// How the recovery key notice shows the issued key (`account.issued_key`).
struct RecoveryKeyView {
  bool reveal_zvid = false;
  bool reveal_key = false;
  bool saved_confirmed = false;
  std::optional<std::string> key_status;  // the copy or save outcome
  bool key_status_is_error = false;
};

// The account panel: its tab, entry texts, open flag and the key notice's view.
struct AuthPanelState {
  AccountPanelMode auth_mode = AccountPanelMode::SignIn;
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
  RecoveryKeyView key_view;
};

// Empties the six secret entry texts (passwords and the recovery key),
// overwriting their bytes first.
void clear_secret_entries(AuthPanelState& panel);

// [SECTION] ClientApp

// The in-world screen's own state between frames (ui/windows/in_world_screen.hpp).
struct InWorldScreenState;
struct InWorldScreenDeleter {
  void operator()(InWorldScreenState* state) const;
};

// The client's state plus what only the frontend holds: palette, tab, fonts, textures, entry texts, open and reveal flags, selection and the
// audio host.
struct ClientApp : ClientState {
  u8 palette = 0;
  ScreenTab screen_tab = ScreenTab::Library;
  bool fullscreen = false;
  u8 window_recall_frames = 0;
  ImTextureID hero_texture = nullptr;
  ImTextureID rail_texture = nullptr;
  f64 emblem_clock = 0.0;  // monotonic seconds at construction

  AuthPanelState auth_panel;
  bool zvid_revealed = false;
  std::string bio_draft;
  std::optional<f64> bio_edited_at;
  bool patcher_log_open = false;

  CharacterSelectState char_select;
  std::unique_ptr<AudioHost> audio_host;
  AudioEngine audio;

  UiFonts fonts;
  bool cjk_registered = false;

  // Input: this frame's events after the routing (later readers such as the
  // world view see what the routing left), the routing's own state (modal
  // pane, controllers), the toolkit's focus as the routing sees it, and the
  // hooks of windows still to come.
  InputFrame frame_input;
  InputRouting input_routing;
  ImGuiFocus gui_focus;
  HotkeyHooks hotkey_hooks;

  // The world view's pointer tracking and drawing lists, made on the first
  // in-world frame.
  std::unique_ptr<InWorldScreenState, InWorldScreenDeleter> in_world;

  // Out of line, as the client state's.
  ClientApp();
  ~ClientApp();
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
  // Tests without a release store keep the start-up check from starting.
  bool self_update_at_start = true;
};

// Builds the client on the current ImGui context: fonts, language, style,
// textures, settings, identity, audio, the message log's start-up lines.
std::unique_ptr<ClientApp> client_app_new(ClientAppDeps deps);

// Applies what a client operation handed back, in order.
void apply_ui_notices(ClientApp& app, FrameIo& io, const UiNotices& notices);

// The LIBRARY button and the re-scan action: back to the library.
void leave_world_view(ClientApp& app);

}  // namespace talvo
