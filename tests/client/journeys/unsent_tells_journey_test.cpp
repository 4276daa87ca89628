// Tells still waiting for a peer's key when the session ends: /camp and a
// character choice, then every other transition. The log first says they
// are still waiting and will be asked for again; the transition drops them,
// and the user reads which were not sent, once per peer. None of them leaves
// later under the next character's name.
#include "client/session/account_actions.hpp"
#include "tell_journey_fixture.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kBrann{"c2", 1, "Brann", "guardian", 7, 12};

constexpr std::string_view kBobUnsent =
    "E2EE_TELL_ERR // 2 waiting /tell to bob not sent because the session ended; send again once connected.";
constexpr std::string_view kCaraUnsent =
    "E2EE_TELL_ERR // 1 waiting /tell to cara not sent because the session ended; send again once connected.";

class UnsentTellsJourney : public TellKeyJourney {
 protected:
  // Two tells to Bob and one to Cara wait for keys the relay never gives;
  // after twenty seconds the log says they are still waiting.
  void leave_tells_waiting() {
    run_command_line(*state_, "/tell Bob one");
    run_command_line(*state_, "/tell bob two");
    run_command_line(*state_, "/tell cara three");
    ASSERT_TRUE(frames_until([&] { return asked() == 2; }));
    clock_.advance(kDmKeyRequestTimeout + 1.0);
    ASSERT_TRUE(frames_until([&] { return still_waiting_lines() == 2; }));
  }
  std::size_t still_waiting_lines() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        faults(), [](const std::string& l) { return l.ends_with("still waiting (asked again at the next reconnect)."); }));
  }
  // The lines that say tells were dropped unsent, in order.
  std::vector<std::string> unsent_lines() const {
    std::vector<std::string> out;
    for (const std::string& l : faults())
      if (l.find("not sent because the session ended") != std::string::npos) out.push_back(l);
    return out;
  }
  const std::vector<std::string> kBothPeers{std::string(kBobUnsent), std::string(kCaraUnsent)};

  // Brann's session after the choice: welcomed, his key registered, and Bob's
  // and Cara's keys pushed by the relay. Returns his connection.
  std::size_t enter_as_brann(std::size_t from) {
    choose(kBrann);
    const std::optional<std::size_t> next = connection_for(kBrann.char_id, from);
    EXPECT_TRUE(next);
    if (!next) return conn;
    conn = *next;
    answered = 0;
    welcome(conn, "op-A", kBrann);
    EXPECT_TRUE(frames_until([&] { return !frames_of(conn, "register_dm_key").empty(); }));
    relay_.ws_send_text(conn, bob.bundle());
    relay_.ws_send_text(conn, cara.bundle());
    sentinel("keys in");
    return conn;
  }
  // Nothing typed by Wexel went out from Brann's session.
  void expect_nothing_sent_as_brann(std::size_t brann) {
    EXPECT_EQ(frames_of(brann, "encrypted_tell"), std::vector<std::string>{});
    EXPECT_EQ(frames_of(brann, "request_dm_key"), std::vector<std::string>{});
    EXPECT_EQ(lines_of(ChatLineTag::TellOut), std::vector<std::string>{});
  }

  TestPeer cara{"cara", "op-cara"};
};

TEST_F(UnsentTellsJourney, ACampSaysWhichWaitingTellsWereNotSent) {
  enter();
  const std::size_t wexel = conn;
  leave_tells_waiting();
  camp_out();
  EXPECT_EQ(unsent_lines(), kBothPeers);
  EXPECT_TRUE(state_->dm_session.in_flight.empty());
  // The select screen, then Brann: the lines stay, none comes again, and
  // nothing of Wexel's leaves on either connection.
  const std::size_t brann = enter_as_brann(wexel + 1);
  ASSERT_NE(brann, wexel);
  EXPECT_EQ(unsent_lines(), kBothPeers);
  expect_nothing_sent_as_brann(brann);
  EXPECT_EQ(frames_of(wexel, "encrypted_tell"), std::vector<std::string>{});
  // What Brann types goes, sealed from Brann.
  tell_bob("from brann");
  const std::vector<std::string> tells = frames_of(brann, "encrypted_tell");
  ASSERT_EQ(tells.size(), 1u);
  EXPECT_EQ(bob.open(tells[0], "Brann"), "from brann");
  EXPECT_EQ(unsent_lines(), kBothPeers);
}

