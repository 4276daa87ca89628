// The frame update's drains and the spawners, against the test relay where a
// task is involved, and by applying records directly where none is.
#include "ui/shell/task_results.hpp"

#include <fstream>

#include "account_fixtures.hpp"
#include "ui/shell/session_transitions.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// Two styles of test share one pattern: put state in place, cause a result, then read ClientApp's
// fields, its status_log and the identity file. The relay tests script replies first, start a task
// or let start-up begin one, and pump frames until the outcome shows, because results reach the
// app through the frame update. The direct tests skip the network and hand a record to
// apply_task_result or apply_character_result, or send it on task_result_tx and run a frame.
// Identity files and environment values must be set before the app is built, since a session
// restore is already pending when the builder returns.
bool log_has(const ClientApp& app, std::string_view line) {
  for (const std::string& l : app.status_log)
    if (l == line) return true;
  return false;
}

// Stores both strings exactly as given, so callers can pass padded or blank values to test the
// reading side. The ASSERT returns from this helper alone; after a failed save the calling test
// still runs on.
void write_identity(const std::filesystem::path& dir, std::string_view zvid, std::string_view token) {
  StoredIdentity id;
  id.zvid = std::string(zvid);
  id.session_token = std::string(token);
  id.operator_id = "op-1";
  ASSERT_TRUE(save_stored_identity_at(id, dir / "identity.json"));
}

class TaskResultsTest : public RelayFrameTest {};

// [SECTION] Through the relay

TEST_F(TaskResultsTest, SignInAppliesTheAnswerAndFetchesTheCharacterList) {
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(200, login_json("op-1", "Kestrel", "tok-1")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({slot_json("c1", 0, "Kes")})));
  ClientApp& app = make_relay_app();
  // Filled in addition to the argument below, so that the empty check later shows the field was
  // cleared and had not simply started empty.
  app.auth_panel.auth_sign_in_password = "hunter22";
  start_sign_in(app, "Kestrel", "hunter22");
  EXPECT_TRUE(app.auth_panel.auth_busy);
  // Waits for the character slot and not for signed_in, because the list comes from a second
  // request made after the login answer. Once the slot is there both requests have been served,
  // which settles the count of 2 below.
  ASSERT_TRUE(pump_until([&] { return app.char_select.slots.size() == 1; }));

  EXPECT_TRUE(app.auth_panel.signed_in);
  EXPECT_FALSE(app.auth_panel.auth_busy);
  EXPECT_TRUE(app.auth_panel.auth_sign_in_password.empty());
  EXPECT_TRUE(log_has(app, "TALVO_AUTH // AUTHENTICATED AS Kestrel"));
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").session_token, "tok-1");
  const auto reqs = relay_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/v1/characters");  // one slash despite the trailing one in the base
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer tok-1");
  EXPECT_FALSE(app.relay_refused);  // one character: no choice needed
}

TEST_F(TaskResultsTest, AuthFailedShowsTheRelayTextAndClearsBusy) {
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(401, R"({"error":"Invalid credentials"})"));
  ClientApp& app = make_relay_app();
  start_sign_in(app, "Kestrel", "wrong");
  // start_sign_in sets auth_busy before it returns, as the test above checks, so this wait cannot
  // pass before the answer has been applied.
  ASSERT_TRUE(pump_until([&] { return !app.auth_panel.auth_busy; }));
  EXPECT_EQ(app.auth_panel.auth_error, "Invalid credentials");
  EXPECT_FALSE(app.auth_panel.signed_in);
}

TEST_F(TaskResultsTest, SessionRestoreOutcomes) {
  {
    relay_.reply("GET", "/v1/auth/me", RelayReply::json(200, login_json("op-1", "Kestrel", "tok-2")));
    relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({})));
    // The spaces around the token are deliberate: the header check below expects "Bearer tok-1",
    // so the token has to be trimmed between the file and the request.
    write_identity(dir_, "ZVID-1", " tok-1 ");
    ClientApp& app = make_relay_app();
    EXPECT_TRUE(app.auth_panel.restore_pending);
    ASSERT_TRUE(pump_until([&] { return app.auth_panel.signed_in; }));
    EXPECT_FALSE(app.auth_panel.restore_pending);
    EXPECT_TRUE(log_has(app, "TALVO_AUTH // SILENT SESSION RESTORED: Kestrel"));
    EXPECT_EQ(relay_.requests()[0].header("authorization"), "Bearer tok-1");
    // Both conditions are needed. The relay can have counted the second request while its answer
    // is still on the way, and create_open means nothing until that answer has been applied.
    ASSERT_TRUE(pump_until([&] { return relay_.request_count() == 2 && !app.char_select.busy; }));
    EXPECT_FALSE(app.char_select.create_open);  // at sign-in an empty list keeps the form closed
  }
}

