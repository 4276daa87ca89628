#include "client/commands/chat_command_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/unicode.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "proto/civic_clock.hpp"

namespace talvo {

u64 unix_time_micros(const ClientState& s) {
  // Rounded, not truncated: 1.0000015 s read back as a double must stay
  // 1000001.5 -> 1000002 µs, never slip a microsecond down.
  const f64 us = std::round(s.clock->unix_seconds() * 1e6);
  if (!(us > 0.0)) return 0;
  return us >= 18446744073709551616.0 ? ~u64{0} : static_cast<u64>(us);
}

ChatCommandEnv chat_command_env(const ClientState& s) {
  ChatCommandEnv env;
  env.now = s.now();
  env.unix_us = unix_time_micros(s);
  env.level = static_cast<u32>(std::max(s.sheet->level, 0));
  env.xp_total = s.sheet->xp > static_cast<u64>(INT64_MAX) ? INT64_MAX : static_cast<i64>(s.sheet->xp);
  env.in_term01 = sector_at_z(avatar_of(*s.world).avatar_z) == SectorId::Term01;
  return env;
}

void run_slash_command(ClientState& s, std::string_view line, const ChatInputSource& source) {
  // A paste or an input method can hand over bytes that are no UTF-8; they
  // become U+FFFD here, before any of the line can reach the relay.
  if (!is_valid_utf8(line)) return run_slash_command(s.chat_deck, utf8_lossy(line), source, chat_command_env(s));
  run_slash_command(s.chat_deck, line, source, chat_command_env(s));
}

void run_command_line(ClientState& s, std::string_view line, u8 tab) {
  run_slash_command(s, line, ChatInputDeck{tab});
  run_pending_world_commands(s);
}

}  // namespace talvo
