// Scheduled lines, ambient chatter and the camp countdown.
#include "client/session/frame_upkeep.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/character_results.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_resets.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_lists.hpp"

namespace talvo {

std::optional<f64> run_scheduled_lines(ChatDeck& deck, f64 now) {
  if (deck.scheduled_lines.empty()) return std::nullopt;
  if (deck.online) {
    deck.scheduled_lines.clear();
    return std::nullopt;
  }
  std::vector<ScheduledChatLine> waiting;
  std::vector<ScheduledChatLine> due;
  // Splits the lines in one pass and keeps their order in both halves. A line due exactly now
  // counts as due.
  for (ScheduledChatLine& line : deck.scheduled_lines) (line.due <= now ? due : waiting).push_back(std::move(line));
  deck.scheduled_lines = std::move(waiting);
  for (ScheduledChatLine& line : due)
    push_log_line(deck, std::move(line.kind), std::move(line.sender), std::move(line.text), now);
  if (deck.scheduled_lines.empty()) return std::nullopt;
  // The list is in scheduling order, not sorted by time, so all of it is searched. At 10.0, with
  // lines due at 12.5 and 11.0, the function returns 1.0.
  f64 earliest = deck.scheduled_lines.front().due;
  for (const ScheduledChatLine& line : deck.scheduled_lines) earliest = std::min(earliest, line.due);
  return std::max(earliest - now, 0.0);
}

void run_ambient_chatter(ChatDeck& deck, bool eligible, f64 now) {
  if (!eligible || deck.online) {
    // Only the clock is reset. ambient_count stays, so when the world view returns the first delay
    // runs again but the rotation continues with the next line.
    deck.ambient_next_at.reset();
    return;
  }
  // Set once per eligible stretch. Becoming eligible at 100 makes the first line due at 114.
  if (!deck.ambient_next_at) deck.ambient_next_at = now + kAmbientFirstDelay;
  if (now < *deck.ambient_next_at) return;
  // The count wraps over the table: with three lines, counts 0, 1, 2 and 3 pick entries 0, 1, 2
  // and 0.
  const AmbientLine& line = AMBIENT_CHATTER[deck.ambient_count % AMBIENT_CHATTER.size()];
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Ooc), std::string(line.sender), std::string(line.text), now);
  ++deck.ambient_count;
  // Counted from the moment the line was shown, not from when it was due, so a long stall yields
  // one line and not a burst.
  deck.ambient_next_at = now + kAmbientInterval;
}

bool cancel_camp_countdown(CampCountdown& camp) {
  const bool was_running = camp.active;
  // Resets the whole record, including the last tick and the next notice, so nothing carries over
  // into a later countdown.
  camp = CampCountdown{};
  return was_running;
}

namespace {

// Anything but sitting still on the ground, on foot, ends the preparations.
bool camp_disturbed(const VectorWorld& w) {
  const AvatarState& a = avatar_of(w);
  // Horizontal speed squared, which saves the root: the limit of 0.01 below is a speed of 0.1.
  // Vertical motion is left to the grounded check.
  const f32 speed_sq = a.avatar_vx * a.avatar_vx + a.avatar_vz * a.avatar_vz;
  return a.moving || speed_sq > 0.01f || !a.grounded || !a.sitting || a.piloting || a.riding_aft || a.auto_attack ||
         a.auto_run_mode != 0 || a.auto_run || lists_of(w).auto_follow_alias.has_value();
}

void camp_out(ClientState& s) {
  // The relay hears the final pose, then the logout; both are queued before
  // the session is released, which sends what was queued.
  if (s.relay.link.connected && s.relay.link.state_received && s.relay_session) {
    client_msg::Move move;
    const AvatarState& avatar = avatar_of(*s.world);
    move.x = avatar.avatar_x;
    move.y = avatar_height(s.world);
    move.z = avatar.avatar_z;
    move.yaw = avatar.avatar_yaw;
    (void)push_relay_msg(s, std::move(move));
    (void)push_relay_msg(s, client_msg::CampLogout{});
  }
  stop_relay_session(s);
  s.relay.state_applied = false;
  s.camp = CampCountdown{};
  // Keeps finish_character_drain from stopping the relay session over the list requested below.
  s.relay.op.camped = true;
  close_world_windows(s);
  // The next session may be another character's: its tells go with this one.
  reset_tells_in_flight(s.dm_session.in_flight);
  if (s.account.signed_in) {
    // The next session waits for a character choice.
    s.relay.op.refused = true;
    // The list is fetched with require_choice false, so an empty one still offers character
    // creation. A blank token or a missing runtime skips the fetch.
    if (s.identity.session_token && !trim_white_space(*s.identity.session_token).empty() && s.runtime)
      spawn_character_list_task(s.characters, *s.runtime, s.repaint, s.relay_base, *s.identity.session_token, false);
  } else {
    s.relay.op.refused = false;
  }
  push_sys_line(s.chat_deck, std::string(kCampedOutLine), s.now());
  s.repaint.request_repaint();
}

}  // namespace

std::optional<f64> run_camp_countdown(ClientState& s) {
  CampCountdown& camp = s.camp;
  if (!camp.active) {
    // Forgotten while idle, so the first frame of the next countdown measures no time from an old
    // tick.
    camp.last_tick.reset();
    return std::nullopt;
  }
  const f64 now = s.now();
  if (camp_disturbed(s.world)) {
    cancel_camp_countdown(camp);
    push_sys_line(s.chat_deck, std::string(kCampAbandonLine), now);
    return std::nullopt;
  }
  // The first frame has no earlier tick and counts as 0. A stall of 3 s counts as 0.5 s, and a
  // clock that steps back counts as 0.
  const f32 step = camp.last_tick ? std::min(static_cast<f32>(std::max(now - *camp.last_tick, 0.0)), kCampMaxStep) : 0.0f;
  camp.last_tick = now;
  if (step <= 0.0f) return kCampRepaint;

  camp.seconds_left = std::max(camp.seconds_left - step, 0.0f);
  std::vector<std::string> notices;
  // Says every mark that has been reached. With 19.9 s left and the next notice at 20, the line
  // for 20 is pushed and the mark drops to 15, which is not yet due. The small margin absorbs
  // float rounding, and after 5 the mark is 0, which ends the loop.
  while (camp.next_notice >= 5 && static_cast<f32>(camp.next_notice) + 0.0001f >= camp.seconds_left) {
    notices.push_back(fmt::format("It will take about {} more seconds to prepare your camp.", camp.next_notice));
    camp.next_notice -= 5;
  }
  const bool ended = camp.seconds_left <= 0.0f;
  if (ended) {
    camp.active = false;
    camp.next_notice = 0;
  }
  // Pushed before camp_out, so the last notices stand above the camped-out line in the log.
  for (std::string& text : notices) push_sys_line(s.chat_deck, std::move(text), now);
  if (!ended) return kCampRepaint;
  camp_out(s);
  return kCampedOutRepaint;
}

bool apply_class_default(ClientState& s, bool account_overlay) {
  const bool in_play = s.account.offline_chosen || (s.account.signed_in && s.relay.link.state_received);
  // The level test leaves an operator from level 2 on to the class prompt; an existing class is
  // never replaced.
  if (account_overlay || !in_play || s.sheet->class_id != ClassId::None || s.sheet->level > 1) return false;
  (void)apply_class_choice(s.sheet, ClassId::Guardian);
  // Must follow the class choice, because the macro buttons depend on the class just applied.
  load_macro_profile(s);
  return true;
}

}  // namespace talvo