TEST_F(TaskResultsTest, ExpiredSessionClearsTheStoredToken) {
  // The body is not JSON, so the 401 status alone has to be enough to treat the session as
  // expired.
  relay_.reply("GET", "/v1/auth/me", RelayReply::json(401, "anything"));
  write_identity(dir_, "ZVID-1", "tok-1");
  ClientApp& app = make_relay_app();
  ASSERT_TRUE(pump_until([&] { return !app.auth_panel.restore_pending; }));
  EXPECT_TRUE(log_has(app, "TALVO_AUTH // STORED SESSION EXPIRED — SIGN IN REQUIRED"));
  // A 401 removes the token from disk as well; the unreachable case in the next test must leave it
  // there.
  EXPECT_FALSE(load_stored_identity(dir_ / "identity.json").session_token.has_value());
  EXPECT_FALSE(app.auth_panel.signed_in);
}

TEST_F(TaskResultsTest, UnreachableRelayRetainsTheSession) {
  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  env_["TALVO_SKIP_SELF_UPDATE"] = "1";
  write_identity(dir_, "ZVID-1", "tok-1");
  ClientApp& app = make_app();
  ASSERT_TRUE(pump_until([&] { return !app.auth_panel.restore_pending; }));
  // Only the fixed text on both sides of the parentheses is matched, so the reason given between
  // them may vary.
  bool found = false;
  for (const std::string& l : app.status_log)
    found |= l.starts_with("TALVO_AUTH // RELAY UNREACHABLE (") && l.ends_with(") — SESSION RETAINED");
  EXPECT_TRUE(found);
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").session_token, "tok-1");
}

TEST_F(TaskResultsTest, NoRestoreWithoutAZvid) {
  // Three spaces count as no zvid. The token beside it is usable, which shows that a token alone
  // does not start a restore.
  write_identity(dir_, "   ", "tok-1");
  ClientApp& app = make_relay_app();
  EXPECT_FALSE(app.auth_panel.restore_pending);
  // Ten frames run before counting, so that a request begun a few frames after start-up would be
  // caught too.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(relay_.request_count(), 0u);
}

// The session is held back only when both conditions meet: two characters and a tab other than the
// Viewport. The second and third cases each take away one of them and expect relay_refused to stay
// false.
TEST_F(TaskResultsTest, TwoCharactersAwayFromTheWorldHoldTheSessionBack) {
  struct Case {
    int characters;
    ScreenTab tab;
    bool refused;
  };
  for (const Case& c : {Case{2, ScreenTab::Library, true}, Case{1, ScreenTab::Library, false},
                        Case{2, ScreenTab::Viewport, false}}) {
    // gtest calls SetUp and TearDown once per test, not per loop pass, so they are called by hand
    // to give each case a fresh app. The fixture object itself lives on, and env_ with it, which
    // is why the relay address is written again in each pass.
    TearDown();
    SetUp();
    // Bee, slot index 1, is listed ahead of Ay, index 0, so the alias check at the end fails if
    // the relay's order is kept.
    std::string body = c.characters == 2 ? list_json({slot_json("b", 1, "Bee"), slot_json("a", 0, "Ay")})
                                         : list_json({slot_json("a", 0, "Ay")});
    testing::TestRelay relay;
    relay.reply("GET", "/v1/characters", RelayReply::json(200, body));
    env_["TALVO_RELAY_URL"] = relay.base_url();
    ClientApp& app = make_app();
    app.screen_tab = c.tab;
    // Sets the token and enters the signed-in state directly, which starts the list request
    // without a login; this relay has no login reply scripted.
    app.identity.session_token = "tok";
    enter_signed_in_state(app);
    ASSERT_TRUE(pump_until([&] { return !app.char_select.busy; }));
    EXPECT_EQ(app.relay_refused, c.refused) << c.characters;
    ASSERT_EQ(app.char_select.slots.size(), static_cast<std::size_t>(c.characters));
    EXPECT_EQ(app.char_select.slots[0].alias, "Ay");  // sorted by slot_index
  }
}

// [SECTION] Records applied directly

