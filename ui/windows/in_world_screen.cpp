// render_in_world_screen: the numbered steps of one in-world frame.
//
//  1 keyboard            2 combat snapshot     3 sector flag        4 overhead lines
//  5 world view          6 sound               7 backdrop           8 world view requests
//  9 world events       10 walk-away closes   11 window rects      12 chat deck avoid list
// 13 exchange focus     14 target name        15 chat deck         16 occupied list
// 17 character window   18 scribe request     19 window requests   20-24 macro windows
// 25 bandages, merchant, trade offer          26 portal prompt, loot, trade windows
// 27 inspect, ledger, drop question, cursor item, class choice, resurrection
//    and invitation prompts
// 28 the frame's lists released
//
// Steps 20-24 are skipped while a modal blocks the world (the game runs or
// the class prompt is due).
#include "ui/windows/in_world_screen.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "client/chat/overhead_lines.hpp"
#include "client/commands/arena_portal.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/session/relay_control.hpp"
#include "client/social/ledger_window.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/combat_snapshot.hpp"
#include "client/world/walk_away.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_targeting.hpp"
#include "ui/audio/scene_block.hpp"
#include "ui/chat/chat_deck_window.hpp"
#include "ui/launcher/arena_portal_prompt.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/shell/frame_update.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/frame_audio.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/ledger_window.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/pals_drawer.hpp"
#include "ui/windows/world_prompts.hpp"

