#pragma once
// The chat's share of the keyboard: when a chat prompt holds it, how Enter
// and the slash key open the compose prompt, how Tab and Escape behave in a
// prompt, and the end-of-frame bookkeeping that keeps the deck's record of
// the focused prompt in step with the toolkit's focus.
#include <optional>

#include "client/chat/chat_deck.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/input_frame.hpp"

namespace talvo {

WidgetId prompt_widget_id(const PromptRef& prompt);

bool chat_has_keyboard_focus(const ChatDeck& deck, const FocusPort& gui);
void release_chat_focus(ChatDeck& deck, FocusPort& gui);
// A compose target or focused prompt naming a window that is gone or
// minimised falls back (to the Base Terminal, or to none).
void retarget_chat_focus(ChatDeck& deck);
// Escape in a prompt: the Base Terminal input gives up the focus; the
// deck's record is cleared; the compose target and the texts stay.
void close_chat_input(ChatDeck& deck, FocusPort& gui);

// The chat's keys at the start of its frame, before anything drawn after it
// sees the input: Tab and Escape inside a prompt, Enter and "/" or ":" to
// open the compose prompt.
void run_chat_frame_keys(ChatDeck& deck, InputFrame& frame, FocusPort& gui);

// What the chat windows reported in this frame.
struct ChatFocusReport {
  std::optional<std::size_t> breakout_focused;  // last window whose prompt has focus or was clicked
  bool base_focused = false;                    // the Base Terminal's input has focus or was clicked
};
void end_chat_frame(ChatDeck& deck, FocusPort& gui, const ChatFocusReport& report);

// The input line's Enter rule: true when this frame's Enter submits the
// line of a field that had the focus (or lost it in this frame). Never while
// an input method composes, nor in a frame whose focus request opened the
// field. A submitting Enter (no modifier) is consumed.
bool chat_enter_submits(InputFrame& frame, bool focus_request, bool had_focus, bool lost_focus);

}  // namespace talvo
