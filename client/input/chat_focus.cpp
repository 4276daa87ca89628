#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"

#include <algorithm>

#include "base/unicode.hpp"

namespace talvo {

bool same_prompt(const PromptRef& a, const PromptRef& b) {
  if (a.index() != b.index()) return false;
  if (const auto* wa = std::get_if<WindowPrompt>(&a))
    return chat_window_id(wa->filter) == chat_window_id(std::get<WindowPrompt>(b).filter);
  return true;
}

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

// The break-out window a prompt names, when it is in the list.
const BreakoutWindow* find_window(const ChatDeck& deck, const PromptRef& prompt) {
  const WindowPrompt* w = std::get_if<WindowPrompt>(&prompt);
  if (w == nullptr) return nullptr;
  const std::string id = chat_window_id(w->filter);
  for (const BreakoutWindow& b : deck.breakout_windows)
    if (chat_window_id(b.filter) == id) return &b;
  return nullptr;
}

bool prompt_open(const ChatDeck& deck, const PromptRef& prompt) {
  if (std::holds_alternative<BasePrompt>(prompt)) return true;
  const BreakoutWindow* w = find_window(deck, prompt);
  return w != nullptr && !w->minimised;
}

std::string* prompt_text(const ChatDeck& deck, ChatPrompts& prompts, const PromptRef& prompt) {
  if (std::holds_alternative<BasePrompt>(prompt)) return &prompts.input_text;
  const BreakoutWindow* w = find_window(deck, prompt);
  if (w == nullptr) return nullptr;
  return &prompts.window_inputs[chat_window_id(w->filter)];
}

}  // namespace

bool chat_has_keyboard_focus(const ChatDeck& deck, const ChatPrompts& prompts, const FocusPort& gui) {
  if (prompts.focused_prompt || prompts.pending_cursor) return true;
  if (gui.has_focus(kChatInputId)) return true;
  for (const BreakoutWindow& b : deck.breakout_windows)
    if (!b.minimised && gui.has_focus(breakout_prompt_id(chat_window_id(b.filter)))) return true;
  return false;
}

void release_chat_focus(const ChatDeck& deck, ChatPrompts& prompts, FocusPort& gui) {
  gui.drop_focus(kChatInputId);
  for (const BreakoutWindow& b : deck.breakout_windows) gui.drop_focus(breakout_prompt_id(chat_window_id(b.filter)));
  prompts.focused_prompt.reset();
  prompts.pending_cursor.reset();
}

void retarget_chat_focus(const ChatDeck& deck, ChatPrompts& prompts) {
  if (!prompt_open(deck, prompts.compose_target)) prompts.compose_target = BasePrompt{};
  if (prompts.focused_prompt && !prompt_open(deck, *prompts.focused_prompt)) prompts.focused_prompt.reset();
}

void close_chat_input(ChatPrompts& prompts, FocusPort& gui) {
  // Whichever prompt holds the keyboard lets it go: a break-out window's
  // prompt kept it otherwise, and its abandoned line went out with the
  // next Enter. The window that holds it is the one on record.
  gui.drop_focus(kChatInputId);
  gui.drop_focus(prompt_widget_id(prompts.compose_target));
  if (prompts.focused_prompt) gui.drop_focus(prompt_widget_id(*prompts.focused_prompt));
  if (prompts.pending_cursor) gui.drop_focus(prompt_widget_id(prompts.pending_cursor->prompt));
  for (const auto& [id, text] : prompts.window_inputs) gui.drop_focus(breakout_prompt_id(id));
  prompts.focused_prompt.reset();
  prompts.pending_cursor.reset();
}

const std::string* composed_text(const ChatDeck& deck, const ChatPrompts& prompts) {
  if (std::holds_alternative<BasePrompt>(prompts.compose_target)) return &prompts.input_text;
  const BreakoutWindow* w = find_window(deck, prompts.compose_target);
  if (w == nullptr) return nullptr;
  static const std::string kEmpty;
  const auto it = prompts.window_inputs.find(chat_window_id(w->filter));
  return it == prompts.window_inputs.end() ? &kEmpty : &it->second;
}

