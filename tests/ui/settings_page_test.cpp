// The settings page through real frames: identity, audio, distribution.
#include "ui/shell/settings_page.hpp"

#include <fstream>
#include <sstream>

#include "base/unicode.hpp"
#include "client/accounts/client_settings.hpp"
#include "client/accounts/stored_identity.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui_test_support.hpp"

namespace talvo::test {
namespace {

// Drives the settings page through whole ImGui frames and checks both the app's state and the
// files it writes under dir_. Tests open the page with open_settings, change ClientApp fields
// directly where they need a sign-in or a phase, then click widgets by label or feed mouse and
// text input frame by frame. A widget can be found only once a frame has drawn it, so a state
// change needs a frame before find. Time moves by hand through clock_, which lets the delayed bio
// save be seen before and after its pause. Two tests call the text and slider helpers alone.
class SettingsPageTest : public UiFrameTest {
 protected:
  // Draws one frame on the Settings tab, so the page's widgets can be found as soon as this
  // returns.
  ClientApp& open_settings() {
    ClientApp& app = make_app();
    app.screen_tab = ScreenTab::Settings;
    frame();
    return app;
  }
  // Reads the file anew on each call, so a match proves that the value reached the disk and not
  // just app.settings.
  ClientSettings saved_settings() { return load_client_settings(dir_ / "settings.json"); }
};

TEST_F(SettingsPageTest, SignedOutShowsOnlyTheSignInRow) {
  ClientApp& app = open_settings();
  EXPECT_FALSE(find(" REVEAL ").has_value());
  EXPECT_FALSE(find(" SIGN OUT ").has_value());
  click(" SIGN IN ");
  EXPECT_TRUE(app.auth_panel.account_panel_open);
}

TEST_F(SettingsPageTest, RevealAndCopyUseThePlaceholderWithoutAZvid) {
  ClientApp& app = open_settings();
  // Only the flag is set and no ZVID is given, which is the state in which the placeholder stands
  // in.
  app.account.signed_in = true;
  click(" REVEAL ");
  EXPECT_TRUE(app.zvid_revealed);
  click(" HIDE ");
  EXPECT_FALSE(app.zvid_revealed);
  click(" COPY ");  // copies the clear text even while masked
  EXPECT_STREQ(ImGui::GetClipboardText(), "DSJY-7076-1338");
}

TEST_F(SettingsPageTest, PrivacyModeClicksAreStoredAndSaved) {
  ClientApp& app = open_settings();
  app.account.signed_in = true;
  // Starts from a mode that neither click chooses, so each click has to make a real change.
  app.identity.privacy_mode = PrivacyMode::Anon;
  click("ghost");
  EXPECT_EQ(app.identity.privacy_mode, PrivacyMode::Ghost);
  // The mode is on disk right after the click, unlike the bio, which waits for a pause.
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").privacy_mode, PrivacyMode::Ghost);
  click("public");
  EXPECT_EQ(app.identity.privacy_mode, PrivacyMode::Public);
}

TEST_F(SettingsPageTest, BioIsCutTo280CharactersAndSavedAfterAPause) {
  ClientApp& app = open_settings();
  app.account.signed_in = true;
  std::string long_bio;
  // Each é takes two bytes in UTF-8, so the paste is 300 characters but 600 bytes. A limit counted
  // in bytes would keep only 140 of them.
  for (int i = 0; i < 300; ++i) long_bio += "é";
  frame();
  std::optional<ProbedWidget> field = find("##quorvalen_bio");
  ASSERT_TRUE(field);
  // Focus the field and paste.
  frame(centre(*field), true);
  frame(centre(*field), false);
  // The text must be queued after the click has focused the field and before the next frame,
  // because ImGui hands queued characters to the active field in that frame and then drops them.
  ImGui::GetIO().AddInputCharactersUTF8(long_bio.c_str());
  frame();
  EXPECT_EQ(count_chars(app.bio_draft) , 280u + 0u) << "the default bio plus the paste is cut";
  ASSERT_TRUE(app.bio_edited_at.has_value());
  // The edit has set the timer but the file still holds the old bio, so typing does not write to
  // disk at every key.
  EXPECT_NE(load_stored_identity(dir_ / "identity.json").bio, app.bio_draft);
  clock_.advance(0.8);
  frame();
  EXPECT_FALSE(app.bio_edited_at.has_value());
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").bio, app.bio_draft);
}

// The character window's BIO tab and the settings page edit one bio, saved
// once after the same pause.
TEST_F(SettingsPageTest, CharacterWindowBioIsTheSameBioAndSavedAfterAPause) {
  ClientApp& app = open_settings();
  app.account.signed_in = true;
  // What the BIO tab leaves when typed into.
  app.sheet->bio = "dune walker";
  // The flag hands the text over: the next frame copies the sheet's bio into bio_draft, clears the
  // flag and starts the same save pause as typing on this page.
  app.sheet->bio_dirty = true;
  frame();
  EXPECT_FALSE(app.sheet->bio_dirty);
  EXPECT_EQ(app.bio_draft, "dune walker");
  ASSERT_TRUE(app.bio_edited_at.has_value());
  EXPECT_NE(load_stored_identity(dir_ / "identity.json").bio, "dune walker");
  clock_.advance(0.8);
  frame();
  EXPECT_EQ(load_stored_identity(dir_ / "identity.json").bio, "dune walker");
  EXPECT_FALSE(app.bio_edited_at.has_value());

  // Typed on the settings page, the BIO tab shows it.
  std::optional<ProbedWidget> field = find("##quorvalen_bio");
  ASSERT_TRUE(field);
  frame(centre(*field), true);
  frame(centre(*field), false);
  ImGui::GetIO().AddInputCharactersUTF8("!");
  frame();
  // Only the length is checked, 11 characters becoming 12, because the click decides where in the
  // text the new character lands.
  EXPECT_EQ(count_chars(app.bio_draft), count_chars("dune walker") + 1);
  EXPECT_EQ(app.sheet->bio, app.bio_draft);
  // Copying back to the sheet must leave the flag down, or the sheet's copy would count as a fresh
  // edit.
  EXPECT_FALSE(app.sheet->bio_dirty);
}

TEST_F(SettingsPageTest, CutCountsCharactersNotBytes) {
  // Each of these characters is three bytes in UTF-8, so a cut at three bytes would keep just one
  // of them.
  EXPECT_EQ(cut_to_chars("日本語テキスト", 3), "日本語");
  EXPECT_EQ(count_chars("日本語"), 3u);
  EXPECT_EQ(cut_to_chars("abc", 280), "abc");
}

TEST_F(SettingsPageTest, AudioSwitchMutesTheBlockAndSaves) {
  ClientApp& app = open_settings();
  click(" AUDIO: ON ");
  EXPECT_FALSE(app.settings.audio_enabled);
  // The setting and the block are separate copies. The block is what the sound side reads, through
  // atomics, so the switch must change both.
  EXPECT_EQ(app.audio.block->muted.load(), 1);
  EXPECT_FALSE(saved_settings().audio_enabled);
  EXPECT_EQ(app.settings.master_volume_pct, 75);  // muting keeps the volumes
  click(" MUTED ");
  EXPECT_EQ(app.audio.block->muted.load(), 0);
}

TEST_F(SettingsPageTest, SliderDragChangesSoundEachFrameAndSavesOnceAtRelease) {
  ClientApp& app = open_settings();
  frame();
  std::optional<ProbedWidget> bar = find("##quorvalen_master_volume");
  ASSERT_TRUE(bar);
  // The positions come from the bar as drawn, so the test holds for any layout width.
  const f32 width = bar->max.x - bar->min.x;
  const f32 y = (bar->min.y + bar->max.y) * 0.5f;
  auto at = [&](f32 frac) { return ImVec2(bar->min.x + frac * width, y); };
  // The pointer rests on the bar for a frame before the button goes down, so the press starts on a
  // widget that is already hovered.
  frame(at(0.2f));
  frame(at(0.2f), true);
  EXPECT_EQ(app.settings.master_volume_pct, 20);
  EXPECT_FLOAT_EQ(app.audio.block->master_volume.load(), 0.20f);
  frame(at(0.5f), true);
  EXPECT_FLOAT_EQ(app.audio.block->master_volume.load(), 0.50f);
  frame(at(0.8f), true);
  EXPECT_EQ(app.settings.master_volume_pct, 80);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json"));  // not yet saved
  frame(at(0.8f), false);
  EXPECT_EQ(saved_settings().master_volume_pct, 80);
  // Far left gives 0; beyond the right end 100.
  frame(ImVec2(bar->min.x - 30, y));
  frame(ImVec2(bar->min.x, y), true);
  frame(ImVec2(bar->min.x, y), false);
  EXPECT_EQ(app.settings.master_volume_pct, 0);
  frame(ImVec2(bar->max.x - 1, y));
  frame(ImVec2(bar->max.x - 1, y), true);
  // The bar keeps the drag while the button is held, even 200 past its end, and the value stops at
  // 100. The press itself has to start inside, one short of the right edge, since ImGui's hit test
  // leaves that edge out.
  frame(ImVec2(bar->max.x + 200, y), true);
  frame(ImVec2(bar->max.x + 200, y), false);
  EXPECT_EQ(app.settings.master_volume_pct, 100);
}

// The value is (x - left) / width * 100, rounded and held to 0 to 100: x = 84 gives 74 / 200 and
// so 37. A width of zero gives 0 instead of a division by zero.
TEST_F(SettingsPageTest, SliderValueRoundsHalvesAway) {
  EXPECT_EQ(slider_value_at(10.0f, 10.0f, 200.0f), 0);
  EXPECT_EQ(slider_value_at(11.0f, 10.0f, 200.0f), 1);   // 0.5 -> 1
  EXPECT_EQ(slider_value_at(84.0f, 10.0f, 200.0f), 37);
  EXPECT_EQ(slider_value_at(500.0f, 10.0f, 200.0f), 100);
  EXPECT_EQ(slider_value_at(5.0f, 10.0f, 0.0f), 0);
}

TEST_F(SettingsPageTest, LinkPulseToggleSaves) {
  ClientApp& app = open_settings();
  click(" [x] LINK PULSE ");
  EXPECT_FALSE(app.settings.pal_link_pulse_enabled);
  EXPECT_FALSE(saved_settings().pal_link_pulse_enabled);
}

TEST_F(SettingsPageTest, ChatLimitButtonsSaveAndThinTheLog) {
  ClientApp& app = open_settings();
  // Raising the limit first leaves room for all 1500 lines, so the later drop to 500 is the work
  // of the button.
  click(" 2000 ");
  EXPECT_EQ(app.chat_deck->history_limit, 2000u);
  for (int i = 0; i < 1500; ++i) push_sys_line(app.chat_deck, "line " + std::to_string(i), 0.0);
  click(" 500 ");
  EXPECT_EQ(app.chat_deck->lines.size(), 500u);
  // Thinning drops the oldest lines and keeps the newest.
  EXPECT_EQ(app.chat_deck->lines.back().text, "line 1499");
  EXPECT_EQ(saved_settings().chat_history_limit, 500u);
  // The limit already set does nothing.
  std::filesystem::remove(dir_ / "settings.json");
  // With the file removed, any save would bring it back, so its absence shows that the click wrote
  // nothing.
  click(" 500 ");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json"));
}

TEST_F(SettingsPageTest, LanguageRowFlipsTheLanguage) {
  ClientApp& app = open_settings();
  click(" ENGLISH -> 日本語 ");
  EXPECT_TRUE(app.japanese);
  // The new label appears only when the row is drawn again.
  frame();
  EXPECT_TRUE(find(" 日本語 -> ENGLISH ").has_value());
}

TEST_F(SettingsPageTest, ResetDefaultPathsUsesASingleSlashBeforeV1) {
  ClientApp& app = open_settings();
  env_["TALVO_RELAY_URL"] = "https://relay.example//";  // read at the click
  // Moved away from the default so that the reset has something to undo.
  app.install_dir = "/elsewhere";
  click(" RESET DEFAULT PATHS ");
  EXPECT_EQ(app.relay_base, "https://relay.example");
  EXPECT_EQ(app.chunks_url, "https://relay.example/v1/games/morrowgale/chunks");
  EXPECT_EQ(app.manifest_url, "https://relay.example/v1/games/morrowgale/manifest/linux-x64");
  EXPECT_EQ(app.install_dir, app.default_install_dir);
}

TEST_F(SettingsPageTest, RescanRebuildsOnlyRelayAddresses) {
  ClientApp& app = open_settings();
  // Before the start-up check has ended the re-scan starts it: from no
  // release store but this machine's.
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = (dir_ / "no-release" / "launcher_manifest.signed.json").string();
  ASSERT_FALSE(app.client_check_done);
  // A loopback relay: the re-scan fetches the arena ledger from it.
  app.relay_base = "http://127.0.0.1:9//";
  app.manifest_url = "https://cdn.custom/manifest.json";
  app.chunks_url = "https://old/v1/games/morrowgale/chunks";
  click(" RE-SCAN & APPLY ");
  EXPECT_EQ(app.manifest_url, "https://cdn.custom/manifest.json");
  // The old address names another host and is still rebuilt, while the custom manifest address
  // stays. The trailing slashes of the relay base are trimmed before the path is joined.
  EXPECT_EQ(app.chunks_url, "http://127.0.0.1:9/v1/games/morrowgale/chunks");
  EXPECT_EQ(app.screen_tab, ScreenTab::Library);
  // The check runs on the runtime's threads and, with no release store to
  // read, may have ended before the click's frame was drawn. Either way it
  // was this click that started it: no check was in flight (the re-scan was
  // taken) and none had ended.
  EXPECT_TRUE(std::holds_alternative<PhaseCheckingClient>(app.launcher_phase) || app.client_check_done);
}

TEST_F(SettingsPageTest, RescanIsDisabledWhileTheGameRuns) {
  ClientApp& app = open_settings();
  // While the game runs the click must change neither the addresses nor the tab.
  app.launcher_phase = PhaseGameRunning{};
  app.chunks_url = "https://old/v1/games/morrowgale/chunks";
  click(" RE-SCAN & APPLY ");
  EXPECT_EQ(app.chunks_url, "https://old/v1/games/morrowgale/chunks");
  EXPECT_EQ(app.screen_tab, ScreenTab::Settings);
}

TEST_F(SettingsPageTest, RelayFieldEditsTakeEffectAtOnce) {
  ClientApp& app = open_settings();
  frame();
  std::optional<ProbedWidget> field = find("##quorvalen_relay_base");
  ASSERT_TRUE(field);
  frame(centre(*field), true);
  frame(centre(*field), false);
  const std::size_t before = app.relay_base.size();
  ImGui::GetIO().AddInputCharactersUTF8("/x");
  frame();
  EXPECT_EQ(app.relay_base.size(), before + 2);
  // Looks for the text anywhere in the address, as the click may have put the cursor in the middle
  // of it.
  EXPECT_NE(app.relay_base.find("/x"), std::string::npos) << app.relay_base;
}

}  // namespace
}  // namespace talvo::test
