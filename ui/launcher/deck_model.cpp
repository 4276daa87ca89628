/*
 * Works out what the games deck shows for a launcher phase: chip, status line, progress, action
 * button, bar segments and integrity line. Nothing is drawn or stored here; the results go back to
 * the caller as text, colours, numbers and effects. Chip, status and button share one precedence:
 * client check and update, then missing sign-in, then the other phases. The chip and the button
 * choose by variant index, so reordering the alternatives of LauncherPhase would change what they
 * show.
 */
#include "ui/launcher/deck_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace talvo {

namespace {

constexpr f64 kMiB = 1048576.0;

// [english, japanese]
using TextPair = std::array<std::string_view, 2>;
constexpr TextPair kAlphaAccess{"ALPHA ACCESS", "アルファ版アクセス"};
constexpr TextPair kZvidRequired{"ZVID REQUIRED", "要サインイン"};
constexpr TextPair kSignInWithZvid{" SIGN IN WITH ZVID ", " ZVID でサインイン "};

// No scan, or a scan of zero files, counts as complete, which also avoids a division by zero. With
// 30 of 40 files intact the share is 0.75.
f32 scan_share(const std::optional<InstallScan>& scan) {
  if (!scan || scan->total_files == 0) return 1.0f;
  return static_cast<f32>(static_cast<f64>(scan->intact_files) / static_cast<f64>(scan->total_files));
}

// Every leading 'v' goes: the template puts one back.
std::string_view without_leading_v(std::string_view v) {
  while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  return v;
}

}  // namespace

DeckColors deck_colors(u8 palette) {
  const ChromePalette& p = chrome_palette(palette);
  return {p.accent, p.dim, p.mid, p.ok, p.warn, p.text};
}

std::string_view deck_sign_in_text(bool japanese) { return kSignInWithZvid[japanese ? 1 : 0]; }

// The first switch stands before the sign-in test because the client check and update are shown to
// signed-out users too. Index 6 while signed out gives the sign-in chip, not the downloading one.
DeckChip game_status_chip(const LauncherPhase& phase, bool signed_in, bool japanese, const UiStrings& s,
                          const DeckColors& c) {
  const std::size_t lang = japanese ? 1 : 0;
  switch (phase.index()) {
    case 1: return {s[UiText::RailClientCheck], c.busy};
    case 2: return {s[UiText::RailUpdatingClient], c.busy};
    default: break;
  }
  if (!signed_in) return {kZvidRequired[lang], c.busy};
  switch (phase.index()) {
    case 3: return {s[UiText::RailChecking], c.busy};
    case 4: return {s[UiText::RailStandby], c.busy};
    case 5: return {s[UiText::RailUpdateReady], c.busy};
    case 6: return {s[UiText::RailDownloading], c.ready};
    case 7: return {s[UiText::RailReadyToPlay], c.ready};
    case 8: return {s[UiText::RailInSession], c.ready};
    case 9: return {s[UiText::RailOffline], kFaultRed};
    // Reached by index 0 and by any index without a case above.
    default: return {kAlphaAccess[lang], c.mid};
  }
}