namespace talvo {

void InWorldScreenDeleter::operator()(InWorldScreenState* s) const { delete s; }

namespace {

InWorldScreenState& screen_state(ClientApp& app) {
  if (!app.in_world) app.in_world.reset(new InWorldScreenState);
  return *app.in_world;
}

bool game_window_open(const ClientApp& app) {
  const OperatorSheet& sheet = app.sheet;
  const bool any = sheet.character_window_open || sheet.drop_confirm_request || sheet.merchant_open ||
                   app.world_actions.arena_portal_prompt || app.world_actions.loot.open || sheet.trade_open ||
                   app.trade.open || app.field_book.open;
  return any || app.pals.drawer_open;
}

// The world view leaves K to any open game window (the inventory, the loot
// and merchant lists, the Field Book and the pals drawer move with it). The
// character window away from its INVENTORY tab reads no K: when it is the
// only window open, K closes it as it opened it.
bool k_toggles_skills(const ClientApp& app, bool keyboard_claimed) {
  const OperatorSheet& sheet = app.sheet;
  if (!sheet.character_window_open || sheet.character_tab == CharacterTab::Inventory) return false;
  const bool other_open = sheet.drop_confirm_request || sheet.merchant_open || app.world_actions.arena_portal_prompt ||
                          app.world_actions.loot.open || sheet.trade_open || app.trade.open || app.field_book.open ||
                          app.pals.drawer_open;
  if (other_open || keyboard_claimed || app.gui_focus.wants_keyboard()) return false;
  return key_pressed(app.frame_input, Key::K);
}

ChatRect chat_rect(const ViewportRect& v) { return {v.left, v.top, v.right, v.bottom}; }

SnapRect snap_rect(const ChatRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }
ChatRect chat_rect(const SnapRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// Where the toolkit last placed an open window, else its remembered corner
// with its fixed size; none before either is known.
std::optional<SnapRect> window_rect(bool open, const char* name, const std::optional<ScreenPoint>& corner,
                                    ImVec2 size) {
  if (!open) return std::nullopt;
  if (const ImGuiWindow* w = ImGui::FindWindowByName(name))
    return SnapRect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  if (corner) return SnapRect{corner->x, corner->y, corner->x + size.x, corner->y + size.y};
  return std::nullopt;
}

GameWindowRects read_window_rects(const ClientApp& app, const InWorldScreenState& screen, ImVec2 min, ImVec2 max) {
  const WorldActionState& w = app.world_actions;
  return {
      window_rect(app.sheet->character_window_open, "quorvalen_self_inventory",
                  app.sheet->character_window_placement.stored, kCharacterWindowSize),
      window_rect(app.sheet->merchant_open, "##quorvalen_merchant", w.merchant.placement.stored,
                  {kMerchantW, kMerchantH}),
      window_rect(w.loot.open && w.loot.corpse_id, "##quorvalen_corpse_loot", w.loot.placement.stored,
                  {kLootW, kLootH}),
      window_rect(app.trade.open, "##quorvalen_player_trade", app.trade.stored_pos, {kTradeW, kTradeH}),
      window_rect(inspect_shown(app, min, max), "quorvalen_peer_inspect", screen.inspect_placement.stored,
                  kInspectWindowSize),
      window_rect(w.ledger.open, "##quorvalen_hmg_ledger", app.ledger.window_pos,
                  {kLedgerWindowWidth, kLedgerWindowHeight}),
  };
}

// The world view is a window of the GUI's own; the cursor commands of
// mouse-look go to it (none in headless frames).
SDL_Window* world_window() { return SDL_GL_GetCurrentWindow(); }

}  // namespace

std::array<ChatRect, 3> hud_avoid_rects(const ChatRect& v, bool has_target) {
  const f32 cx = (v.x0 + v.x1) * 0.5f;
  const f32 target_left = std::min(std::max(cx - 115.0f, v.x0 + 8.0f), std::max(v.x1 - 238.0f, v.x0 + 8.0f));
  const f32 target_height = has_target ? 88.0f : 52.0f;
  const f32 target_bottom = v.y1 - 10.0f;
  const f32 bar_top = std::max(v.y0 + 36.0f, v.y1 - 162.0f);
  const f32 column_left = std::max(v.x1 - 12.0f, v.x0 + 48.0f) - 48.0f;
  const f32 column_top = std::min(v.y0 + 38.0f, std::max(v.y0, v.y1 - 186.0f));
  return {{
      {target_left, target_bottom - target_height, target_left + 230.0f, target_bottom},
      {v.x0 + 10.0f, bar_top, v.x0 + 110.0f, bar_top + 152.0f},
      {column_left, column_top, column_left + 48.0f, column_top + 186.0f},
  }};
}

std::vector<ChatRect> chat_avoid_list(const std::array<ChatRect, 3>& hud, const GameWindowRects& windows) {
  std::vector<ChatRect> out(hud.begin(), hud.end());
  for (const std::optional<SnapRect>& r : windows)
    if (r) out.push_back(chat_rect(*r));
  return out;
}

namespace {

// The chat deck's windows, the target panel and the hotbutton bar, then the
// open windows from the merchant on, but the one at `self`.
std::vector<SnapRect> occupied_list_without(std::span<const ChatRect> deck, const std::array<ChatRect, 3>& hud,
                                            const GameWindowRects& windows, std::size_t self) {
  std::vector<SnapRect> out;
  out.reserve(deck.size() + 2 + windows.size());
  for (const ChatRect& r : deck) out.push_back(snap_rect(r));
  out.push_back(snap_rect(hud[0]));
  out.push_back(snap_rect(hud[1]));
  for (std::size_t i = kMerchantRect; i < windows.size(); ++i)
    if (i != self && windows[i]) out.push_back(*windows[i]);
  return out;
}

}  // namespace

std::vector<SnapRect> character_occupied_list(std::span<const ChatRect> deck, const std::array<ChatRect, 3>& hud,
                                              const GameWindowRects& windows) {
  return occupied_list_without(deck, hud, windows, kCharacterRect);
}

WindowSnapLists window_snap_lists(std::span<const ChatRect> deck, const std::array<ChatRect, 3>& hud,
                                  const GameWindowRects& windows) {
  WindowSnapLists out;
  // The merchant keeps to the chat deck, the target panel and the character,
  // inspect and ledger windows; it opens beside the bar, not against it.
  for (const ChatRect& r : deck) out.merchant.push_back(snap_rect(r));
  out.merchant.push_back(snap_rect(hud[0]));
  for (const std::size_t i : {kCharacterRect, kInspectRect, kLedgerRect})
    if (windows[i]) out.merchant.push_back(*windows[i]);
  out.loot = occupied_list_without(deck, hud, windows, kLootRect);
  out.trade = occupied_list_without(deck, hud, windows, kTradeRect);
  out.inspect = occupied_list_without(deck, hud, windows, kInspectRect);
  out.ledger = occupied_list_without(deck, hud, windows, kLedgerRect);
  return out;
}

bool world_sound_allowed(const ClientApp& app, const InWorldFrameEnv& env) {
  return !env.backdrop_only && !env.game_running && !env.window_minimised &&
         (app.account.signed_in || app.account.offline_chosen);
}

void toggle_character_window(OperatorSheet& sheet, CharacterTab tab) {
  if (sheet.character_window_open && sheet.character_tab == tab) {
    sheet.character_window_open = false;
    sheet.character_window_placement.pending.reset();
    sheet.character_window_placement.drag.reset();
    return;
  }
  sheet.character_window_open = true;
  sheet.character_tab = tab;
}

void release_world_pointer(ClientApp& app) {
  if (!app.in_world || !app.in_world->pointer.pointer_captured) return;
  std::vector<CursorCommand> cursor;
  end_mouse_look(app.world, app.in_world->pointer, cursor);
  apply_cursor_commands(cursor, world_window());
}

ChatFocusReport render_in_world_screen(const InWorldFrameEnv& env) {
  ClientApp& app = env.app;
  InWorldScreenState& screen = screen_state(app);
  const auto step = [&screen](InWorldStep s) {
    if (screen.step_recorder) screen.step_recorder(s);
  };
  WorldFrameOutput out;
  const bool world_input_suspended = env.game_running || env.backdrop_only || env.class_choice_needed;

  // 1. Keyboard: as the routing found it before the frame, so the world view
  // and the windows follow the same answer as the hotkeys did.
  step(InWorldStep::Keyboard);
  const bool keyboard_claimed = app.input_routing.keyboard_captured;
  // 2. Combat snapshot.
  step(InWorldStep::CombatSnapshot);
  const OperatorFrameStats stats = combat_snapshot(app.sheet, app.world);
  // 3. Sector flag: the chat commands read the avatar's side of the sector
  // line where they need it (sector_at_z), so nothing is kept here.
  step(InWorldStep::SectorFlag);
  // 4. Overhead chat lines.
  step(InWorldStep::OverheadLines);
  const std::vector<OverheadLineView> overhead = age_overhead_lines(app.chat_deck->speech_bubbles, app.now());
  std::vector<SpeechEntry> speech;
  speech.reserve(overhead.size());
  for (const OverheadLineView& v : overhead) speech.push_back({v.speaker, v.text, v.alpha});

  // 5. World view, in the central panel below the top bar, and its HUD
  // control strip, whose clicks join the view's requests.
  step(InWorldStep::WorldView);
  const bool window_open = game_window_open(app);
  {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ScreenPanel central("##quorvalen_viewport_panel", ImVec2(vp->Pos.x, vp->Pos.y + kTopBarHeight),
                        ImVec2(vp->Size.x, vp->Size.y - kTopBarHeight), ImVec2(0, 0));
    WorldViewportFlags flags;
    flags.world_input_suspended = world_input_suspended;
    flags.game_window_open = window_open;
    flags.keyboard_claimed = keyboard_claimed;
    flags.pad_cancel_unused = app.frame_input.gamepad_back_unclaimed;
    flags.speech = speech;
    flags.ledger_rows = app.ledger.rows;
    run_world_viewport(out, app, screen.pointer, screen.scene, env.io, flags, stats, world_window());
  }
  if (!env.backdrop_only && out.viewport.width() > 0.0f) {
    const ControlStripClicks strip = draw_control_strip(app, out.viewport, out.events, window_open);
    out.open_skills = out.open_skills || strip.skills;
    out.open_inventory = out.open_inventory || strip.inventory;
  }

  // 6. Sound: the scene always, the frame's cues only while sound is allowed.
  step(InWorldStep::Sound);
  const bool sound_allowed = world_sound_allowed(app, env);
  if (app.audio.block) {
    feed_world_audio(app.audio, out, sound_allowed);
    store_audio_flag(app.audio.block->scene_active, sound_allowed);
  }

  // 7. Backdrop: nothing of the frame is applied and nothing else is drawn.
  step(InWorldStep::Backdrop);
  if (env.backdrop_only) {
    out.events.clear();
    return {};
  }

  // 8. Requests of the world view.
  step(InWorldStep::WorldViewRequests);
  if (!world_input_suspended && k_toggles_skills(app, keyboard_claimed)) out.open_skills = true;
  if (out.open_inventory) toggle_character_window(app.sheet, CharacterTab::Inventory);
  if (out.open_skills) toggle_character_window(app.sheet, CharacterTab::Skills);
  if (out.inspect) {
    if (const auto* op = std::get_if<target::Operator>(&out.inspect->first))
      inspect_target(app, NameRequest::named(op->alias));
  }

  // 9. World events, in order, each completely before the next; their
  // sound cues play in this frame.
  {
    SessionRequestSink sink(app);
    WorldActionContext ctx = world_action_context(app, sink, sound_allowed);
    step(InWorldStep::WorldEvents);
    apply_world_events(ctx, std::move(out.events));
    out.events.clear();
    // 10. Walk-away closes.
    step(InWorldStep::WalkAway);
    apply_walk_away_closes(ctx);
  }
  apply_portal_range_rule(app);
  play_sound_cues(app);

  // 11. Window rectangles.
  step(InWorldStep::WindowRects);
  const ChatRect viewport = chat_rect(out.viewport);
  const ImVec2 area_min(viewport.x0, viewport.y0), area_max(viewport.x1, viewport.y1);
  const GameWindowRects windows = read_window_rects(app, screen, area_min, area_max);
  // 12. Chat deck avoid list.
  step(InWorldStep::AvoidList);
  const std::array<ChatRect, 3> hud = hud_avoid_rects(viewport, lists_of(*app.world).target.has_value());
  const std::vector<ChatRect> avoid = chat_avoid_list(hud, windows);

  // 13. Exchange keyboard focus: the routing moved the pane focus to an
  // open window before the frame; here the prompts, the Field Book and the
  // pals drawer keep the keys from all three, and the macro editor keeps
  // the keyboard from the chat.
  step(InWorldStep::ExchangeFocus);
  const bool exchange_keys_claimed = keyboard_claimed || exchange_keys_withheld(app);
  const bool editor_open = app.macros.editor.has_value();
  app.input_routing.chat.chat_suppressed = editor_open;
  if (editor_open) release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);