void run_chat_frame_keys(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui) {
  // 1.
  if (prompts.chat_suppressed) {
    release_chat_focus(deck, prompts, gui);
    return;
  }
  // 2.
  retarget_chat_focus(deck, prompts);
  // 3. A prompt holds the keyboard: Tab stays out of it, Escape closes it.
  if (chat_has_keyboard_focus(deck, prompts, gui)) {
    consume_shift_tab(frame);
    consume_tab(frame);
    if (consume_escape(frame)) close_chat_input(prompts, gui);
    return;
  }
  // 4. Nothing holds the keyboard: Enter or "/" (":") opens the compose prompt.
  if (gui.any_focus()) return;
  const PromptRef target = prompts.compose_target;
  // A repeat alone is no Enter: the Enter held since it sent a line (or
  // since another reader took it) never opens the line again.
  if (const std::optional<std::size_t> enter = find_line_opener(frame, 0, !prompts.enter_focus_blocked, false)) {
    open_line_at(deck, prompts, frame, gui, *enter);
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
  if (std::string* text = prompt_text(deck, prompts, target)) *text = std::string(1, *opened);
  gui.request_focus(prompt_widget_id(target));
  prompts.focused_prompt = target;
  prompts.pending_cursor = PendingCursor{target, CursorAtIndex{1}};
  gui.request_relayout(kSlashFocusReason);
}

namespace {

bool is_press_of(const InputEvent& e, Key key) {
  const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
  return kp != nullptr && kp->pressed && !kp->repeat && kp->key == key && mods_match(kp->mods, {}) &&
         e.holder == KeyHolder::None;
}

bool is_enter_press(const InputEvent& e) { return is_press_of(e, Key::Enter); }

bool is_typed(const InputEvent& e, std::string_view text) {
  const TextInput* t = std::get_if<TextInput>(&e.kind);
  return t != nullptr && t->text == text;
}

// The prompt the line's keys go to: the one taking the keyboard, else the
// one holding it.
std::optional<PromptRef> line_prompt(const ChatPrompts& prompts) {
  if (prompts.pending_cursor) return prompts.pending_cursor->prompt;
  return prompts.focused_prompt;
}

// A key press or text that types into whatever holds the keyboard (F11 is
// everyone's; a held press is its holder's).
bool is_typing(const InputEvent& e) {
  if (e.consumed) return false;
  if (std::holds_alternative<TextInput>(e.kind)) return true;
  const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
  return kp != nullptr && kp->pressed && kp->key != Key::F11 && e.holder == KeyHolder::None;
}

void erase_last_char(std::string& text) {
  if (text.empty()) return;
  std::size_t end = text.size() - 1;
  while (end > 0 && (static_cast<u8>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// The prompt whose field holds the keyboard: the one on record, else the
// one the toolkit's focus is on.
std::optional<PromptRef> field_prompt(const ChatDeck& deck, const ChatPrompts& prompts, const FocusPort& gui) {
  if (std::optional<PromptRef> p = line_prompt(prompts)) return p;
  if (gui.has_focus(kChatInputId)) return BasePrompt{};
  for (const BreakoutWindow& b : deck.breakout_windows)
    if (!b.minimised && gui.has_focus(breakout_prompt_id(chat_window_id(b.filter)))) return WindowPrompt{b.filter};
  return std::nullopt;
}

}  // namespace

LineKeys line_keys_owner(const ChatDeck& deck, const ChatPrompts& prompts, const FocusPort& gui) {
  if (!chat_has_keyboard_focus(deck, prompts, gui)) return LineKeys::Closed;
  const std::optional<PromptRef> prompt = line_prompt(prompts);
  if (!prompt || (gui.wants_keyboard() && gui.has_focus(prompt_widget_id(*prompt)))) return LineKeys::Field;
  return LineKeys::Client;
}

std::optional<std::size_t> find_line_opener(const InputFrame& frame, std::size_t from, bool enter_opens,
                                            bool slash_opens) {
  for (std::size_t i = from; i < frame.events.size(); ++i) {
    const InputEvent& e = frame.events[i];
    if (e.consumed) continue;
    if (enter_opens && is_enter_press(e)) return i;
    if (slash_opens && (is_press_of(e, Key::Slash) || is_typed(e, "/") || is_typed(e, ":"))) return i;
  }
  return std::nullopt;
}

void open_line_at(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui, std::size_t at) {
  const PromptRef target = prompts.compose_target;
  gui.request_focus(prompt_widget_id(target));
  prompts.focused_prompt = target;
  if (is_enter_press(frame.events[at])) {
    // Its repeats are the line's until Enter is released: they neither send
    // the line nor reach a window behind it.
    take_press_at(frame, at, KeyHolder::Field);
    prompts.pending_cursor = PendingCursor{target, CursorAtEnter{}};
    gui.request_relayout(kEnterFocusReason);
    return;
  }
  char opened = '/';
  if (const TextInput* t = std::get_if<TextInput>(&frame.events[at].kind)) {
    frame.events[at].consumed = true;
    opened = t->text[0];
  } else {
    // The slash key's own character is the opening's, in this frame or,
    // from an input method, in a later one (the press owes it).
    take_press_at(frame, at, KeyHolder::Field);
    for (std::size_t i = at + 1; i < frame.events.size() && !is_press_of(frame.events[i], Key::Slash); ++i) {
      if (frame.events[i].consumed || !is_typed(frame.events[i], "/")) continue;
      frame.events[i].consumed = true;
      break;
    }
  }
  if (std::string* text = prompt_text(deck, prompts, target)) *text = std::string(1, opened);
  prompts.pending_cursor = PendingCursor{target, CursorAtIndex{1}};
  gui.request_relayout(kSlashFocusReason);
}

std::optional<std::size_t> type_into_line(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame,
                                          FocusPort& gui, std::size_t from, const SubmitLine& submit) {
  const std::optional<PromptRef> prompt = line_prompt(prompts);
  std::string* text = prompt ? prompt_text(deck, prompts, *prompt) : nullptr;
  if (text == nullptr) return std::nullopt;
  bool typed = false;
  for (std::size_t i = from; i < frame.events.size(); ++i) {
    InputEvent& e = frame.events[i];
    if (!is_typing(e)) continue;
    if (const TextInput* t = std::get_if<TextInput>(&e.kind)) {
      e.consumed = true;
      text->append(t->text);
      typed = true;
      continue;
    }
    const KeyPress& kp = std::get<KeyPress>(e.kind);
    if (kp.mods.ctrl || kp.mods.alt || kp.mods.command) continue;  // shortcuts and the ping's stop keys
    if (kp.key == Key::Enter && !kp.repeat) {
      take_press_at(frame, i, KeyHolder::Field);
      const std::string line(trim_white_space(*text));
      text->clear();
      close_chat_input(prompts, gui);
      if (!line.empty() && submit) submit(*prompt, line);
      return i + 1;
    }
    if (kp.key == Key::Escape && !kp.repeat) {
      take_press_at(frame, i, KeyHolder::Field);
      close_chat_input(prompts, gui);
      return i + 1;
    }
    e.consumed = true;
    if (kp.key == Key::Backspace) {
      erase_last_char(*text);
      typed = true;
    }
  }
  if (typed) prompts.pending_cursor = PendingCursor{*prompt, CursorAtIndex{count_chars(*text)}};
  return std::nullopt;
}

bool take_line_from_field(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui,
                          std::size_t from) {
  for (std::size_t i = from; i < frame.events.size(); ++i) {
    const InputEvent& e = frame.events[i];
    const bool enter = is_enter_press(e);
    if (!enter && !is_press_of(e, Key::Escape)) continue;
    const bool more = std::any_of(frame.events.begin() + static_cast<std::ptrdiff_t>(i) + 1, frame.events.end(),
                                  [](const InputEvent& later) { return is_typing(later); });
    if (enter && !more) {
      hold_press_at(frame, i, KeyHolder::Field);
      return false;
    }
    const std::optional<PromptRef> prompt = field_prompt(deck, prompts, gui);
    if (!prompt) return false;
    gui.drop_focus(prompt_widget_id(*prompt));
    prompts.focused_prompt = *prompt;
    return true;
  }
  return false;
}

void end_chat_frame(const ChatDeck& deck, ChatPrompts& prompts, FocusPort& gui, const ChatFocusReport& report) {
  if (prompts.pending_cursor) {
    const PromptRef target = prompts.pending_cursor->prompt;
    if (gui.further_pass()) gui.request_focus(prompt_widget_id(target));
    else prompts.pending_cursor.reset();
    prompts.focused_prompt = target;
    prompts.compose_target = target;
    return;
  }
  if (report.breakout_focused && *report.breakout_focused < deck.breakout_windows.size()) {
    const PromptRef p = WindowPrompt{deck.breakout_windows[*report.breakout_focused].filter};
    prompts.focused_prompt = p;
    prompts.compose_target = p;
  } else if (report.base_focused) {
    prompts.focused_prompt = BasePrompt{};
    prompts.compose_target = BasePrompt{};
  } else {
    prompts.focused_prompt.reset();
  }
}

bool chat_enter_submits(InputFrame& frame, bool focus_request, bool had_focus, bool lost_focus) {
  // A repeat is the Enter held since it opened the line or sent the last
  // one: it sends nothing.
  const auto at = std::ranges::find_if(frame.events, [](const InputEvent& e) {
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    return !e.consumed && (e.holder == KeyHolder::None || e.holder == KeyHolder::Field) && kp != nullptr &&
           kp->key == Key::Enter && kp->pressed && !kp->repeat && mods_match(kp->mods, {});
  });
  if (focus_request || frame.composing || at == frame.events.end()) return false;
  if (!had_focus && !lost_focus) return false;
  take_press_at(frame, static_cast<std::size_t>(at - frame.events.begin()), KeyHolder::Field);
  return true;
}

}  // namespace talvo
