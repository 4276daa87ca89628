#pragma once
// The message log: `ChatDeck`'s log state, `ChatLine` and the operations
// that append to, reset and thin it. The chat deck window, the outbox and
// the slash commands build on this.
#include <array>
#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/chat/chat_line.hpp"
#include "client/chat/pending_tell.hpp"
#include "client/chat/secret_text.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

// The log's lines, oldest first. Every change goes through here and takes a
// fresh version, unique among all logs (copies and assignments take one too),
// so whatever is kept from the lines (the chat windows keep them laid out)
// sees in one comparison whether the log is still as it was. Appending at
// the back and trimming at the front keep `rewrite_version`: until the next
// rewrite, the line at index i is the (trimmed() + i)-th appended since it.
class ChatLog {
 public:
  using Lines = std::deque<ChatLine>;
  using value_type = ChatLine;
  using const_iterator = Lines::const_iterator;
  using const_reverse_iterator = Lines::const_reverse_iterator;

  ChatLog();
  ChatLog(const ChatLog& other);
  ChatLog(ChatLog&& other);
  ChatLog& operator=(const ChatLog& other);
  ChatLog& operator=(ChatLog&& other);
  ~ChatLog() = default;

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const ChatLine& operator[](std::size_t i) const { return lines_[i]; }
  const ChatLine& front() const { return lines_.front(); }
  const ChatLine& back() const { return lines_.back(); }
  const_iterator begin() const { return lines_.begin(); }
  const_iterator end() const { return lines_.end(); }
  const_reverse_iterator rbegin() const { return lines_.rbegin(); }
  const_reverse_iterator rend() const { return lines_.rend(); }

  void push_back(ChatLine line);
  void pop_front();
  void clear();
  // Removes the lines `pred` picks; the rest keep their order.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    const std::size_t n = std::erase_if(lines_, pred);
    if (n > 0) rewrite();
    return n;
  }
  // Any other change, such as a line edited in place: the version moves when
  // the lines are handed out, so edit them at once and let go.
  Lines& edit() {
    rewrite();
    return lines_;
  }

  u64 version() const { return version_; }
  u64 rewrite_version() const { return rewrite_version_; }
  u64 trimmed() const { return trimmed_; }  // lines trimmed from the front since the rewrite

 private:
  void rewrite();

  Lines lines_;
  u64 version_ = 0;
  u64 rewrite_version_ = 0;
  u64 trimmed_ = 0;
};

// A point and a rectangle of the screen, in points (y grows downwards).
struct ChatPos {
  f32 x = 0.0f;
  f32 y = 0.0f;
  bool operator==(const ChatPos&) const = default;
};
struct ChatRect {
  f32 x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  f32 width() const { return x1 - x0; }
  f32 height() const { return y1 - y0; }
  bool operator==(const ChatRect&) const = default;
};

// Where the Base Terminal sits: pinned to its default place until the
// operator first drags it.
struct DeckPlacement {
  bool placed = false;
  std::optional<ChatPos> pos;
  std::optional<ChatPos> move_to;
  std::optional<ChatPos> drag_from;  // unsnapped top-left of a drag under way
};

// What a chat window or a name menu asks the deck to do.
struct ChatActionNone {};
struct ChatActionTell {
  std::string alias;
};
struct ChatActionInspect {
  std::string alias;
};
struct ChatActionInvite {
  std::string alias;
};
struct ChatActionBreakOut {
  ChatWindowFilter filter;
};
struct ChatActionIgnore {
  std::string alias;
};
using ChatDeckAction =
    std::variant<ChatActionNone, ChatActionTell, ChatActionInspect, ChatActionInvite, ChatActionBreakOut, ChatActionIgnore>;

