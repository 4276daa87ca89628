// The relay session from the client's side: starting it from the account
// transitions, the reactions to what it reports, pushes into it, and the
// flag that says the world is in play.
#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/session/account_actions.hpp"
#include "client/session/client_frame_text.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_transitions.hpp"
#include "client/session/settings_actions.hpp"
#include "relay_session_support.hpp"
#include "session_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

bool deck_has(const ClientState& s, std::string_view text) {
  for (const ChatLine& l : s.chat_deck->lines)
    if (l.text == text) return true;
  return false;
}

class RelayControlTest : public SessionTest {
 protected:
  // A signed-in state whose session handle has no task behind it: events
  // posted with its generation are the session's.
  ClientState& state_with_handle() {
    ClientState& s = make_state();
    s.identity.session_token = "tok";
    s.account.signed_in = true;
    s.relay_session = RelaySessionHandle{RelayCommandQueue{}, RelayStopSignal{}, next_relay_generation()};
    return s;
  }
  void post(NetEventBody body) {
    ASSERT_TRUE(state_->net_event_tx.send(NetEvent{current_relay_generation(state_->relay_session), std::move(body)}));
  }
  // A session for real against the test relay, with 20 ms seconds.
  ClientState& live_state(std::string token = "tok") {
    ClientState& s = relay_state();
    s.relay_timings = testing::fast_timings();
    s.identity.session_token = std::move(token);
    s.account.signed_in = true;
    return s;
  }
  bool pump_relay_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      drain_relay_events(*state_);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

// [SECTION] Connection notices

TEST_F(RelayControlTest, DisconnectNoticesAreThrottledToOneInTwelveSeconds) {
  ClientState& s = state_with_handle();
  s.relay.link.connected = true;
  s.relay.link.world_synced = true;
  const std::string first = "TALVO_WS // DISCONNECTED (refused) — AUTO-RETRY IN 1s";
  post(net_event::Disconnected{"refused", 1});
  drain_relay_events(s);
  EXPECT_FALSE(s.relay.link.connected || s.relay.link.world_synced);
  EXPECT_EQ(s.status_log.lines.back(), first);
  EXPECT_TRUE(deck_has(s, first));  // before a welcome: the message log too

  struct Step {
    f64 advance;
    u64 retry;
    bool welcomed;
    std::string line;  // empty: nothing written
    bool in_deck;
  };
  const Step steps[] = {
      {5.0, 2, false, "", false},                                               // inside the quiet time
      {6.9, 5, false, "", false},                                               // 11.9 s: still inside
      {0.1, 5, false, "TALVO_WS // DISCONNECTED (refused) — AUTO-RETRY IN 5s", true},  // 12 whole seconds
      {12.0, 5, true, "TALVO_WS // RECONNECTING (refused) IN 5s", false},       // after a welcome: status only
      {12.0, 0, true, "TALVO_WS // FAULT: refused", true},                      // the end, even when welcomed
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const std::size_t status_before = s.status_log.lines.size();
    const std::size_t deck_before = s.chat_deck->lines.size();
    clock_.advance(step.advance);
    s.relay.op.welcomed = step.welcomed;
    s.relay.link.connected = true;
    post(net_event::Disconnected{"refused", step.retry});
    drain_relay_events(s);
    EXPECT_FALSE(s.relay.link.connected);
    if (step.line.empty()) {
      EXPECT_EQ(s.status_log.lines.size(), status_before);
      EXPECT_EQ(s.chat_deck->lines.size(), deck_before);
    } else {
      EXPECT_EQ(s.status_log.lines.back(), step.line);
      EXPECT_EQ(deck_has(s, step.line), step.in_deck);
    }
  }
}

TEST_F(RelayControlTest, ConnectedAndRoundTripReactions) {
  ClientState& s = state_with_handle();
  s.relay.link.world_synced = true;
  s.relay.link.move_stale = false;
  post(net_event::Connected{});
  post(net_event::RttMeasured{42});
  EXPECT_EQ(drain_relay_events(s), 2u);
  EXPECT_TRUE(s.relay.link.connected);
  EXPECT_FALSE(s.relay.link.world_synced);  // until a welcome places the avatar
  EXPECT_TRUE(s.relay.link.move_stale);
  EXPECT_EQ(s.relay.link.rtt_ms, 42u);
  EXPECT_EQ(s.chat_deck->last_rtt_ms, 42.0);
}

// A new or lost connection has no character state until its welcome.
TEST_F(RelayControlTest, ConnectionChangesForgetTheCharacterState) {
  const std::vector<std::pair<const char*, NetEventBody>> cases = {
      {"connected", net_event::Connected{}},
      {"disconnected", net_event::Disconnected{"reset", 1}},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    ClientState& s = state_with_handle();
    s.relay.link.state_received = true;
    post(body);
    EXPECT_EQ(drain_relay_events(s), 1u);
    EXPECT_FALSE(s.relay.link.state_received);
  }
}

TEST_F(RelayControlTest, EventsOfAReplacedSessionAreDropped) {
  ClientState& s = state_with_handle();
  post(net_event::Connected{});
  s.relay_session->generation = next_relay_generation();  // replaced before the frame drained
  EXPECT_EQ(drain_relay_events(s), 0u);
  EXPECT_FALSE(s.relay.link.connected);
}

// [SECTION] Rejection

TEST_F(RelayControlTest, ARejectedTokenSignsOutAndTheEventsBehindItAreDropped) {
  ClientState& s = live_state("bad-token");
  relay_.ws_settings({.reject_token = "bad-token"});
  s.relay.op.welcomed = true;
  s.relay.op.last_welcome_char_id = "c1";
  // A camp brought the account back to its select screen, then a second
  // character was chosen.
  s.relay.op.camped = true;
  s.relay.op.session_operator_id = "c2";
  s.relay.op.session_alias = "Brann";
  s.characters.slots.push_back(CharacterSlotSummary{"c2", 1, "Brann", ClassId::Guardian, 7, "", nullptr});
  s.chat_deck->reply_alias = "Ora";
  s.launcher_phase = PhaseReady{};
  s.dm_session.session_operator = "op-1";
  s.chat_deck->outbox.push_back(client_msg::Ping{});
  (void)save_identity(s);
  start_relay_session(s, std::nullopt);
  ASSERT_TRUE(pump_relay_until([&] { return !s.account.signed_in; }));
  EXPECT_FALSE(s.relay_session.has_value());
  EXPECT_FALSE(s.identity.session_token.has_value());
  EXPECT_FALSE(load_stored_identity(dir_ / "identity.json").session_token.has_value());
  EXPECT_FALSE(s.relay.op.welcomed || s.relay.op.last_welcome_char_id);
  EXPECT_FALSE(s.relay.op.camped || s.relay.op.refused);
  EXPECT_FALSE(s.relay.op.session_operator_id || s.relay.op.session_alias);
  EXPECT_TRUE(s.characters.slots.empty());
  EXPECT_FALSE(s.chat_deck->reply_alias);
  EXPECT_FALSE(s.dm_session.session_operator.has_value());
  EXPECT_TRUE(s.chat_deck->outbox.empty());
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  EXPECT_EQ(s.status_log.lines.back(), kSessionExpiredLine);
  EXPECT_TRUE(deck_has(s, std::string(kSessionExpiredLine)));
  EXPECT_EQ(s.local_display_name, "local_op");
  // A late event of the ended session changes nothing.
  ASSERT_TRUE(s.net_event_tx.send(NetEvent{1, net_event::Connected{}}));
  EXPECT_EQ(drain_relay_events(s), 0u);
}

// [SECTION] Starting and ending sessions

TEST_F(RelayControlTest, ACharacterChoiceStartsItsSessionAndChatFlowsIn) {
  ClientState& s = live_state();
  apply_character_choice(s, EnterWorldRequest{"char-7", "Kes", ClassId::Guardian, 3});
  ASSERT_TRUE(s.relay_session.has_value());
  ASSERT_TRUE(pump_relay_until([&] { return s.relay.link.connected; }));
  const testing::RecordedRequest upgrade = relay_.ws_upgrade(0);
  EXPECT_NE(upgrade.target.find("char_id=char-7"), std::string::npos) << upgrade.target;

  relay_.ws_send_text(0, R"({"type":"chat_broadcast","channel":"#say","from_alias":"Wren","text":"over here","ts_unix_ms":1})");
  ASSERT_TRUE(pump_relay_until([&] { return deck_has(s, "over here"); }));

  // The outbox goes out through the session's queue.
  s.chat_deck->outbox.push_back(client_msg::Ping{});
  flush_relay_outbox(s);
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, 1, testing::kEventWait));
  EXPECT_NE(relay_.ws_frames(0).front().data.find("\"ping\""), std::string::npos);

