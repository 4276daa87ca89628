// The account panel through real frames, with the test relay answering the
// account requests.
#include "ui/account/auth_panel.hpp"

#include "client/session/account_actions.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_transitions.hpp"

#include <sys/stat.h>

#include <imgui_internal.h>

#include <fstream>
#include <sstream>

#include "account_fixtures.hpp"
#include "ui/shell/window_host.hpp"
#include "proto/tell_keys.hpp"
#include "client/accounts/stored_identity.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// Folds both outcomes of a form into one string, so a table row can expect either an error text or
// "<ok>".
std::string error_of(const FormOutcome& o) {
  const std::string* e = std::get_if<std::string>(&o);
  return e ? *e : std::string("<ok>");
}

TEST(AccountForms, CreateAccountValidation) {
  struct Case {
    const char* alias;
    std::string password;
    std::string confirm;
    const char* error;
  };
  // Exactly at the minimum of eight when counted in characters. The upper limit is counted in
  // bytes, which the 257-byte row below passes by one.
  const std::string eight_two_byte = "ééééééé\xC3\xA9";  // 8 characters, 16 bytes
  // Aliases are judged after trimming: " ab " is four characters raw but two once trimmed, so it
  // is too short, and the 21 letters up to "u" are one too many. "äöü" has an acceptable length
  // and fails on its characters instead.
  const Case cases[] = {
      {"  @@wexel_01 ", "password1", "password1", "<ok>"},
      {" ab ", "password1", "password1", "ALIAS must be 3-20 characters."},
      {"wex-el", "password1", "password1", "ALIAS may only contain ASCII letters, digits, and '_'."},
      {"abcdefghijklmnopqrstu", "password1", "password1", "ALIAS must be 3-20 characters."},
      {"äöü", "password1", "password1", "ALIAS may only contain ASCII letters, digits, and '_'."},
      {"wexel", "short", "short", "Password must be at least 8 characters."},
      {"wexel", eight_two_byte, eight_two_byte, "<ok>"},
      {"wexel", std::string(257, 'a'), std::string(257, 'a'), "Password must not exceed 256 bytes."},
      {"wexel", "password1", "password2", "Passwords do not match."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(validate_create_account(c.alias, c.password, c.confirm)), c.error) << c.alias;
  // The table shows only that this alias is accepted; here the action must also carry it without
  // its spaces and leading @ signs.
  auto ok = validate_create_account("  @@wexel_01 ", "password1", "password1");
  EXPECT_EQ(std::get<PanelRegister>(std::get<AccountPanelAction>(ok)).alias, "wexel_01");
}

TEST(AccountForms, SignInAndRecoverValidation) {
  // An alias made only of spaces counts as empty, because it is trimmed before the check.
  EXPECT_EQ(error_of(validate_sign_in("   ", "pw")), "Enter your ALIAS or ZVID and password.");
  EXPECT_EQ(error_of(validate_sign_in("wexel", "")), "Enter your ALIAS or ZVID and password.");
  auto blank_password = validate_sign_in(" wexel ", "   ");  // passwords are never trimmed
  EXPECT_EQ(std::get<PanelSignIn>(std::get<AccountPanelAction>(blank_password)).alias_or_zvid, "wexel");

  EXPECT_EQ(error_of(validate_recover("id", "   ", "password1", "password1")), "Enter ZVID / ALIAS and RECOVERY KEY.");
  EXPECT_EQ(error_of(validate_recover("id", "key", "short", "short")), "New password must be at least 8 characters.");
  // "password" has eight characters and passes the length rule, which leaves the mismatch as the
  // only possible error.
  EXPECT_EQ(error_of(validate_recover("id", "key", "password1", "password")), "Passwords do not match.");
  // A 400-byte password is accepted here, so the 256-byte limit of account creation does not apply
  // to recovery. The id and the key are both trimmed.
  auto ok = validate_recover(" id ", " TALVO-RK-1 ", std::string(400, 'x'), std::string(400, 'x'));
  const auto& r = std::get<PanelRecover>(std::get<AccountPanelAction>(ok));
  EXPECT_EQ(r.zvid_or_alias, "id");
  EXPECT_EQ(r.recovery_key, "TALVO-RK-1");
}

TEST(AccountForms, PanelWidth) {
  // The width is clamped to 320..492. Between those limits it leaves 28 for margins: 400 gives
  // 372, while 300 would give 272 and is raised to 320.
  EXPECT_EQ(account_panel_width(300), 320);
  EXPECT_EQ(account_panel_width(2000), 492);
  EXPECT_EQ(account_panel_width(400), 372);
}

// Drives the panel one frame at a time against the scripted relay. Tests set the relay's replies
// before the action that sends the request, then use pump_until to run frames until the answer has
// changed the app's state.
class AuthPanelTest : public RelayFrameTest {
 protected:
  // Draws one frame before returning, so find and click already have the panel's widgets to work
  // with.
  ClientApp& viewport_app() {
    ClientApp& app = make_relay_app();
    app.screen_tab = ScreenTab::Viewport;
    frame();
    return app;
  }
  // Holds Enter for one frame and releases it in the next. ImGui reports a fresh press on the
  // change from up to down, so without the release a second call would look like a key still held.
  void press_enter() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeysDown[13] = true;
    frame();
    io.KeysDown[13] = false;
    frame();
  }
  // Matches a whole log line, not a part of one.
  bool logged(std::string_view line) const {
    for (const std::string& l : app_->status_log.lines)
      if (l == line) return true;
    return false;
  }
};