// The continuous /ping. Counters stop at their maximum; `seq` wraps to 1.
struct PingSession {
  std::optional<u32> awaited_seq;  // a single /ping waiting for its pong
  std::optional<f64> last_probe;   // monotonic seconds
  f64 min_ms = std::numeric_limits<f64>::infinity();  // a started ping's state
  f64 max_ms = 0.0;
  f64 sum_ms = 0.0;
  f64 jitter_sum_ms = 0.0;
  u32 seq = 0;
  u32 sent = 0;
  u32 received = 0;
  u32 jitter_samples = 0;
  bool running = false;
};

struct BreakoutWindow {
  ChatWindowFilter filter;
  u64 unread = 0;
  bool minimised = false;
  u64 cascade_slot = 0;  // 0..5, taken in turn at creation
  // Left-tops: where the window was last shown; where a snapped drag put it,
  // forced once on the next frame; where a drag reached, unsnapped, in the
  // frame before (none when it was not dragged then). A new window has none
  // and opens at its cascade place.
  std::optional<ChatPos> shown_position;
  std::optional<ChatPos> snap_position;
  std::optional<ChatPos> drag_position;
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

// A command's name argument: none, a request for the current target, or a
// request naming someone (as normalize_alias gives it).
struct NameRequest {
  bool requested = false;
  std::optional<std::string> name;  // only with `requested`