  // Choosing again replaces the session: the old connection ends.
  apply_character_choice(s, EnterWorldRequest{"char-8", "Wren", ClassId::Guardian, 3});
  EXPECT_TRUE(relay_.wait_for_ws_end(0, testing::kEventWait));
  ASSERT_TRUE(relay_.wait_for_ws_connections(2, testing::kEventWait));
  EXPECT_NE(relay_.ws_upgrade(1).target.find("char_id=char-8"), std::string::npos);
}

// A WebSocket peer must fail the connection on a text frame that is not
// UTF-8: one bad byte from a paste would drop the session. Typed bytes are
// replaced when the line is taken; a message still holding such bytes is
// refused with a line, and the session lives on.
TEST_F(RelayControlTest, OnlyValidUtf8ReachesTheRelay) {
  ClientState& s = live_state();
  apply_character_choice(s, EnterWorldRequest{"char-7", "Kes", ClassId::Guardian, 3});
  ASSERT_TRUE(pump_relay_until([&] { return s.relay.link.connected; }));
  ASSERT_TRUE(s.chat_deck->online);

  run_slash_command(s, "/say bad \xff\xfe", ChatInputDeck{0});
  flush_relay_outbox(s);

  const std::string refused = "TALVO_WS // chat NOT SENT: TEXT IS NOT VALID UTF-8";
  EXPECT_FALSE(push_relay_msg(s, client_msg::Chat{"#say", "raw \xc3"}));
  EXPECT_EQ(s.status_log.lines.back(), refused);
  EXPECT_TRUE(deck_has(s, refused));
  // One that reached the session's queue by another way is not written either.
  ASSERT_TRUE(s.relay_session->queue.push(client_msg::GroupChat{"queued \xff"}));

  run_slash_command(s, "/say after", ChatInputDeck{0});
  flush_relay_outbox(s);
  bool after = false;
  for (std::size_t n = 1; !after && relay_.wait_for_ws_frames(0, n, testing::kEventWait); ++n)
    after = relay_.ws_frames(0)[n - 1].data.find("after") != std::string::npos;
  ASSERT_TRUE(after);

  std::vector<std::string> chat;
  for (const testing::WsFrame& f : relay_.ws_frames(0)) {
    if (f.kind != testing::WsFrame::Kind::Text) continue;
    EXPECT_TRUE(is_valid_utf8(f.data)) << f.data;
    if (f.data.find("chat\"") != std::string::npos) chat.push_back(f.data);
  }
  EXPECT_EQ(chat, (std::vector<std::string>{
                      "{\"type\":\"chat\",\"channel\":\"#say\",\"text\":\"bad \xef\xbf\xbd\xef\xbf\xbd\"}",
                      "{\"type\":\"chat\",\"channel\":\"#say\",\"text\":\"after\"}"}));
  EXPECT_FALSE(relay_.ws_ended(0));
  EXPECT_TRUE(s.relay.link.connected);
}

