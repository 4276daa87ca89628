// route_client_input and run_client_frame: the numbered steps of one frame,
// split where ImGui's frame starts. Steps whose subsystems are not part of
// the client yet are kept as numbered placeholders so the order stays
// visible.
#include "ui/shell/frame_update.hpp"

#include <algorithm>
#include <cmath>

#include "client/session/account_results.hpp"
#include "client/session/character_results.hpp"
#include "client/session/frame_upkeep.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/input/chat_focus.hpp"
#include "client/session/relay_control.hpp"
#include "ui/vector_world/frame_audio.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_targeting.hpp"
#include "ui/account/auth_panel.hpp"
#include "ui/account/char_select.hpp"
#include "ui/chat/chat_deck_window.hpp"
#include "ui/launcher/games_deck.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/shell/settings_page.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/in_world_screen.hpp"

namespace talvo {

namespace {


void clear_audio_in_world(ClientApp& app) {
  if (app.audio.block) store_audio_flag(app.audio.block->scene_active, false);
}

void draw_library(ClientApp& app, FrameIo& io) {
  clear_audio_in_world(app);
  draw_games_deck_screen(app, io);
}

void draw_settings(ClientApp& app, FrameIo& io) {
  clear_audio_in_world(app);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ScreenPanel central("##quorvalen_settings_panel", ImVec2(vp->Pos.x, vp->Pos.y + kTopBarHeight),
                ImVec2(vp->Size.x, vp->Size.y - kTopBarHeight), ImVec2(24, 14));
  SettingsActions actions;
  if (central) actions = draw_settings_page(app);
  apply_settings_actions(app, io, std::move(actions));
}

ChatFocusReport draw_viewport(ClientApp& app, FrameIo& io) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  if (character_select_shown(app)) {
    // The operator picks a character before the relay session starts.
    clear_audio_in_world(app);
    ScreenPanel central("##quorvalen_viewport_panel", ImVec2(vp->Pos.x, vp->Pos.y + kTopBarHeight),
                        ImVec2(vp->Size.x, vp->Size.y - kTopBarHeight), ImVec2(0, 0));
    if (!central) return {};
    CharacterSelectInputs in;
    in.min = ImVec2(vp->Pos.x, vp->Pos.y + kTopBarHeight);
    in.max = ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
    in.dt = std::clamp(ImGui::GetIO().DeltaTime, 0.001f, 0.1f);
    in.account_label = app.identity.zvid ? std::string(kZvidMasked) : "ZVID // AUTHENTICATED";
    in.palette = app.palette;
    CharacterSelectAction action = render_character_select(app.char_select, app.characters, app.fonts, in, io);
    apply_character_select_action(app, std::move(action));
    return {};  // a chosen character's world shows from the next frame
  }
  const bool overlay = account_overlay_visible(app);
  // 1. An operator without a class at level 1 becomes a guardian; from
  // level 2 the class prompt (3) asks.
  (void)apply_class_default(app, overlay);
  // 2. The macro profile is brought up to date with the world commands (17).
  // 4. The inventory key and the pad's B are routed with the other keys.
  // 5. The in-world screen; without an operator in the world (the account
  // panel covers the tab) the world only shows behind it.
  InWorldFrameEnv env{app, io};
  env.backdrop_only = overlay || !(app.account.signed_in || app.account.offline_chosen);
  env.class_choice_needed = class_prompt_due(app, overlay);
  env.game_running = std::holds_alternative<PhaseGameRunning>(app.launcher_phase);
  env.window_minimised = io.window.minimised;
  return render_in_world_screen(env);
}

}  // namespace

f32 emblem_time(const ClientApp& app, const WindowReport& window) {
  if (!window.focused || window.minimised || std::holds_alternative<PhaseGameRunning>(app.launcher_phase)) return 0.0f;
  return static_cast<f32>(app.now() - app.emblem_clock);
}

