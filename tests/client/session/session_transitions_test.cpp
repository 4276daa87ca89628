// The session transitions and the local operator, headless.
#include "client/session/session_transitions.hpp"

#include "client/chat/chat_deck.hpp"
#include "client/session/settings_actions.hpp"
#include "client/world/vector_world.hpp"
#include "session_fixture.hpp"

namespace talvo::test {
namespace {

// Enters the signed-in state twice on one ClientState and compares what survives. With "OP-abc"
// against "op-ABC" the account counts as the same, so the refusal and the character "c1" stay;
// with "op-other" the flags, the character id and the launcher phase all go back to their
// defaults.
TEST_F(SessionTest, SameOperatorKeepsItsStateAnotherResetsIt) {
  ClientState& s = make_state();
  s.identity.session_token = "tok";
  s.identity.operator_id = "op-ABC";
  s.dm_session.session_operator = "OP-abc";  // the welcomed account; differs only in case
  s.relay.op.session_operator_id = "c1";      // its chosen character
  s.relay.op.refused = true;
  s.characters.slots.push_back(CharacterSlotSummary{"c", 0, "Kes", ClassId::Guardian, 1, "", nullptr});
  UiNotices notices;
  enter_signed_in_state(s, notices);
  EXPECT_TRUE(s.relay.op.refused);
  EXPECT_EQ(s.relay.op.session_operator_id, "c1");
  EXPECT_FALSE(has_notice<ResetCharacterScreen>(notices));

  // The account check weighs dm_session.session_operator against identity.operator_id. The relay's
  // session_operator_id plays no part in it here: it still holds the character id "c1", which
  // matches neither.
  s.dm_session.session_operator = "op-other";
  s.relay.op.camped = true;
  // A phase other than idle, so that the PhaseIdle expected below can only come from the reset.
  s.launcher_phase = PhaseReady{};
  // The transition adds to the caller's list, so it is emptied to make the last check speak for
  // the second call alone.
  notices.clear();
  enter_signed_in_state(s, notices);
  EXPECT_FALSE(s.relay.op.refused);
  EXPECT_FALSE(s.relay.op.camped);
  EXPECT_FALSE(s.relay.op.session_operator_id.has_value());
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  EXPECT_TRUE(has_notice<ResetCharacterScreen>(notices));
}

TEST_F(SessionTest, SignedInStateDropsTheLinkAndMarksTheAccount) {
  ClientState& s = make_state();
  s.identity.session_token = "tok";
  // Each flag starts at the opposite of what is expected after the call; a flag the transition
  // forgot would still be true below.
  s.account.restore_pending = s.account.busy = s.account.offline_chosen = true;
  s.relay.link.connected = true;
  s.relay.link.state_received = true;
  s.relay.link.rtt_ms = 30;
  s.relay.state_applied = true;
  UiNotices notices;
  enter_signed_in_state(s, notices);
  EXPECT_TRUE(s.account.signed_in);
  EXPECT_FALSE(s.account.restore_pending || s.account.busy || s.account.offline_chosen);
  // An rtt_ms of 30 counts as true here, so a round-trip time left over from the old link fails
  // the check just as a leftover flag would.
  EXPECT_FALSE(s.relay.link.connected || s.relay.link.state_received || s.relay.link.rtt_ms);
  EXPECT_FALSE(s.relay.state_applied);
  EXPECT_TRUE(s.characters.busy);  // the list is on its way
}

// A bio of three spaces counts as no bio: without a LoadBioDraft notice the frontend is not told
// to replace what the user is typing. The second call changes only the bio, so the notice it
// brings is due to the text alone.
TEST_F(SessionTest, BlankStoredBioKeepsTheDraft) {
  ClientState& s = make_state();
  s.identity.session_token = "tok";
  s.identity.bio = "   ";
  UiNotices notices;
  enter_signed_in_state(s, notices);
  EXPECT_FALSE(has_notice<LoadBioDraft>(notices));
  s.identity.bio = "dune walker";
  notices.clear();
  enter_signed_in_state(s, notices);
  ASSERT_TRUE(has_notice<LoadBioDraft>(notices));
}

// An empty token stops the transition before it does anything visible: the account is not marked
// and not one notice is queued for the frontend.
TEST_F(SessionTest, NoTokenNoSignedInState) {
  ClientState& s = make_state();
  s.identity.session_token = "";
  UiNotices notices;
  enter_signed_in_state(s, notices);
  EXPECT_FALSE(s.account.signed_in);
  EXPECT_TRUE(notices.empty());
}

// Choosing a character drops the current link and lifts a refusal, so that the next session can
// start for the new choice. From the request, the id "c2" becomes last_welcome_char_id and the
// name "Wexel" becomes session_alias.
TEST_F(SessionTest, CharacterChoiceReleasesTheHeldSession) {
  ClientState& s = make_state();
  int wakes = 0;
  // Counts the repaint requests. The choice changes several fields, yet the count at the end must
  // be exactly one.
  s.repaint = RepaintHandle([&wakes] { ++wakes; });
  s.identity.session_token = "tok";
  s.relay.op.refused = true;
  s.relay.link.connected = true;
  s.relay.state_applied = true;
  apply_character_choice(s, EnterWorldRequest{"c2", "Wexel", ClassId::Conduit, 4});
  EXPECT_FALSE(s.relay.op.refused);
  EXPECT_FALSE(s.relay.link.connected);
  EXPECT_FALSE(s.relay.state_applied);
  EXPECT_EQ(s.relay.op.last_welcome_char_id, "c2");
  EXPECT_EQ(s.relay.op.session_alias, "Wexel");
  EXPECT_EQ(wakes, 1);
}

TEST_F(SessionTest, ChoiceWithoutATokenIsDropped) {
  ClientState& s = make_state();
  // A token of blanks is treated as no token. The call must then leave everything alone: the
  // refusal, which an accepted choice would lift, stays, and "c1" is not recorded.
  s.identity.session_token = "   ";
  s.relay.op.refused = true;
  apply_character_choice(s, EnterWorldRequest{"c1", "Kestrel", ClassId::Guardian, 1});
  EXPECT_TRUE(s.relay.op.refused);
  EXPECT_FALSE(s.relay.op.last_welcome_char_id.has_value());
}

// Going offline clears the relay's session_operator_id but keeps last_welcome_char_id. Sign-out
// differs here, as it clears both.
TEST_F(SessionTest, OfflineSandboxEndsTheSessionButKeepsTheChoice) {
  ClientState& s = make_state();
  s.relay.link.connected = true;
  s.relay.link.state_received = true;
  s.relay.link.rtt_ms = 30;
  s.relay.op.welcomed = true;
  s.relay.op.session_operator_id = "op-1";
  s.relay.op.last_welcome_char_id = "c1";
  enter_offline_sandbox(s);
  EXPECT_TRUE(s.account.offline_chosen);
  EXPECT_FALSE(s.relay.link.connected || s.relay.link.state_received || s.relay.link.rtt_ms);
  EXPECT_FALSE(s.relay.op.welcomed);
  EXPECT_FALSE(s.relay.op.session_operator_id.has_value());
  EXPECT_EQ(s.relay.op.last_welcome_char_id, "c1");  // the choice waits for the next session
  EXPECT_EQ(s.local_display_name, "local_op");
  EXPECT_EQ(s.status_log.lines.back(), "VIEWPORT // OFFLINE SANDBOX ACTIVE (LOCAL SIMULATION)");
}

// [SECTION] The local operator

TEST_F(SessionTest, LocalOperatorIdentity) {
  // The steps build on each other: each adds a source of higher rank while the lower ones stay
  // set. "local_op" gives way to the stored alias, that to the session alias, and Ghost mode
  // overrides both with a name made from an operator id.
  ClientState& s = make_state();
  EXPECT_EQ(local_operator_identity(s), "local_op");
  s.identity.alias = "stored";
  EXPECT_EQ(local_operator_identity(s), "stored");
  s.relay.op.session_alias = "welcomed";
  EXPECT_EQ(local_operator_identity(s), "welcomed");
  s.identity.privacy_mode = PrivacyMode::Ghost;
  s.identity.operator_id = "op-1";
  // Kept as a copy made from "op-1", so that it can be compared once the relay's id "op-2" is in
  // place.
  const std::string ghost = local_operator_identity(s);
  EXPECT_TRUE(ghost.starts_with("GHOST-"));
  s.relay.op.session_operator_id = "op-2";
  EXPECT_NE(local_operator_identity(s), ghost);  // the relay's id wins
  // Signed out the shown name stays local_op, in the world too.
  refresh_local_operator(s);
  // The aliases and Ghost mode are still set, and local_operator_identity has just returned a
  // ghost name. It is refresh_local_operator that looks at the sign-in and falls back to
  // "local_op", with no operator id for the world.
  EXPECT_EQ(s.local_display_name, "local_op");
  EXPECT_EQ(s.world->local_alias, "local_op");
  EXPECT_FALSE(s.world->local_operator_id.has_value());
  s.account.signed_in = true;  // relay mode, before any link is up
  refresh_local_operator(s);
  // Compared with a fresh call and not with the earlier ghost copy, which was made from "op-1" and
  // is out of date by now.
  EXPECT_EQ(s.chat_deck->own_alias, local_operator_identity(s));
  EXPECT_TRUE(s.chat_deck->anonymous);
  // The world learns the relay's id and the shown name.
  EXPECT_EQ(s.world->local_alias, local_operator_identity(s));
  EXPECT_EQ(s.world->local_operator_id, "op-2");
}

// [SECTION] Settings actions

TEST_F(SessionTest, RescanEntersTheSignedInStateAgain) {
  testing::TestRelay relay;
  relay.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({})));
  ClientState& s = make_state();
  // With the start-up check marked as done, the re-scan goes straight to the game build; otherwise
  // it would start that check first and the phase would be PhaseCheckingClient.
  s.client_check_done = true;
  // The two extra slashes must be trimmed before paths are added. If they stayed, the target would
  // not equal "/v1/characters" and the count below would be zero.
  s.relay_base = relay.base_url() + "//";
  s.identity.session_token = "tok";
  s.account.signed_in = true;
  s.relay.link.connected = true;
  UiNotices notices;
  ASSERT_TRUE(rescan_and_apply(s, notices));
  EXPECT_FALSE(s.relay.link.connected);  // the session starts again with the edited address
  EXPECT_TRUE(s.characters.busy);
  EXPECT_TRUE(std::holds_alternative<PhaseScanning>(s.launcher_phase));  // the game build is checked again
  // The character list and the build check run side by side and may end in either order, so the
  // wait covers both.
  ASSERT_TRUE(pump_until([&] { return !s.characters.busy && !launcher_busy(s.launcher_phase); }));
  // The arena ledger (twice), the character list and the manifest, all from
  // the edited address.
  ASSERT_TRUE(pump_until([&] { return relay.http_requests().size() >= 4; }));
  // Leaves out the ledger requests, whose number is not the point here. Of the four awaited, two
  // remain, and the counts of one list and one game request account for both, so nothing was
  // fetched twice.
  const auto reqs = testing::requests_except(relay.http_requests(), testing::kLedgerBoardsPath);
  ASSERT_EQ(reqs.size(), 2u);
  const std::size_t lists = std::ranges::count_if(reqs, [](const auto& r) { return r.target == "/v1/characters"; });
  const std::size_t games = std::ranges::count_if(reqs, [](const auto& r) { return r.target.starts_with("/v1/games/"); });
  EXPECT_EQ(lists, 1u);
  EXPECT_EQ(games, 1u);

