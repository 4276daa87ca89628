#pragma once
// Whole journeys of a user: the client state driven as the frame update and
// the screens drive it (sign-in, the select screen, /camp, sign-out, the
// offline sandbox), against the test relay over its real WebSocket. Every
// frame the relay receives is kept per connection.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/commands/chat_command_line.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/session/account_actions.hpp"
#include "client/session/frame_upkeep.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_transitions.hpp"
#include "client/session/relay_session_support.hpp"
#include "client/session/session_fixture.hpp"
#include "proto/classes.hpp"
#include "support/event_wait.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo::test {

using namespace std::chrono_literals;

// One character's stored state as the relay's welcome carries it.
struct CharacterRecord {
  std::string char_id;
  int slot = 0;
  std::string alias;
  std::string class_word;
  int level = 1;
  long coins = 0;
  std::string bags_json = "[]";
  std::string equipped_json = R"({"items":[]})";
};

// identity.json with a session to restore at start-up.
inline void store_session(const std::filesystem::path& dir, std::string_view operator_id, std::string_view token) {
  StoredIdentity id;
  id.zvid = "ZVID-7K4M-9P2X";
  id.session_token = std::string(token);
  id.operator_id = std::string(operator_id);
  ASSERT_TRUE(save_stored_identity_at(id, dir / "identity.json"));
}

inline std::string slot_of(const CharacterRecord& c) {
  return slot_json(c.char_id, c.slot, c.alias, c.class_word, c.level);
}

inline std::string welcome_of(std::string_view operator_id, const CharacterRecord& c, int online = 3) {
  return fmt::format(
      R"({{"type":"welcome","operator_id":"{}","char_id":"{}","zvid":"ZVID-7K4M-9P2X","alias":"{}",)"
      R"("server_unix_ms":1700000000000,"online_count":{},"pos_x":12.5,"pos_z":-30,"yaw":1,)"
      R"("oasis_state":{{"level":{},"xp":0,"fishing_skill":1,"vepp_balance":0,"coin_cp":{},"class_id":"{}",)"
      R"("equipped_json":{},"bags_json":{},"last_x":10.0,"last_z":-20.0}},"recent_chat":[],"hmg_top":[]}})",
      operator_id, c.char_id, c.alias, online, c.level, c.coins, c.class_word, c.equipped_json, c.bags_json);
}

// The "type" of a client message as sent.
inline std::string frame_type(const std::string& text) {
  const std::string key = R"("type":")";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "?";
  const std::size_t from = at + key.size();
  return text.substr(from, text.find('"', from) - from);
}

class JourneyTest : public SessionTest {
 protected:
  ClientState& start_client() {
    ClientState& s = relay_state();
    s.relay_timings = testing::fast_timings();
    // No journey is about a handshake that never ends: a slow one on a busy
    // machine is waited for, not given up on and made again elsewhere.
    s.relay_timings.connect_deadline_secs = static_cast<u64>(testing::kEventWait / s.relay_timings.second);
    return s;
  }

  // The headless steps of one frame, in the frame update's order: task
  // results, relay events, character results (with their closing step),
  // the camp countdown, the chat outbox and the state sync.
  void frame() {
    ClientState& s = *state_;
    UiNotices all = drain_task_results(s);
    drain_relay_events(s);
    UiNotices more = drain_character_results(s, world_view_shown);
    all.insert(all.end(), more.begin(), more.end());
    notices_.insert(notices_.end(), all.begin(), all.end());
    (void)run_camp_countdown(s);
    flush_relay_outbox(s);
    run_relay_state_sync(s);
  }

  // Frames until `done` holds (the relay's and the tasks' reports arrive on
  // their own threads; the wait ends with them, or gives up at kEventWait).
  bool frames_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The account panel's sign-in, up to the signed-in state.
  void sign_in(std::string_view operator_id, std::string_view alias, std::string_view token) {
    relay_.reply("POST", "/v1/auth/login", testing::RelayReply::json(200, login_json(operator_id, alias, token)));
    start_sign_in(*state_, std::string(alias), "pw-123456");
    ASSERT_TRUE(frames_until([&] { return state_->account.signed_in; }));
  }

  // The connection whose upgrade asked for `char_id`, once the relay has it.
  // Only connections from number `from` on count.
  std::optional<std::size_t> connection_for(std::string_view char_id, std::size_t from = 0) {
    const std::string wanted = fmt::format("char_id={}", char_id);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      const std::size_t n = relay_.ws_connection_count();
      for (std::size_t i = from; i < n; ++i)
        if (relay_.ws_upgrade(i).target.find(wanted) != std::string::npos) return i;
      if (!relay_.wait_for_ws_connections(n + 1, 10ms)) frame();
    }
    return std::nullopt;
  }

  // The select screen's ENTER on a listed character.
  void choose(const CharacterRecord& c) {
    apply_character_choice(*state_, EnterWorldRequest{c.char_id, c.alias, parse_class_name(c.class_word), c.level});
  }

  // The relay welcomes connection `conn` and the client has applied it.
  void welcome(std::size_t conn, std::string_view operator_id, const CharacterRecord& c) {
    relay_.ws_send_text(conn, welcome_of(operator_id, c));
    ASSERT_TRUE(frames_until([&] { return state_->relay.link.state_received; }));
  }

  // /camp, then the countdown's thirty seconds in frames of half a second.
  void camp_out() {
    run_command_line(*state_, "/camp");
    ASSERT_TRUE(state_->camp.active);
    for (int i = 0; i < 70 && state_->camp.active; ++i) {
      clock_.advance(0.5);
      frame();
    }
    ASSERT_TRUE(log_shows(kCampedOutLine));
    ASSERT_TRUE(state_->relay.op.camped);
  }

  std::vector<std::string> texts(std::size_t conn) const {
    std::vector<std::string> out;
    for (const testing::WsFrame& f : relay_.ws_frames(conn))
      if (f.kind == testing::WsFrame::Kind::Text) out.push_back(f.data);
    return out;
  }
  std::vector<std::string> types(std::size_t conn) const {
    std::vector<std::string> out;
    for (const std::string& t : texts(conn)) out.push_back(frame_type(t));
    return out;
  }
  // The frames of a type, in order.
  std::vector<std::string> frames_of(std::size_t conn, std::string_view type) const {
    std::vector<std::string> out;
    for (const std::string& t : texts(conn))
      if (frame_type(t) == type) out.push_back(t);
    return out;
  }

  bool log_shows(std::string_view text) const {
    return std::ranges::any_of(state_->chat_deck->lines, [&](const ChatLine& l) { return l.text == text; });
  }
  // The first line of the message log that mentions `part` (text or sender).
  std::optional<std::string> log_mentions(std::string_view part) const {
    for (const ChatLine& l : state_->chat_deck->lines)
      if (l.text.find(part) != std::string::npos || (l.sender && l.sender->find(part) != std::string::npos))
        return l.text;
    return std::nullopt;
  }

  bool world_view_shown = false;
};

}  // namespace talvo::test