std::optional<f64> launcher_repaint_delay(const ClientApp& app, const WindowReport& window) {
  if (app.screen_tab == ScreenTab::Viewport || window.minimised ||
      std::holds_alternative<PhaseGameRunning>(app.launcher_phase))
    return std::nullopt;
  return launcher_animating(app.launcher_phase) ? kLauncherBusyRepaint : kLauncherIdleRepaint;
}

void play_sound_cues(ClientApp& app) {
  // Out of play (another tab, the account overlay, character select, the
  // game running) the cues are dropped rather than kept for later.
  const ScreenFlags screens{.world_view_active = app.screen_tab == ScreenTab::Viewport,
                            .account_panel_open = account_overlay_visible(app)};
  if (!world_in_play(app, screens)) {
    app.sound_cues.clear();
    return;
  }
  push_sound_cues(app.audio, app.sound_cues);
  app.sound_cues.clear();
}

// Steps (1-13 before ImGui's frame, on the frame's input; 14-23 in it):
//  1 window recall        2 task results       3 relay events      4 character results
//  5 fullscreen state     6 palette, game      7 window state      8 chat deck values
//  9 world keys          10 controllers       11 gamepad Back     12 world view shown
// 13 ping session        14 scheduled lines   15 ambient chatter  16 LED tray
// 17 world commands      18 camp countdown    19 chat outbox      20 repaint, top bar
// 21 screen              22 account overlay   23 window border
// The in-world screen's keys of step 21 (the inventory key, the pad's B, the
// chat's Enter, slash, Tab and Escape, and the own keys of the inventory,
// the corpse loot or the merchant, whichever holds the pane focus) are
// routed with steps 9-13, so that nothing ImGui draws, and not the world
// view, sees a key they used.
void route_client_input(ClientApp& app, FrameIo& io, PadSource* pads) {
  // 1. Window recall after the game exits.
  if (app.window_recall_frames > 0) {
    --app.window_recall_frames;
    io.commands.recall = true;
    io.request_repaint(0.0);
  }
  // 2. Task results, 3. relay events, 4. character results and their
  // closing step.
  apply_ui_notices(app, io, drain_task_results(app));
  drain_relay_events(app);
  play_sound_cues(app);  // the events' cues play this frame
  apply_ui_notices(app, io, drain_character_results(app, app.screen_tab == ScreenTab::Viewport));

  // 5. Fullscreen state as the window reports it (F11 below).
  if (io.window.fullscreen) app.fullscreen = *io.window.fullscreen;

  // 6.-7. Game and window state, the account overlay; mouse-look ends away
  // from the world view, under the account panel and on the select screen.
  FrameGates gates;
  gates.world_view_tab = app.screen_tab == ScreenTab::Viewport;
  gates.account_overlay = account_overlay_visible(app);
  gates.game_running = std::holds_alternative<PhaseGameRunning>(app.launcher_phase);
  gates.window_minimised = io.window.minimised;
  gates.window_unfocused = !io.window.focused;
  if (!gates.world_view_tab || gates.account_overlay || character_select_shown(app)) release_world_pointer(app);

  // 8.-13. (and 21's keys): the account panel's and the character select
  // screen's fields keep the keys from the game while one is typed into.
  app.gui_focus.begin_frame();
  HotkeyHooks hooks = app.hotkey_hooks;
  if (!hooks.request_consider) fill_world_command_hotkeys(hooks, app);
  if (!hooks.vifs_editor_open) fill_macro_hotkey_hooks(hooks, app);
  if (!hooks.pals_drawer_open) fill_pal_hotkey_hooks(hooks, app);
  if (!hooks.target_nearest) hooks.target_nearest = [&app] { target_nearest(app.world); };
  const bool entry_screens = gates.account_overlay || character_select_shown(app);
  const bool text_entry = entry_screens && app.gui_focus.wants_keyboard();
  hooks.text_entry_focused = [text_entry] { return text_entry; };
  if (!hooks.trade_coin_focused) hooks.trade_coin_focused = [&app] { return trade_coin_input_focused(app); };
  const KeyRoutingResult routed =
      route_frame_input(app, app.input_routing, app.frame_input, app.gui_focus, pads, gates, hooks);
  if (routed.toggle_fullscreen) toggle_fullscreen(app, io);
  if (routed.toggle_world_view) {
    if (app.screen_tab == ScreenTab::Viewport) {
      leave_world_view(app);
    } else {
      app.screen_tab = ScreenTab::Viewport;
      app.chat_deck->deck_on_screen = true;
    }
  }
  if (routed.repaint_after) io.request_repaint(*routed.repaint_after);
  // The toolkit lays a frame out once: a focus change shows in the next.
  if (app.gui_focus.take_relayout()) io.request_repaint(0.0);
}

