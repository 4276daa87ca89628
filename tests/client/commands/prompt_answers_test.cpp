// The class choice and the group invitation's answers on the client state:
// what is applied, queued or logged, online, offline and against the test
// relay.
#include "client/commands/prompt_answers.hpp"

#include "commands_fixture.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/session/account_actions.hpp"
#include "client/macros/macro_profile.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

class PromptAnswersTest : public CommandsTest {};

// One row of the class table. sent_classes holds the class_id strings expected in the queue and
// lines only the log lines this choice adds. For "offline conduit" that is no message and one
// "Class selected" line, for "online conduit" one "conduit" and no line.
struct ClassCase {
  const char* name;
  bool online;
  ClassId chosen;
  std::vector<std::string> sent_classes;
  std::vector<std::string> lines;
};

TEST_F(PromptAnswersTest, AChosenClassIsAppliedThenToldToTheRelayOrLogged) {
  const std::vector<ClassCase> cases = {
      {"online guardian", true, ClassId::Guardian, {"guardian"}, {}},
      {"online conduit", true, ClassId::Conduit, {"conduit"}, {}},
      {"offline conduit", false, ClassId::Conduit, {}, {"Class selected: CONDUIT attuned for field duty."}},
      {"offline guardian", false, ClassId::Guardian, {}, {"Class selected: GUARDIAN attuned for field duty."}},
  };
  for (const ClassCase& c : cases) {
    ClientState& s = c.online ? online_state() : offline_state();
    s.sheet.level = 2;
    // Whatever the state logged before the choice lies below this mark and is not compared.
    const std::size_t lines_before = s.chat_deck.lines.size();
    choose_class(s, c.chosen);
    EXPECT_EQ(s.sheet.class_id, c.chosen) << c.name;
    // The hotbuttons are the class's own.
    EXPECT_EQ(s.macros.slots[0].label, c.chosen == ClassId::Conduit ? "MEND" : "KICK") << c.name;
    std::vector<std::string> classes;
    for (const auto& m : of_kind<client_msg::SelectClass>(sent())) classes.push_back(m.class_id);
    EXPECT_EQ(classes, c.sent_classes) << c.name;
    const std::vector<std::string> all = lines();
    // The copy starts at the mark, so the range is valid only if choose_class never shortens the
    // log. The cast gives the iterator the signed offset it takes.
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
    EXPECT_EQ(added, c.lines) << c.name;
  }
}

TEST_F(PromptAnswersTest, AClosedQueueKeepsTheClassWithoutALine) {
  ClientState& s = online_state();
  // Only the queue closes; relay_session stays set. The state is thus neither plainly online nor
  // offline: the class must still change, but the offline line must not appear.
  s.relay_session->queue.close();
  const std::size_t before = s.chat_deck.lines.size();
  choose_class(s, ClassId::Conduit);
  EXPECT_EQ(s.sheet.class_id, ClassId::Conduit);
  EXPECT_EQ(s.chat_deck.lines.size(), before);
}

TEST_F(PromptAnswersTest, SelectClassReachesTheTestRelay) {
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  choose_class(s, ClassId::Conduit);
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, 1, testing::kEventWait));
  // Without this flag, a loop that matched no frame would check nothing and still pass.
  bool seen = false;
  for (const testing::WsFrame& f : relay_.ws_frames(0))
    if (f.data.find("\"select_class\"") != std::string::npos) {
      seen = true;
      // The search is on raw text, so it also relies on the relay message being written without a
      // space after the colon.
      EXPECT_NE(f.data.find("\"class_id\":\"conduit\""), std::string::npos) << f.data;
    }
  EXPECT_TRUE(seen);
}

// One row of the invitation table. accepts and declines are the message counts expected after a
// single answer; without a session both are 0, yet the invitation must still go.
struct InviteCase {
  const char* name;
  bool session;
  bool accept;
  std::size_t accepts, declines;
};

TEST_F(PromptAnswersTest, AnInvitationAnswerClearsItAndQueuesWhenASessionExists) {
  const std::vector<InviteCase> cases = {
      {"accept online", true, true, 1, 0},
      {"decline online", true, false, 0, 1},
      {"decline without a relay", false, false, 0, 0},
      {"accept without a relay", false, true, 0, 0},
  };
  for (const InviteCase& c : cases) {
    ClientState& s = c.session ? online_state() : offline_state();
    s.pending_party_invite = "dune_scout";
    const std::size_t before = s.chat_deck.lines.size();
    answer_party_invite(s, c.accept);
    EXPECT_FALSE(s.pending_party_invite) << c.name;
    // sent() hands over what was queued and leaves nothing for a second call, so both counts below
    // read this one copy.
    const std::vector<ClientWsMsg> msgs = sent();
    EXPECT_EQ(of_kind<client_msg::PartyAccept>(msgs).size(), c.accepts) << c.name;
    // Both kinds are counted in each case, so an accept that also queued a decline would fail.
    EXPECT_EQ(of_kind<client_msg::PartyDecline>(msgs).size(), c.declines) << c.name;
    EXPECT_EQ(s.chat_deck.lines.size(), before) << c.name << ": nothing logged";
  }
}

TEST_F(PromptAnswersTest, ATypedAnswerOrSignOutClearsTheInvitation) {
  for (const char* line : {"/accept", "/decline"}) {
    ClientState& s = online_state();
    s.chat_deck.online = true;
    s.pending_party_invite = "dune_scout";
    run_command_line(s, line);
    // The check comes after the flush, so it holds whether the typed command or the flush clears
    // the invitation.
    flush_relay_outbox(s);
    EXPECT_FALSE(s.pending_party_invite) << line;
  }
  ClientState& s = online_state();
  // Set anew because the typed answers left it empty; otherwise the last check would pass even if
  // sign_out did nothing to it.
  s.pending_party_invite = "dune_scout";
  (void)sign_out(s);
  EXPECT_FALSE(s.pending_party_invite);
}

}  // namespace
}  // namespace talvo::test
