// Construction of ClientApp and the frame update's repaint policy.
#include <fstream>

#include "client/accounts/stored_identity.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/world/world_event.hpp"
#include "ui_test_support.hpp"

namespace talvo::test {
namespace {

// Builds a ClientApp from a prepared environment and scratch folder, then checks what the
// constructor made of them: log lines, chat deck, settings, language and addresses. Environment
// variables and files must therefore be in place before make_app. The later tests run frames with
// a chosen tab, launcher phase or window report and check the repaint delay, the emblem's clock,
// the fullscreen flag and the sound events handed to the audio ring.
class ClientAppTest : public UiFrameTest {};

TEST_F(ClientAppTest, StartUpLinesInOrderWithoutCjk) {
  env_["TALVO_SKIP_SELF_UPDATE"] = "1";
  // Passing false leaves the CJK fallback out, and with it the log line it would add.
  ClientApp& app = make_app(false);
  ASSERT_EQ(app.status_log.lines.size(), 6u);
  EXPECT_EQ(app.status_log.lines[0], "ORLEM // TALVO v0.2.25 CLIENT INITIALIZED");
  EXPECT_TRUE(app.status_log.lines[1].starts_with("AUDIO_DSP // SILENT FALLBACK ("));
  EXPECT_TRUE(app.status_log.lines[2].starts_with("NODE: ")) << app.status_log.lines[2];
  EXPECT_TRUE(app.status_log.lines[2].find("GB // Linux ") != std::string::npos) << app.status_log.lines[2];
  EXPECT_EQ(app.status_log.lines[3], "STORAGE_ROOT: " + dir_.string());
  EXPECT_TRUE(app.status_log.lines[4].starts_with("ED25519 ROOT KEY: "));
  // The key's characters are not compared, just the length: 18 for the prefix, then 16 + 2 + 16,
  // which makes 52.
  EXPECT_EQ(app.status_log.lines[4].size(), std::string("ED25519 ROOT KEY: ").size() + 16 + 2 + 16);
  EXPECT_EQ(app.status_log.lines[5], "SELF_UPDATE // SKIPPED (DEV HOST)");
  EXPECT_TRUE(app.client_check_done);
  // The message log holds the seed line and then the status lines.
  ASSERT_EQ(app.chat_deck->lines.size(), 7u);
  EXPECT_EQ(app.chat_deck->lines[0].text, kChatSeedLine);
  // The seed line takes index 0, so status line i stands at i + 1 in the chat.
  EXPECT_EQ(app.chat_deck->lines[1].text, app.status_log.lines[0]);
  EXPECT_EQ(app.screen_tab, ScreenTab::Library);
}

TEST_F(ClientAppTest, CjkFallbackAddsItsLineThird) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")) GTEST_SKIP();
  ClientApp& app = make_app(true);
  EXPECT_TRUE(app.cjk_registered);
  ASSERT_GE(app.status_log.lines.size(), 3u);
  // Index 2 is where the NODE line stands without the fallback.
  EXPECT_EQ(app.status_log.lines[2], "CJK_FONT // SYSTEM CJK FALLBACK REGISTERED (ZERO-BLOAT)");
  // The Japanese range made it into the atlas.
  ImFont* font = app.fonts.proportional[0];
  ASSERT_NE(font, nullptr);
  // The plain FindGlyph would return the fallback glyph for a missing character and prove nothing.
  EXPECT_NE(font->FindGlyphNoFallback(0x8A2D), nullptr);  // 設
}

TEST_F(ClientAppTest, SettingsAndIdentityFeedTheConstructor) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the constructor reads it.
  std::ofstream(dir_ / "settings.json")
      << R"({"chat_history_limit": 10000, "friends_watchlist": ["  @@MiXed ", "@", ""], "master_volume_pct": 37})";
  StoredIdentity id;
  id.bio = "   ";
  ASSERT_TRUE(save_stored_identity_at(id, dir_ / "identity.json"));
  ClientApp& app = make_app();
  // The 10000 in the file is cut to the cap of 2000.
  EXPECT_EQ(app.chat_deck->history_limit, 2000u);
  // "  @@MiXed " is trimmed, stripped of at-signs and lowercased; "@" and "" come out empty and
  // are left out. The settings keep all three entries as written.
  EXPECT_EQ(app.chat_deck->watchlist, (std::set<std::string>{"mixed"}));
  EXPECT_EQ(app.settings.friends_watchlist.size(), 3u);
  EXPECT_FLOAT_EQ(app.audio.block->master_volume.load(), 0.37f);
  // A bio of nothing but spaces counts as none, so the draft falls back to the default text.
  EXPECT_EQ(app.bio_draft, "ORLEM // TALVO Operator.\nExploring Oasis Sector +00, +00.");
  EXPECT_EQ(app.install_dir, (dir_ / "games" / "Morrowgale").string());
}