// A session restored at start-up never needed the panel; in the world the
// relay refuses the token (401 on the reconnect). The frame that learns it
// asks for the next one at once, and that frame, with no input, shows the
// panel and why it is there.
TEST_F(AuthPanelTest, ARejectedTokenAfterARestoredSessionShowsThePanelInTheNextFrame) {
  // The identity must be on disk before make_relay_app, since the app restores its session from
  // that file at start-up.
  StoredIdentity id;
  id.zvid = "ZVID-7K4M-9P2X";
  id.session_token = "tok-A";
  id.operator_id = "op-A";
  ASSERT_TRUE(save_stored_identity_at(id, dir_ / "identity.json"));
  relay_.reply("GET", "/v1/auth/me", RelayReply::json(200, login_json("op-A", "quorra", "tok-A")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({slot_json("c1", 0, "Wexel", "conduit", 4)})));
  ClientApp& app = make_relay_app();
  app.screen_tab = ScreenTab::Viewport;
  // Waiting for the character list as well keeps its request from still running when the world is
  // entered.
  ASSERT_TRUE(pump_until([&] { return app.account.signed_in && !app.characters.busy; }));
  EXPECT_EQ(ImGui::FindWindowByName("##quorvalen_auth_panel"), nullptr);  // never drawn so far
  apply_character_choice(app, EnterWorldRequest{"c1", "Wexel", ClassId::Conduit, 4});
  ASSERT_TRUE(pump_until([&] { return app.relay.link.connected; }));
  // Connections are indexed from zero in the order they were made, so the newest one is the count
  // minus one.
  const std::size_t conn = relay_.ws_connection_count() - 1;
  relay_.ws_send_text(
      conn,
      R"({"type":"welcome","operator_id":"op-A","char_id":"c1","zvid":"ZVID-7K4M-9P2X","alias":"Wexel",)"
      R"("server_unix_ms":1700000000000,"online_count":3,"pos_x":12.5,"pos_z":-30,"yaw":1,)"
      R"("oasis_state":{"level":4,"xp":0,"fishing_skill":1,"vepp_balance":0,"coin_cp":0,"class_id":"conduit",)"
      R"("equipped_json":{"items":[]},"bags_json":[],"last_x":10.0,"last_z":-20.0},"recent_chat":[],"hmg_top":[]})");
  ASSERT_TRUE(pump_until([&] { return app.relay.link.state_received; }));
  ASSERT_FALSE(account_overlay_visible(app));

  // The refusal is set up before the drop. In the other order the reconnect could be accepted with
  // the old token and the session would never end.
  relay_.ws_settings({.reject_token = "tok-A"});
  relay_.ws_drop(conn);
  FrameIo rejected;
  // rejected receives the output of the pumped frames, so after the wait it holds that of the
  // frame in which the session ended.
  ASSERT_TRUE(pump_until([&] { return !app.account.signed_in; }, &rejected));
  ASSERT_TRUE(account_overlay_visible(app));
  ASSERT_TRUE(rejected.repaint_after.has_value()) << "nothing asks for the frame that shows the panel";
  // A delay of zero asks for the next frame immediately. Without it the panel would stay unseen
  // until some input caused a repaint.
  EXPECT_EQ(*rejected.repaint_after, 0.0);
  frame();
  const ImGuiWindow* panel = ImGui::FindWindowByName("##quorvalen_auth_panel");
  ASSERT_NE(panel, nullptr);
  // ImGui keeps a window's record after it was first drawn and can hide a window while measuring
  // it, so finding it by name doesn't prove it is on screen.
  EXPECT_TRUE(panel->WasActive && !panel->Hidden);
  EXPECT_GT(panel->Size.y, 100.0f);
  EXPECT_TRUE(find("##quorvalen_auth_signin_alias").has_value());
  ASSERT_TRUE(find("quorvalen_auth_error").has_value());
  EXPECT_EQ(app.account.error, std::string(kSessionExpiredLine));
  // The reason stands inside the panel.
  const ProbedWidget reason = *find("quorvalen_auth_error");
  EXPECT_GE(reason.min.y, panel->Pos.y);
  EXPECT_LE(reason.max.y, panel->Pos.y + panel->Size.y);
}