// The encoder copies texts byte for byte: a frame is valid UTF-8 exactly when
// every text of the message is, JSON values' keys and strings included.
TEST(ClientFrameText, RefusesAMessageHoldingBytesThatAreNoUtf8) {
  JsonValue tree = JsonValue::object();
  tree["items"] = JsonValue::array({JsonValue("ok \xf0\x9f\x92\xa1")});
  client_msg::SyncOasisState sync{};
  sync.equipped_json = tree;
  const std::vector<std::pair<ClientWsMsg, bool>> cases = {
      {client_msg::Chat{"#say", "caf\xc3\xa9 \xe2\x80\xa6"}, true},
      {client_msg::Chat{"#say", "bad \xff"}, false},
      {client_msg::Chat{"#say\xc3", "fine"}, false},  // a cut two-byte letter
      {client_msg::RequestDmKey{"\xed\xa0\x80"}, false},  // a surrogate
      {client_msg::UpdateProfile{std::string("bio \xc0\xaf"), std::nullopt}, false},  // an overlong slash
      {sync, true},
  };
  for (const auto& [msg, valid] : cases) {
    const std::optional<std::string> text = client_frame_text(msg);
    EXPECT_EQ(text.has_value(), valid) << encode_client_ws_msg(msg);
    if (text) {
      EXPECT_EQ(*text, encode_client_ws_msg(msg));
    }
  }
  JsonValue bad = JsonValue::object();
  bad["k\xfe"] = 1;
  sync.equipped_json = bad;
  EXPECT_FALSE(client_frame_text(sync).has_value());
  // Replaced text encodes to a valid frame.
  EXPECT_TRUE(client_frame_text(client_msg::Chat{"#say", utf8_lossy("bad \xff\xfe")}).has_value());
}

