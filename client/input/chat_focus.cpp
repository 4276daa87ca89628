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

// The frame's first Enter press (Ctrl not held) with its repeats right
// after it. A later Enter of the frame is left for the prompt it opens. A
// repeat alone is no Enter: the Enter held since it sent a line (or since
// another reader took it) never opens the line again.
bool take_first_enter(InputFrame& frame) {
  bool taken = false;
  for (InputEvent& e : frame.events) {
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    if (e.consumed || kp == nullptr || kp->key != Key::Enter || !kp->pressed) continue;
    if (!taken && kp->repeat) continue;
    if (taken && !kp->repeat) break;
    if (!mods_match(kp->mods, {}) || e.holder != KeyHolder::None) continue;
    e.consumed = true;
    taken = true;
  }
  return taken;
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
  if (!prompts.enter_focus_blocked && take_first_enter(frame)) {
    gui.request_focus(prompt_widget_id(target));
    prompts.focused_prompt = target;
    prompts.pending_cursor = PendingCursor{target, CursorAtEnter{}};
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

// The slash key, or a typed "/" or ":", as the chat's slash step reads them.
bool is_slash(const InputEvent& e) {
  const TextInput* t = std::get_if<TextInput>(&e.kind);
  return is_press_of(e, Key::Slash) || (t != nullptr && (t->text == "/" || t->text == ":"));
}

// Types the texts of these events into the prompt that takes the keyboard
// (a Backspace takes back the last character), and puts the cursor after
// them for when its field takes the keyboard.
void type_into_prompt(const ChatDeck& deck, ChatPrompts& prompts, const PromptRef& prompt, const InputFrame& frame,
                      const std::vector<std::size_t>& events) {
  std::string* text = prompt_text(deck, prompts, prompt);
  if (text == nullptr) return;
  bool typed = false;
  for (std::size_t i : events) {
    const InputEvent& e = frame.events[i];
    if (const TextInput* t = std::get_if<TextInput>(&e.kind)) {
      text->append(t->text);
      typed = true;
    } else if (const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
               kp != nullptr && kp->pressed && kp->key == Key::Backspace && !text->empty()) {
      std::size_t end = text->size() - 1;
      while (end > 0 && (static_cast<u8>((*text)[end]) & 0xC0) == 0x80) --end;
      text->resize(end);
      typed = true;
    }
  }
  if (typed) prompts.pending_cursor = PendingCursor{prompt, CursorAtIndex{count_chars(*text)}};
}

}  // namespace

std::optional<TypingAfterEnter> set_aside_typing_after_enter(InputFrame& frame) {
  std::optional<TypingAfterEnter> out;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    InputEvent& e = frame.events[i];
    if (e.consumed) continue;
    if (!out) {
      if (!is_enter_press(e) && !is_slash(e)) continue;
      out = TypingAfterEnter{i, {}};
      // The slash key's own character is the slash step's.
      if (is_press_of(e, Key::Slash) && i + 1 < frame.events.size() &&
          std::holds_alternative<TextInput>(frame.events[i + 1].kind))
        ++i;
      continue;
    }
    // A second Enter is the line's own: it submits what was typed, and the
    // keys after it are no longer the line's.
    if (is_enter_press(e)) break;
    if (std::holds_alternative<KeyPress>(e.kind) || std::holds_alternative<TextInput>(e.kind)) {
      e.consumed = true;
      out->events.push_back(i);
    }
  }
  return out;
}

void settle_typing_after_enter(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame,
                               const TypingAfterEnter& typing) {
  const bool opened =
      typing.enter < frame.events.size() && frame.events[typing.enter].consumed && prompts.pending_cursor.has_value();
  if (!opened) {
    for (std::size_t i : typing.events) frame.events[i].consumed = false;
    return;
  }
  const PromptRef prompt = prompts.pending_cursor->prompt;
  type_into_prompt(deck, prompts, prompt, frame, typing.events);
}

void type_while_prompt_takes_keyboard(const ChatDeck& deck, ChatPrompts& prompts, InputFrame& frame,
                                      const FocusPort& gui) {
  if (prompts.chat_suppressed || gui.wants_keyboard() || !chat_has_keyboard_focus(deck, prompts, gui)) return;
  const std::optional<PromptRef> prompt =
      prompts.pending_cursor ? std::optional(prompts.pending_cursor->prompt) : prompts.focused_prompt;
  if (!prompt) return;
  std::vector<std::size_t> events;
  for (std::size_t i = 0; i < frame.events.size(); ++i) {
    InputEvent& e = frame.events[i];
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    const bool backspace = kp != nullptr && kp->pressed && kp->key == Key::Backspace && e.holder == KeyHolder::None;
    if (e.consumed || !(backspace || std::holds_alternative<TextInput>(e.kind))) continue;
    e.consumed = true;
    events.push_back(i);
  }
  if (!events.empty()) type_into_prompt(deck, prompts, *prompt, frame, events);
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
  const bool pressed = std::ranges::any_of(frame.events, [](const InputEvent& e) {
    const KeyPress* kp = std::get_if<KeyPress>(&e.kind);
    return !e.consumed && e.holder == KeyHolder::None && kp != nullptr && kp->key == Key::Enter && kp->pressed &&
           !kp->repeat;
  });
  if (focus_request || frame.composing || !pressed) return false;
  if (!had_focus && !lost_focus) return false;
  consume_key(frame, Key::Enter);
  return true;
}

}  // namespace talvo
