// The small operations on the chat deck: window filters, said lines, tells,
// the continuous ping and the sign-out clearing.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

constexpr u32 kU32Max = std::numeric_limits<u32>::max();

// The ping counts stop at the u32 maximum instead of wrapping. finish_ping_session divides by
// received and by jitter_samples, and a wrap to 0 would make it report zeros for a session that
// had replies.
void saturating_add(u32& v) {
  if (v != kU32Max) ++v;
}

// The rows stand in the order of the ChatWindowFilter alternatives, since the tag, title and id
// functions index the table with filter.index(). A tell filter has index 5, one past the last row,
// so each of them must deal with it before the lookup.
struct FilterRow {
  std::string_view tag;
  std::string_view title;
  std::string_view id;
  std::array<std::string_view, 3> words;  // empty entries unused
};

// By filter index; the tell case is computed.
constexpr std::array<FilterRow, 5> kFilterRows = {{
    {"#ooc", "CHAN // #OOC", "chan_ooc", {"ooc", "#ooc", ""}},
    {"group", "CHAN // GROUP", "chan_group", {"group", "party", "#group"}},
    {"#arena", "CHAN // #ARENA", "chan_arena", {"arena", "#arena", ""}},
    {"hmg_feed", "FEED // HMG_VALIDATOR", "chan_hmg", {"hmg", "#hmg", "hmg_feed"}},
    {">_ sys", "LOG // >_ SYS", "chan_sys", {"sys", ">_ sys", "console"}},
}};
// Checks the count alone: a new filter kind without a row fails to compile, but rows in the wrong
// order still build.
static_assert(kFilterRows.size() + 1 == std::variant_size_v<ChatWindowFilter>);

ChatWindowFilter filter_of_index(std::size_t i) {
  switch (i) {
    case 0: return ChatFilterOoc{};
    case 1: return ChatFilterGroup{};
    case 2: return ChatFilterArena{};
    case 3: return ChatFilterHmg{};
    default: return ChatFilterSys{};
  }
}

ChatLineKind tell_kind(ChatLineTag tag, std::string peer, TellMark mark = TellMark::None) {
  return ChatLineKind{tag, std::move(peer), 0, mark};
}

std::string one_decimal(f64 v) { return fmt::format("{:.1f}", v); }

}  // namespace

std::string chat_window_tag(const ChatWindowFilter& filter) {
  if (const auto* t = std::get_if<ChatFilterTell>(&filter)) return std::string(without_leading_at(t->alias));
  return std::string(kFilterRows[filter.index()].tag);
}

std::string chat_window_title(const ChatWindowFilter& filter) {
  if (const auto* t = std::get_if<ChatFilterTell>(&filter)) return "TELL // " + std::string(without_leading_at(t->alias));
  return std::string(kFilterRows[filter.index()].title);
}

std::string chat_window_id(const ChatWindowFilter& filter) {
  if (const auto* t = std::get_if<ChatFilterTell>(&filter)) return "tell_" + ascii_lowered(t->alias);
  return std::string(kFilterRows[filter.index()].id);
}

// The table's words are lower case, so a lowered copy is compared: "Party" picks row 1, the group.
// The tell alias is made from the word as typed. Without the skip of empty entries an empty word
// would match the padding in row 0 and open #ooc.
ChatWindowFilter parse_window_filter(std::string_view word) {
  const std::string w = ascii_lowered(trim_white_space(word));
  for (std::size_t i = 0; i < kFilterRows.size(); ++i)
    for (std::string_view accepted : kFilterRows[i].words)
      if (!accepted.empty() && w == accepted) return filter_of_index(i);
  return ChatFilterTell{normalize_alias(word)};
}

void open_breakout_window(ChatDeck& deck, ChatWindowFilter filter) {
  const std::string id = chat_window_id(filter);
  for (BreakoutWindow& w : deck.breakout_windows) {
    if (chat_window_id(w.filter) != id) continue;
    w.minimised = false;
    w.unread = 0;
    return;
  }
  BreakoutWindow w;
  w.filter = std::move(filter);
  w.cascade_slot = deck.next_cascade_slot;
  deck.breakout_windows.push_back(std::move(w));
  // The counter moves only when a window is added and wraps at kCascadeSlots, so the cascade
  // starts over instead of walking on. auto_open_tell_window draws from the same counter.
  deck.next_cascade_slot = (deck.next_cascade_slot + 1) % kCascadeSlots;
}

void send_say_line(ChatDeck& deck, std::string_view text, f64 now) {
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return;
  if (deck.online) {
    deck.outbox.push_back(client_msg::Chat{"#say", std::string(t)});
    return;
  }
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Say), deck.own_alias, std::string(t), now);
  deck.said_lines.emplace_back(t);
}

void queue_tell(ChatDeck& deck, std::string_view alias, std::string_view text, f64 now) {
  std::string a = normalize_alias(alias);
  deck.reply_alias = a;
  if (deck.online) {
    deck.pending_tells.push_back(PendingTell{std::move(a), SecretText(text)});
    return;
  }
  push_log_line(deck, tell_kind(ChatLineTag::TellOut, a), std::nullopt, std::string(text), now);
  if (ascii_ieq(a, "local_op")) return;
  ++deck.sandbox_reply_count;
  const std::string_view reply = kSandboxTellReplies[deck.sandbox_reply_count % kSandboxTellReplies.size()];
  deck.scheduled_lines.push_back({std::string(reply), a, now + kSandboxTellReplyDelay, tell_kind(ChatLineTag::TellIn, a)});
}

