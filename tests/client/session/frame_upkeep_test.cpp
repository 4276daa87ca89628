// The frame update's periodic steps: scheduled lines, ambient chatter and
// the camp countdown, driven with a manual clock.
#include "client/session/account_actions.hpp"
#include "client/session/frame_upkeep.hpp"
#include "client/session/relay_control.hpp"
#include "relay_session_support.hpp"
#include "session_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Keeps the order of the deck, so a comparison checks both the wording and the sequence of lines.
std::vector<std::string> texts(const ChatDeck& deck) {
  std::vector<std::string> out;
  for (const ChatLine& l : deck.lines) out.push_back(l.text);
  return out;
}

// [SECTION] Scheduled lines and chatter

TEST(ScheduledLines, DueLinesInOrderTheRestWait) {
  // The deck is left offline here, because an online deck discards its scheduled lines instead of
  // showing them.
  ChatDeck deck;
  const auto line = [](std::string text, f64 due) {
    return ScheduledChatLine{std::move(text), std::string("oasis_warden"), due, ChatLineKind::of(ChatLineTag::Say)};
  };
  deck.scheduled_lines = {line("b", 12.0), line("a", 10.0), line("c", 30.0), line("d", 11.0)};
  // A line due exactly now counts as due, so 12.0, 10.0 and 11.0 go out together. The one left is
  // due at 30.0, and the returned delay is 30 - 12 = 18 seconds.
  EXPECT_EQ(run_scheduled_lines(deck, 12.0), 18.0);
  EXPECT_EQ(texts(deck), (std::vector<std::string>{"b", "a", "d"}));  // as scheduled, not by time
  EXPECT_EQ(deck.lines.back().sender, "oasis_warden");
  // Nothing is due at 29.0, so the call adds no line and returns the second that remains until
  // 30.0.
  EXPECT_EQ(run_scheduled_lines(deck, 29.0), 1.0);
  // Online the rest is dropped unseen.
  deck.online = true;
  // The line for 30.0 would be overdue at 40.0, yet going online discards it. With nothing left to
  // wait for there is no delay to return, and the deck keeps its three lines.
  EXPECT_EQ(run_scheduled_lines(deck, 40.0), std::nullopt);
  EXPECT_TRUE(deck.scheduled_lines.empty());
  EXPECT_EQ(deck.lines.size(), 3u);
}

TEST(AmbientChatter, FourteenSecondsThenEveryTwentyFiveAndRestartsOnReturn) {
  ChatDeck deck;
  // Calls default to an eligible view, so a step that passes false stands for the player having
  // left it.
  const auto step = [&](f64 now, bool eligible = true) { run_ambient_chatter(deck, eligible, now); };
  // The first eligible call only arms the timer: 100 + 14 = 114. So 113.9 is still silent and
  // 114.0 speaks, and from there the lines come 25 seconds apart, at 139, 164 and 189, which makes
  // four.
  step(100.0);
  step(113.9);
  EXPECT_TRUE(deck.lines.empty());
  step(114.0);
  step(138.9);
  step(139.0);
  step(164.0);
  step(189.0);
  ASSERT_EQ(deck.lines.size(), 4u);
  EXPECT_EQ(deck.lines[0].sender, "oasis_warden");
  EXPECT_EQ(deck.lines[1].sender, "dune_scout");
  EXPECT_EQ(deck.lines[2].text, "deterministic hash check green across all 2 MB slices.");
  EXPECT_EQ(deck.lines[3].sender, "oasis_warden");  // the rows cycle
  EXPECT_EQ(deck.lines[0].kind, ChatLineKind::of(ChatLineTag::Ooc));
  // Leaving the view stops the timer; on return it starts from 14 s again.
  step(200.0, false);
  EXPECT_FALSE(deck.ambient_next_at.has_value());
  // Arms the timer afresh for 300 + 14 = 314, so 313 leaves the count at four and 314 brings the
  // fifth line.
  step(300.0);
  step(313.0);
  EXPECT_EQ(deck.lines.size(), 4u);
  step(314.0);
  EXPECT_EQ(deck.lines.size(), 5u);
  // Being online clears the timer just as leaving the view does, even though this step passes an
  // eligible view.
  deck.online = true;
  step(400.0);
  EXPECT_FALSE(deck.ambient_next_at.has_value());
}