TEST_F(AuthPanelTest, ShownOverTheViewportWithoutASession) {
  // The overlay has two separate causes: a Viewport tab without a session, and the
  // account_panel_open flag. Only the flagged panel can be closed, and its close button clears the
  // flag.
  ClientApp& app = viewport_app();
  EXPECT_TRUE(account_overlay_visible(app));
  EXPECT_TRUE(find("##quorvalen_auth_signin_alias").has_value());
  EXPECT_FALSE(find("quorvalen_auth_close").has_value());  // no close button over the viewport
  // Leaving the viewport removes the first cause while the flag is still unset, so the panel
  // disappears.
  app.screen_tab = ScreenTab::Library;
  frame();
  EXPECT_FALSE(find("##quorvalen_auth_signin_alias").has_value());
  app.auth_panel.account_panel_open = true;  // the side panel's sign-in button
  frame();
  frame();
  EXPECT_TRUE(find("##quorvalen_auth_signin_alias").has_value());
  click("quorvalen_auth_close");
  EXPECT_FALSE(app.auth_panel.account_panel_open);
}

TEST_F(AuthPanelTest, EmptySignInShowsTheErrorAndSendsNothing) {
  ClientApp& app = viewport_app();
  click("quorvalen_auth_submit");
  EXPECT_EQ(app.account.error, "Enter your ALIAS or ZVID and password.");
  // The form is checked before any request starts, so busy must not be set even briefly.
  EXPECT_FALSE(app.account.busy);
  click(" CREATE ACCOUNT ");  // switching tabs clears the error line
  EXPECT_EQ(app.auth_panel.auth_mode, AccountPanelMode::CreateAccount);
  EXPECT_FALSE(app.account.error.has_value());
  // Leaderboard requests are filtered out because they don't come from the form.
  EXPECT_TRUE(testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath).empty());
}