  // 14. Target name, for %t in the slash commands.
  step(InWorldStep::TargetName);
  app.chat_deck->target_name = target_display_name(app.world).value_or(std::string());

  // 15. Chat deck, then the commands typed into it this frame.
  step(InWorldStep::ChatDeck);
  const ChatDeckResult deck = render_chat_deck(app, screen.chat_view, viewport, avoid);
  run_pending_world_commands(app, sound_allowed);
  if (app.macros.editor.has_value()) {
    app.input_routing.chat.chat_suppressed = true;
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
  }

  // 16. Occupied list: what the character window snaps to, and each later
  // window's own list.
  // 17. The character window (its keys were routed before the frame).
  step(InWorldStep::OccupiedList);
  const std::vector<SnapRect> occupied = character_occupied_list(deck.rects, hud, windows);
  const WindowSnapLists snaps = window_snap_lists(deck.rects, hud, windows);
  step(InWorldStep::CharacterWindow);
  run_character_window(app, area_min, area_max, occupied);
  // 18. Pending scribe request, also while a modal blocks the world.
  step(InWorldStep::ScribeRequest);
  run_scribe_request(app);
  // 19. Requests of the window bodies.
  step(InWorldStep::WindowRequests);
  if (app.sheet->pending_ability_drag != ABILITY_NONE) {
    app.macros.dragged_ability = app.sheet->pending_ability_drag;
    app.sheet->pending_ability_drag = ABILITY_NONE;
  }
  if (const u8 ability = std::exchange(app.sheet->pending_ability_use, ABILITY_NONE); ability != ABILITY_NONE) {
    SessionRequestSink sink(app);
    WorldActionContext ctx = world_action_context(app, sink, sound_allowed);
    activate_ability(ctx, ability);
  }

