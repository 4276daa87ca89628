// The TaskResult drain and the account requests, headless: against the test
// relay where a task is involved, by applying records directly where none is.
#include "client/session/account_results.hpp"

#include "client/session/account_actions.hpp"
#include "client/session/session_transitions.hpp"
#include "session_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// Call this before the test builds its ClientState: the restore tests read restore_pending as soon
// as the state is returned. A failed save marks the test as failed, but ASSERT_TRUE returns only
// from this helper, so the caller still runs on.
void write_identity(const std::filesystem::path& dir, std::string_view zvid, std::string_view token) {
  StoredIdentity id;
  id.zvid = std::string(zvid);
  id.session_token = std::string(token);
  id.operator_id = "op-1";
  ASSERT_TRUE(save_stored_identity_at(id, dir / "identity.json"));
}

// [SECTION] Through the relay

TEST_F(SessionTest, SignInAppliesTheAnswerAndFetchesTheCharacterList) {
  // Both replies are scripted before the sign-in starts, because the list request follows from the
  // login answer without another step by the test.
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(200, login_json("op-1", "Kestrel", "tok-1")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({slot_json("c1", 0, "Kes")})));
  ClientState& s = relay_state();
  start_sign_in(s, "Kestrel", "hunter22");
  EXPECT_TRUE(s.account.busy);
  // The wait is for the slot, not for signed_in: the list is fetched with the token the login
  // answer brought, so once the slot is there the sign-in has been applied too and the checks
  // below need no further wait.
  ASSERT_TRUE(pump_until([&] { return s.characters.slots.size() == 1; }));

  EXPECT_TRUE(s.account.signed_in);
  EXPECT_FALSE(s.account.busy);
  EXPECT_TRUE(has_notice<ClearSecretEntries>(notices_));  // the password field empties
  EXPECT_TRUE(has_notice<CloseAccountPanel>(notices_));
  EXPECT_TRUE(log_has(s, "TALVO_AUTH // AUTHENTICATED AS Kestrel"));
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").session_token, "tok-1");
  // The game-build scan that the sign-in also starts is not this test's.
  std::vector<testing::RecordedRequest> reqs;
  for (auto& r : testing::requests_except(relay_.http_requests(), testing::kLedgerBoardsPath))
    if (!r.target.starts_with("/v1/games/")) reqs.push_back(std::move(r));
  // This has to stop the test on a mismatch, since reqs[1] is indexed below. Index 0 is the login
  // and index 1 the character list.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/v1/characters");  // one slash despite the trailing one in the base
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer tok-1");
  EXPECT_FALSE(s.relay.op.refused);  // one character: no choice needed
}

TEST_F(SessionTest, AuthFailedShowsTheRelayTextAndClearsBusy) {
  // The error member of the JSON body is what has to reach account.error, word for word.
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(401, R"({"error":"Invalid credentials"})"));
  ClientState& s = relay_state();
  start_sign_in(s, "Kestrel", "wrong");
  ASSERT_TRUE(pump_until([&] { return !s.account.busy; }));
  EXPECT_EQ(s.account.error, "Invalid credentials");
  EXPECT_FALSE(s.account.signed_in);
  EXPECT_FALSE(has_notice<ClearSecretEntries>(notices_));  // the fields keep their texts
}

TEST_F(SessionTest, SessionRestoreSignsInSilently) {
  relay_.reply("GET", "/v1/auth/me", RelayReply::json(200, login_json("op-1", "Kestrel", "tok-2")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({})));
  // The blanks around the stored token are deliberate: the request must carry it trimmed, as
  // "Bearer tok-1". The answer brings a different token, tok-2, so the header checked below can
  // only come from the file.
  write_identity(dir_.path(), "ZVID-1", " tok-1 ");
  ClientState& s = relay_state();
  EXPECT_TRUE(s.account.restore_pending);
  ASSERT_TRUE(pump_until([&] { return s.account.signed_in; }));
  EXPECT_FALSE(s.account.restore_pending);
  EXPECT_TRUE(log_has(s, "TALVO_AUTH // SILENT SESSION RESTORED: Kestrel"));
  EXPECT_EQ(testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath)[0].header("authorization"),
            "Bearer tok-1");
  // Sign-in and the character list; the game-build scan's and the ledger's requests aside.
  auto account_requests = [&] {
    std::size_t n = 0;
    for (const auto& r : testing::requests_except(relay_.http_requests(), testing::kLedgerBoardsPath))
      n += !r.target.starts_with("/v1/games/");
    return n;
  };
  // Both conditions are needed: the relay can have counted the second request while its answer is
  // still on the way to the client, and the notices checked next come with that answer.
  ASSERT_TRUE(pump_until([&] { return account_requests() == 2 && !s.characters.busy; }));
  // At sign-in an empty list keeps the creation form closed.
  EXPECT_TRUE(has_notice<CharacterSlotsChanged>(notices_));
  EXPECT_FALSE(has_notice<OfferCharacterCreation>(notices_));
}

