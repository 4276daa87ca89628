// The pals drawer's requests and the Engraved Ledger on the client state:
// pal answers online and offline, refused aliases, tells, LINK PULSE, a
// clicked ledger row, and the boards fetch at start-up, after the game,
// on the offline sandbox and on sign-out against the test relay.
#include "commands_fixture.hpp"
#include "client/accounts/client_settings.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/commands/social_commands.hpp"
#include "client/session/account_actions.hpp"
#include "client/session/session_transitions.hpp"
#include "client/social/ledger_window.hpp"
#include "client/world/vector_world.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// One board with one entry, so a successful fetch gives one row. The board's level_id of 99
// reaches the ledger as board_kind 2.
constexpr std::string_view kBoardsBody =
    R"([{"level_id":99,"title":"T","entries":[{"rank":1,"display_name":"Kaz","score":1200}]}])";

class SocialCommandsTest : public CommandsTest {
 protected:
  // Feeds the actions straight in, in list order, as if the drawer had returned them from one
  // frame. The same prompts_ and gui_ serve the whole test, so what one call focuses or types is
  // still there at the next.
  void apply(ClientState& s, std::vector<PalDrawerAction> actions) {
    apply_pal_drawer_actions(s, prompts_, gui_, actions);
  }
  std::size_t boards_requests() const {
    // Counts over everything the relay has received since the test began, not since the last call.
    std::size_t n = 0;
    for (const auto& r : relay_.http_requests()) n += r.target == "/v1/hmg/boards";
    return n;
  }
  // The number is a running total, so each step of a test waits for one more than the step before.
  // An extra request would pass unnoticed, since a higher count also ends the wait.
  bool wait_for_boards_requests(std::size_t n) {
    return pump_until([&] { return boards_requests() >= n; });
  }
  ChatPrompts prompts_;
  SimpleFocus gui_;
};

// [SECTION] Pal answers

TEST_F(SocialCommandsTest, OnlineAnswersGoToTheRelayAndNothingIsTyped) {
  ClientState& s = online_state();
  // Taken before the answers, because a state may already have lines in its log.
  const std::size_t lines_before = s.chat_deck->lines.size();
  apply(s, {pal_drawer_action::Accept{"Kaz"}, pal_drawer_action::Decline{"Ibis"}, pal_drawer_action::Remove{"Wren"}});
  const std::vector<ClientWsMsg> msgs = sent();
  ASSERT_EQ(msgs.size(), 3u);
  // The alias travels with the capital the drawer showed; compare the offline answers, which print
  // it in lower case.
  EXPECT_EQ(std::get<client_msg::PalAccept>(msgs[0]).target_alias, "Kaz");
  EXPECT_EQ(std::get<client_msg::PalDecline>(msgs[1]).target_alias, "Ibis");
  EXPECT_EQ(std::get<client_msg::PalRemove>(msgs[2]).target_alias, "Wren");
  EXPECT_EQ(s.chat_deck->lines.size(), lines_before);
  EXPECT_TRUE(s.chat_deck->outbox.empty());
}

TEST_F(SocialCommandsTest, SignedInButDisconnectedAnswersAsTheCommand) {
  ClientState& s = online_state();
  // Both flags must drop: the link's own and the chat deck's. The account stays signed in, which
  // is the case under test: the connection decides, not the sign-in.
  s.relay.link.connected = false;
  s.chat_deck->online = false;
  apply(s, {pal_drawer_action::Accept{"Kaz"}, pal_drawer_action::Decline{"Ibis"}});
  EXPECT_TRUE(sent().empty());
  const std::vector<std::string> l = lines();
  // Guards the two reads from the end below; only the last two lines belong to the answers.
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[l.size() - 2], "[PAL] // Mutual Pal link established with kaz (Offline Sandbox).");
  EXPECT_EQ(l[l.size() - 1], "[PAL] // Declined Pal request from ibis.");
}

TEST_F(SocialCommandsTest, AliasesThatCouldReadAsCommandsAreRefused) {
  for (const bool on : {true, false}) {
    ClientState& s = on ? online_state() : offline_state();
    const std::size_t lines_before = s.chat_deck->lines.size();
    // In turn: a leading slash, a space inside, a control character, blanks alone, a slash behind
    // the @, and a line break before a slash. The \x01 escape ends at the z, which is no hex
    // digit, so that string is four characters long.
    for (std::string_view bad : {"/camp", "kaz camp", "ka\x01z", "  ", "@/who", "kaz\n/camp"}) {
      const std::string alias(bad);
      apply(s, {pal_drawer_action::Accept{alias}, pal_drawer_action::Remove{alias}, pal_drawer_action::OpenTell{alias}});
    }
    // The streamed value shows which pass failed: 1 for online, 0 for offline.
    EXPECT_TRUE(sent().empty()) << on;
    EXPECT_EQ(s.chat_deck->lines.size(), lines_before) << on;
    EXPECT_TRUE(s.chat_deck->breakout_windows.empty()) << on;
    EXPECT_FALSE(gui_.focused) << on;
  }
}