TEST_F(AuthPanelTest, EnterSubmitsOnceAndTheBodyIsExact) {
  RelayReply slow = RelayReply::json(200, login_json("op-1", "Kestrel", "tok-1"));
  // The delay keeps the login in flight while the test tries a second Enter and a tab click, both
  // of which must find the panel busy.
  slow.delay = std::chrono::milliseconds(300);
  relay_.reply("POST", "/v1/auth/login", slow);
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({})));
  ClientApp& app = viewport_app();
  app.identity.root_pubkey_hex = "ab";  // never sent at sign-in
  app.auth_panel.auth_sign_in_alias = "  Kestrel ";
  app.auth_panel.auth_sign_in_password = "pa\"ss\\";
  press_enter();
  EXPECT_TRUE(app.account.busy);
  // If this press got through, the login count at the end would be 2.
  press_enter();  // ignored while busy
  frame();
  EXPECT_TRUE(find("quorvalen_auth_submit").has_value());
  click(" RECOVER ");  // tabs do nothing while busy
  EXPECT_EQ(app.auth_panel.auth_mode, AccountPanelMode::SignIn);
  ASSERT_TRUE(pump_until([&] { return app.account.signed_in; }));
  EXPECT_FALSE(account_overlay_visible(app));
  EXPECT_EQ(app.auth_panel.auth_sign_in_alias, "  Kestrel ");  // the alias field keeps its text
  // Success clears the password, whereas a failed sign-in keeps it for another try.
  EXPECT_TRUE(app.auth_panel.auth_sign_in_password.empty());
  const auto reqs = testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath);
  ASSERT_GE(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/v1/auth/login");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // The whole body is compared as text, so field order counts too. root_pubkey_hex must be null
  // although the identity holds "ab".
  EXPECT_EQ(reqs[0].body, fmt::format(R"({{"alias_or_zvid":"Kestrel","password":"pa\"ss\\","device_pubkey_hex":"{}",)"
                                      R"("root_pubkey_hex":null,"client_kind":"desktop","platform_label":"{}"}})",
                                      app.identity.device_pubkey_hex, app.platform_label));
  // Logins are counted by target because the list may also hold the character request that follows
  // a successful sign-in.
  std::size_t logins = 0;
  for (const auto& r : reqs) logins += r.target == "/v1/auth/login" ? 1 : 0;
  EXPECT_EQ(logins, 1u);
}

TEST_F(AuthPanelTest, ErrorKeepsTheFieldsAndReenablesTheButton) {
  // The padded body shows that the relay's text is trimmed before "HTTP 401: " is put in front of
  // it.
  relay_.reply("POST", "/v1/auth/login", RelayReply::text(401, "  nope \n"));
  ClientApp& app = viewport_app();
  app.auth_panel.auth_sign_in_alias = "Kestrel";
  app.auth_panel.auth_sign_in_password = "wrong";
  click("quorvalen_auth_submit");
  ASSERT_TRUE(pump_until([&] { return !app.account.busy; }));
  EXPECT_EQ(app.account.error, "HTTP 401: nope");
  EXPECT_EQ(app.auth_panel.auth_sign_in_password, "wrong");
  EXPECT_TRUE(account_overlay_visible(app));
}