  // 20.-24. Macro tick, readiness and memorise, class waveforms, Field Book,
  // pals drawer with its requests, hotbutton bar with the VIFS editor and
  // the frame's macro actions: not while a modal blocks the world.
  if (!env.game_running && !env.class_choice_needed) {
    const f32 dt = ImGui::GetIO().DeltaTime;
    step(InWorldStep::MacroTick);
    step(InWorldStep::ClassAbilities);
    MacroFrame macro = run_macro_tick(app, dt);
    step(InWorldStep::FieldBook);
    run_field_book(app, area_min, area_max, macro);
    step(InWorldStep::PalsDrawer);
    if (run_pals_drawer(app, area_min, area_max, dt)) env.io.request_repaint(0.0);
    step(InWorldStep::Hotbuttons);
    if (run_hotbuttons(app, area_min, area_max, macro)) env.io.request_repaint(0.024);
  }

  // 25. Synth-Bandages, the inventory's sale and trade offer, the merchant window.
  step(InWorldStep::BandagesMerchantTrade);
  run_exchange_requests(app);
  (void)run_merchant_window(app, area_min, area_max, snaps.merchant, exchange_keys_claimed);
  // 26. Arena portal prompt, the corpse loot window and the trade window.
  step(InWorldStep::PortalLootTrade);
  if (app.world_actions.arena_portal_prompt) draw_arena_portal_prompt(app, env.io);
  (void)run_corpse_loot_window(app, area_min, area_max, snaps.loot, exchange_keys_claimed);
  (void)run_trade_window(app, area_min, area_max, snaps.trade, exchange_keys_claimed);
  play_sound_cues(app);
  // 27. Inspect window, the Engraved Ledger, the drop confirmation and the
  // cursor item, the class choice modal, then the resurrection and group
  // invitation prompts.
  step(InWorldStep::InspectWindow);
  run_inspect_window(app, screen.inspect_placement, area_min, area_max, snaps.inspect);
  step(InWorldStep::LedgerWindow);
  (void)show_ledger_window(app, area_min, area_max, snaps.ledger);
  step(InWorldStep::DropConfirmation);
  run_drop_confirmation(app, area_min, area_max);
  step(InWorldStep::CursorItem);
  draw_cursor_item(app);
  step(InWorldStep::ClassChoice);
  if (env.class_choice_needed) (void)draw_class_choice_modal(app, area_min, area_max);
  step(InWorldStep::ResurrectionPrompt);
  draw_resurrection_prompt(app, area_min, area_max, sound_allowed);
  step(InWorldStep::InvitationPrompt);
  draw_party_invite_prompt(app, area_min, area_max);

  // 28. The frame's lists go with the frame.
  step(InWorldStep::ReleaseLists);
  return deck.focus;
}

}  // namespace talvo