class DirectResults : public UiFrameTest {
 protected:
  // Builds the app on the first call and returns the same one afterwards, so state carries over
  // between calls and between loop passes within a test.
  ClientApp& app() {
    if (!app_) {
      env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();  // tasks never leave the machine
      make_app();
    }
    return *app_;
  }
  // Each record gets its own FrameIo, which is thrown away, so window requests made while applying
  // it are lost. Tests that check such requests must send the record and read what frame()
  // returns.
  void apply(TaskResult r) {
    FrameIo io;
    apply_task_result(app(), io, std::move(r));
  }
};

TEST_F(DirectResults, TwoRecordsInOneFrameApplyInSendOrder) {
  ClientApp& a = app();
  a.launcher_phase = PhaseHealing{};
  // Both records are queued before a single frame runs. Seeing 2 chunks done afterwards proves
  // that one frame drains the whole queue and that the later record is applied last.
  a.task_result_tx.send(HealProgress{1, 10, 100, 1000, 1.0});
  a.task_result_tx.send(HealProgress{2, 10, 200, 1000, 2.0});
  frame();
  // Points into the phase variant, so it must not be used once the Fault below has replaced the
  // phase; the later checks read launcher_phase again.
  auto* h = std::get_if<PhaseHealing>(&a.launcher_phase);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->chunks_done, 2u);
  apply(Fault{"disk full"});
  apply(HealProgress{3, 10, 300, 1000, 3.0});  // dropped after the fault
  EXPECT_TRUE(std::holds_alternative<PhaseFailed>(a.launcher_phase));
  EXPECT_TRUE(a.patcher_log_open);
  EXPECT_TRUE(log_has(a, "FAULT // disk full"));
}

TEST_F(DirectResults, GameExitRecallsTheWindowInThreeFrames) {
  ClientApp& a = app();
  a.task_result_tx.send(GameExited{-1});
  int recalls = 0;
  // Runs six frames where three recalls are expected, so a recall that never stopped would be
  // counted as well.
  for (int i = 0; i < 6; ++i) recalls += frame().commands.recall ? 1 : 0;
  EXPECT_EQ(recalls, 3);
  EXPECT_TRUE(log_has(a, "CRASH_CAPTURE // EXIT CODE -1 // TELEMETRY QUEUED"));
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(a.launcher_phase));
  // The exit code picks the log line: -1 above was logged as a crash, while 0 is logged as an
  // ordinary end of session.
  apply(GameExited{0});
  EXPECT_TRUE(log_has(a, "GAME_SESSION_ENDED // EXIT CODE 0"));
}

// One app is led through the phases in turn, so each step starts from the phase the last one left.
// std::get throws when the phase is another one, which fails the test at that step.
TEST_F(DirectResults, ClientCheckAndManifestPhases) {
  ClientApp& a = app();
  apply(ClientUpdating{"v0.2.26"});
  EXPECT_EQ(std::get<PhaseUpdatingClient>(a.launcher_phase).version, "v0.2.26");
  apply(ClientCheckDone{});
  EXPECT_TRUE(a.client_check_done);
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(a.launcher_phase));
  apply(ManifestNotPublished{});
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(a.launcher_phase));
  apply(HealStarted{4, 4096});
  EXPECT_EQ(std::get<PhaseHealing>(a.launcher_phase).bytes_total, 4096u);
  apply(BuildReady{});
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(a.launcher_phase));
  apply(StatusLine{"PATCH // OK"});
  EXPECT_TRUE(log_has(a, "PATCH // OK"));
}

TEST_F(DirectResults, RecoveredAccountNormalisesPrivacyAndKeepsAnEmptyBio) {
  struct Case {
    const char* privacy;
    PrivacyMode expected;
  };
  // "  ANONYMOUS " needs trimming, lower-casing and a match on the long form to give Anon. An
  // unknown word falls back to Public. As the app is shared by the passes, the expected mode
  // differs each time and a stale value cannot pass.
  for (const Case& c : {Case{"  ANONYMOUS ", PrivacyMode::Anon}, Case{"GHOST", PrivacyMode::Ghost},
                        Case{"secretive", PrivacyMode::Public}}) {
    ClientApp& a = app();
    a.identity.bio = "stored bio";
    // No bio is set on the response, so the one stored above has to survive the recovery.
    RecoverResponse r;
    r.operator_id = "op-9";
    r.alias = "Wexel";
    r.zvid = "ZVID-C";
    r.session_token = "tok-r";
    r.new_recovery_key = "TALVO-RK-NEW";
    r.privacy_mode = c.privacy;
    apply(AccountRecovered{r});
    EXPECT_EQ(a.identity.privacy_mode, c.expected);
    EXPECT_EQ(a.identity.bio, "stored bio");
    ASSERT_TRUE(a.auth_panel.recovery_key_notice.has_value());
    EXPECT_EQ(a.auth_panel.recovery_key_notice->recovery_key, "TALVO-RK-NEW");
    EXPECT_EQ(a.auth_panel.recovery_key_notice->origin, 1);
    EXPECT_TRUE(a.auth_panel.signed_in);
    EXPECT_TRUE(a.auth_panel.account_panel_open);
  }
}