// [SECTION] Camp countdown

class CampTest : public SessionTest {
 protected:
  // Sitting and grounded are what the countdown needs to keep running; clearing either one
  // abandons it, as the movement cases show.
  ClientState& camping_state() {
    ClientState& s = make_state();
    s.world.sitting = true;
    s.world.grounded = true;
    start_camp(s);
    return s;
  }
  // The 25 is the first mark to be announced, five seconds into the 30. The last tick is set to
  // the current time, so the first step measures just the time since this call.
  void start_camp(ClientState& s) {
    s.camp = CampCountdown{true, 30.0f, 25, s.now()};
  }
  // Filters by the lower-case word "camp", which the progress, camped-out and abandon lines
  // contain, so other chat in the deck cannot disturb the comparison.
  std::vector<std::string> camp_lines(const ClientState& s) {
    std::vector<std::string> out;
    for (const std::string& t : texts(s.chat_deck))
      if (t.find("camp") != std::string::npos) out.push_back(t);
    return out;
  }
};

TEST_F(CampTest, CountsDownInSixtiethsAnnouncingEveryFiveSecondsThenCampsOut) {
  ClientState& s = camping_state();
  std::optional<f64> delay;
  // 30 seconds at 60 frames a second are 1800 frames. The five spare ones absorb rounding of the
  // 1/60 steps, and the bound still stops the loop if the countdown does not end.
  for (int frame = 0; frame < 30 * 60 + 5 && s.camp.active; ++frame) {
    clock_.advance(1.0 / 60.0);
    delay = run_camp_countdown(s);
    if (s.camp.active) {
      EXPECT_EQ(delay, kCampRepaint);
    }
  }
  EXPECT_FALSE(s.camp.active);
  // The loop stops right after the call that clears the active flag, so this is the delay that
  // very call returned.
  EXPECT_EQ(delay, 0.0);  // at once after the logout
  EXPECT_EQ(camp_lines(s), (std::vector<std::string>{
                               "It will take about 25 more seconds to prepare your camp.",
                               "It will take about 20 more seconds to prepare your camp.",
                               "It will take about 15 more seconds to prepare your camp.",
                               "It will take about 10 more seconds to prepare your camp.",
                               "It will take about 5 more seconds to prepare your camp.",
                               "You have camped out.",
                           }));
  EXPECT_TRUE(s.relay.op.camped);
  EXPECT_FALSE(s.relay.op.refused);  // offline: nothing to choose
}

TEST_F(CampTest, AStalledFrameAdvancesHalfASecondAtMost) {
  ClientState& s = camping_state();
  clock_.advance(10.0);
  run_camp_countdown(s);
  // The ten-second gap counts as 0.5 seconds: 30 - 0.5 = 29.5. Without the cap one long stall
  // would eat a third of the countdown.
  EXPECT_FLOAT_EQ(s.camp.seconds_left, 29.5f);
  EXPECT_TRUE(s.camp.active);
  // A clock that went backwards is a step of 0: nothing changes.
  s.camp.last_tick = s.now() + 5.0;
  // The last tick now lies five seconds ahead of the clock. The countdown stays active and still
  // asks for its usual repaint.
  EXPECT_EQ(run_camp_countdown(s), kCampRepaint);
  EXPECT_FLOAT_EQ(s.camp.seconds_left, 29.5f);
}

