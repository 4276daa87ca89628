// Sign-out: what it clears, what it keeps, and what it says when the
// identity file cannot be written.
#include "base/file_io.hpp"
#include "client/session/account_actions.hpp"
#include "session_fixture.hpp"

namespace talvo::test {
namespace {

// Supplies a signed-in state in which each field that the tests expect to be cleared holds a value
// first. A new field that sign_out must clear should be filled here too, or its check would pass
// without proving anything.
class SignOutTest : public SessionTest {
 protected:
  ClientState& signed_in_state() {
    ClientState& s = make_state();
    s.identity.session_token = "tok";
    s.identity.operator_id = "op-1";
    s.identity.zvid = "ZVID-1";
    s.identity.alias = "Kestrel";
    s.identity.root_signing_key_hex = "rk";
    s.identity.bio = "bio";
    s.account.signed_in = true;
    s.account.offline_chosen = true;
    s.relay.link.connected = true;
    s.relay.link.state_received = true;
    s.relay.link.world_synced = true;
    s.relay.link.rtt_ms = 40;
    s.relay.op.welcomed = true;
    s.relay.op.refused = true;
    s.relay.op.camped = true;
    s.relay.op.last_welcome_char_id = "c1";
    s.relay.op.session_operator_id = "op-1";
    s.relay.op.session_alias = "Kes";
    s.relay.state_applied = true;
    // Sign-out turns this phase into PhaseIdle. The client update test replaces it, because that
    // phase must survive.
    s.launcher_phase = PhaseReady{};
    s.account.issued_key = IssuedRecoveryKey{"ZVID-1", "Kestrel", "TALVO-RK-1", RecoveryKeyOrigin::Created};
    s.characters.slots.push_back(CharacterSlotSummary{"c1", 0, "Kes", ClassId::Guardian, 1, "", nullptr});
    s.characters.busy = true;
    s.characters.error_text = "e";
    s.characters.status_text = "s";
    return s;
  }
};

// Follows sign-out through memory, the notices for the frontend and the file on disk. Only the
// token leaves the identity; the ZVID, alias, signing key and bio stay, so the account can be used
// again.
TEST_F(SignOutTest, ClearsTheSessionAndKeepsTheAccount) {
  ClientState& s = signed_in_state();
  const UiNotices notices = sign_out(s);
  EXPECT_FALSE(s.identity.session_token.has_value());
  EXPECT_FALSE(s.account.signed_in);
  EXPECT_FALSE(s.account.offline_chosen);
  EXPECT_FALSE(s.account.issued_key.has_value());
  // Every relay record, whatever subset another transition touches.
  const RelaySessionState& r = s.relay;
  EXPECT_FALSE(r.link.connected || r.link.state_received || r.link.world_synced || r.link.rtt_ms);
  EXPECT_FALSE(r.op.welcomed || r.op.refused || r.op.camped || r.state_applied);
  EXPECT_FALSE(r.op.last_welcome_char_id || r.op.session_operator_id || r.op.session_alias);
  EXPECT_EQ(s.local_display_name, "local_op");
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  const CharacterRoster& cs = s.characters;
  EXPECT_TRUE(cs.slots.empty());
  EXPECT_FALSE(cs.busy || cs.error_text || cs.status_text);
  // The frontend empties the secret fields, masks the ZVID and resets the screen.
  EXPECT_TRUE(has_notice<ClearSecretEntries>(notices));
  EXPECT_TRUE(has_notice<HideZvid>(notices));
  EXPECT_TRUE(has_notice<ResetCharacterScreen>(notices));
  EXPECT_EQ(s.status_log.lines.back(), "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED");

  // identity.json: the token written as null, everything else kept.
  const std::string text = read_file_bytes(dir_ / "identity.json").value();
  // Searches the raw text, because an explicit null is wanted and not just a token that loads as
  // empty. The space after the colon is part of the match, so a change in the JSON layout would
  // break this check.
  EXPECT_NE(text.find("\"session_token\": null"), std::string::npos);
  const StoredIdentity stored = load_stored_identity(dir_ / "identity.json");
  EXPECT_EQ(stored.zvid, "ZVID-1");
  EXPECT_EQ(stored.alias, "Kestrel");
  EXPECT_EQ(stored.root_signing_key_hex, "rk");
  EXPECT_EQ(stored.bio, "bio");
  // signed_in_state sets no device key, so the stored one is compared with the one in memory and
  // not with a fixed text.
  EXPECT_EQ(stored.device_pubkey_hex, s.identity.device_pubkey_hex);
}

TEST_F(SignOutTest, KeepsARunningClientUpdate) {
  ClientState& s = signed_in_state();
  // A client update does not belong to the session, so sign_out leaves this phase alone although
  // it resets PhaseReady to idle.
  s.launcher_phase = PhaseUpdatingClient{"0.2.26"};
  sign_out(s);
  EXPECT_TRUE(std::holds_alternative<PhaseUpdatingClient>(s.launcher_phase));
}

TEST_F(SignOutTest, AFailedWriteSaysTheTokenIsStillOnDisk) {
  ClientState& s = signed_in_state();
  // identity.json replaced by a folder that is not empty: the rename fails.
  std::filesystem::remove(dir_ / "identity.json");
  // The regular file has to be removed first, since create_directories cannot make a folder where
  // a file stands. One call makes both levels.
  std::filesystem::create_directories(dir_ / "identity.json" / "keep");
  sign_out(s);
  EXPECT_FALSE(s.identity.session_token.has_value());  // gone from memory either way
  EXPECT_FALSE(s.account.signed_in);
  // Only the part up to the bracket is fixed; the reason for the failure follows it.
  EXPECT_TRUE(s.status_log.lines.back().starts_with("TALVO_AUTH // SIGNED OUT — SESSION TOKEN COULD NOT BE CLEARED FROM DISK ("))
      << s.status_log.lines.back();
  // The token's value must not reach the log. The search is case-sensitive, so the word "TOKEN" in
  // the message does not match "tok".
  EXPECT_EQ(s.status_log.lines.back().find("tok"), std::string::npos);
}

// [SECTION] The issued recovery key

TEST(RecoveryKeyFile, NameAndText) {
  // Letters, digits, "-" and "_" are kept, while "@", the blank and the non-ASCII "é" are dropped:
  // "@wéx el-01_" gives "wxel-01_". If nothing is left, as with "@@@", the name falls back to
  // "operator".
  EXPECT_EQ(recovery_key_file_name("@wéx el-01_"), "orlem-recovery-key-wxel-01_.txt");
  EXPECT_EQ(recovery_key_file_name("@@@"), "orlem-recovery-key-operator.txt");
  const std::string text =
      recovery_key_file_text(IssuedRecoveryKey{"ZVID-A", " @@wexel ", "TALVO-RK-1", RecoveryKeyOrigin::Created});
  // In the text the alias loses its outer blanks and leading "@" signs, so " @@wexel " is written
  // as "wexel".
  EXPECT_NE(text.find("ALIAS:        wexel\n"), std::string::npos);
  EXPECT_NE(text.find("RECOVERY KEY: TALVO-RK-1\n"), std::string::npos);
}

TEST_F(SessionTest, KeyFileGoesToTheDataFolderWithoutAHome) {
  const IssuedRecoveryKey key{"Z", "wexel", "K", RecoveryKeyOrigin::Created};
  // Answers every lookup with nothing, so no home folder can be found whatever the machine running
  // the test has set, and the data folder passed in is used.
  EnvLookup none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  Result<std::filesystem::path> saved = save_recovery_key_file(key, dir_ / "data", none);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, dir_ / "data" / "orlem-recovery-key-wexel.txt");
  EXPECT_EQ(read_file_bytes(*saved).value(), recovery_key_file_text(key));
  // The file holds a secret, so the mode must be exactly 0600: the comparison fails on any right
  // for group or others, and on an execute bit.
  EXPECT_EQ(std::filesystem::status(*saved).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A folder with something in it stands where the file should go, so the write cannot replace it;
  // the failure comes back as an empty Result.
  std::filesystem::create_directories(dir_ / "blocked" / "orlem-recovery-key-wexel.txt" / "x");
  EXPECT_FALSE(save_recovery_key_file(key, dir_ / "blocked", none).has_value());
}

TEST_F(SessionTest, DismissingTheKeyDropsIt) {
  ClientState& s = make_state();
  // The other tests use a Created key; this one is Recovered, and dismissing must drop it from
  // memory all the same.
  s.account.issued_key = IssuedRecoveryKey{"Z", "w", "TALVO-RK-1", RecoveryKeyOrigin::Recovered};
  dismiss_issued_key(s);
  EXPECT_FALSE(s.account.issued_key.has_value());
}

}  // namespace
}  // namespace talvo::test