TEST_F(UnsentTellsJourney, ACharacterChoiceSaysWhichWaitingTellsWereNotSent) {
  enter();
  const std::size_t wexel = conn;
  leave_tells_waiting();
  const std::size_t brann = enter_as_brann(wexel + 1);
  EXPECT_EQ(unsent_lines(), kBothPeers);
  expect_nothing_sent_as_brann(brann);
  EXPECT_EQ(frames_of(wexel, "encrypted_tell"), std::vector<std::string>{});
  // Twenty seconds on, nothing says they still wait.
  clock_.advance(kDmKeyRequestTimeout + 1.0);
  sentinel("later");
  EXPECT_EQ(still_waiting_lines(), 2u);
  EXPECT_EQ(unsent_lines(), kBothPeers);
}

// [SECTION] Every transition that ends the tells' session

enum class Transition : u8 { SignOut, RejectedToken, OfflineSandbox, SignIn, SignInAsAnother, CharacterChoice, Camp };

struct TransitionRow {
  Transition transition;
  const char* name;
  friend void PrintTo(const TransitionRow& row, std::ostream* os) { *os << row.name; }
};

class EveryTransition : public UnsentTellsJourney, public ::testing::WithParamInterface<TransitionRow> {
 protected:
  void run_transition() {
    ClientState& s = *state_;
    switch (GetParam().transition) {
      case Transition::SignOut: (void)sign_out(s); break;
      case Transition::RejectedToken:
        ASSERT_TRUE(s.net_event_tx.send(NetEvent{current_relay_generation(s.relay_session), net_event::AuthRejected{}}));
        drain_relay_events(s);
        ASSERT_TRUE(log_shows(kSessionExpiredLine));
        break;
      case Transition::OfflineSandbox: enter_offline_sandbox(s); break;
      case Transition::SignIn: {
        UiNotices notices;
        enter_signed_in_state(s, notices);
        break;
      }
      case Transition::SignInAsAnother: {
        // The whole tell session goes, then the tells in flight: said once.
        s.identity.operator_id = "op-B";
        s.identity.session_token = "tok-B";
        UiNotices notices;
        enter_signed_in_state(s, notices);
        ASSERT_FALSE(s.dm_session.key.has_value());
        break;
      }
      case Transition::CharacterChoice: choose(kBrann); break;
      case Transition::Camp: camp_out(); break;
    }
    frame();
  }
};

TEST_P(EveryTransition, SaysOncePerPeerWhatWaited) {
  enter();
  leave_tells_waiting();
  run_transition();
  EXPECT_EQ(unsent_lines(), kBothPeers);
  EXPECT_TRUE(state_->dm_session.in_flight.empty());
  frame();
  EXPECT_EQ(unsent_lines(), kBothPeers);
}

TEST_P(EveryTransition, SaysNothingWhenNoTellWaited) {
  enter();
  // A tell answered and sent: kept for sealing again, but not waiting.
  tell_bob("sent");
  ASSERT_FALSE(state_->dm_session.in_flight.recent_tells.empty());
  ASSERT_TRUE(state_->dm_session.in_flight.awaiting_key.empty());
  run_transition();
  EXPECT_EQ(unsent_lines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    UnsentTells, EveryTransition,
    ::testing::Values(TransitionRow{Transition::SignOut, "SignOut"},
                      TransitionRow{Transition::RejectedToken, "RejectedToken"},
                      TransitionRow{Transition::OfflineSandbox, "OfflineSandbox"},
                      TransitionRow{Transition::SignIn, "SignIn"},
                      TransitionRow{Transition::SignInAsAnother, "SignInAsAnother"},
                      TransitionRow{Transition::CharacterChoice, "CharacterChoice"},
                      TransitionRow{Transition::Camp, "Camp"}),
    [](const ::testing::TestParamInfo<TransitionRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo::test