TEST_F(AuthPanelTest, CreateAccountShowsTheKeyNoticeUntilContinue) {
  relay_.reply("POST", "/v1/auth/register", RelayReply::json(200, register_json("wexel_01", "tok-new")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({})));
  // HOME is set before the app is made, and the Downloads folder is created because the key file
  // is expected there.
  env_["HOME"] = (dir_ / "home").string();
  std::filesystem::create_directories(dir_ / "home" / "Downloads");
  ClientApp& app = viewport_app();
  click(" CREATE ACCOUNT ");
  app.auth_panel.auth_create_alias = "@wexel_01";
  app.auth_panel.auth_create_password = "password1";
  app.auth_panel.auth_create_confirm = "password1";
  click("quorvalen_auth_submit");
  // Registration signs the user in and hands over the key, but the overlay stays up until
  // issued_key is cleared.
  ASSERT_TRUE(pump_until([&] { return app.account.issued_key.has_value(); }));
  EXPECT_TRUE(app.account.signed_in);
  EXPECT_TRUE(logged("TALVO_AUTH // ACCOUNT CREATED FOR wexel_01"));

  // The body: the root key sent is the one stored, and the seed matches it.
  const auto reqs = testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath);
  // Read back from disk, not from the app, to prove that the root key pair was stored. A root key
  // that lived only in memory would be lost on exit.
  const StoredIdentity stored = load_stored_identity(dir_ / "identity.json");
  ASSERT_TRUE(stored.root_pubkey_hex && stored.root_signing_key_hex);
  // Deriving the public key again from the stored seed catches a pair whose halves don't belong
  // together.
  EXPECT_EQ(ed25519_public_key_hex(*stored.root_signing_key_hex).value(), *stored.root_pubkey_hex);
  EXPECT_EQ(reqs[0].body, fmt::format(R"({{"alias":"wexel_01","password":"password1","root_pubkey_hex":"{}",)"
                                      R"("device_pubkey_hex":"{}","client_kind":"desktop","platform_label":"{}"}})",
                                      *stored.root_pubkey_hex, stored.device_pubkey_hex, app.platform_label));
  EXPECT_EQ(stored.session_token, "tok-new");
  EXPECT_EQ(stored.role, "user");

  // CONTINUE stays disabled until the acknowledgement is checked.
  click("quorvalen_key_continue");
  // The click on the disabled button must leave the key in place, since dropping it here would
  // lose the notice before the user saved it.
  EXPECT_TRUE(app.account.issued_key.has_value());
  // The label toggles like the checkbox: the first click sets the acknowledgement and the second
  // takes it back.
  click("quorvalen_saved_text");
  click("quorvalen_saved_text");  // the text flips it back
  EXPECT_FALSE(app.auth_panel.key_view.saved_confirmed);

  click(" SAVE KEY FILE ");
  const std::filesystem::path file = dir_ / "home" / "Downloads" / "orlem-recovery-key-wexel_01.txt";
  EXPECT_EQ(app.auth_panel.key_view.key_status, "SAVED -> " + file.string());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. 0600 lets only the owner read or
  // write the key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), recovery_key_file_text(*app.account.issued_key));
  EXPECT_NE(text.str().find("RECOVERY KEY: TALVO-RK-1111-2222-3333-4444-5555\n"), std::string::npos);
  // Searching for the key's prefix also catches a line that logs only part of it.
  for (const std::string& l : app.status_log.lines) EXPECT_EQ(l.find("TALVO-RK-"), std::string::npos);  // never logged

  // This time the box itself is clicked, and one click is enough to enable CONTINUE.
  click("quorvalen_saved_confirmed");
  click("quorvalen_key_continue");
  // Clearing the issued key is what lets the overlay go, as the account was already signed in.
  EXPECT_FALSE(app.account.issued_key.has_value());
  EXPECT_FALSE(account_overlay_visible(app));
}

TEST_F(AuthPanelTest, KeyFileGoesToTheDataFolderWithoutAHome) {
  ClientApp& app = make_relay_app();  // no HOME or USERPROFILE in its environment
  // The key is planted directly and the save action applied without a click, so no relay reply or
  // drawn panel is needed.
  app.account.issued_key = IssuedRecoveryKey{"Z", "wexel", "K", RecoveryKeyOrigin::Created};
  // A reference, so it shows the status of both saves.
  const RecoveryKeyView& r = app.auth_panel.key_view;
  apply_account_panel_action(app, PanelSaveKeyFile{});
  EXPECT_EQ(r.key_status, "SAVED -> " + (dir_ / "orlem-recovery-key-wexel.txt").string());
  EXPECT_FALSE(r.key_status_is_error);
  std::filesystem::remove(dir_ / "orlem-recovery-key-wexel.txt");
  // A folder with something in it now stands under the file's name. It can't be opened for writing
  // or replaced by a plain rename, so the save has to fail.
  std::filesystem::create_directories(dir_ / "orlem-recovery-key-wexel.txt" / "x");
  apply_account_panel_action(app, PanelSaveKeyFile{});
  EXPECT_TRUE(r.key_status_is_error);
  EXPECT_TRUE(r.key_status->starts_with("SAVE ERROR: "));
}

