#pragma once
// A line of the chat deck, and the filters that pick a window's lines.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/types.hpp"

namespace talvo {

enum class ChatLineTag : u8 {
  Ooc = 0, Say = 1, Shout = 2, Group = 3, Arena = 4, HmgFeed = 5, System = 6,
  TellIn = 7, TellOut = 8, Reply = 9, Highlight = 10, Toned = 11,
};

// A warning about a tell's peer, drawn as its own piece before the quoted
// text and never part of it, so a peer cannot type one.
enum class TellMark : u8 { None = 0, KeyChanged = 1, UnverifiedSigner = 2 };
inline constexpr std::string_view kChangedKeyTellMark = "[KEY CHANGED] ";
inline constexpr std::string_view kUnverifiedTellMark = "[UNVERIFIED SIGNER] ";
constexpr std::string_view tell_mark_text(TellMark mark) {
  switch (mark) {
    case TellMark::KeyChanged: return kChangedKeyTellMark;
    case TellMark::UnverifiedSigner: return kUnverifiedTellMark;
    case TellMark::None: break;
  }
  return {};
}

struct ChatLineKind {
  ChatLineTag tag = ChatLineTag::System;
  std::string peer;  // TellIn and TellOut
  u8 tone = 0;       // Toned
  TellMark mark = TellMark::None;  // TellIn and TellOut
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

// The tag, window title and element id of a filter. A tell filter's tag and
// title drop the alias's leading at-signs; its id keeps them and lower-cases
// the ASCII letters. Two filters are the same window when their ids match.
std::string chat_window_tag(const ChatWindowFilter& filter);
std::string chat_window_title(const ChatWindowFilter& filter);
std::string chat_window_id(const ChatWindowFilter& filter);

// The /win word: a channel word of the filter table, else a tell window for
// the normalized word (an empty word gives an empty alias).
ChatWindowFilter parse_window_filter(std::string_view word);

}  // namespace talvo