  // Signed out it only rebuilds the addresses; busy, it does nothing.
  s.account.signed_in = false;
  // The result tells whether the re-scan was carried out, not whether a request was started:
  // signed out it is true although neither the roster nor the launcher becomes busy.
  EXPECT_TRUE(rescan_and_apply(s, notices));
  EXPECT_FALSE(s.characters.busy);
  EXPECT_FALSE(launcher_busy(s.launcher_phase));
  s.launcher_phase = PhaseGameRunning{};
  // An address with a foreign host serves as a marker. Had the call gone past the busy check, it
  // would have been rebuilt from relay_base, so finding it unchanged shows that the refusal comes
  // before any change.
  s.chunks_url = "https://old/v1/games/morrowgale/chunks";
  EXPECT_FALSE(rescan_and_apply(s, notices));
  EXPECT_EQ(s.chunks_url, "https://old/v1/games/morrowgale/chunks");
}

// Before the start-up check has ended, the re-scan starts it.
TEST_F(SessionTest, RescanBeforeTheClientCheckEndedStartsIt) {
  // Points the check at a file that this test does not create, so it ends without a release to
  // install and the phase returns from PhaseCheckingClient to PhaseIdle.
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = (dir_.path() / "no-release" / "launcher_manifest.signed.json").string();
  ClientState& s = make_state();
  ASSERT_FALSE(s.client_check_done);
  UiNotices notices;
  ASSERT_TRUE(rescan_and_apply(s, notices));
  EXPECT_TRUE(std::holds_alternative<PhaseCheckingClient>(s.launcher_phase));
  ASSERT_TRUE(pump_until([&] { return s.client_check_done; }));
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
}

