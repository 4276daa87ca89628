#include "client/input/chat_focus.hpp"


namespace talvo {

WidgetId breakout_prompt_id(std::string_view chat_window_id) {
  // The pair ("breakout_prompt", id) joined by a byte no window id holds.
  std::string text = "breakout_prompt";
  text.push_back('\x1f');
  text.append(chat_window_id);
  return widget_id(text);
}

WidgetId prompt_widget_id(const PromptRef& prompt) {
  if (const WindowPrompt* w = std::get_if<WindowPrompt>(&prompt)) return breakout_prompt_id(chat_window_id(w->filter));
  return kChatInputId;
}

namespace {

// The open (not minimised) break-out window a prompt names, if any.
const BreakoutWindow* open_window(const ChatDeck& deck, const PromptRef& prompt) {
  const WindowPrompt* w = std::get_if<WindowPrompt>(&prompt);
  if (w == nullptr) return nullptr;
  const std::string id = chat_window_id(w->filter);
  for (const BreakoutWindow& b : deck.breakout_windows)
    if (!b.minimised && chat_window_id(b.filter) == id) return &b;
  return nullptr;
}

bool prompt_exists(const ChatDeck& deck, const PromptRef& prompt) {
  return std::holds_alternative<BasePrompt>(prompt) || open_window(deck, prompt) != nullptr;
}

// The text of a prompt, when the prompt is there (a window in the list).
std::string* prompt_text(ChatDeck& deck, const PromptRef& prompt) {
  const WindowPrompt* w = std::get_if<WindowPrompt>(&prompt);
  if (w == nullptr) return &deck.input_text;
  const std::string id = chat_window_id(w->filter);
  for (BreakoutWindow& b : deck.breakout_windows)
    if (chat_window_id(b.filter) == id) return &b.input;
  return nullptr;
}

}  // namespace

bool chat_has_keyboard_focus(const ChatDeck& deck, const FocusPort& gui) {
  if (deck.focused_prompt || deck.pending_cursor) return true;
  if (gui.has_focus(kChatInputId)) return true;
  for (const BreakoutWindow& b : deck.breakout_windows)
    if (!b.minimised && gui.has_focus(breakout_prompt_id(chat_window_id(b.filter)))) return true;
  return false;
}

void release_chat_focus(ChatDeck& deck, FocusPort& gui) {
  gui.drop_focus(kChatInputId);
  for (const BreakoutWindow& b : deck.breakout_windows) gui.drop_focus(breakout_prompt_id(chat_window_id(b.filter)));
  deck.focused_prompt.reset();
  deck.pending_cursor.reset();
}

void retarget_chat_focus(ChatDeck& deck) {
  if (!prompt_exists(deck, deck.compose_target)) deck.compose_target = BasePrompt{};
  if (deck.focused_prompt && !prompt_exists(deck, *deck.focused_prompt)) deck.focused_prompt.reset();
}

void close_chat_input(ChatDeck& deck, FocusPort& gui) {
  gui.drop_focus(kChatInputId);
  deck.focused_prompt.reset();
  deck.pending_cursor.reset();
}

void run_chat_frame_keys(ChatDeck& deck, InputFrame& frame, FocusPort& gui) {
  // 1.
  if (deck.chat_suppressed) {
    release_chat_focus(deck, gui);
    return;
  }
  // 2.
  retarget_chat_focus(deck);
  // 3. A prompt holds the keyboard: Tab stays out of it, Escape closes it.
  if (chat_has_keyboard_focus(deck, gui)) {
    consume_shift_tab(frame);
    consume_tab(frame);
    if (consume_escape(frame)) close_chat_input(deck, gui);
    return;
  }
  // 4. Nothing holds the keyboard: Enter or "/" (":") opens the compose prompt.
  if (gui.any_focus()) return;
  const PromptRef target = deck.compose_target;
  if (!deck.enter_focus_blocked && consume_key(frame, Key::Enter) > 0) {
    gui.request_focus(prompt_widget_id(target));
    deck.focused_prompt = target;
    deck.pending_cursor = PendingCursor{target, CursorAtEnter{}};
    gui.request_relayout(kEnterFocusReason);
    return;
  }
  std::optional<char> opened;
  if (consume_key(frame, Key::Slash) > 0) opened = '/';
  for (InputEvent& e : frame.events) {
    const TextInput* t = std::get_if<TextInput>(&e.kind);
    if (e.consumed || t == nullptr || (t->text != "/" && t->text != ":")) continue;
    e.consumed = true;
    opened = t->text[0];
  }
  if (!opened) return;
  if (std::string* text = prompt_text(deck, target)) *text = std::string(1, *opened);
  gui.request_focus(prompt_widget_id(target));
  deck.focused_prompt = target;
  deck.pending_cursor = PendingCursor{target, CursorAtIndex{1}};
  gui.request_relayout(kSlashFocusReason);
}

void end_chat_frame(ChatDeck& deck, FocusPort& gui, const ChatFocusReport& report) {
  if (deck.pending_cursor) {
    const PromptRef target = deck.pending_cursor->prompt;
    if (gui.further_pass()) {
      gui.request_focus(prompt_widget_id(target));
    } else {
      deck.pending_cursor.reset();
    }
    deck.focused_prompt = target;
    deck.compose_target = target;
    return;
  }
  if (report.breakout_focused && *report.breakout_focused < deck.breakout_windows.size()) {
    const PromptRef p = WindowPrompt{deck.breakout_windows[*report.breakout_focused].filter};
    deck.focused_prompt = p;
    deck.compose_target = p;
  } else if (report.base_focused) {
    deck.focused_prompt = BasePrompt{};
    deck.compose_target = BasePrompt{};
  } else {
    deck.focused_prompt.reset();
  }
}

bool chat_enter_submits(InputFrame& frame, bool focus_request, bool had_focus, bool lost_focus) {
  if (focus_request || frame.composing || !enter_pressed(frame)) return false;
  if (!had_focus && !lost_focus) return false;
  consume_key(frame, Key::Enter);
  return true;
}

}  // namespace talvo
