#pragma once
// What the games deck shows and offers in each launcher phase, without the
// toolkit: the colours of the palette, the status chip, the bar's status
// text, progress and colour, the action button, and the segment bar's
// geometry. The drawing (games_deck.cpp) only lays these out.
#include <string>
#include <string_view>

#include "client/launcher/launcher_phase.hpp"
#include "core/install_verify.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

// The six colours of the deck and the patcher panel: the chrome palette's,
// under the deck's names.
struct DeckColors {
  Rgba accent, dim, mid, ready, busy, text;
};
inline constexpr Rgba kFaultRed{0xFF, 0x37, 0x37, 255};
DeckColors deck_colors(u8 palette);

struct DeckChip {
  std::string_view text;
  Rgba colour;
};
DeckChip game_status_chip(const LauncherPhase& phase, bool signed_in, bool japanese, const UiStrings& s,
                          const DeckColors& c);

// The deck's sign-in button text in the language.
std::string_view deck_sign_in_text(bool japanese);

struct DeckStatus {
  std::string text;
  f32 progress = 0.0f;  // 0..1
  Rgba colour;
};
DeckStatus deck_status(const LauncherPhase& phase, bool signed_in, const std::optional<InstallScan>& scan,
                       bool japanese, const UiStrings& s, const DeckColors& c);

// What the action button does when clicked.
enum class DeckEffect : u8 { None, ShowSignIn, CheckClient, Scan, Heal, Launch };

struct DeckButton {
  std::string label;
  bool enabled = false;
  Rgba colour;  // enabled: text and outline; disabled: text mid, outline dim
  DeckEffect effect = DeckEffect::None;
};
DeckButton deck_action(const LauncherPhase& phase, bool signed_in, bool self_update_finished, bool japanese,
                       const UiStrings& s, const DeckColors& c);

// [SECTION] Segment bar

inline constexpr int kBarSegments = 28;
inline constexpr f32 kDeckButtonWidth = 230.0f;
inline constexpr f32 kDeckBarHeight = 36.0f;

// round(clamp(p, 0, 1) * 28), halves away from zero.
int filled_segments(f32 progress);

struct SegmentSpan {
  f32 x0 = 0.0f, x1 = 0.0f;
};
// The segments of a bar whose inner rectangle spans inner_left..inner_right:
// at most 28, stopping at the first that would start at or past the right
// edge; each clipped to it.
std::vector<SegmentSpan> segment_spans(f32 inner_left, f32 inner_right);

// The bar's width in a row `available` wide.
f32 segment_bar_width(f32 available);

// The status colour's fill: each channel divided by 3.
constexpr Rgba segment_fill(Rgba c) { return {static_cast<u8>(c.r / 3), static_cast<u8>(c.g / 3), static_cast<u8>(c.b / 3), 255}; }

// [SECTION] Patcher log

// The integrity column's scan line. A scan that still needs a heal (delta
// chunks, or files without chunks that are missing or wrong) reads as
// queued, in busy, as the deck's update phase does; only a complete install
// reads as verified, in ready.
struct ScanLine {
  std::string text;
  Rgba colour;
};
ScanLine integrity_scan_line(const std::optional<InstallScan>& scan, const LauncherPhase& phase, bool japanese,
                             const UiStrings& s, const DeckColors& c);

// A status line's colour: fault red for "FAULT" or "ERR", ready for
// "PARITY_LOCKED", "SIG_OK" or "UP TO DATE", else mid (case-sensitive, in
// that order).
Rgba status_line_colour(std::string_view line, const DeckColors& c);

}  // namespace talvo
