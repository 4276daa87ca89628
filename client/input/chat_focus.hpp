#pragma once
// The chat's share of the keyboard: when a chat prompt holds it, how Enter
// and the slash key open the compose prompt, how Tab and Escape behave in a
// prompt, and the end-of-frame bookkeeping that keeps the record of the
// focused prompt in step with the toolkit's focus.
//
// The prompts' state (`ChatPrompts`) is kept beside the `ChatDeck`, whose
// header most of the client includes; the chat windows draw from it.
#include <functional>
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

// The chat line is the client's own from the key that opens it (Enter, "/"
// or ":", the reply key, a tell action) until its field holds the keyboard
// (the toolkit hands the focus over a frame or two later): the client types
// its text, and every other key waits for the field. Once the field holds
// the keyboard, the toolkit types.
enum class LineKeys : u8 { Closed, Client, Field };
LineKeys line_keys_owner(const ChatDeck& deck, const ChatPrompts& prompts, const FocusPort& gui);

// The first key from `from` on that opens the compose prompt: an Enter
// press (Ctrl not held) when `enter_opens`, the slash key with no modifier
// or a typed "/" or ":" when `slash_opens`.
std::optional<std::size_t> find_line_opener(const InputFrame& frame, std::size_t from, bool enter_opens,
                                            bool slash_opens);
// Opens the compose prompt on the key at `at`, which is taken: an Enter is
// held with its repeats; the prompt's whole text is "/" or ":".
void open_line_at(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui, std::size_t at);

// A line sent from a prompt: the prompt and its trimmed, non-empty text.
using SubmitLine = std::function<void(const PromptRef& prompt, const std::string& line)>;
// While the line is the client's, its keys in their order: text goes in,
// an Enter sends it and an Escape closes it (the text stays); the keys
// that typed the text are swallowed. The frame holds no other key.
void type_into_line(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui,
                    const SubmitLine& submit);

// What the chat windows reported in this frame.
struct ChatFocusReport {
  std::optional<std::size_t> breakout_focused;  // last window whose prompt has focus or was clicked
  bool base_focused = false;                    // the Base Terminal's input has focus or was clicked
};
void end_chat_frame(const ChatDeck& deck, ChatPrompts& prompts, FocusPort& gui, const ChatFocusReport& report);

// The input line's Enter rule: true when this frame's Enter submits the
// line of a field that had the focus (or lost it in this frame). Never while
// an input method composes, nor in a frame whose focus request opened the
// field. A submitting Enter (no modifier, nobody's or held for the field)
// is consumed with its repeats.
bool chat_enter_submits(InputFrame& frame, bool focus_request, bool had_focus, bool lost_focus);

}  // namespace talvo