// The order of the tests decides which message wins when several could apply. The number in each
// result is the bar's progress from 0 to 1; where a phase has no count to offer, it is a fixed
// value.
DeckStatus deck_status(const LauncherPhase& phase, bool signed_in, const std::optional<InstallScan>& scan,
                       bool japanese, const UiStrings& s, const DeckColors& c) {
  if (std::holds_alternative<PhaseCheckingClient>(phase)) return {std::string(s[UiText::PatcherCheckingVersion]), 0.05f, c.busy};
  if (const auto* up = std::get_if<PhaseUpdatingClient>(&phase)) {
    const std::string_view v = without_leading_v(up->version);
    return {japanese ? fmt::format("TALVO クライアントを v{} に更新中...", v) : fmt::format("UPDATING TALVO CLIENT TO v{}...", v),
            0.55f, c.busy};
  }
  if (!signed_in) return {"SIGN IN WITH ZVID REQUIRED TO ACCESS ALPHA BUILDS", 0.0f, c.busy};
  if (std::holds_alternative<PhaseChannelStandby>(phase)) return {std::string(s[UiText::PatcherChannelStandby]), 0.0f, c.mid};
  if (const auto* h = std::get_if<PhaseHealing>(&phase)) {
    // Before the chunk count is known the total is 0; dividing by 1 then gives a progress of 0.
    // Progress follows chunks and not bytes: 50 of 200 chunks is 0.25, whatever the megabytes in
    // the text say.
    const u64 total = h->chunks_total == 0 ? 1 : h->chunks_total;
    const f64 done_mb = static_cast<f64>(h->bytes_done) / kMiB;
    const f64 total_mb = static_cast<f64>(h->bytes_total) / kMiB;
    std::string text =
        japanese ? fmt::format("インストール中: {}/{} チャンク ({:.1f} / {:.1f} MB) // {:.1f} MB/s", h->chunks_done,
                               h->chunks_total, done_mb, total_mb, h->mib_per_sec)
                 : fmt::format("INSTALLING: {}/{} CHUNKS ({:.1f} / {:.1f} MB) // {:.1f} MB/s", h->chunks_done,
                               h->chunks_total, done_mb, total_mb, h->mib_per_sec);
    return {std::move(text), static_cast<f32>(static_cast<f64>(h->chunks_done) / static_cast<f64>(total)), c.ready};
  }
  if (std::holds_alternative<PhaseGameRunning>(phase)) return {std::string(s[UiText::PatcherSessionActive]), 1.0f, c.ready};
  // Looked up here because a failure reads differently with and without a scan: a connection fault
  // before there is one, a plain error afterwards.
  const auto* failed = std::get_if<PhaseFailed>(&phase);
  // The code below reads the scan's fields, so this early return must stay above it.
  if (!scan) {
    if (failed) return {fmt::format("CONNECTION FAULT: {}", failed->text), 0.0f, kFaultRed};
    return {std::string(s[UiText::PatcherFetchingManifest]), 0.05f, c.busy};
  }
  const f32 share = scan_share(scan);
  if (std::holds_alternative<PhaseScanning>(phase)) return {std::string(s[UiText::PatcherScanning]), share, c.busy};
  if (const auto* a = std::get_if<PhaseUpdateAvailable>(&phase)) {
    const f64 mb = static_cast<f64>(a->bytes) / kMiB;
    return {japanese ? fmt::format("更新が必要: {} チャンク ({:.2f} MB)", a->chunks, mb)
                     : fmt::format("INSTALL / UPDATE REQUIRED: {} CHUNKS ({:.2f} MB)", a->chunks, mb),
            share, c.busy};
  }
  if (std::holds_alternative<PhaseReady>(phase)) {
    return {japanese ? fmt::format("全ゲームファイル検証完了 ({}/{} 正常) -- 起動可能", scan->intact_files, scan->total_files)
                     : fmt::format("ALL GAME FILES VERIFIED ({}/{} INTACT) -- READY TO PLAY", scan->intact_files,
                                   scan->total_files),
            1.0f, c.ready};
  }
  if (failed) return {fmt::format("ERROR: {}", failed->text), 0.0f, kFaultRed};
  // What is left has a scan but no message of its own, such as index 0.
  return {std::string(s[UiText::PatcherInitializing]), share, c.mid};
}

// Chooses the one button of the deck: its label, whether it can be pressed, its colour and the
// effect of a press. Disabled buttons carry DeckEffect::None, so their effect is harmless even if
// it is read.
DeckButton deck_action(const LauncherPhase& phase, bool signed_in, bool self_update_finished, bool japanese,
                       const UiStrings& s, const DeckColors& c) {
  const auto disabled = [&](UiText t) { return DeckButton{std::string(s[t]), false, c.mid, DeckEffect::None}; };
  // Until the client's own update has finished, a retry goes back to the client check; after that
  // it goes straight to healing the install.
  const DeckEffect retry = self_update_finished ? DeckEffect::Heal : DeckEffect::CheckClient;
  switch (phase.index()) {
    case 1: return disabled(UiText::DeckCheckingClient);
    case 2: return disabled(UiText::DeckUpdatingClient);
    default: break;
  }
  // Unlike the waiting states around it, this button can be pressed, as signing in is the way
  // forward.
  if (!signed_in) return {std::string(deck_sign_in_text(japanese)), true, c.accent, DeckEffect::ShowSignIn};
  switch (phase.index()) {
    case 3: return disabled(UiText::DeckScanning);
    case 4:
      // Standby does not use the shared retry: once the client is up to date it scans again and
      // does not heal.
      return {std::string(s[UiText::DeckRetry]), true, c.mid,
              self_update_finished ? DeckEffect::Scan : DeckEffect::CheckClient};
    case 5: return {std::string(s[UiText::DeckInstall]), true, c.busy, DeckEffect::Heal};
    case 6: {
      const auto& h = std::get<PhaseHealing>(phase);
      const u64 total = h.chunks_total == 0 ? 1 : h.chunks_total;
      // Whole-number division rounds down, so 199 of 200 chunks shows 99% and 100% appears only
      // when every chunk is done.
      const u64 pct = h.chunks_done * 100 / total;
      return {japanese ? fmt::format("インストール中... {}%", pct) : fmt::format("INSTALLING... {}%", pct), false, c.mid,
              DeckEffect::None};
    }
    case 7: return {std::string(s[UiText::DeckPlay]), true, c.ready, DeckEffect::Launch};
    case 8: return disabled(UiText::DeckGameRunning);
    // A failed phase (index 9) and index 0 both end here with the shared retry.
    default: return {std::string(s[UiText::DeckRetry]), true, c.accent, retry};
  }
}

