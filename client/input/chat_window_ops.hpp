#pragma once
// What the chat windows ask for, carried out after they are drawn: the
// actions of the tabs and the name menus, and the title bars' and the LED
// tray's requests. Each keeps the record of the chat prompts in step.
#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"

namespace talvo {

// Tell pre-fills the Base Terminal with "/tell alias " and focuses it with
// the cursor at the end; Inspect and Invite leave their requests; BreakOut
// opens (or restores) the window and focuses its prompt; Ignore toggles the
// alias in the ignore set. Names are passed as arguments, never re-parsed
// from a command line.
void apply_chat_deck_action(ChatDeck& deck, ChatPrompts& prompts, const ChatDeckAction& action, f64 now);

// Closing merges the window's lines back into the Base Terminal; its prompt
// text goes with it.
void close_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter);

// Into the LED tray: no longer drawn, its pending move and drag forgotten;
// it comes back where it was last shown.
void minimise_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter);

// A pill clicked: the window comes back with nothing unread and its prompt
// takes the keyboard, keeping its text and cursor.
void restore_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter);

}  // namespace talvo
