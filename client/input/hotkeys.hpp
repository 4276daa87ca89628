#pragma once
// The keys that act across windows, routed on the frame's input before the
// GUI toolkit starts its frame: F11, the world keys (the Escape chain, Tab
// for panes and targets, the letter hotkeys, party targets), the game
// controllers with their Back and B, the ping session's stop keys, the
// inventory key and the chat's own keys. Every key a step uses is consumed,
// and a letter hotkey also removes its typed letter, so no window sees a
// key twice. What concerns the window itself (fullscreen, the shown screen)
// comes back in `KeyRoutingResult` for the frontend to apply.
//
//   KeyRoutingResult r = route_frame_input(state, routing, frame, gui, pads, gates, hooks);
//
// [SECTION] Records
// [SECTION] Routing
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/gamepad.hpp"
#include "client/input/input_frame.hpp"
#include "client/inventory/inventory_keys.hpp"

namespace talvo {

// [SECTION] Records

// Kept by the application across frames.
struct InputRouting {
  // The game window holding the Tab focus among the modal panes:
  // 0 inventory, 1 corpse loot, 2 merchant.
  u8 modal_pane = 0;
  // Which panes were open when the routing last looked: a pane that opened
  // since takes the focus.
  std::array<bool, 3> panes_open{};
  // This frame's answer of `keyboard_captured`, taken once by the routing
  // for every later reader of the frame (the inventory keys, the world
  // view, the exchange windows).
  bool keyboard_captured = false;
  // The pane that takes the inventory keys this frame, decided before the
  // frame and so never a window that opens during it; for the corpse loot
  // and the merchant, the keys it took, before the world could read them.
  std::optional<u8> key_pane;
  InventoryKeys pane_keys;
  // The last frame's keys waited for the chat line's field to take the
  // keyboard.
  bool line_waited = false;
  PadPollState pads;
  ChatPrompts chat;
};

// Windows and commands that later parts of the client bring. Until a hook
// is filled its window counts as closed and its command does nothing.
struct HotkeyHooks {
  std::function<bool()> field_book_open;
  std::function<void()> close_field_book;  // also clears its selected slot
  std::function<bool()> pals_drawer_open;
  std::function<bool()> pals_drawer_has_rows;  // pals or either request list
  std::function<void()> close_pals_drawer;
  std::function<bool()> vifs_editor_open;
  std::function<void()> vifs_editor_escape;  // the editor's own Escape
  std::function<bool()> trade_coin_focused;
  std::function<bool()> text_entry_focused;  // account panel or character select
  std::function<void()> target_nearest;
  std::function<void()> request_consider;  // the consider request of the chat
  std::function<void(std::string_view line, u8 channel)> run_slash_command;
};

// What the frontend knows of the frame.
struct FrameGates {
  bool world_view_tab = false;  // the VIEWPORT tab is shown
  bool account_overlay = false;
  bool game_running = false;
  bool window_minimised = false;
  bool window_unfocused = false;
};

struct KeyRoutingResult {
  bool toggle_fullscreen = false;  // once, however many F11 presses
  bool toggle_world_view = false;  // the pad's Back
  std::optional<f64> repaint_after;
  void repaint(f64 delay) {
    if (!repaint_after || delay < *repaint_after) repaint_after = delay;
  }
};

inline constexpr f64 kPingRepaintCap = 0.25;
inline constexpr std::string_view kDeclineResurrectionLine = "You decline the resurrection.";
inline constexpr std::string_view kAutoFollowOffLine = "You are no longer auto-following.";

// [SECTION] Routing

// The modal pane after `current` (backwards: before), among the open ones
// in the order corpse loot, merchant, inventory; `current` when none is open.
u8 next_modal_pane(u8 current, bool backwards, bool inventory_open, bool loot_open, bool merchant_open);

// The class prompt is due: no class at level 2 or more, in the world.
bool class_prompt_due(const ClientState& state, bool account_overlay);

// The keyboard belongs to something other than the world and its windows: a
// chat prompt holds or is about to take it, only the world shows (no
// operator in it, or the account screens over it), the class choice is due,
// the arena portal prompt is up, or the macro editor is open. While it
// holds, the world reads no movement keys and no hotkeys, and no exchange
// window takes keys.
bool keyboard_captured(const ClientState& state, const ChatPrompts& chat, const FocusPort& gui, bool account_overlay,
                       bool vifs_editor_open);

KeyRoutingResult route_frame_input(ClientState& state, InputRouting& routing, InputFrame& frame, FocusPort& gui,
                                   PadSource* pads, const FrameGates& gates, const HotkeyHooks& hooks);

}  // namespace talvo