TEST_F(SessionTest, ExpiredSessionClearsTheStoredToken) {
  // The body is not JSON, so the 401 status alone has to be enough to end the stored session.
  relay_.reply("GET", "/v1/auth/me", RelayReply::json(401, "anything"));
  write_identity(dir_.path(), "ZVID-1", "tok-1");
  ClientState& s = relay_state();
  ASSERT_TRUE(pump_until([&] { return !s.account.restore_pending; }));
  EXPECT_TRUE(log_has(s, "TALVO_AUTH // STORED SESSION EXPIRED — SIGN IN REQUIRED"));
  // The file is read again instead of the state, because a token left on disk would be tried again
  // at the next start.
  EXPECT_FALSE(load_stored_identity(dir_ / "identity.json").session_token.has_value());
  EXPECT_FALSE(s.account.signed_in);
}

// The counterpart of the expired session: with no answer from a relay nothing is known about the
// token, so the restore ends without dropping it from the file.
TEST_F(SessionTest, UnreachableRelayRetainsTheSession) {
  env_["TALVO_SKIP_SELF_UPDATE"] = "1";
  write_identity(dir_.path(), "ZVID-1", "tok-1");
  ClientState& s = make_state();
  ASSERT_TRUE(pump_until([&] { return !s.account.restore_pending; }));
  bool found = false;
  // Only the two ends of the line are compared, as the text between the parentheses is the reason
  // for the failure and may vary.
  for (const std::string& l : s.status_log.lines)
    found |= l.starts_with("TALVO_AUTH // RELAY UNREACHABLE (") && l.ends_with(") — SESSION RETAINED");
  EXPECT_TRUE(found);
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").session_token, "tok-1");
}

TEST_F(SessionTest, NoRestoreWithoutAZvid) {
  // A zvid made of blanks counts as none, so no restore starts even though a token is stored.
  write_identity(dir_.path(), "   ", "tok-1");
  ClientState& s = relay_state();
  EXPECT_FALSE(s.account.restore_pending);
  // There is no event to wait for when nothing should happen, so a fixed number of drains gives a
  // stray request the chance to show up.
  for (int i = 0; i < 10; ++i) drain();
  EXPECT_TRUE(testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath).empty());
}

TEST_F(SessionTest, TwoCharactersAwayFromTheWorldHoldTheSessionBack) {
  struct Case {
    int characters;
    bool world_view_shown;
    bool refused;
  };
  // Two characters with the world view hidden refuse the session. One character leaves nothing to
  // choose, and a shown world view lifts the refusal even with two.
  for (const Case& c : {Case{2, false, true}, Case{1, false, false}, Case{2, true, false}}) {
    testing::TestRelay relay;
    std::string body = c.characters == 2 ? list_json({slot_json("b", 1, "Bee"), slot_json("a", 0, "Ay")})
                                         : list_json({slot_json("a", 0, "Ay")});
    relay.reply("GET", "/v1/characters", RelayReply::json(200, body));
    // The address must be in the environment before make_state, so that each case's state talks to
    // its own relay.
    env_["TALVO_RELAY_URL"] = relay.base_url();
    ClientState& s = make_state();
    s.identity.session_token = "tok";
    UiNotices notices;
    enter_signed_in_state(s, notices);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    // The loop is written out because each drain has to be given the case's world_view_shown, and
    // pump_until takes only a condition. At the deadline it just ends; the assertion after it
    // reports the timeout.
    while (s.characters.busy && std::chrono::steady_clock::now() < until) {
      drain(c.world_view_shown);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(s.characters.busy);
    EXPECT_EQ(s.relay.op.refused, c.refused) << c.characters;
    ASSERT_EQ(s.characters.slots.size(), static_cast<std::size_t>(c.characters));
    // The two-character reply lists Bee (index 1) ahead of Ay (index 0), so Ay comes first only if
    // the client sorts.
    EXPECT_EQ(s.characters.slots[0].alias, "Ay");  // sorted by slot_index
  }
}

// [SECTION] Records applied directly

class DirectResults : public SessionTest {
 protected:
  // The state is built on the first call and kept, so a test's own reference and the one apply
  // uses are the same object.
  ClientState& state() {
    if (!state_) make_state();  // tasks never leave the machine
    return *state_;
  }
  // Each call starts with an empty list, so the notices returned belong to this one record and
  // back() is its last.
  UiNotices apply(TaskResult r) {
    UiNotices notices;
    apply_task_result(state(), std::move(r), notices);
    return notices;
  }
};

TEST_F(DirectResults, TwoRecordsInOneDrainApplyInSendOrder) {
  ClientState& s = state();
  // Progress counts only while healing, so the phase is set by hand first.
  s.launcher_phase = PhaseHealing{};
  s.task_result_tx.send(HealProgress{1, 10, 100, 1000, 1.0});
  s.task_result_tx.send(HealProgress{2, 10, 200, 1000, 2.0});
  drain();
  auto* h = std::get_if<PhaseHealing>(&s.launcher_phase);
  ASSERT_NE(h, nullptr);
  // Applied the other way round, the records would leave 1 here.
  EXPECT_EQ(h->chunks_done, 2u);
  // The fault replaces the phase held in the variant, so h points at nothing valid from here on.
  EXPECT_TRUE(has_notice<OpenPatcherLog>(apply(Fault{"disk full"})));
  apply(HealProgress{3, 10, 300, 1000, 3.0});  // dropped after the fault
  EXPECT_TRUE(std::holds_alternative<PhaseFailed>(s.launcher_phase));
  EXPECT_TRUE(log_has(s, "FAULT // disk full"));
}

TEST_F(DirectResults, GameExitRecallsTheWindowAndWakesTheLoop) {
  ClientState& s = state();
  int wakes = 0;
  s.repaint = RepaintHandle([&wakes] { ++wakes; });
  // Code -1 is logged as a crash and 0 as a normal end, yet the crash also leaves the launcher
  // ready.
  EXPECT_TRUE(has_notice<RecallWindow>(apply(GameExited{-1})));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(log_has(s, "CRASH_CAPTURE // EXIT CODE -1"));
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase));
  apply(GameExited{0});
  EXPECT_TRUE(log_has(s, "GAME_SESSION_ENDED // EXIT CODE 0"));
}

