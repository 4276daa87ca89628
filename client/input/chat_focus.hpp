#pragma once
// The chat's share of the keyboard: when a chat prompt holds it, how Enter
// and the slash key open the compose prompt, how Tab and Escape behave in a
// prompt, and the end-of-frame bookkeeping that keeps the record of the
// focused prompt in step with the toolkit's focus.
//
// The prompts' state (`ChatPrompts`) is kept beside the `ChatDeck`, whose
// header most of the client includes; the chat windows draw from it.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/chat/chat_line.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/input_frame.hpp"

namespace talvo {

struct ChatDeck;

// One chat prompt: the Base Terminal's input line or a break-out window's.
struct BasePrompt {
  bool operator==(const BasePrompt&) const = default;
};
struct WindowPrompt {
  ChatWindowFilter filter;
};
using PromptRef = std::variant<BasePrompt, WindowPrompt>;
bool same_prompt(const PromptRef& a, const PromptRef& b);  // windows compare by chat_window_id

// Where the text cursor goes when a prompt takes the keyboard: Enter keeps
// the prompt's text and cursor; an index puts it after that many characters.
struct CursorAtEnter {};
struct CursorAtIndex {
  u64 index = 0;
};
using CursorPlacement = std::variant<CursorAtEnter, CursorAtIndex>;

struct PendingCursor {
  PromptRef prompt;
  CursorPlacement placement;
};

struct ChatPrompts {
  std::string input_text;  // the Base Terminal's line
  u8 selected_tab = 0;     // the Base Terminal's tab: the channel its line writes to
  std::map<std::string, std::string, std::less<>> window_inputs;  // break-out prompts by chat_window_id
  PromptRef compose_target = BasePrompt{};       // what Enter and the slash key open
  std::optional<PromptRef> focused_prompt;       // the prompt believed to hold the keyboard
  std::optional<PendingCursor> pending_cursor;   // a focus hand-over still to finish
  bool chat_suppressed = false;      // another editor owns the keyboard this frame
  bool enter_focus_blocked = false;  // Enter belongs to another open window this frame
  bool pals_key_capture = false;     // the pals drawer reads the letter keys
};

WidgetId prompt_widget_id(const PromptRef& prompt);

bool chat_has_keyboard_focus(const ChatDeck& deck, const ChatPrompts& prompts, const FocusPort& gui);
void release_chat_focus(const ChatDeck& deck, ChatPrompts& prompts, FocusPort& gui);
// A compose target or focused prompt naming a window that is gone or
// minimised falls back (to the Base Terminal, or to none).
void retarget_chat_focus(const ChatDeck& deck, ChatPrompts& prompts);
// Escape in a prompt: whichever chat prompt holds the keyboard (the Base
// Terminal's or a break-out window's) gives it up and the record is cleared;
// the compose target and the texts stay.
void close_chat_input(ChatPrompts& prompts, FocusPort& gui);
// The text of the prompt being composed; none for a window that is gone.
const std::string* composed_text(const ChatDeck& deck, const ChatPrompts& prompts);

// The chat's keys at the start of its frame, before anything drawn after it
// sees the input: Tab and Escape inside a prompt, Enter and "/" or ":" to
// open the compose prompt.
void run_chat_frame_keys(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui);

// Keys typed in the frame after an Enter (or a "/" or ":") that opens the
// compose prompt are the prompt's, in their order: set aside before anything
// else of the frame reads them, then typed into the prompt once the chat's
// own keys have opened it on that key. A second Enter in the frame ends
// them: it is the line's own, which submits it.
struct TypingAfterEnter {
  std::size_t enter = 0;            // the Enter's (or the slash's) event
  std::vector<std::size_t> events;  // the key and text events after it
};
// The first Enter press (Ctrl not held) or slash and what follows it up to
// the next Enter, taken out of reach (the slash key's own character stays
// for the slash step); none without either.
std::optional<TypingAfterEnter> set_aside_typing_after_enter(InputFrame& frame);
// When that key opened the compose prompt, the texts go into it (a
// Backspace takes back the last character) and its cursor goes after them;
// every other key stays taken. Otherwise the events go back to the frame.
void settle_typing_after_enter(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame,
                               const TypingAfterEnter& typing);
// A prompt that took the keyboard holds it on record before its field does
// (the toolkit hands the focus over a frame or two later): meanwhile what is
// typed goes into the prompt, Backspace included, instead of into nothing.
// Enter is left to the field's submit rule.
void type_while_prompt_takes_keyboard(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame,
                                      const FocusPort& gui);

// What the chat windows reported in this frame.
struct ChatFocusReport {
  std::optional<std::size_t> breakout_focused;  // last window whose prompt has focus or was clicked
  bool base_focused = false;                    // the Base Terminal's input has focus or was clicked
};
void end_chat_frame(const ChatDeck& deck, ChatPrompts& prompts, FocusPort& gui, const ChatFocusReport& report);

// The input line's Enter rule: true when this frame's Enter submits the
// line of a field that had the focus (or lost it in this frame). Never while
// an input method composes, nor in a frame whose focus request opened the
// field. A submitting Enter (no modifier) is consumed.
bool chat_enter_submits(InputFrame& frame, bool focus_request, bool had_focus, bool lost_focus);

}  // namespace talvo