int filled_segments(f32 progress) {
  // clamp would let a NaN through, and converting NaN to int is undefined, so it counts as 0.
  const f32 p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  // A segment lights up once progress reaches its middle, and the result stays within
  // 0..kBarSegments.
  return static_cast<int>(std::round(p * static_cast<f32>(kBarSegments)));
}

// Lays the segments out from left to right with gaps of 2 points. The list can be shorter than
// kBarSegments, and is empty when the right edge is not beyond the left one, so callers must go by
// its size.
std::vector<SegmentSpan> segment_spans(f32 inner_left, f32 inner_right) {
  std::vector<SegmentSpan> out;
  // Segments never get thinner than 1 point. In a bar from 0 to 30 they are 1 wide and start at 0,
  // 3, 6 and so on, and none starts at 30 or later.
  const f32 w = std::max((inner_right - inner_left - 54.0f) / static_cast<f32>(kBarSegments), 1.0f);
  for (int i = 0; i < kBarSegments; ++i) {
    const f32 x = inner_left + static_cast<f32>(i) * (w + 2.0f);
    if (x >= inner_right) break;
    // The last segment is cut off at the right edge and does not stick out of the bar.
    out.push_back({x, std::min(x + w, inner_right)});
  }
  return out;
}

// The bar gets what the button and a 24-point allowance leave, but at least 120, even if both then
// need more than `available`.
f32 segment_bar_width(f32 available) { return std::max(available - kDeckButtonWidth - 24.0f, 120.0f); }

ScanLine integrity_scan_line(const std::optional<InstallScan>& scan, const LauncherPhase& phase, bool japanese,
                             const UiStrings& s, const DeckColors& c) {
  // The phase matters only while there is no scan; after that the line depends on the scan alone.
  if (!scan) {
    const bool standby = std::holds_alternative<PhaseChannelStandby>(phase);
    return {std::string(s[standby ? UiText::ChannelStandbyTitle : UiText::LocalParityAwaiting]), c.busy};
  }
  if (scan->needs_heal()) {
    const f64 mb = static_cast<f64>(scan->delta_bytes) / 1048576.0;
    return {japanese ? fmt::format("差分検出: {} チャンク ({:.2f} MB) // {}/{} ファイル正常", scan->delta_chunks.size(), mb,
                                   scan->intact_files, scan->total_files)
                     : fmt::format("DELTA QUEUED: {} CHUNKS ({:.2f} MB) ACROSS {}/{} FILES", scan->delta_chunks.size(),
                                   mb, scan->intact_files, scan->total_files),
            c.busy};
  }
  return {japanese ? fmt::format("ローカル整合性: {}/{} ファイル検証済み", scan->intact_files, scan->total_files)
                   : fmt::format("LOCAL PARITY: {}/{} FILES VERIFIED", scan->intact_files, scan->total_files),
          c.ready};
}

// The search is case-sensitive and also matches inside longer words, as "ERR" does in "ERROR".
// Fault words are tested first, so a line with both "SIG_OK" and "FAULT" turns red.
Rgba status_line_colour(std::string_view line, const DeckColors& c) {
  if (line.find("FAULT") != std::string_view::npos || line.find("ERR") != std::string_view::npos) return kFaultRed;
  for (std::string_view word : {"PARITY_LOCKED", "SIG_OK", "UP TO DATE"})
    if (line.find(word) != std::string_view::npos) return c.ready;
  return c.mid;
}

}  // namespace talvo