TEST_F(DirectResults, CharacterResultsUpdateTheSelectScreen) {
  ClientApp& a = app();
  ListArrival arrival;
  CharacterSlotSummary x{"x", 2, "Xan", ClassId::Conduit, 1, "", nullptr};
  CharacterSlotSummary y{"y", 1, "Yor", ClassId::Guardian, 1, "", nullptr};
  // Index 5 lies past the end of the one-entry list about to load, so loading has to bring the
  // selection back to 0.
  a.char_select.selected = 5;
  apply_character_result(a, CharacterListLoaded{{x}, false}, arrival);
  EXPECT_EQ(a.char_select.selected, 0u);
  apply_character_result(a, CharacterCreated{y}, arrival);  // sorts before Xan, still selected
  EXPECT_EQ(a.char_select.slots[0].alias, "Yor");
  EXPECT_EQ(a.char_select.selected, 0u);
  EXPECT_EQ(a.char_select.status_text, "Operator Yor initialized.");
  // An id that is not in the list still reports success, yet removes nothing.
  apply_character_result(a, CharacterDeleted{"nobody"}, arrival);
  EXPECT_EQ(a.char_select.status_text, "Operator slot cleared.");
  EXPECT_EQ(a.char_select.slots.size(), 2u);
  // Index 1 is Xan, the last slot. Deleting it leaves index 0 as the only valid selection.
  a.char_select.selected = 1;
  apply_character_result(a, CharacterDeleted{"x"}, arrival);
  EXPECT_EQ(a.char_select.selected, 0u);
  EXPECT_FALSE(a.char_select.create_open);
  apply_character_result(a, CharacterDeleted{"y"}, arrival);
  EXPECT_TRUE(a.char_select.create_open);  // the last one gone: the form opens
  apply_character_result(a, CharacterRequestFailed{"Request failed (HTTP 500)"}, arrival);
  EXPECT_EQ(a.char_select.error_text, "Request failed (HTTP 500)");

  ListArrival held;
  // Deleting the last character above opened the form, so it is closed by hand; otherwise the
  // check below would see that old state.
  a.char_select.create_open = false;
  apply_character_result(a, CharacterListLoaded{{}, true}, held);
  EXPECT_FALSE(a.char_select.create_open);  // a choice is required: no form
}

TEST_F(DirectResults, SameOperatorKeepsItsStateAnotherResetsIt) {
  ClientApp& a = app();
  a.identity.session_token = "tok";
  a.identity.operator_id = "op-ABC";
  a.welcome_operator_id = "OP-abc";  // differs only in case
  a.relay_refused = true;
  a.char_select.slots.push_back(CharacterSlotSummary{"c", 0, "Kes", ClassId::Guardian, 1, "", nullptr});
  // The ids match when case is ignored, so this counts as the same operator: the refusal stays and
  // the recorded id keeps its own spelling.
  enter_signed_in_state(a);
  EXPECT_TRUE(a.relay_refused);
  EXPECT_EQ(a.welcome_operator_id, "OP-abc");

  // A different recorded id makes the next entry a change of operator, which drops the refusal and
  // the recorded id and puts the phase back to Idle.
  a.welcome_operator_id = "op-other";
  a.launcher_phase = PhaseReady{};
  enter_signed_in_state(a);
  EXPECT_FALSE(a.relay_refused);
  EXPECT_FALSE(a.welcome_operator_id.has_value());
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(a.launcher_phase));
}

TEST_F(DirectResults, BlankStoredBioKeepsTheDraft) {
  ClientApp& a = app();
  a.identity.session_token = "tok";
  // Spaces alone count as no bio, so they must not overwrite what is in the draft.
  a.identity.bio = "   ";
  a.bio_draft = "draft";
  enter_signed_in_state(a);
  EXPECT_EQ(a.bio_draft, "draft");
}

}  // namespace
}  // namespace talvo::test
