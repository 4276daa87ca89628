// The frontend's side of the client's notices: what each does to the
// window and widget state, through real frames where the frame update is
// the one applying them.
#include "account_fixtures.hpp"
#include "client/session/account_actions.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// These tests check how window and widget state follows the client's notices. Sign-in, game exit
// and fault run through real frames, so the frame update raises and applies the notices itself;
// the others pass a list straight to apply_ui_notices. Client data such as characters.slots is
// held apart from the view state in char_select and auth_panel. The slots must therefore be
// changed before the notice is applied, because the notice is resolved against the list as it then
// stands.
class NoticesTest : public RelayFrameTest {};

TEST_F(NoticesTest, SignInEmptiesThePasswordFieldAndClosesThePanel) {
  relay_.reply("POST", "/v1/auth/login", RelayReply::json(200, login_json("op-1", "Kestrel", "tok-1")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({slot_json("c1", 0, "Kes")})));
  ClientApp& app = make_relay_app();
  // The alias is filled in as well because sign-in must keep it while emptying the password.
  app.auth_panel.auth_sign_in_alias = "Kestrel";
  app.auth_panel.auth_sign_in_password = "hunter22";
  app.auth_panel.account_panel_open = true;
  app.zvid_revealed = true;
  start_sign_in(app, "Kestrel", "hunter22");
  ASSERT_TRUE(pump_until([&] { return app.characters.slots.size() == 1; }));
  EXPECT_TRUE(app.account.signed_in);
  EXPECT_TRUE(app.auth_panel.auth_sign_in_password.empty());
  EXPECT_EQ(app.auth_panel.auth_sign_in_alias, "Kestrel");
  EXPECT_FALSE(app.auth_panel.account_panel_open);
  EXPECT_FALSE(app.zvid_revealed);
}

TEST_F(NoticesTest, GameExitRecallsTheWindowInThreeFrames) {
  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientApp& a = make_app();
  a.task_result_tx.send(GameExited{-1});
  int recalls = 0;
  // The recall is repeated over three frames and then stops; the three further frames show that it
  // does.
  for (int i = 0; i < 6; ++i) recalls += frame().commands.recall ? 1 : 0;
  EXPECT_EQ(recalls, 3);
}

TEST_F(NoticesTest, FaultOpensThePatcherLog) {
  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientApp& a = make_app();
  a.task_result_tx.send(Fault{"disk full"});
  frame();
  EXPECT_TRUE(a.patcher_log_open);
}

TEST_F(NoticesTest, CharacterNoticesMoveTheSelectionAndForms) {
  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientApp& a = make_app();
  FrameIo io;
  CharacterSelectState& view = a.char_select;
  a.characters.slots = {CharacterSlotSummary{"y", 1, "Yor", ClassId::Guardian, 1, "", nullptr},
                        CharacterSlotSummary{"x", 2, "Xan", ClassId::Conduit, 1, "", nullptr}};
  view.selected = 5;
  // The notice carries no list, so the selection of 5 is checked against the two slots set above
  // and falls back to 0.
  apply_ui_notices(a, io, {CharacterSlotsChanged{}});
  EXPECT_EQ(view.selected, 0u);
  view.create_open = true;
  view.alias_input = "Xan";
  // The new character is found by alias: Xan sits at index 1, after Yor.
  apply_ui_notices(a, io, {SelectCreatedCharacter{"Xan"}});
  EXPECT_EQ(view.selected, 1u);
  EXPECT_FALSE(view.create_open);
  EXPECT_TRUE(view.alias_input.empty());
  view.confirm_open = true;
  view.confirm_input = "Xan";
  // Removes Xan, the selected slot, so index 1 is no longer valid when the notices below arrive.
  a.characters.slots.pop_back();
  // Three notices go in one call. The offer to create a character has no effect here because Yor
  // is still in the list.
  apply_ui_notices(a, io, {CloseDeleteConfirm{}, CharacterSlotsChanged{}, OfferCharacterCreation{}});
  EXPECT_FALSE(view.confirm_open);
  EXPECT_TRUE(view.confirm_input.empty());
  EXPECT_EQ(view.selected, 0u);
  EXPECT_FALSE(view.create_open);
  a.characters.slots.clear();
  apply_ui_notices(a, io, {CharacterSlotsChanged{}});
  EXPECT_FALSE(view.create_open);  // a choice is required: no form
  apply_ui_notices(a, io, {OfferCharacterCreation{}});
  EXPECT_TRUE(view.create_open);  // the last one gone: the form opens
}

TEST_F(NoticesTest, KeyNoticeOpensFreshAndBioDraftLoads) {
  env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
  ClientApp& a = make_app();
  FrameIo io;
  // Leftovers from an earlier notice: if they stayed set, a new key would appear already revealed
  // and already confirmed as saved.
  a.auth_panel.key_view.saved_confirmed = true;
  a.auth_panel.key_view.reveal_key = true;
  apply_ui_notices(a, io, {OpenKeyNotice{}, LoadBioDraft{"dune walker"}});
  EXPECT_TRUE(a.auth_panel.account_panel_open);
  EXPECT_FALSE(a.auth_panel.key_view.saved_confirmed || a.auth_panel.key_view.reveal_key);
  EXPECT_EQ(a.bio_draft, "dune walker");
}

}  // namespace
}  // namespace talvo::test
