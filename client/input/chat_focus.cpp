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
  // 4. Nothing holds the keyboard: Enter or "/" (":") opens the compose
  // prompt. The focus the world parked on a sink (its Tab) is no field.
  if (field_focus(gui)) return;
  // A repeat alone is no Enter: the Enter held since it sent a line (or
  // since another reader took it) never opens the line again.
  if (const std::optional<std::size_t> at = find_line_opener(frame, 0, !prompts.enter_focus_blocked, true))
    open_line_at(deck, prompts, frame, gui, *at);
}

namespace {

bool is_press_of(const InputEvent& e, Key key) {
  const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
  return kp != nullptr && kp->pressed && !kp->repeat && kp->key == key && mods_match(kp->mods, {}) &&
         e.holder == KeyHolder::None;
}

bool is_enter_press(const InputEvent& e) { return is_press_of(e, Key::Enter); }

// The slash key opens the line only with no modifier: with Shift it types
// another character.
bool is_slash_press(const InputEvent& e) {
  const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
  return is_press_of(e, Key::Slash) && kp->mods == KeyMods{};
}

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
    if (slash_opens && (is_slash_press(e) || is_typed(e, "/") || is_typed(e, ":"))) return i;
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
    // The slash key's own character, in this frame or a later one, is
    // typed for nobody: the opening gives the line its "/".
    take_press_at(frame, at, KeyHolder::Field);
  }
  if (std::string* text = prompt_text(deck, prompts, target)) *text = std::string(1, opened);
  prompts.pending_cursor = PendingCursor{target, CursorAtIndex{1}};
  gui.request_relayout(kSlashFocusReason);
}

void type_into_line(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame, FocusPort& gui,
                    const SubmitLine& submit) {
  const std::optional<PromptRef> prompt = line_prompt(prompts);
  std::string* text = prompt ? prompt_text(deck, prompts, *prompt) : nullptr;
  if (text == nullptr) return;
  bool typed = false;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    InputEvent& e = frame.events[i];
    if (e.consumed) continue;
    if (const TextInput* t = std::get_if<TextInput>(&e.kind)) {
      e.consumed = true;
      text->append(t->text);
      typed = true;
      continue;
    }
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (kp == nullptr || !kp->pressed || kp->key == Key::F11) continue;
    if (e.holder != KeyHolder::None || kp->mods.ctrl || kp->mods.alt || kp->mods.command) continue;
    if (kp->key == Key::Enter && !kp->repeat) {
      take_press_at(frame, i, KeyHolder::Field);
      const std::string line(trim_white_space(*text));
      text->clear();
      close_chat_input(prompts, gui);
      if (!line.empty() && submit) submit(*prompt, line);
      return;
    }
    if (kp->key == Key::Escape && !kp->repeat) {
      take_press_at(frame, i, KeyHolder::Field);
      close_chat_input(prompts, gui);
      return;
    }
    e.consumed = true;  // a key that typed the text, or its repeat
  }
  if (typed) prompts.pending_cursor = PendingCursor{*prompt, CursorAtIndex{count_chars(*text)}};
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
