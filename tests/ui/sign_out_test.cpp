// Sign-out from the settings page: the frontend's fields it clears and keeps.
#include "account_fixtures.hpp"

namespace talvo::test {
namespace {

// Builds a client full of signed-in state, clicks the sign-out button and compares the fields
// afterwards. signed_in_app() gives the fields that should be reset a non-empty, non-zero or true
// value first, so one that sign-out skips fails its check.
class SignOutTest : public UiFrameTest {
 protected:
  ClientApp& signed_in_app() {
    // Set before make_app() so the address is in the environment from the client's construction
    // on.
    env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
    ClientApp& a = make_app();
    a.identity.session_token = "tok";
    a.identity.zvid = "ZVID-1";
    a.account.signed_in = true;
    a.zvid_revealed = true;
    for (std::string* s : {&a.auth_panel.auth_sign_in_password, &a.auth_panel.auth_create_password,
                           &a.auth_panel.auth_create_confirm, &a.auth_panel.auth_recover_key,
                           &a.auth_panel.auth_recover_password, &a.auth_panel.auth_recover_confirm})
      *s = "secret";
    a.auth_panel.auth_sign_in_alias = "Kestrel";
    a.auth_panel.auth_recover_id = "ZVID-1";
    a.characters.slots.push_back(CharacterSlotSummary{"c1", 0, "Kes", ClassId::Guardian, 1, "", nullptr});
    a.char_select.alias_input = "x";
    a.char_select.confirm_input = "y";
    // Past the single slot added above; it only has to differ from the 0 expected after sign-out.
    a.char_select.selected = 2;
    a.char_select.create_open = a.char_select.confirm_open = true;
    // The angle and the class below are expected to survive, so the test compares against these
    // same values.
    a.char_select.preview_angle = 1.5f;
    a.char_select.create_class = ClassId::Conduit;
    // The button is found by its label, so its page has to be the open one.
    a.screen_tab = ScreenTab::Settings;
    return a;
  }
};

TEST_F(SignOutTest, TheSettingsButtonSignsOutAndClearsTheFields) {
  ClientApp& a = signed_in_app();
  click(" SIGN OUT ");
  EXPECT_FALSE(a.account.signed_in);
  EXPECT_EQ(a.status_log.lines.back(), "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED");
  EXPECT_FALSE(a.zvid_revealed);
  for (const std::string* s : {&a.auth_panel.auth_sign_in_password, &a.auth_panel.auth_create_password,
                               &a.auth_panel.auth_create_confirm, &a.auth_panel.auth_recover_key,
                               &a.auth_panel.auth_recover_password, &a.auth_panel.auth_recover_confirm})
    EXPECT_TRUE(s->empty());
  // The alias and the recovery id stay, though the passwords and the key in the same panel go.
  EXPECT_EQ(a.auth_panel.auth_sign_in_alias, "Kestrel");
  EXPECT_EQ(a.auth_panel.auth_recover_id, "ZVID-1");
  const CharacterSelectState& cs = a.char_select;
  EXPECT_TRUE(a.characters.slots.empty() && cs.alias_input.empty() && cs.confirm_input.empty());
  EXPECT_EQ(cs.selected, 0u);
  EXPECT_FALSE(cs.create_open || cs.confirm_open);
  // Exact equality is fine here: 1.5 has an exact float form and should come through untouched.
  EXPECT_EQ(cs.preview_angle, 1.5f);
  EXPECT_EQ(cs.create_class, ClassId::Conduit);
}

}  // namespace
}  // namespace talvo::test
