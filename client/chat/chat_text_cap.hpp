#pragma once
// How much of one chat line the log keeps. A relay line of hundreds of KB,
// a long paste or a line grown by placeholders would otherwise be stored,
// wrapped and drawn whole; the log keeps the first 4 KiB and marks the cut.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "client/chat/chat_deck.hpp"

namespace talvo {

inline constexpr std::size_t kChatLineTextCap = 4096;  // bytes kept before the mark
inline constexpr std::string_view kChatLineCutMark = "\u2026";

// Cuts `text` after at most kChatLineTextCap bytes, back to the start of the
// character there, and appends the cut mark. Shorter texts stay as they are.
inline void cap_chat_text(std::string& text) {
  if (text.size() <= kChatLineTextCap) return;
  std::size_t end = kChatLineTextCap;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  text += kChatLineCutMark;
}

// A line as the log stores it: its text, sender and tell peer capped.
inline void cap_chat_line(ChatLine& line) {
  cap_chat_text(line.text);
  if (line.sender) cap_chat_text(*line.sender);
  cap_chat_text(line.kind.peer);
}

// Every `from` in `text` replaced by `to`, left to right, in one pass; the
// inserted text is not searched again. Stops once the result holds more than
// `limit` bytes (what it holds then is a prefix of the full result).
inline std::string replace_each(std::string_view text, std::string_view from, std::string_view to,
                                std::size_t limit) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size() && out.size() <= limit) {
    const std::size_t hit = from.empty() ? std::string_view::npos : text.find(from, at);
    const std::size_t stop = hit == std::string_view::npos ? text.size() : hit;
    out.append(text.substr(at, std::min(stop - at, limit + 1 - out.size())));
    at = stop;
    if (hit == std::string_view::npos || out.size() > limit) break;
    out += to;
    at += from.size();
  }
  return out;
}

}  // namespace talvo