TEST_F(DirectResults, ClientCheckAndManifestPhases) {
  ClientState& s = state();
  // The records build on one another in a single state. std::get throws when the phase is a
  // different one, which fails the test as well.
  apply(ClientUpdating{"v0.2.26"});
  EXPECT_EQ(std::get<PhaseUpdatingClient>(s.launcher_phase).version, "v0.2.26");
  apply(ClientCheckDone{});
  EXPECT_TRUE(s.client_check_done);
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  apply(ManifestNotPublished{});
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(s.launcher_phase));
  apply(HealStarted{4, 4096});
  EXPECT_EQ(std::get<PhaseHealing>(s.launcher_phase).bytes_total, 4096u);
  apply(BuildReady{});
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase));
  apply(StatusLine{"PATCH // OK"});
  EXPECT_TRUE(log_has(s, "PATCH // OK"));
}

TEST_F(DirectResults, RecoveredAccountNormalisesPrivacyAndKeepsAnEmptyBio) {
  struct Case {
    const char* privacy;
    PrivacyMode expected;
  };
  // Privacy text is trimmed and compared without regard to case, so "  ANONYMOUS " gives Anon; an
  // unknown word such as "secretive" falls back to Public.
  for (const Case& c : {Case{"  ANONYMOUS ", PrivacyMode::Anon}, Case{"GHOST", PrivacyMode::Ghost},
                        Case{"secretive", PrivacyMode::Public}}) {
    ClientState& s = state();
    // The response below is given no bio, and that must not wipe the stored one. It is set again
    // for each case because the cases share one state.
    s.identity.bio = "stored bio";
    RecoverResponse r;
    r.operator_id = "op-9";
    r.alias = "Wexel";
    r.zvid = "ZVID-C";
    r.session_token = "tok-r";
    r.new_recovery_key = "TALVO-RK-NEW";
    r.privacy_mode = c.privacy;
    const UiNotices notices = apply(AccountRecovered{r});
    EXPECT_EQ(s.identity.privacy_mode, c.expected);
    EXPECT_EQ(s.identity.bio, "stored bio");
    ASSERT_TRUE(s.account.issued_key.has_value());
    EXPECT_EQ(s.account.issued_key->recovery_key, "TALVO-RK-NEW");
    EXPECT_EQ(s.account.issued_key->origin, RecoveryKeyOrigin::Recovered);
    EXPECT_TRUE(s.account.signed_in);
    // The panel opens on the key notice, after the signed-in state's notices.
    ASSERT_FALSE(notices.empty());
    EXPECT_TRUE(std::holds_alternative<OpenKeyNotice>(notices.back()));
    EXPECT_TRUE(has_notice<ClearSecretEntries>(notices));
  }
}

TEST_F(DirectResults, RecoveryKeyOriginNames) {
  EXPECT_EQ(recovery_key_origin_name(RecoveryKeyOrigin::Created), "created");
  EXPECT_EQ(parse_recovery_key_origin("recovered"), RecoveryKeyOrigin::Recovered);
  // Unlike the privacy text, these names are matched with their case: a capital R yields no value.
  EXPECT_FALSE(parse_recovery_key_origin("Recovered").has_value());
}

}  // namespace
}  // namespace talvo::test
