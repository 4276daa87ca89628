// The games deck's tables for every launcher phase: the chip, the bar's
// status, the action button; the segment bar's arithmetic; the patch
// console's line colours.
#include <gtest/gtest.h>

#include "ui/launcher/deck_model.hpp"
#include "ui/launcher/patcher_panel.hpp"

namespace talvo {
namespace {

// Checks the functions that turn a launcher phase, the sign-in flag and an optional install scan
// into text, colour, progress and button effect, and the arithmetic of the segment bar. The table
// tests name a phase by its index in phase_of, which fills in fixed numbers, and build scans from
// two counts with scan_of. Nothing is drawn, and no test changes state that another reads.
// Expected colours are mostly roles of palette 0 in kC, so the tables hold no matter what values
// that palette has. The language flag and the string table go in pairs: false with kEn, true with
// kJa.
const DeckColors kC = deck_colors(0);
const UiStrings& kEn = ui_strings(false);
const UiStrings& kJa = ui_strings(true);

// The payloads here are part of the expected texts: changing a number means changing the rows that
// print it.
LauncherPhase phase_of(std::size_t i) {
  switch (i) {
    case 0: return PhaseIdle{};
    case 1: return PhaseCheckingClient{};
    case 2: return PhaseUpdatingClient{"vv0.2.26"};
    case 3: return PhaseScanning{};
    case 4: return PhaseChannelStandby{};
    case 5: return PhaseUpdateAvailable{3, 3 * 1048576 + 524288};
    // 3.5 times 1048576 bytes, which the status prints as 3.50 MB.
    case 6: return PhaseHealing{21, 50, 1048576, 10 * 1048576, 2.25};
    // 21 of 50 chunks gives the 42 % on the button and 0.42 on the bar. The rate 2.25 lies exactly
    // between two one-decimal values and prints as 2.2.
    case 7: return PhaseReady{};
    case 8: return PhaseGameRunning{};
    // Any index from 9 up lands here, so a new phase needs its own case first, or its rows would
    // quietly test the failure phase.
    default: return PhaseFailed{"disk full"};
  }
}

// Sets the two counts only. The chunk and bare-file lists stay empty, so a test that needs queued
// work must add it itself.
InstallScan scan_of(u64 intact, u64 total) {
  InstallScan s;
  s.intact_files = intact;
  s.total_files = total;
  return s;
}

struct ButtonRow {
  std::size_t phase;
  bool signed_in;
  // Decides what a retry does first. While false, the idle, standby and failed phases go back to
  // the client check; once true, they go on to Heal or, from standby, Scan.
  bool update_finished;
  const char* label;
  bool enabled;
  Rgba colour;
  DeckEffect effect;
};

TEST(DeckModel, TheActionButtonOfEveryPhase) {
  const std::vector<ButtonRow> rows{
      {0, true, true, "RETRY / VERIFY", true, kC.accent, DeckEffect::Heal},
      {0, true, false, "RETRY / VERIFY", true, kC.accent, DeckEffect::CheckClient},
      {1, true, true, "CHECKING CLIENT...", false, kC.mid, DeckEffect::None},
      {1, false, false, "CHECKING CLIENT...", false, kC.mid, DeckEffect::None},
      {2, false, false, "UPDATING CLIENT...", false, kC.mid, DeckEffect::None},
      {3, true, true, "SCANNING...", false, kC.mid, DeckEffect::None},
      {4, true, true, "RETRY / VERIFY", true, kC.mid, DeckEffect::Scan},
      {4, true, false, "RETRY / VERIFY", true, kC.mid, DeckEffect::CheckClient},
      {5, true, true, "INSTALL / UPDATE GAME", true, kC.busy, DeckEffect::Heal},
      {6, true, true, "INSTALLING... 42%", false, kC.mid, DeckEffect::None},
      {7, true, true, "PLAY MORROWGALE", true, kC.ready, DeckEffect::Launch},
      {8, true, true, "GAME RUNNING", false, kC.mid, DeckEffect::None},
      {9, true, true, "RETRY / VERIFY", true, kC.accent, DeckEffect::Heal},
      {9, true, false, "RETRY / VERIFY", true, kC.accent, DeckEffect::CheckClient},
  };
  for (const ButtonRow& r : rows) {
    // The rows share one loop, so the trace is what tells a failing row apart from the others.
    SCOPED_TRACE(::testing::Message() << "phase " << r.phase << " signed in " << r.signed_in);
    const DeckButton b = deck_action(phase_of(r.phase), r.signed_in, r.update_finished, false, kEn, kC);
    EXPECT_EQ(b.label, r.label);
    EXPECT_EQ(b.enabled, r.enabled);
    EXPECT_EQ(b.colour, r.colour);
    EXPECT_EQ(b.effect, r.effect);
  }
  // Signed out, every phase but the client's own check offers the sign-in.
  for (std::size_t p : {0, 3, 4, 5, 6, 7, 8, 9}) {
    SCOPED_TRACE(p);
    // update_finished is true here, yet the effect is ShowSignIn: being signed out outranks both
    // the phase and the retry choice.
    const DeckButton b = deck_action(phase_of(p), false, true, false, kEn, kC);
    EXPECT_EQ(b.label, " SIGN IN WITH ZVID ");
    EXPECT_EQ(b.effect, DeckEffect::ShowSignIn);
    EXPECT_EQ(b.colour, kC.accent);
    EXPECT_EQ(deck_action(phase_of(p), false, true, true, kJa, kC).label, " ZVID でサインイン ");
  }
  // 21 of 50 is 42 %, and the percentage is filled into the Japanese template too.
  EXPECT_EQ(deck_action(phase_of(6), true, true, true, kJa, kC).label, "インストール中... 42%");
  // No division by zero with nothing to fetch.
  EXPECT_EQ(deck_action(PhaseHealing{0, 0, 0, 0, 0.0}, true, true, false, kEn, kC).label, "INSTALLING... 0%");
}

struct ChipRow {
  std::size_t phase;
  bool signed_in;
  const char* text;
  Rgba colour;
};

// Signed out, phases 0 and 7 both read ZVID REQUIRED, while the client check and update in phases
// 1 and 2 keep their own chip, since they run without an account.
TEST(DeckModel, TheStatusChipOfEveryPhase) {
  const std::vector<ChipRow> rows{
      {0, true, "ALPHA ACCESS", kC.mid},      {1, false, "CLIENT CHECK...", kC.busy},
      {2, false, "UPDATING CLIENT", kC.busy}, {3, true, "CHECKING...", kC.busy},
      {4, true, "STANDBY", kC.busy},          {5, true, "UPDATE READY", kC.busy},
      {6, true, "DOWNLOADING...", kC.ready},  {7, true, "READY TO PLAY", kC.ready},
      {7, false, "ZVID REQUIRED", kC.busy},   {8, true, "IN SESSION", kC.ready},
      {9, true, "OFFLINE / ERR", kFaultRed},  {0, false, "ZVID REQUIRED", kC.busy},
  };
  for (const ChipRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << "phase " << r.phase << " signed in " << r.signed_in);
    const DeckChip chip = game_status_chip(phase_of(r.phase), r.signed_in, false, kEn, kC);
    EXPECT_EQ(chip.text, r.text);
    EXPECT_EQ(chip.colour, r.colour);
  }
  EXPECT_EQ(game_status_chip(phase_of(7), true, true, kJa, kC).text, "起動可能");
  EXPECT_EQ(game_status_chip(phase_of(0), false, true, kJa, kC).text, "要サインイン");
  EXPECT_EQ(game_status_chip(phase_of(0), true, true, kJa, kC).text, "アルファ版アクセス");
}

struct StatusRow {
  std::size_t phase;
  bool signed_in;
  // Empty means that no scan has finished. That changes the text: idle reads as fetching the
  // manifest instead of initializing, and a failure reads as a connection fault instead of an
  // error.
  std::optional<InstallScan> scan;
  const char* text;
  f32 progress;
  Rgba colour;
};

TEST(DeckModel, TheBarStatusOfEveryPhase) {
  // Three of four files intact gives a share of 0.75. Phases 0, 3 and 5 show that share, but ready
  // shows 1.0 and standby 0.0 with the same scan, so the phase decides whether the share counts.
  const auto scan = std::optional<InstallScan>(scan_of(3, 4));
  const std::vector<StatusRow> rows{
      {1, false, std::nullopt, "CHECKING TALVO CLIENT VERSION...", 0.05f, kC.busy},
      // Every leading v goes; the template adds one.
      {2, false, std::nullopt, "UPDATING TALVO CLIENT TO v0.2.26...", 0.55f, kC.busy},
      {7, false, scan, "SIGN IN WITH ZVID REQUIRED TO ACCESS ALPHA BUILDS", 0.0f, kC.busy},
      {4, true, scan, "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED", 0.0f, kC.mid},
      {6, true, std::nullopt, "INSTALLING: 21/50 CHUNKS (1.0 / 10.0 MB) // 2.2 MB/s", 0.42f, kC.ready},
      {8, true, std::nullopt, "MORROWGALE SESSION ACTIVE...", 1.0f, kC.ready},
      {9, true, std::nullopt, "CONNECTION FAULT: disk full", 0.0f, kFaultRed},
      {9, true, scan, "ERROR: disk full", 0.0f, kFaultRed},
      {0, true, std::nullopt, "FETCHING SIGNED MANIFEST FROM ORLEM CDN...", 0.05f, kC.busy},
      {3, true, scan, "SCANNING LOCAL FILES...", 0.75f, kC.busy},
      {5, true, scan, "INSTALL / UPDATE REQUIRED: 3 CHUNKS (3.50 MB)", 0.75f, kC.busy},
      {7, true, scan, "ALL GAME FILES VERIFIED (3/4 INTACT) -- READY TO PLAY", 1.0f, kC.ready},
      {0, true, scan, "INITIALIZING...", 0.75f, kC.mid},
      // No files at all: the share counts as whole.
      {3, true, scan_of(0, 0), "SCANNING LOCAL FILES...", 1.0f, kC.busy},
  };
  for (const StatusRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << "phase " << r.phase << " signed in " << r.signed_in);
    const DeckStatus s = deck_status(phase_of(r.phase), r.signed_in, r.scan, false, kEn, kC);
    EXPECT_EQ(s.text, r.text);
    // The progress may come from a division such as 21 / 50, so it is compared with a small float
    // tolerance and not bit for bit.
    EXPECT_FLOAT_EQ(s.progress, r.progress);
    EXPECT_EQ(s.colour, r.colour);
  }
  EXPECT_EQ(deck_status(phase_of(2), true, std::nullopt, true, kJa, kC).text, "TALVO クライアントを v0.2.26 に更新中...");
  EXPECT_EQ(deck_status(phase_of(7), true, scan, true, kJa, kC).text, "全ゲームファイル検証完了 (3/4 正常) -- 起動可能");
}