void run_client_frame(ClientApp& app, FrameIo& io) {
  const ChromePalette& pal = chrome_palette(app.palette);
  const bool game_running = std::holds_alternative<PhaseGameRunning>(app.launcher_phase);

  // 12. The deck is on screen while the world view is.
  app.chat_deck->deck_on_screen = app.screen_tab == ScreenTab::Viewport;
  if (app.chat_deck->deck_on_screen) app.chat_deck->unread_count = 0;

  // 14. Scheduled lines.
  if (std::optional<f64> delay = run_scheduled_lines(app.chat_deck, app.now())) io.request_repaint(*delay);
  // 15. Ambient chatter, offline in the world view.
  run_ambient_chatter(app.chat_deck,
                      app.screen_tab == ScreenTab::Viewport && !io.window.minimised && !game_running, app.now());
  // 16. The LED tray comes with the chat deck.
  // 17. The requests the routed keys and chat commands left for the world,
  // after the operator's macro profile is brought up to date.
  load_macro_profile(app);
  const ScreenFlags screens{.world_view_active = app.screen_tab == ScreenTab::Viewport,
                            .account_panel_open = account_overlay_visible(app)};
  run_pending_world_commands(app, world_in_play(app, screens));
  // 18. The camp countdown.
  if (std::optional<f64> delay = run_camp_countdown(app)) {
    io.request_repaint(*delay);
    if (*delay == kCampedOutRepaint) release_world_pointer(app);  // the camp logout lets the cursor go
  }

  // 19. The chat outbox to the relay, then the operator's state (arena,
  // movement, sheet); the delayed bio save rides on it.
  flush_relay_outbox(app);
  run_relay_state_sync(app);
  run_delayed_bio_save(app);

  // 20. Repaint policy, emblem time, top bar.
  if (std::optional<f64> delay = launcher_repaint_delay(app, io.window)) io.request_repaint(*delay);
  const UiStrings& s = ui_strings(app.japanese);
  draw_top_bar(app, io, pal, s, emblem_time(app, io.window));

  // 21. The screen of the current tab. The in-world screen ends the chat's
  // frame with what its windows reported.
  ChatFocusReport chat_report;
  switch (app.screen_tab) {
    case ScreenTab::Settings: draw_settings(app, io); break;
    case ScreenTab::Library: draw_library(app, io); break;
    case ScreenTab::Viewport: chat_report = draw_viewport(app, io); break;
  }
  if (app.screen_tab == ScreenTab::Viewport && !character_select_shown(app))
    end_chat_frame(app.chat_deck, app.input_routing.chat, app.gui_focus, chat_report);

  // 22. The account overlay, its condition taken again after the screen.
  if (account_overlay_visible(app)) draw_account_overlay(app, io);

  // 23. Window border.
  if (!app.fullscreen) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(vp->Pos.x + 0.5f, vp->Pos.y + 0.5f),
                                            ImVec2(vp->Pos.x + vp->Size.x - 0.5f, vp->Pos.y + vp->Size.y - 0.5f),
                                            to_imu32(pal.dim), 0.0f, 0, 1.0f);
  }
}

}  // namespace talvo
