// Information commands: /help, /xp, /time, /ntp and /ping, and the local
// time zone reading of /ntp.
#include <time.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "client/chat/chat_command_args.hpp"
#include "client/chat/chat_deck.hpp"
#include "proto/civic_clock.hpp"
#include "proto/levels.hpp"

namespace talvo {
namespace {

constexpr i64 kMaxUtcOffset = 14 * 3600;
constexpr std::string_view kPingOfflineLine = "Cannot /ping talvo-relay while disconnected (Offline Sandbox).";
constexpr std::string_view kNoPingSessionLine = "No active /ping -t session is running.";
constexpr std::string_view kPingStartLine =
    "PING talvo-relay: continuous telemetry (-t) — press Ctrl+C or /ping stop to halt.";
// /ntp without a measured round trip says so instead of a made-up figure.
constexpr std::string_view kRttZeroTail = "0ms";
constexpr std::string_view kRttNotMeasured = "not measured";

void xp_command(ChatDeck& deck, const ChatCommandEnv& env) {
  const u32 level = env.level == 0 ? 1 : env.level;
  // Levels past the i32 maximum are held there before the cast, which would otherwise turn them
  // negative. Level 0 has already become 1.
  const i32 as_i32 = static_cast<i32>(std::min<u32>(level, std::numeric_limits<i32>::max()));
  const u64 total = normalize_level_xp(as_i32, env.xp_total).second;
  answer(deck, level_progress_text(level, total), env.now);
}

void ntp_command(ChatDeck& deck, const ChatCommandEnv& env) {
  const i64 s = static_cast<i64>(env.unix_us / 1'000'000);
  const i32 offset = local_utc_offset_secs(s);
  // Seq 0 marks this probe for record_pong, which then stores the round trip without printing a
  // reply. The answer comes after the text below is built, so /ntp shows the previous measurement
  // and a first /ntp can still say "not measured".
  if (deck.online) deck.outbox.push_back(client_msg::Ping{0, env.unix_us});
  std::string text = civil_from_unix(s, offset, deck.last_rtt_ms);
  if (!deck.last_rtt_ms && text.ends_with(kRttZeroTail)) {
    text.resize(text.size() - kRttZeroTail.size());
    text += kRttNotMeasured;
  }
  push_sys_line(deck, std::move(text), env.now);
}

void ping_command(ChatDeck& deck, std::string_view rest, const ChatCommandEnv& env) {
  const std::string a = ascii_lowered(rest);
  if (a == "stop") {
    if (!finish_ping_session(deck, env.now)) answer(deck, std::string(kNoPingSessionLine), env.now);
    return;
  }
  // Tested after "stop", so a session can still be stopped, with its statistics, once the
  // connection is gone.
  if (!deck.online) return answer(deck, std::string(kPingOfflineLine), env.now);
  if (a == "-t" || a.starts_with("-t ")) {
    // A restart while one runs begins from zero without a statistics line.
    deck.ping = PingSession{};
    deck.ping.running = true;
    // Forgetting the old round trip keeps the first reply from showing a jitter against a
    // measurement made before this session.
    deck.last_rtt_ms.reset();
    answer(deck, std::string(kPingStartLine), env.now);
    (void)send_ping_probe(deck, env.now, env.unix_us);
    return;
  }
  // The session must end before the single probe goes out: record_pong looks at running first and
  // would count the reply as part of the session.
  if (deck.ping.running) (void)finish_ping_session(deck, env.now);
  PingSession& p = deck.ping;
  p.seq = p.seq == std::numeric_limits<u32>::max() ? 1 : p.seq + 1;
  // One number is awaited at a time, so a second /ping sent before the first reply replaces it,
  // and the first reply is then ignored.
  p.awaited_seq = p.seq;
  deck.outbox.push_back(client_msg::Ping{p.seq, env.unix_us});
}

}  // namespace

i32 local_utc_offset_secs(i64 unix_seconds) {
  // Days from 0001-01-01 that fit in 32 bits are asked of the zone rules;
  // anything further out takes the offset in force now.
  constexpr i64 kDaysBefore1970 = 719162;
  // Seconds before 1970 need rounding down, while integer division rounds toward zero. For -1 the
  // sum is -86400 / 86400 = -1, giving day 719161, the day before 1970-01-01; plain division would
  // give 719162.
  const i64 day = (unix_seconds >= 0 ? unix_seconds : unix_seconds - 86399) / 86400 + kDaysBefore1970;
  std::tm local{};
  tzset();  // localtime_r need not notice a changed TZ otherwise
  const bool in_range = day >= std::numeric_limits<i32>::min() && day <= std::numeric_limits<i32>::max();
  time_t t = in_range ? static_cast<time_t>(unix_seconds) : std::time(nullptr);
  // If the zone rules cannot convert the asked time, the offset in force now is tried, and failing
  // that UTC.
  if (!localtime_r(&t, &local)) {
    t = std::time(nullptr);
    if (!localtime_r(&t, &local)) return 0;
  }
  return static_cast<i32>(std::clamp<i64>(local.tm_gmtoff, -kMaxUtcOffset, kMaxUtcOffset));
}

bool run_info_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env) {
  switch (command) {
    case SlashCommand::Help:
      answer(deck, std::string(kHelpLine), env.now);
      return true;
    case SlashCommand::Xp:
      xp_command(deck, env);
      return true;
    case SlashCommand::Time:
      push_sys_line(deck, civic_clock(world_time_now()), env.now);
      return true;
    case SlashCommand::Ntp:
      ntp_command(deck, env);
      return true;
    case SlashCommand::Ping:
      ping_command(deck, args.rest, env);
      return true;
    default:
      return false;
  }
}

}  // namespace talvo