TEST(DeckModel, SegmentsFillByRoundedShareAndStayInsideTheBar) {
  // The count is the share times 28, rounded: 0.05 gives 1.4 and so 1, 0.55 gives 15.4 and so 15,
  // 0.42 gives 11.76 and so 12. Shares outside 0 to 1 are clamped.
  const std::vector<std::pair<f32, int>> fills{{0.0f, 0},  {0.05f, 1}, {0.55f, 15}, {1.0f, 28},
                                               {1.5f, 28}, {-1.0f, 0}, {0.42f, 12}};
  for (auto [p, n] : fills) EXPECT_EQ(filled_segments(p), n) << p;
  // NaN passes through ordinary comparisons as false, and converting it to an integer is
  // undefined, so it needs an answer of its own: an empty bar.
  EXPECT_EQ(filled_segments(std::numeric_limits<f32>::quiet_NaN()), 0);

  // A wide bar: 28 segments, 2 apart, the last ending inside.
  const auto wide = segment_spans(0.0f, 614.0f);
  // 27 gaps of 2 take 54 of the 614, and the other 560 split into 28 segments of 20. The second
  // one therefore starts at 20 + 2 = 22.
  ASSERT_EQ(wide.size(), 28u);
  EXPECT_FLOAT_EQ(wide[0].x1 - wide[0].x0, 20.0f);
  EXPECT_FLOAT_EQ(wide[1].x0, 22.0f);
  EXPECT_LE(wide.back().x1, 614.0f);
  // The narrowest bar (120 wide, 114 inside): segments of 1, clipped at the edge.
  EXPECT_FLOAT_EQ(segment_bar_width(100.0f), 120.0f);
  const auto narrow = segment_spans(3.0f, 117.0f);
  ASSERT_EQ(narrow.size(), 28u);
  for (const SegmentSpan& s : narrow) EXPECT_LE(s.x1, 117.0f);
  // Narrower than 28 segments fit: it stops at the edge.
  const auto tiny = segment_spans(0.0f, 30.0f);
  // Ten segments match a width of 1 with gaps of 2: they start at 0, 3 and so on up to 27, and the
  // next would start on the edge at 30.
  EXPECT_EQ(tiny.size(), 10u);
  EXPECT_LE(tiny.back().x1, 30.0f);
  // The fill is about a third of each colour channel, 190 becoming 63, with alpha left at 255.
  EXPECT_EQ(segment_fill(Rgba{16, 190, 108, 255}), (Rgba{5, 63, 36, 255}));
}