// [SECTION] Tells and LINK PULSE

TEST_F(SocialCommandsTest, OpenTellOpensOneWindowPerPalAndFocusesIt) {
  ClientState& s = offline_state();
  // "@Kaz" and "kaz" both come down to "kaz": the @ goes and the letters are lowered. The second
  // call therefore finds the window of the first, and the count stays at one.
  apply(s, {pal_drawer_action::OpenTell{"@Kaz"}});
  apply(s, {pal_drawer_action::OpenTell{"kaz"}});
  ASSERT_EQ(s.chat_deck->breakout_windows.size(), 1u);
  const ChatWindowFilter filter = ChatFilterTell{"kaz"};
  EXPECT_EQ(chat_window_id(s.chat_deck->breakout_windows[0].filter), "tell_kaz");
  EXPECT_TRUE(same_prompt(prompts_.compose_target, WindowPrompt{filter}));
  ASSERT_TRUE(prompts_.focused_prompt);
  EXPECT_TRUE(same_prompt(*prompts_.focused_prompt, WindowPrompt{filter}));
  ASSERT_TRUE(prompts_.pending_cursor);
  // The widget id is worked out from the same prompt, so the keyboard focus and the focused prompt
  // have to name one and the same window.
  EXPECT_EQ(gui_.focused, prompt_widget_id(WindowPrompt{filter}));
}

TEST_F(SocialCommandsTest, LinkPulseIsStoredEachTime) {
  ClientState& s = offline_state();
  // The checks read the file back, since the value in memory alone would not show that it was
  // stored.
  const auto file = s.data_dir / "settings.json";
  apply(s, {pal_drawer_action::SetLinkPulse{false}});
  EXPECT_FALSE(load_client_settings(file).pal_link_pulse_enabled);
  // Two changes in one batch are applied in order and the last one wins, in memory and in the file
  // alike.
  apply(s, {pal_drawer_action::SetLinkPulse{true}, pal_drawer_action::SetLinkPulse{false}});
  EXPECT_FALSE(s.settings.pal_link_pulse_enabled);
  EXPECT_FALSE(load_client_settings(file).pal_link_pulse_enabled);
  apply(s, {pal_drawer_action::SetLinkPulse{true}});
  EXPECT_TRUE(load_client_settings(file).pal_link_pulse_enabled);
}

TEST_F(SocialCommandsTest, PalsCommandTogglesTheDrawer) {
  ClientState& s = offline_state();
  // The drawer's copy of the switch has to start out equal to the stored setting.
  EXPECT_EQ(s.pals.link_pulse, s.settings.pal_link_pulse_enabled);
  run_command_line(s, "/pals");
  EXPECT_TRUE(s.pals.drawer_open);
  HotkeyHooks hooks;
  fill_pal_hotkey_hooks(hooks, s);
  // The hooks look at the live state when called: they see the drawer that the command opened, and
  // closing it through the hook shows in s.pals.
  EXPECT_TRUE(hooks.pals_drawer_open());
  EXPECT_FALSE(hooks.pals_drawer_has_rows());
  hooks.close_pals_drawer();
  EXPECT_FALSE(s.pals.drawer_open);
}

// [SECTION] Ledger rows

TEST_F(SocialCommandsTest, ClickedLedgerRowHighlightsTargetsAndPrefillsATell) {
  ClientState& s = offline_state();
  apply_ledger_row_click(s, prompts_, "night_owl");  // a sandbox operator stands in the world
  EXPECT_EQ(s.ledger.highlight_alias, "night_owl");
  ASSERT_TRUE(s.world->target);
  EXPECT_EQ(*s.world->target, WorldTarget{target::Operator{"night_owl"}});
  // The trailing space lets the user type the message straight on.
  EXPECT_EQ(prompts_.input_text, "/tell night_owl ");

  // Nobody of that name in the world: highlight and tell, the target stays.
  apply_ledger_row_click(s, prompts_, "Kaz");
  EXPECT_EQ(s.ledger.highlight_alias, "Kaz");
  EXPECT_EQ(*s.world->target, WorldTarget{target::Operator{"night_owl"}});
  // The tell uses the lowered alias, while the highlight keeps the name as it was clicked.
  EXPECT_EQ(prompts_.input_text, "/tell kaz ");

  // A name the chat refuses is highlighted but never typed.
  apply_ledger_row_click(s, prompts_, "kaz /camp");
  EXPECT_EQ(s.ledger.highlight_alias, "kaz /camp");
  EXPECT_EQ(prompts_.input_text, "/tell kaz ");
}