TEST_F(AuthPanelTest, RecoverySettlesTheRootKeyBeforeSending) {
  relay_.reply("POST", "/v1/auth/recover", RelayReply::json(200, recover_json("op-r", "public", "")));
  relay_.reply("GET", "/v1/characters", RelayReply::json(200, list_json({})));
  ClientApp& app = viewport_app();
  // The old token belongs to an earlier session; the check for a missing authorization header
  // below depends on it being set.
  app.identity.session_token = "old-token";  // never sent with a recovery
  click(" RECOVER ");
  app.auth_panel.auth_recover_id = " ZVID-CCCC-DDDD ";
  app.auth_panel.auth_recover_key = " TALVO-RK-0000 ";
  app.auth_panel.auth_recover_password = "newpassword";
  app.auth_panel.auth_recover_confirm = "newpassword";
  click("quorvalen_auth_submit");
  // The issued key appears only once the relay's answer has been applied.
  ASSERT_TRUE(pump_until([&] { return app.account.issued_key.has_value(); }));
  const auto reqs = testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath);
  EXPECT_FALSE(reqs[0].header("authorization").has_value());
  // The root key in the body must equal the one the app holds afterwards, so it was settled before
  // the request was built. Trimming is checked here too: both the id and the key were typed with
  // spaces around them.
  EXPECT_EQ(reqs[0].body, fmt::format(R"({{"zvid_or_alias":"ZVID-CCCC-DDDD","recovery_key":"TALVO-RK-0000",)"
                                      R"("new_password":"newpassword","device_pubkey_hex":"{}","root_pubkey_hex":"{}"}})",
                                      app.identity.device_pubkey_hex, *app.identity.root_pubkey_hex));
  // The key shown is the new one from the relay, not the one typed in, since recovery replaces it.
  EXPECT_EQ(app.account.issued_key->recovery_key, "TALVO-RK-9999-8888-7777-6666-5555");
  EXPECT_EQ(app.account.issued_key->origin, RecoveryKeyOrigin::Recovered);
  EXPECT_TRUE(logged("TALVO_AUTH // ACCOUNT RECOVERED FOR Wexel (RECOVERY KEY ROTATED)"));
}

TEST_F(AuthPanelTest, OfflineSandboxClosesThePanel) {
  ClientApp& app = viewport_app();
  click(" OFFLINE SANDBOX ");
  // The choice alone hides the overlay. No session is created, so signed_in stays false.
  EXPECT_TRUE(app.account.offline_chosen);
  EXPECT_FALSE(account_overlay_visible(app));
  EXPECT_TRUE(logged("VIEWPORT // OFFLINE SANDBOX ACTIVE (LOCAL SIMULATION)"));
  EXPECT_FALSE(app.account.signed_in);
}

