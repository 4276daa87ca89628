#pragma once
// The pals drawer and the Engraved Ledger on the client state: carrying out
// the drawer's requests (tells, pal answers, LINK PULSE), a clicked ledger
// row, opening and closing both, their hotkey hooks, the ledger boards
// fetch, and what sign-out and the offline sandbox clear.
//
// Names from the relay are never pasted into a command line: pal requests
// take the alias as an argument, and an alias that could read as a command
// or as two words (white space, control characters, a leading "/") is
// refused before it reaches the chat.
#include <string_view>
#include <vector>

#include "client/client_state.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/hotkeys.hpp"
#include "client/social/pal_drawer.hpp"

namespace talvo {

// [SECTION] Pals drawer

void toggle_pals_drawer(ClientState& state);
void close_pals_drawer(ClientState& state);

// In list order. Online (signed in and connected) a pal answer goes to the
// relay; otherwise it runs as the /pal command would. OpenTell opens the
// alias's tell window and hands its prompt the keyboard. SetLinkPulse
// stores the setting and writes settings.json.
void apply_pal_drawer_actions(ClientState& state, ChatPrompts& prompts, FocusPort& gui,
                              const std::vector<PalDrawerAction>& actions);

// The drawer's open flag, rows and Escape for the key routing.
void fill_pal_hotkey_hooks(HotkeyHooks& hooks, ClientState& state);

// [SECTION] Engraved Ledger

void close_ledger_window(ClientState& state);

// A clicked row: its alias is highlighted, an operator of that name in the
// world becomes the target, and the Base Terminal is pre-filled with a
// /tell to it (not for an alias the chat refuses).
void apply_ledger_row_click(ClientState& state, ChatPrompts& prompts, std::string_view alias);

// Starts the boards fetch with the relay base of this moment; nothing for a
// blank base or without a runtime. Fetches are not deduplicated: the last
// result to arrive wins.
bool spawn_ledger_task(ClientState& state);

// [SECTION] Per-account state

// Sign-out: no pals (in the chat's lists too), no requests, the drawer
// closed; no ledger rows, the ledger window closed and its highlight forgotten.
void clear_social_state(ClientState& state);

// The offline sandbox and sign-out: the rows go and the boards are fetched again.
void refetch_ledger(ClientState& state);

}  // namespace talvo