TEST_F(ClientAppTest, LanguageAndAddressesComeFromTheEnvironment) {
  env_["LANG"] = "ja_JP.UTF-8";
  env_["TALVO_RELAY_URL"] = "  http://127.0.0.1:9/// ";
  ClientApp& app = make_app();
  EXPECT_TRUE(app.japanese);
  // Outer spaces and all trailing slashes are gone; otherwise the joined addresses below would
  // have doubled slashes before v1.
  EXPECT_EQ(app.relay_base, "http://127.0.0.1:9");
  EXPECT_EQ(app.manifest_url, "http://127.0.0.1:9/v1/games/morrowgale/manifest/linux-x64");
  EXPECT_EQ(app.chunks_url, "http://127.0.0.1:9/v1/games/morrowgale/chunks");
}

TEST_F(ClientAppTest, RepaintDelaysFollowTheLauncher) {
  ClientApp& app = make_app();
  // The delay is in seconds; nullopt means that the frame asks for no timed repaint.
  struct Case { ScreenTab tab; LauncherPhase phase; bool minimised; std::optional<f64> delay; };
  const Case cases[] = {
      {ScreenTab::Library, PhaseIdle{}, false, 0.100},
      {ScreenTab::Settings, PhaseReady{}, false, 0.100},
      {ScreenTab::Library, PhaseScanning{}, false, 0.016},
      {ScreenTab::Settings, PhaseHealing{}, false, 0.016},
      {ScreenTab::Library, PhaseCheckingClient{}, false, 0.016},
      {ScreenTab::Library, PhaseUpdatingClient{"1.0"}, false, 0.016},
      {ScreenTab::Library, PhaseGameRunning{}, false, std::nullopt},
      {ScreenTab::Library, PhaseIdle{}, true, std::nullopt},
      // The sign-in panel's first frame only measures it: the next one is
      // asked for at once; after that, none.
      {ScreenTab::Viewport, PhaseIdle{}, false, 0.0},
      {ScreenTab::Viewport, PhaseIdle{}, false, std::nullopt},
  };
  // One app runs all rows in order. The two Viewport rows have equal inputs and differ just
  // because the first has already measured the panel, so they must not be swapped.
  for (const Case& c : cases) {
    app.screen_tab = c.tab;
    app.launcher_phase = c.phase;
    WindowReport w;
    w.minimised = c.minimised;
    // The pointer is kept outside the window, so no widget is hovered.
    FrameIo io = frame(ImVec2(-1, -1), false, w);
    EXPECT_EQ(io.repaint_after, c.delay) << int(c.tab) << " phase " << c.phase.index();
  }
}

TEST_F(ClientAppTest, EmblemStandsStillWhenUnfocusedOrMinimised) {
  ClientApp& app = make_app();
  clock_.advance(3.0);
  WindowReport w;
  // The clock was moved on by 3 seconds; the bound leaves a little slack.
  EXPECT_GT(emblem_time(app, w), 2.9f);
  w.focused = false;
  EXPECT_EQ(emblem_time(app, w), 0.0f);
  // Resetting the report restores the focus, so minimising is tested by itself.
  w = {};
  w.minimised = true;
  EXPECT_EQ(emblem_time(app, w), 0.0f);
}

TEST_F(ClientAppTest, WindowReportsFullscreenIntoTheApp) {
  ClientApp& app = make_app();
  WindowReport w;
  // No button was clicked: the flag has to follow what the window reports.
  w.fullscreen = true;
  frame(ImVec2(-1, -1), false, w);
  EXPECT_TRUE(app.fullscreen);
}

TEST_F(ClientAppTest, RelaySoundCuesReachTheAudioRingInOrder) {
  ClientApp& app = make_app();
  app.account.offline_chosen = true;
  // Out of the world view the cues go unplayed.
  app.sound_cues.push_back(sound_cue(SoundKind::Coins));
  frame();
  // The cue is discarded, not held back, or the coins would sound late once the world view opens.
  EXPECT_TRUE(app.sound_cues.empty());
  EXPECT_EQ(app.audio.next_event, 0u);

  app.screen_tab = ScreenTab::Viewport;
  app.sound_cues.push_back(sound_cue(SoundKind::LevelUp));
  app.sound_cues.push_back(WorldEffect{static_cast<u8>(SoundKind::WormStrike), false, WorldPoint{4.0f, 1.5f, -9.0f}});
  app.sound_cues.push_back(WorldEffect{200, false, std::nullopt});  // no such sound
  frame();
  EXPECT_TRUE(app.sound_cues.empty());
  const AudioEventRing& ring = app.audio.block->events;
  // Three cues give two events: kind 200 is dropped without using up a slot, which is why slot 2
  // is still free below.
  ASSERT_EQ(app.audio.next_event, 2u);
  EXPECT_EQ(ring.slots[0].voice.load(), static_cast<u8>(VoiceKind::reward_bell));
  EXPECT_EQ(ring.slots[0].positional.load(), 0);
  EXPECT_EQ(ring.slots[1].voice.load(), static_cast<u8>(VoiceKind::sandworm_rumble));
  // This cue came with a point, the one before without, and the flag tells them apart.
  EXPECT_EQ(ring.slots[1].positional.load(), 1);
  EXPECT_FLOAT_EQ(ring.slots[1].x.load(), 4.0f);
  EXPECT_FLOAT_EQ(ring.slots[1].z.load(), -9.0f);
  EXPECT_EQ(ring.slots[2].busy.load(), 0);
}

}  // namespace
}  // namespace talvo::test