// [SECTION] Boards fetch

TEST_F(SocialCommandsTest, StartUpFetchFillsTheRows) {
  // Set before the state is made, because the start-up fetch leaves without any further call from
  // the test.
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(200, std::string(kBoardsBody)));
  ClientState& s = relay_state();
  ASSERT_TRUE(pump_until([&] { return !s.ledger.rows.empty(); }));
  EXPECT_EQ(s.ledger.rows[0].name, "Kaz");
  EXPECT_EQ(s.ledger.rows[0].board_kind, 2);
  EXPECT_TRUE(s.ledger.boards_loaded);
}

TEST_F(SocialCommandsTest, AFailedFetchKeepsTheRows) {
  // The body is a valid empty list on purpose. If the status were ignored, that list would replace
  // the rows and the kept one would be gone.
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(503, "[]"));
  ClientState& s = relay_state();
  s.ledger.rows.push_back(HmgLedgerRow{.name = "kept"});
  ASSERT_TRUE(wait_for_boards_requests(1));
  // The task ends quietly; a second fetch's request shows the first is done.
  ASSERT_TRUE(spawn_ledger_task(s));
  ASSERT_TRUE(wait_for_boards_requests(2));
  drain();
  ASSERT_EQ(s.ledger.rows.size(), 1u);
  EXPECT_EQ(s.ledger.rows[0].name, "kept");
}

TEST_F(SocialCommandsTest, GameExitOfflineSandboxAndSignOutFetchAgain) {
  // Every fetch here fails, so no answer can fill the ledger, and the row checks see only what the
  // test put in and what the transitions cleared.
  relay_.reply("GET", "/v1/hmg/boards", RelayReply::json(404, ""));
  ClientState& s = relay_state();
  ASSERT_TRUE(wait_for_boards_requests(1));
  UiNotices notices;
  apply_task_result(s, GameExited{0}, notices);
  ASSERT_TRUE(wait_for_boards_requests(2));

  // A row and a set flag are planted first; without them the checks for an empty ledger would pass
  // even if nothing had been cleared.
  s.ledger.rows.push_back(HmgLedgerRow{.name = "relay row"});
  s.ledger.boards_loaded = true;
  enter_offline_sandbox(s);
  // Checked before the test pumps again: the clearing belongs to the transition itself and does
  // not wait for the new fetch.
  EXPECT_TRUE(s.ledger.rows.empty());
  EXPECT_FALSE(s.ledger.boards_loaded);
  ASSERT_TRUE(wait_for_boards_requests(3));

  // Sign-out clears every pal and ledger window state and fetches again.
  s.identity.session_token = "tok";
  s.account.signed_in = true;
  PalEntryWire pal;
  pal.alias = "Kaz";
  pal.online = true;
  // Each list gets a name, so that one left uncleared at sign-out would show.
  replace_pal_state(s.pals, {pal}, {"Ibis"}, {"Wren"});
  s.pals.drawer_open = true;
  // The chat deck keeps pal names of its own, apart from s.pals, and sign-out has to empty both.
  s.chat_deck->pals = {"kaz"};
  s.chat_deck->pending_pal_request = "ibis";
  s.ledger.rows.push_back(HmgLedgerRow{.name = "relay row"});
  s.ledger.boards_loaded = true;
  s.ledger.highlight_alias = "Kaz";
  s.ledger.pending_pos = ScreenPoint{1, 2};
  s.world_actions.ledger.open = true;
  (void)sign_out(s);
  EXPECT_TRUE(s.pals.pals.empty() && s.pals.incoming.empty() && s.pals.outgoing.empty());
  EXPECT_FALSE(s.pals.drawer_open);
  EXPECT_TRUE(s.chat_deck->pals.empty());
  EXPECT_FALSE(s.chat_deck->pending_pal_request);
  EXPECT_TRUE(s.ledger.rows.empty());
  EXPECT_FALSE(s.ledger.boards_loaded);
  EXPECT_FALSE(s.ledger.highlight_alias);
  EXPECT_FALSE(s.ledger.pending_pos);
  EXPECT_FALSE(s.world_actions.ledger.open);
  ASSERT_TRUE(wait_for_boards_requests(4));
}

TEST_F(SocialCommandsTest, ABlankRelayBaseFetchesNothing) {
  ClientState& s = offline_state();
  // Spaces and slashes alone count as blank although the string is not empty. The false return
  // says that no task was started, so there is no request to wait for.
  s.relay_base = " // ";
  EXPECT_FALSE(spawn_ledger_task(s));
}

}  // namespace
}  // namespace talvo::test
