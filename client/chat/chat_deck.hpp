#pragma once
// The message log: `ChatDeck`'s log state, `ChatLine` and the operations
// that append to, reset and thin it. The chat deck window, the outbox and
// the slash commands build on this.
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"

namespace talvo {

enum class ChatLineTag : u8 {
  Ooc = 0, Say = 1, Shout = 2, Group = 3, Arena = 4, HmgFeed = 5, System = 6,
  TellIn = 7, TellOut = 8, Reply = 9, Highlight = 10, Toned = 11,
};

struct ChatLineKind {
  ChatLineTag tag = ChatLineTag::System;
  std::string peer;  // TellIn and TellOut
  u8 tone = 0;       // Toned
  static ChatLineKind of(ChatLineTag t) { return ChatLineKind{t, {}, 0}; }
  bool operator==(const ChatLineKind&) const = default;
};

struct ChatLine {
  std::string stamp;
  std::string text;
  std::optional<std::string> sender;
  ChatLineKind kind;
};

// Which lines a chat window shows.
struct ChatFilterOoc {};
struct ChatFilterGroup {};
struct ChatFilterArena {};
struct ChatFilterHmg {};
struct ChatFilterSys {};
struct ChatFilterTell {
  std::string alias;
};
using ChatWindowFilter = std::variant<ChatFilterOoc, ChatFilterGroup, ChatFilterArena, ChatFilterHmg, ChatFilterSys, ChatFilterTell>;

bool filter_selects(const ChatWindowFilter& filter, const ChatLine& line);

struct BreakoutWindow {
  ChatWindowFilter filter;
  u64 unread = 0;
  bool minimised = false;
};

struct ScheduledChatLine {
  std::string text;
  std::optional<std::string> sender;
  f64 due = 0.0;  // monotonic seconds
  ChatLineKind kind;
};

struct SpeechBubble {
  std::string alias;
  std::string text;
  f64 said_at = 0.0;  // monotonic seconds
};

inline constexpr u64 kDefaultHistoryLimit = 500;

struct ChatDeck {
  std::deque<ChatLine> lines;
  std::vector<BreakoutWindow> breakout_windows;
  std::string own_alias = "local_op";
  std::vector<ScheduledChatLine> scheduled_lines;
  std::vector<SpeechBubble> speech_bubbles;
  std::optional<std::string> reply_alias;
  u64 history_limit = kDefaultHistoryLimit;
  std::set<std::string> ignored;
  std::set<std::string> watchlist;
  std::set<std::string> pals;
  u64 unread_count = 0;
  bool anonymous = false;
  bool online = false;
  bool deck_on_screen = false;
  // Offline chatter of the world view (frame update).
  std::optional<f64> ambient_next_at;
  u64 ambient_count = 0;
};

// Monotonic seconds for speech bubbles; the frame update passes its clock.
void push_chat_line(ChatDeck& deck, std::string stamp, ChatLineKind kind, std::optional<std::string> sender,
                    std::string text, f64 now);
void push_log_line(ChatDeck& deck, ChatLineKind kind, std::optional<std::string> sender, std::string text, f64 now);
void push_sys_line(ChatDeck& deck, std::string text, f64 now);

// Session start: see the log's lifecycle.
void reset_chat_deck(ChatDeck& deck, std::string alias);

void clear_log_lines(std::deque<ChatLine>& lines, const ChatWindowFilter& filter);

// Clamped to 500..2000; the oldest lines beyond it are dropped.
void set_chat_history_limit(ChatDeck& deck, u64 limit);

// The deck at construction: the seed line, then the settings' limit.
ChatDeck new_chat_deck(f64 now);

inline constexpr std::string_view kChatSeedLine =
    "Ephemeral RAM buffer online. Press Enter or / to chat, Tab to cycle targets, R to reply.";

}  // namespace talvo