  static NameRequest for_target() { return NameRequest{true, std::nullopt}; }
  static NameRequest named(std::string n) { return NameRequest{true, std::move(n)}; }
  explicit operator bool() const { return requested; }
  bool operator==(const NameRequest&) const = default;
};

inline constexpr u8 kNoAbilityRequest = 255;
inline constexpr u8 kNoPostureRequest = 255;
inline constexpr u8 kPostureStand = 0;
inline constexpr u8 kPostureSit = 1;

// What the slash commands leave for the world; the pending world commands
// take each field once per pass, in this order. A new request replaces a
// pending one of its kind. (The lines said offline wait in the deck's
// `said_lines`.)
struct ChatDeckRequests {
  bool watchlist_dirty = false;
  bool fish_request = false;
  bool book_request = false;
  bool pals_request = false;
  NameRequest inspect_request;
  NameRequest invite_request;
  NameRequest follow_request;
  bool consider_request = false;
  bool loot_request = false;
  std::optional<u64> vifs_slot_request;
  bool corpse_request = false;
  std::optional<std::string> consent_request;
  std::optional<std::string> deny_request;
  bool played_request = false;
  NameRequest assist_request;
  u8 ability_request = kNoAbilityRequest;
  NameRequest hail_request;
  NameRequest trade_request;
  bool loc_request = false;
  bool afk_request = false;
  u8 posture_request = kNoPostureRequest;
  bool camp_request = false;
  bool operator==(const ChatDeckRequests&) const = default;
};

inline constexpr u64 kDefaultHistoryLimit = 500;
// New break-out windows take these many cascade places in turn.
inline constexpr u64 kCascadeSlots = 6;

struct ChatDeck {
  ChatLog lines;
  std::vector<BreakoutWindow> breakout_windows;
  u64 next_cascade_slot = 0;
  std::string own_alias = "local_op";
  std::string target_name;  // the current target's name as the deck shows it
  std::vector<ScheduledChatLine> scheduled_lines;
  std::vector<SpeechBubble> speech_bubbles;
  std::optional<std::string> reply_alias;
  u64 history_limit = kDefaultHistoryLimit;
  std::set<std::string> ignored;
  std::set<std::string> watchlist;
  std::set<std::string> pals;
  u64 unread_count = 0;
  bool anonymous = false;
  bool afk = false;  // shown by /who; a snapshot copies the relay's flag
  bool who_friend_filter = false;  // /who friend: the next who list shows watched operators only
  std::optional<std::string> pending_pal_request;  // alias key of the first incoming pal request
  bool online = false;
  bool deck_on_screen = false;
  // Relay messages of the commands, and tells waiting to be sealed; the
  // outbox flush empties both every frame.
  std::deque<ClientWsMsg> outbox;
  std::deque<PendingTell> pending_tells;
  // Lines said while offline, for the sandbox.
  std::deque<std::string> said_lines;
  ChatDeckRequests requests;
  u64 sandbox_reply_count = 0;
  std::optional<f64> last_rtt_ms;
  PingSession ping;
  // Offline chatter of the world view (frame update).
  std::optional<f64> ambient_next_at;
  u64 ambient_count = 0;
  DeckPlacement deck_window;
};

// Brings back the window of that filter (restored, nothing unread), or
// appends a new open one on the next cascade slot.
void open_breakout_window(ChatDeck& deck, ChatWindowFilter filter);

// Monotonic seconds for speech bubbles; the frame update passes its clock.
void push_chat_line(ChatDeck& deck, std::string stamp, ChatLineKind kind, std::optional<std::string> sender,
                    std::string text, f64 now);
void push_log_line(ChatDeck& deck, ChatLineKind kind, std::optional<std::string> sender, std::string text, f64 now);
void push_sys_line(ChatDeck& deck, std::string text, f64 now);

// Session start: see the log's lifecycle.
void reset_chat_deck(ChatDeck& deck, std::string alias);

void clear_log_lines(ChatLog& lines, const ChatWindowFilter& filter);

// Clamped to 500..2000; the oldest lines beyond it are dropped.
void set_chat_history_limit(ChatDeck& deck, u64 limit);

// The deck at construction: the seed line, then the settings' limit.
ChatDeck new_chat_deck(f64 now);

// [SECTION] Deck operations ----------------------------------------------

// A said line: online it goes to the relay as chat on "#say"; offline it is
// logged as the own say line and kept for the sandbox. Blank text does nothing.
void send_say_line(ChatDeck& deck, std::string_view text, f64 now);

// Online the tell waits in `pending_tells` for the outbox flush; offline it is
// logged as sent and, unless it is to "local_op", a canned answer follows
// 1.5 s later. The normalized alias becomes the reply target.
void queue_tell(ChatDeck& deck, std::string_view alias, std::string_view text, f64 now);
inline constexpr f64 kSandboxTellReplyDelay = 1.5;
inline constexpr std::array<std::string_view, 4> kSandboxTellReplies = {
    "copy that -- holding Arena IV gate, ping when ready.",
    "physics hash locked on 0.2.0, zero desync on my end.",
    "watch the 2nd parry window, 4-frame punish is lethal.",
    "meet by the north Oasis palms in two minutes.",
};

// Whose tell an opened tell is. Own only when it carried our operator id and
// signer key; an alias alone never makes a tell ours.
enum class TellOrigin : u8 { Peer, Own };

// An opened tell: own and addressed to someone else shows as sent to `to`;
// anything else as received from `from`. Stamped with `unix_ms` (now when 0
// or less). The line carries `mark` beside the text: an unverified signer, or
// a peer whose key changed.
void push_tell_line(ChatDeck& deck, std::string_view from, std::string_view to, std::string text, i64 unix_ms,
                    TellOrigin origin, TellMark mark, f64 now);

// One probe of the continuous ping at most once a second. Returns the delay
// in seconds until the next probe is due, or none when no ping runs.
std::optional<f64> send_ping_probe(ChatDeck& deck, f64 now, u64 unix_us);

// Ends the continuous ping: logs and returns the statistics line.
std::optional<std::string> finish_ping_session(ChatDeck& deck, f64 now);

// A pong from the relay; `now_us` is the Unix time in microseconds at its
// arrival (the relay session's unix_time_micros).
void record_pong(ChatDeck& deck, u32 seq, u64 client_ts_us, u64 now_us, f64 now);

// Sign-out, rejected credentials, a new sign-in: back to offline, queued
// messages and tells dropped (tell texts wiped), scheduled lines and the
// reply partner dropped. The log, the said lines, the windows and the ping
// stay.
void clear_chat_outbox(ChatDeck& deck);

inline constexpr std::string_view kChatSeedLine =
    "Ephemeral RAM buffer online. Press Enter or / to chat, Tab to cycle targets, R to reply.";

}  // namespace talvo
