/*
 * Takes chat lines into the deck's log and thins or resets that log, giving each content change a
 * version that readers can compare. The push helpers funnel into push_chat_line, which drops
 * ignored senders, updates the reply target, unread counters and speech bubbles, then trims and
 * appends. ChatLog stamps its changes from one shared counter, while the filter test decides both
 * which minimised windows count a line and which lines a clear removes.
 */
#include "base/ascii.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_text_cap.hpp"
#include "client/chat/chat_windows.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

// The numeric order of ChatLineTag matters: the filters, the unread counter, the bubbles and the
// session reset all compare against fixed numbers, so inserting a tag shifts their ranges.
u8 tag_number(const ChatLine& line) { return static_cast<u8>(line.kind.tag); }

void saturating_add(u64& v) {
  if (v != std::numeric_limits<u64>::max()) ++v;
}

// One sequence for every log, so no two states of any logs share a version.
u64 next_log_version() {
  // Starts at 1, so the fields' initial 0 is not handed out. Relaxed order suffices because only
  // uniqueness is needed.
  static std::atomic<u64> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// [SECTION] ChatLog

ChatLog::ChatLog() { rewrite(); }

ChatLog::ChatLog(const ChatLog& other) : lines_(other.lines_) { rewrite(); }

// The source is cleared and restamped too, as a moved-from deque has unspecified contents and its
// old version would still match a kept layout.
ChatLog::ChatLog(ChatLog&& other) : lines_(std::move(other.lines_)) {
  rewrite();
  other.lines_.clear();
  other.rewrite();
}

ChatLog& ChatLog::operator=(const ChatLog& other) {
  if (this != &other) lines_ = other.lines_;
  rewrite();
  return *this;
}

ChatLog& ChatLog::operator=(ChatLog&& other) {
  if (this != &other) {
    lines_ = std::move(other.lines_);
    other.lines_.clear();
    other.rewrite();
  }
  rewrite();
  return *this;
}

void ChatLog::push_back(ChatLine line) {
  lines_.push_back(std::move(line));
  version_ = next_log_version();
}

void ChatLog::pop_front() {
  lines_.pop_front();
  ++trimmed_;
  version_ = next_log_version();
}

void ChatLog::clear() {
  lines_.clear();
  rewrite();
}

void ChatLog::rewrite() {
  version_ = rewrite_version_ = next_log_version();
  trimmed_ = 0;
}

// [SECTION] The log

bool filter_selects(const ChatWindowFilter& filter, const ChatLine& line) {
  const u8 k = tag_number(line);
  return std::visit(
      [&](const auto& f) -> bool {
        using F = std::decay_t<decltype(f)>;
        // The ranges do not overlap, so a tag belongs to one filter type: 2 matches the first, 9
        // falls to Sys, and 7 or 8 also needs the same peer, ignoring ASCII case.
        if constexpr (std::is_same_v<F, ChatFilterOoc>) return k <= 2;
        else if constexpr (std::is_same_v<F, ChatFilterGroup>) return k == 3;
        else if constexpr (std::is_same_v<F, ChatFilterArena>) return k == 4;
        else if constexpr (std::is_same_v<F, ChatFilterHmg>) return k == 5;
        else if constexpr (std::is_same_v<F, ChatFilterSys>) return k == 6 || k >= 9;
        else return (k == 7 || k == 8) && ascii_ieq(line.kind.peer, f.alias);
      },
      filter);
}

void push_chat_line(ChatDeck& deck, std::string stamp, ChatLineKind kind, std::optional<std::string> sender,
                    std::string text, f64 now) {
  // 1. Ignored senders and ignored tell partners leave no trace.
  if (sender && deck.ignored.contains(normalize_alias(*sender))) return;
  const bool tell = kind.tag == ChatLineTag::TellIn || kind.tag == ChatLineTag::TellOut;
  std::string peer = tell ? normalize_alias(kind.peer) : std::string();
  // Tested before the window and reply steps, so an ignored peer neither opens a window nor
  // becomes the reply target.
  if (kind.tag == ChatLineTag::TellIn && deck.ignored.contains(peer)) return;
  // 2. A pal's whisper opens its tell window (minimised, so it shows as a pill).
  if (kind.tag == ChatLineTag::TellIn && deck.pals.contains(peer)) auto_open_tell_window(deck, peer);
  // 3. Reply target.
  if (tell) deck.reply_alias = peer;
  // 4. Shell counter.
  const u8 k = static_cast<u8>(kind.tag);
  if (!deck.deck_on_screen && (k <= 5 || kind.tag == ChatLineTag::TellIn)) saturating_add(deck.unread_count);
  ChatLine line{std::move(stamp), std::move(text), std::move(sender), std::move(kind)};
  // Capped before the bubble copies the text, so both hold the same shortened version.
  cap_chat_line(line);
  // 5. Speech bubble.
  if (k <= 4 && line.sender) {
    std::string alias = normalize_alias(*line.sender);
    auto it = std::find_if(deck.speech_bubbles.begin(), deck.speech_bubbles.end(),
                           [&](const SpeechBubble& b) { return b.alias == alias; });
    // One bubble per normalized alias: a newer line replaces the text and restarts its time.
    if (it != deck.speech_bubbles.end()) {
      it->text = line.text;
      it->said_at = now;
    } else {
      deck.speech_bubbles.push_back({std::move(alias), line.text, now});
    }
  }
  // 6. Minimised windows that show the line.
  for (BreakoutWindow& w : deck.breakout_windows)
    if (w.minimised && filter_selects(w.filter, line)) saturating_add(w.unread);
  // 7. Trim, 8. append.
  const u64 limit = std::max<u64>(deck.history_limit, 1);
  while (deck.lines.size() >= limit) deck.lines.pop_front();
  // Appended last because the move empties the line that the bubble and window steps read.
  deck.lines.push_back(std::move(line));
}

void push_log_line(ChatDeck& deck, ChatLineKind kind, std::optional<std::string> sender, std::string text, f64 now) {
  push_chat_line(deck, format_clock_hms(0), std::move(kind), std::move(sender), std::move(text), now);
}

void push_sys_line(ChatDeck& deck, std::string text, f64 now) {
  // Chosen before the text is moved away on the next statement.
  const ChatLineTag tag = std::string_view(text).starts_with("[GRP] //") ? ChatLineTag::Group : ChatLineTag::System;
  push_log_line(deck, ChatLineKind::of(tag), std::nullopt, std::move(text), now);
}

void reset_chat_deck(ChatDeck& deck, std::string alias) {
  const bool was_online = deck.online;
  deck.online = true;
  deck.own_alias = std::move(alias);
  deck.scheduled_lines.clear();
  deck.reply_alias.reset();  // a new session answers nobody yet
  // A reset while already online keeps log and bubbles; coming from offline, tags up to 5 go,
  // while tells and system lines stay.
  if (was_online) return;
  deck.speech_bubbles.clear();
  deck.lines.erase_if([](const ChatLine& l) { return static_cast<u8>(l.kind.tag) <= 5; });
}

void clear_log_lines(ChatLog& lines, const ChatWindowFilter& filter) {
  // When nothing matches, the version stays put and kept layouts remain valid.
  lines.erase_if([&](const ChatLine& l) { return filter_selects(filter, l); });
}

void set_chat_history_limit(ChatDeck& deck, u64 limit) {
  // A limit of 100 becomes 500, so a log of 1200 lines loses its oldest 700.
  deck.history_limit = std::clamp<u64>(limit, 500, 2000);
  while (deck.lines.size() > deck.history_limit) deck.lines.pop_front();
}

ChatDeck new_chat_deck(f64 now) {
  ChatDeck deck;
  push_log_line(deck, ChatLineKind::of(ChatLineTag::System), std::nullopt, std::string(kChatSeedLine), now);
  deck.speech_bubbles.clear();
  return deck;
}

}  // namespace talvo