TEST_F(CampTest, AnyMovementAbandonsItOnce) {
  struct Case {
    const char* name;
    std::function<void(VectorWorld&)> disturb;
  };
  // Each entry disturbs a single field of a state that could otherwise go on camping, so a failure
  // points to the one condition that was missed.
  const Case cases[] = {
      {"walking", [](VectorWorld& w) { w.avatar_vx = 0.11f; }},
      {"moving", [](VectorWorld& w) { w.moving = true; }},
      {"jumping", [](VectorWorld& w) { w.grounded = false; }},
      {"standing up", [](VectorWorld& w) { w.sitting = false; }},
      {"piloting", [](VectorWorld& w) { w.piloting = true; }},
      {"aft seat", [](VectorWorld& w) { w.riding_aft = true; }},
      {"auto-attack", [](VectorWorld& w) { w.auto_attack = true; }},
      {"glide", [](VectorWorld& w) { w.auto_run_mode = 1; }},
      {"auto-run", [](VectorWorld& w) { w.auto_run = true; }},
      {"following", [](VectorWorld& w) { w.auto_follow_alias = "Wren"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = camping_state();
    c.disturb(s.world);
    clock_.advance(0.1);
    EXPECT_EQ(run_camp_countdown(s), std::nullopt);
    // The second call must add nothing: the check below expects exactly one abandon line after
    // both.
    run_camp_countdown(s);
    EXPECT_FALSE(s.camp.active);
    EXPECT_EQ(camp_lines(s), (std::vector<std::string>{std::string(kCampAbandonLine)}));
  }
  // A slow drift under 0.1 is no movement.
  ClientState& s = camping_state();
  // Together with the 0.11 of the walking case this brackets the speed limit from below and above.
  s.world.avatar_vx = 0.09f;
  clock_.advance(0.1);
  run_camp_countdown(s);
  EXPECT_TRUE(s.camp.active);
}

TEST_F(CampTest, CampingOutOnlineSendsThePoseAndLogoutThenWaitsForACharacter) {
  ClientState& s = relay_state();
  s.relay_timings = testing::fast_timings();
  s.identity.session_token = "tok";
  s.account.signed_in = true;
  start_relay_session(s, std::string("c1"));
  ASSERT_TRUE(pump_until([&] {
    drain_relay_events(s);
    return s.relay.link.connected;
  }));
  // Set after the connection is up, because a connected event clears this flag until the welcome.
  s.relay.link.state_received = true;
  s.world.sitting = true;
  s.world.avatar_x = 12.5f;
  s.world.avatar_z = -4.0f;
  // With 0.2 seconds left, the 0.3 second step below stays under the half-second cap and still
  // passes zero, so a single call camps out.
  s.camp = CampCountdown{true, 0.2f, 0, s.now()};
  clock_.advance(0.3);
  EXPECT_EQ(run_camp_countdown(s), 0.0);
  EXPECT_FALSE(s.relay_session.has_value());
  EXPECT_FALSE(s.relay.link.connected);
  // Unlike the offline case, refused is set as well, and that brings up the character select
  // screen.
  EXPECT_TRUE(s.relay.op.camped && s.relay.op.refused);
  EXPECT_TRUE(character_select_shown(s));
  // The handle is already released here, while the frames may still be on their way, so the test
  // waits for both to arrive.
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, 2, testing::kEventWait));
  const std::vector<testing::WsFrame> frames = relay_.ws_frames(0);
  std::vector<std::string> texts_sent;
  for (const auto& f : frames)
    if (f.kind == testing::WsFrame::Kind::Text) texts_sent.push_back(f.data);
  ASSERT_GE(texts_sent.size(), 2u);
  // Counted from the end, so frames sent earlier do not matter: the pose must come directly before
  // the logout.
  EXPECT_NE(texts_sent[texts_sent.size() - 2].find("\"type\":\"move\""), std::string::npos) << texts_sent[0];
  EXPECT_NE(texts_sent[texts_sent.size() - 2].find("\"x\":12.5"), std::string::npos);
  EXPECT_NE(texts_sent.back().find("camp_logout"), std::string::npos);
  // The character list is fetched again for the select screen.
  ASSERT_TRUE(pump_until([&] {
    return testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath).size() >= 2;
  }));
  EXPECT_EQ(testing::requests_except(relay_.http_requests(), testing::kLedgerBoardsPath).back().target,
            "/v1/characters");
}

TEST_F(CampTest, SignOutCancelsIt) {
  ClientState& s = camping_state();
  s.identity.session_token = "tok";
  s.account.signed_in = true;
  (void)sign_out(s);
  // Signing out clears the countdown itself, before any further frame runs it.
  EXPECT_FALSE(s.camp.active);
  clock_.advance(40.0);
  // Running it later stays silent, whereas a countdown broken off by movement writes its abandon
  // line.
  run_camp_countdown(s);
  EXPECT_TRUE(camp_lines(s).empty());  // no logout, no line
}

}  // namespace
}  // namespace talvo::test