// Only a complete install reads as verified: files without chunks that are
// missing or wrong leave it queued, as the deck's update phase says.
TEST(PatcherModel, TheScanLineSaysVerifiedOnlyForACompleteInstall) {
  InstallScan bare = scan_of(4, 5);
  // A file without chunks adds nothing to the delta list, so this scan has zero chunks to fetch
  // and is still incomplete. Judging by the chunk count alone would call it verified.
  bare.bare_files.push_back({"logs/.keep", 0});
  InstallScan deltas = scan_of(3, 5);
  // The line counts these entries but takes its size from delta_bytes, as the entries themselves
  // are left at their defaults.
  deltas.delta_chunks.resize(2);
  deltas.delta_bytes = 3 * 1048576;
  struct Row {
    const char* name;
    std::optional<InstallScan> scan;
    std::size_t phase;
    const char* text;
    Rgba colour;
  };
  // Without a scan the phase picks the text, standby having its own. With one, the line is green
  // only when nothing is queued, and the bare-file row must read as queued even at 0 chunks and
  // 0.00 MB.
  const Row rows[] = {
      {"no scan", std::nullopt, 3, "LOCAL PARITY: AWAITING SIGNED MANIFEST SCAN", kC.busy},
      {"no scan, nothing published", std::nullopt, 4, "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED", kC.busy},
      {"delta chunks", deltas, 5, "DELTA QUEUED: 2 CHUNKS (3.00 MB) ACROSS 3/5 FILES", kC.busy},
      {"only files without chunks", bare, 5, "DELTA QUEUED: 0 CHUNKS (0.00 MB) ACROSS 4/5 FILES", kC.busy},
      {"complete", scan_of(5, 5), 7, "LOCAL PARITY: 5/5 FILES VERIFIED", kC.ready},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ScanLine line = integrity_scan_line(r.scan, phase_of(r.phase), false, kEn, kC);
    EXPECT_EQ(line.text, r.text);
    EXPECT_EQ(line.colour, r.colour);
  }
  EXPECT_EQ(integrity_scan_line(bare, phase_of(5), true, kJa, kC).text, "差分検出: 0 チャンク (0.00 MB) // 4/5 ファイル正常");
}

