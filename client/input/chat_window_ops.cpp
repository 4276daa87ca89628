/*
 * Applies what the chat windows asked for to the deck of windows and the record of prompts. Tell,
 * break-out and restore share one helper that only records the wanted prompt and cursor; the
 * toolkit's own focus is not touched here. Closing and minimising change the deck first and call
 * `retarget_chat_focus` last, so the prompts are judged against the deck as it then stands.
 */
#include "client/input/chat_window_ops.hpp"

#include <type_traits>

#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_windows.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

// An alias that normalises to nothing becomes a `for_target` request rather than a request with an
// empty name.
NameRequest name_request(std::string_view alias) {
  std::string a = normalize_alias(alias);
  return a.empty() ? NameRequest::for_target() : NameRequest::named(std::move(a));
}

void focus_prompt(ChatPrompts& prompts, const PromptRef& prompt, CursorPlacement placement) {
  prompts.focused_prompt = prompt;
  prompts.compose_target = prompt;
  prompts.pending_cursor = PendingCursor{prompt, placement};
}

// Counts characters, the unit of `CursorAtIndex`, by skipping UTF-8 continuation bytes (10xxxxxx):
// "é" is the bytes 0xC3 0xA9 and counts once.
u64 char_count(std::string_view text) {
  u64 n = 0;
  for (char c : text)
    if ((static_cast<u8>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void apply_chat_deck_action(ChatDeck& deck, ChatPrompts& prompts, const ChatDeckAction& action, f64 now) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, ChatActionTell>) {
          prompts.input_text = "/tell " + normalize_alias(a.alias) + " ";
          focus_prompt(prompts, BasePrompt{}, CursorAtIndex{char_count(prompts.input_text)});
        } else if constexpr (std::is_same_v<A, ChatActionInspect>) {
          deck.requests.inspect_request = name_request(a.alias);
        } else if constexpr (std::is_same_v<A, ChatActionInvite>) {
          deck.requests.invite_request = name_request(a.alias);
        } else if constexpr (std::is_same_v<A, ChatActionBreakOut>) {
          open_breakout_window(deck, a.filter);
          focus_prompt(prompts, WindowPrompt{a.filter}, CursorAtEnter{});
        } else if constexpr (std::is_same_v<A, ChatActionIgnore>) {
          toggle_ignore(deck, a.alias, now);
        }
      },
      action);
}

void close_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter) {
  // The id is copied out first because `filter` may refer into the very window the erase destroys.
  const std::string id = chat_window_id(filter);
  std::erase_if(deck.breakout_windows, [&](const BreakoutWindow& w) { return chat_window_id(w.filter) == id; });
  prompts.window_inputs.erase(id);
  retarget_chat_focus(deck, prompts);
}

void minimise_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter) {
  if (BreakoutWindow* w = find_breakout_window(deck, filter)) {
    w->minimised = true;
    w->snap_position.reset();
    w->drag_position.reset();
  }
  retarget_chat_focus(deck, prompts);
}

void restore_breakout_window(ChatDeck& deck, ChatPrompts& prompts, const ChatWindowFilter& filter) {
  // Without this test, a request for a window already closed would open it anew.
  if (find_breakout_window(deck, filter) == nullptr) return;
  open_breakout_window(deck, filter);
  focus_prompt(prompts, WindowPrompt{filter}, CursorAtEnter{});
}

}  // namespace talvo