TEST_F(RelayControlTest, SignOutAndTheSandboxEndTheSessionAndWipeTells) {
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline sandbox" : "sign-out");
    ClientState& s = live_state();
    start_relay_session(s, std::nullopt);
    ASSERT_TRUE(pump_relay_until([&] { return s.relay.link.connected; }));
    s.dm_session.session_operator = "op-1";
    s.chat_deck->outbox.push_back(client_msg::Ping{});
    s.chat_deck->pending_tells.push_back(PendingTell{"Wren", SecretText("hello")});
    if (offline) {
      enter_offline_sandbox(s);
    } else {
      (void)sign_out(s);
    }
    EXPECT_FALSE(s.relay_session.has_value());
    EXPECT_FALSE(s.relay.link.connected);
    EXPECT_FALSE(s.dm_session.session_operator.has_value());
    EXPECT_TRUE(s.chat_deck->outbox.empty());
    EXPECT_TRUE(s.chat_deck->pending_tells.empty());
    EXPECT_FALSE(push_relay_msg(s, client_msg::Ping{}));
    const std::size_t conn = relay_.ws_connection_count() - 1;
    EXPECT_TRUE(relay_.wait_for_ws_end(conn, testing::kEventWait));
  }
}

TEST_F(RelayControlTest, SignInWaitsForACharacterWhileOneMustBeChosen) {
  for (const bool refused : {true, false}) {
    ClientState& s = live_state();
    s.account.signed_in = false;
    s.relay.op.refused = refused;
    UiNotices notices;
    enter_signed_in_state(s, notices);
    EXPECT_EQ(s.relay_session.has_value(), !refused);
  }
}

TEST_F(RelayControlTest, PushesAfterTheSessionEndedAreRefused) {
  ClientState& s = state_with_handle();
  EXPECT_TRUE(push_relay_msg(s, client_msg::Ping{}));
  s.relay_session->queue.close();  // the task ended
  EXPECT_FALSE(push_relay_msg(s, client_msg::Ping{}));
  stop_relay_session(s);
  EXPECT_FALSE(push_relay_msg(s, client_msg::Ping{}));
}

TEST_F(RelayControlTest, ProfileChangesGoToTheRelay) {
  ClientState& s = state_with_handle();
  s.relay.link.connected = true;
  choose_privacy_mode(s, PrivacyMode::Anon);
  (void)save_operator_bio(s, "new bio");
  const std::vector<ClientWsMsg> sent = s.relay_session->queue.take_all();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::get<client_msg::UpdateProfile>(sent[0]).privacy_mode, "anon");
  EXPECT_EQ(std::get<client_msg::UpdateProfile>(sent[1]).bio, "new bio");
  // Not connected: the bio is only saved.
  s.relay.link.connected = false;
  (void)save_operator_bio(s, "later");
  EXPECT_EQ(s.relay_session->queue.size(), 0u);
}

// [SECTION] World in play

TEST_F(RelayControlTest, WorldInPlay) {
  ClientState& s = make_state();
  struct Case {
    const char* name;
    std::function<void(ClientState&, ScreenFlags&)> set;
    bool expected;
  };
  const Case cases[] = {
      {"offline, world view", [](ClientState& c, ScreenFlags&) { c.account.offline_chosen = true; }, true},
      {"signed in", [](ClientState& c, ScreenFlags&) { c.account.signed_in = true; }, true},
      {"neither", [](ClientState&, ScreenFlags&) {}, false},
      {"library tab", [](ClientState& c, ScreenFlags& f) { c.account.offline_chosen = true; f.world_view_active = false; }, false},
      {"account panel", [](ClientState& c, ScreenFlags& f) { c.account.offline_chosen = true; f.account_panel_open = true; }, false},
      {"recovery key", [](ClientState& c, ScreenFlags&) {
         c.account.signed_in = true;
         c.account.issued_key = IssuedRecoveryKey{};
       }, false},
      {"character select", [](ClientState& c, ScreenFlags&) {
         c.account.signed_in = true;
         c.relay.op.refused = true;
       }, false},
      {"arena game", [](ClientState& c, ScreenFlags&) {
         c.account.offline_chosen = true;
         c.launcher_phase = PhaseGameRunning{};
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.account = AccountSession{};
    s.relay.op = RelayOperator{};
    s.launcher_phase = PhaseIdle{};
    ScreenFlags flags{.world_view_active = true, .account_panel_open = false};
    c.set(s, flags);
    EXPECT_EQ(world_in_play(s, flags), c.expected);
  }
}

}  // namespace
}  // namespace talvo::test