TEST(PatcherModel, LinesTakeTheColourOfTheirFirstStatusWord) {
  // A fault word wins wherever it stands: the line that starts with SIG_OK but holds ERR is red.
  // The match minds case, so a lower-case fault stays neutral, and a scan report with INTACT in it
  // is neutral as well.
  const std::vector<std::pair<const char*, Rgba>> rows{
      {"SELF_UPDATE // UP TO DATE (v0.2.25)", kC.ready},
      {"PATCH_FAULT: disk full", kFaultRed},
      {"FAULT // MANIFEST_FETCH_ERR: 503", kFaultRed},
      {"SIG_OK // but ERR inside", kFaultRed},
      {"PARITY_LOCKED // 100% DETERMINISTIC MATCH", kC.ready},
      {"SIG_OK // BUILD: b", kC.ready},
      {"fault in lower case", kC.mid},
      {"BLAKE3_SCAN // 3/4 INTACT", kC.mid},
  };
  for (auto [line, colour] : rows) EXPECT_EQ(status_line_colour(line, kC), colour) << line;
  // The good colour comes from the palette passed in, not from a fixed green.
  EXPECT_EQ(status_line_colour("SIG_OK", deck_colors(2)), (Rgba{0, 240, 255, 255}));
}

TEST(PatcherModel, TheConsoleKeepsBetween64And145) {
  // The height is the space available less 8, held between 64 and 145. 100 gives 92, while 72 and
  // 153 land exactly on the two limits.
  for (auto [avail, h] : std::vector<std::pair<f32, f32>>{{10, 64}, {72, 64}, {100, 92}, {153, 145}, {900, 145}})
    EXPECT_FLOAT_EQ(patch_console_height(avail), h) << avail;
}

// In palette 1 even the ready colour is a red, so code has to pick colours by role and cannot tell
// ready from fault by hue.
TEST(DeckModel, ColoursFollowThePalette) {
  const DeckColors red = deck_colors(1);
  EXPECT_EQ(red.ready, (Rgba{0xE1, 0x1C, 0x28, 255}));
  EXPECT_EQ(red.busy, (Rgba{0xFF, 0x37, 0x37, 255}));
  EXPECT_EQ(red.text, (Rgba{0xC6, 0x48, 0x4E, 255}));
  const DeckColors oasis = deck_colors(3);
  EXPECT_EQ(oasis.accent, (Rgba{0xD0, 0xA2, 0x40, 255}));
  EXPECT_EQ(oasis.dim, (Rgba{0x5C, 0x45, 0x18, 255}));
}

}  // namespace
}  // namespace talvo
