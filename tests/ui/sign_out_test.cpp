// Sign-out: what it clears, what it keeps, and what it says when the
// identity file cannot be written.
#include "ui/account/sign_out.hpp"

#include "account_fixtures.hpp"
#include "base/file_io.hpp"
#include "client/accounts/stored_identity.hpp"

namespace talvo::test {
namespace {

class SignOutTest : public UiFrameTest {
 protected:
  ClientApp& signed_in_app() {
    env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
    ClientApp& a = make_app();
    a.identity.session_token = "tok";
    a.identity.operator_id = "op-1";
    a.identity.zvid = "ZVID-1";
    a.identity.alias = "Kestrel";
    a.identity.root_signing_key_hex = "rk";
    a.identity.bio = "bio";
    a.auth_panel.signed_in = true;
    a.auth_panel.offline_chosen = true;
    a.zvid_revealed = true;
    a.relay_connected = true;
    a.relay_welcomed = true;
    a.relay_refused = true;
    a.relay_rtt_ms = 40;
    a.welcome_char_id = "c1";
    a.launcher_phase = PhaseReady{};
    a.auth_panel.recovery_key_notice = RecoveryKeyRecord{};
    for (std::string* s : {&a.auth_panel.auth_sign_in_password, &a.auth_panel.auth_create_password,
                           &a.auth_panel.auth_create_confirm, &a.auth_panel.auth_recover_key,
                           &a.auth_panel.auth_recover_password, &a.auth_panel.auth_recover_confirm})
      *s = "secret";
    a.auth_panel.auth_sign_in_alias = "Kestrel";
    a.auth_panel.auth_recover_id = "ZVID-1";
    a.char_select.slots.push_back(CharacterSlotSummary{"c1", 0, "Kes", ClassId::Guardian, 1, "", nullptr});
    a.char_select.alias_input = "x";
    a.char_select.confirm_input = "y";
    a.char_select.selected = 2;
    a.char_select.create_open = a.char_select.confirm_open = a.char_select.busy = true;
    a.char_select.error_text = "e";
    a.char_select.status_text = "s";
    a.char_select.preview_angle = 1.5f;
    a.char_select.create_class = 1;
    return a;
  }
};

TEST_F(SignOutTest, ClearsTheSessionAndKeepsTheAccount) {
  ClientApp& a = signed_in_app();
  sign_out(a);
  EXPECT_FALSE(a.identity.session_token.has_value());
  EXPECT_FALSE(a.auth_panel.signed_in);
  EXPECT_FALSE(a.auth_panel.offline_chosen);
  EXPECT_FALSE(a.zvid_revealed);
  EXPECT_FALSE(a.relay_connected || a.relay_welcomed || a.relay_refused);
  EXPECT_FALSE(a.relay_rtt_ms.has_value());
  EXPECT_FALSE(a.welcome_char_id.has_value());
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(a.launcher_phase));
  EXPECT_FALSE(a.auth_panel.recovery_key_notice.has_value());
  for (const std::string* s : {&a.auth_panel.auth_sign_in_password, &a.auth_panel.auth_create_password,
                               &a.auth_panel.auth_create_confirm, &a.auth_panel.auth_recover_key,
                               &a.auth_panel.auth_recover_password, &a.auth_panel.auth_recover_confirm})
    EXPECT_TRUE(s->empty());
  EXPECT_EQ(a.auth_panel.auth_sign_in_alias, "Kestrel");
  EXPECT_EQ(a.auth_panel.auth_recover_id, "ZVID-1");
  const CharacterSelectState& cs = a.char_select;
  EXPECT_TRUE(cs.slots.empty() && cs.alias_input.empty() && cs.confirm_input.empty());
  EXPECT_EQ(cs.selected, 0u);
  EXPECT_FALSE(cs.create_open || cs.confirm_open || cs.busy || cs.error_text || cs.status_text);
  EXPECT_EQ(cs.preview_angle, 1.5f);
  EXPECT_EQ(cs.create_class, 1);
  EXPECT_EQ(a.status_log.back(), "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED");

  // identity.json: the token written as null, everything else kept.
  const std::string text = read_file_bytes(dir_ / "identity.json").value();
  EXPECT_NE(text.find("\"session_token\": null"), std::string::npos);
  const StoredIdentity stored = load_stored_identity(dir_ / "identity.json");
  EXPECT_EQ(stored.zvid, "ZVID-1");
  EXPECT_EQ(stored.alias, "Kestrel");
  EXPECT_EQ(stored.root_signing_key_hex, "rk");
  EXPECT_EQ(stored.bio, "bio");
  EXPECT_EQ(stored.device_pubkey_hex, a.identity.device_pubkey_hex);
}

TEST_F(SignOutTest, KeepsARunningClientUpdate) {
  ClientApp& a = signed_in_app();
  a.launcher_phase = PhaseUpdatingClient{"0.2.26"};
  sign_out(a);
  EXPECT_TRUE(std::holds_alternative<PhaseUpdatingClient>(a.launcher_phase));
}

TEST_F(SignOutTest, AFailedWriteSaysTheTokenIsStillOnDisk) {
  ClientApp& a = signed_in_app();
  // identity.json replaced by a folder that is not empty: the rename fails.
  std::filesystem::remove(dir_ / "identity.json");
  std::filesystem::create_directories(dir_ / "identity.json" / "keep");
  sign_out(a);
  EXPECT_FALSE(a.identity.session_token.has_value());  // gone from memory either way
  EXPECT_FALSE(a.auth_panel.signed_in);
  EXPECT_TRUE(a.status_log.back().starts_with("TALVO_AUTH // SIGNED OUT — SESSION TOKEN COULD NOT BE CLEARED FROM DISK ("))
      << a.status_log.back();
  EXPECT_EQ(a.status_log.back().find("tok"), std::string::npos);
}

TEST_F(SignOutTest, TheSettingsButtonSignsOut) {
  ClientApp& a = signed_in_app();
  a.screen_tab = ScreenTab::Settings;
  a.auth_panel.recovery_key_notice.reset();  // the notice would cover the page
  click(" SIGN OUT ");
  EXPECT_FALSE(a.auth_panel.signed_in);
  EXPECT_EQ(a.status_log.back(), "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED");
}

}  // namespace
}  // namespace talvo::test