// At the smallest window the runner allows, with the longest error a
// request can end with (a relay's whole error page as the HTTP answer),
// every button of each form lies inside the panel and the panel inside the
// window below its top bar: none is found only by scrolling.
TEST_F(AuthPanelTest, EveryButtonStaysInSightAtTheSmallestWindowWithTheLongestError) {
  // The page tests height, with 40 paragraphs on lines of their own, while one_line tests width
  // with a run of 600 dots that offers no space to wrap at.
  std::string page = "HTTP 502: <html><head><title>502 Bad Gateway</title></head>";
  for (int i = 0; i < 40; ++i) page += fmt::format("\n<p>upstream relay-{} did not answer in time; retrying later</p>", i);
  const std::string one_line = "Could not reach TALVO relay" + std::string(600, '.') + " end";
  struct Row {
    const char* name;
    std::string error;
  };
  const std::vector<Row> errors{{"unreachable", "Could not reach TALVO relay"},
                                {"one long line", one_line},
                                {"an error page", page}};
  const RunnerOptions runner;
  // Set before the first frame, so the panel is never laid out for a larger window.
  ImGui::GetIO().DisplaySize = ImVec2(static_cast<f32>(runner.min_width), static_cast<f32>(runner.min_height));
  ClientApp& app = viewport_app();
  // Two ways of showing the panel, three forms and three errors give 18 layouts. SCOPED_TRACE
  // names the one that failed.
  for (const bool over_viewport : {true, false}) {
    for (const AccountPanelMode mode :
         {AccountPanelMode::SignIn, AccountPanelMode::CreateAccount, AccountPanelMode::Recover}) {
      for (const Row& row : errors) {
        SCOPED_TRACE(fmt::format("{} mode {} {}", over_viewport ? "viewport" : "opened", static_cast<int>(mode), row.name));
        app.screen_tab = over_viewport ? ScreenTab::Viewport : ScreenTab::Library;
        // The flag is the opposite of the tab choice, so each pass shows the panel for one cause
        // only.
        app.auth_panel.account_panel_open = !over_viewport;
        app.auth_panel.auth_mode = mode;
        app.account.error = row.error;
        frame();
        // ImGui sizes a window to its content from the previous frame's measurements, so positions
        // are read after a second frame.
        frame();
        const ImGuiWindow* panel = ImGui::FindWindowByName("##quorvalen_auth_panel");
        ASSERT_NE(panel, nullptr);
        EXPECT_GE(panel->Pos.y, 40.0f);  // below the top bar the backdrop leaves free
        EXPECT_LE(panel->Pos.y + panel->Size.y, static_cast<f32>(runner.min_height));
        // The part of the panel where content can be seen. A button that was scrolled away may
        // still be found by name, but its rectangle would fall outside this one.
        const ImRect visible = panel->InnerClipRect;
        std::vector<std::string> buttons{"quorvalen_auth_tab_0", "quorvalen_auth_tab_1", "quorvalen_auth_tab_2",
                                         "quorvalen_auth_submit", " OFFLINE SANDBOX "};
        // Over the viewport the panel has no close button to look for.
        if (!over_viewport) buttons.emplace_back("quorvalen_auth_close");
        for (const std::string& name : buttons) {
          const std::optional<ProbedWidget> b = find(name);
          ASSERT_TRUE(b.has_value()) << name;
          // Contains needs the whole rectangle inside, so a button cut off at the edge fails as
          // well.
          EXPECT_TRUE(visible.Contains(ImRect(b->min, b->max)))
              << name << " at " << b->min.y << ".." << b->max.y << ", panel shows " << visible.Min.y << ".."
              << visible.Max.y;
        }
        // The error line is shown, inside the panel.
        const std::optional<ProbedWidget> shown = find("quorvalen_auth_error");
        ASSERT_TRUE(shown.has_value());
        // A long error may be shortened to fit, but its line must not push past the visible area.
        EXPECT_TRUE(visible.Contains(ImRect(shown->min, shown->max)));
      }
    }
  }
  // The whole error stays readable: hovering the line shows it.
  app.screen_tab = ScreenTab::Viewport;
  app.auth_panel.account_panel_open = false;
  app.auth_panel.auth_mode = AccountPanelMode::SignIn;
  app.account.error = page;
  frame();
  frame();
  // Copied by value, because the next frames probe the widgets again.
  const ProbedWidget line = *find("quorvalen_auth_error");
  frame(centre(line));
  // The pointer stays on the line for a second frame, which gives ImGui time to register the hover
  // and draw the tooltip.
  frame(centre(line));
  // ImGui's own name for its first tooltip window. Active is checked too, since the record
  // outlives the frame that drew it.
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
}

}  // namespace
}  // namespace talvo::test