TEST_F(SessionTest, RescanRebuildsOnlyRelayAddresses) {
  ClientState& s = make_state();
  s.client_check_done = true;  // signed out, nothing to check
  // Only addresses of the relay follow the edited base. chunks_url keeps its path
  // "/v1/games/morrowgale/chunks" and gets the new host without the trailing slashes, while the
  // manifest address on another host stays as the user set it.
  s.relay_base = "https://edited.example//";
  s.manifest_url = "https://cdn.custom/manifest.json";
  s.chunks_url = "https://old/v1/games/morrowgale/chunks";
  UiNotices notices;
  ASSERT_TRUE(rescan_and_apply(s, notices));
  EXPECT_EQ(s.manifest_url, "https://cdn.custom/manifest.json");
  EXPECT_EQ(s.chunks_url, "https://edited.example/v1/games/morrowgale/chunks");
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
}

// A re-scan while a character is in the world keeps the operator's state:
// the relay welcomed this account (its operator id), for a chosen character.
TEST_F(SessionTest, RescanKeepsTheWelcomedOperatorsState) {
  ClientState& s = make_state();
  s.client_check_done = true;
  s.identity.session_token = "tok";
  s.identity.operator_id = "op-A";
  s.account.signed_in = true;
  s.dm_session.session_operator = "op-a";  // the welcome's operator id
  s.relay.op.welcomed = true;
  s.relay.op.session_operator_id = "c2";  // the chosen character
  s.relay.op.last_welcome_char_id = "c2";
  // The manifest is there to be lost: it must outlive the re-scan for "op-A" and be gone after the
  // one for "op-B".
  s.build_manifest = BuildManifest{};
  s.launcher_phase = PhaseReady{};
  UiNotices notices;
  ASSERT_TRUE(rescan_and_apply(s, notices));
  EXPECT_FALSE(has_notice<ResetCharacterScreen>(notices));
  EXPECT_EQ(s.relay.op.last_welcome_char_id, "c2");
  EXPECT_TRUE(s.build_manifest.has_value());

  // Another account's welcome is dropped with its state.
  s.identity.operator_id = "op-B";
  // The first re-scan can leave the launcher busy with its build check, and a busy launcher makes
  // rescan_and_apply return false, so the phase is set back before the second call.
  s.launcher_phase = PhaseReady{};
  notices.clear();
  ASSERT_TRUE(rescan_and_apply(s, notices));
  EXPECT_TRUE(has_notice<ResetCharacterScreen>(notices));
  EXPECT_FALSE(s.relay.op.last_welcome_char_id.has_value());
  EXPECT_FALSE(s.build_manifest.has_value());
}