void push_tell_line(ChatDeck& deck, std::string_view from, std::string_view to, std::string text, i64 unix_ms,
                    TellOrigin origin, TellMark mark, f64 now) {
  std::string stamp = format_clock_hms(unix_ms);
  // An own tell to someone else is labelled with the recipient and has no sender. A tell to
  // oneself, compared without ASCII case, takes the incoming form below.
  if (origin == TellOrigin::Own && !ascii_ieq(to, from)) {
    push_chat_line(deck, std::move(stamp), tell_kind(ChatLineTag::TellOut, normalize_alias(to), mark), std::nullopt,
                   std::move(text), now);
    return;
  }
  std::string sender = normalize_alias(from);
  push_chat_line(deck, std::move(stamp), tell_kind(ChatLineTag::TellIn, sender, mark), sender, std::move(text), now);
}

// Returns how long to wait before the next call, in the units of now, or nothing once the session
// is over. Calls may come early: 0.4 after the last probe nothing is sent and 0.6 comes back. A
// clock that stepped back also sends nothing and asks for a full 1.0.
std::optional<f64> send_ping_probe(ChatDeck& deck, f64 now, u64 unix_us) {
  PingSession& p = deck.ping;
  if (!p.running) return std::nullopt;
  if (!deck.online) {
    (void)finish_ping_session(deck, now);
    return std::nullopt;
  }
  if (p.last_probe) {
    const f64 d = now - *p.last_probe;
    if (d < 0.0) return 1.0;
    if (d < 1.0) return d == 0.0 ? 1.0 : 1.0 - d;
  }
  // After the maximum comes 1, not 0: record_pong reads seq 0 as the /ntp probe and would leave
  // the reply out of the session.
  p.seq = p.seq == kU32Max ? 1 : p.seq + 1;
  saturating_add(p.sent);
  p.last_probe = now;
  deck.outbox.push_back(client_msg::Ping{p.seq, unix_us});
  return 1.0;
}

std::optional<std::string> finish_ping_session(ChatDeck& deck, f64 now) {
  PingSession& p = deck.ping;
  if (!p.running) return std::nullopt;
  p.running = false;
  f64 min = 0.0, avg = 0.0, max = 0.0, jitter = 0.0;
  // Without a reply the figures stay 0.0, which avoids a division by zero. Jitter has its own
  // count because a session's first reply may have no earlier time to compare with: 10, 14 and 12
  // ms give an average of 12.0 and a jitter of (4 + 2) / 2 = 3.0.
  if (p.received > 0) {
    min = p.min_ms;
    max = p.max_ms;
    avg = p.sum_ms / p.received;
    jitter = p.jitter_samples > 0 ? p.jitter_sum_ms / p.jitter_samples : 0.0;
  }
  std::string text = fmt::format(
      "--- talvo-relay ping statistics: {} transmitted, {} received, min/avg/max/jitter = {} / {} / {} / {} ms ---",
      p.sent, p.received, one_decimal(min), one_decimal(avg), one_decimal(max), one_decimal(jitter));
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, text, now);
  return text;
}

// Sorts a pong by seq and state: 0 only updates last_rtt_ms, a running session counts any other,
// and with no session only the awaited single probe is reported. Times come in microseconds, so
// 1,500 becomes 1.5 ms; a clock behind the probe's stamp gives 0 instead of an unsigned wrap.
void record_pong(ChatDeck& deck, u32 seq, u64 client_ts_us, u64 now_us, f64 now) {
  const f64 rtt = static_cast<f64>(now_us > client_ts_us ? now_us - client_ts_us : 0) / 1000.0;
  PingSession& p = deck.ping;
  if (seq == 0) {
    deck.last_rtt_ms = rtt;
    return;
  }
  if (p.running) {
    f64 jitter = 0.0;
    if (deck.last_rtt_ms) {
      jitter = std::fabs(rtt - *deck.last_rtt_ms);
      p.jitter_sum_ms += jitter;
      saturating_add(p.jitter_samples);
    }
    saturating_add(p.received);
    p.min_ms = std::fmin(p.min_ms, rtt);
    p.max_ms = std::fmax(p.max_ms, rtt);
    p.sum_ms += rtt;
    deck.last_rtt_ms = rtt;
    push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt,
                  fmt::format("Reply from talvo-relay: seq={} time={} ms jitter={} ms", seq, one_decimal(rtt),
                              one_decimal(jitter)),
                  now);
    return;
  }
  if (p.awaited_seq == seq) {
    p.awaited_seq.reset();
    deck.last_rtt_ms = rtt;
    push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt,
                  fmt::format("Reply from talvo-relay: seq={} time={} ms", seq, one_decimal(rtt)), now);
  }
}

// A running ping session is not ended here: the next send_ping_probe finds online false, logs the
// statistics and stops it.
void clear_chat_outbox(ChatDeck& deck) {
  deck.online = false;
  deck.own_alias = "local_op";
  deck.outbox.clear();
  deck.pending_tells.clear();  // each text wipes itself
  deck.scheduled_lines.clear();
  deck.ambient_next_at.reset();
  deck.reply_alias.reset();  // R and /r must not reach the last session's partner
}

}  // namespace talvo