TEST_F(SessionTest, PrivacyAndBioAreStored) {
  ClientState& s = make_state();
  // Starts from a different mode, so that the Ghost read back from identity.json must have been
  // written by the call.
  s.identity.privacy_mode = PrivacyMode::Anon;
  choose_privacy_mode(s, PrivacyMode::Ghost);
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").privacy_mode, PrivacyMode::Ghost);
  // The bio is cut at 280 characters: of 300, the last 20 are dropped. The returned text and the
  // stored one must agree, so that the caller can show what was really saved.
  const std::string long_bio = std::string(300, 'x');
  EXPECT_EQ(save_operator_bio(s, long_bio), std::string(280, 'x'));
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").bio, std::string(280, 'x'));
  EXPECT_EQ(save_operator_bio(s, "日本語"), "日本語");  // characters, not bytes
}

TEST_F(SessionTest, ChatLimitIsSavedAndThinsTheLog) {
  ClientState& s = make_state();
  // A limit above 1500 lets all the lines in first. Lowering it to 500 must then thin the existing
  // log at once, dropping 1000 lines, without waiting for the next line to arrive.
  choose_chat_history_limit(s, 2000);
  for (int i = 0; i < 1500; ++i) push_sys_line(s.chat_deck, "line " + std::to_string(i), 0.0);
  choose_chat_history_limit(s, 500);
  EXPECT_EQ(s.chat_deck->lines.size(), 500u);
  EXPECT_EQ(load_client_settings(dir_ / "settings.json").chat_history_limit, 500u);
}

}  // namespace
}  // namespace talvo::test
