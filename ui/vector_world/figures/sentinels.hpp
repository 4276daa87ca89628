#pragma once
// The two Hall Sentinels: armoured guards with a halberd that swings out
// while they strike, a base ring, a name tag, a speech bubble for a line a
// guard has just said, and one click target each.
#include <span>
#include <string_view>

#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// One line a speaker said lately; fade is the bubble's opacity (clamped to
// 0..1 here).
struct SpeechEntry {
  std::string_view speaker;
  std::string_view text;
  f32 fade = 1.0f;
};

// `layout` measures the bubble texts. Appends one pick (target Sentinel) per
// guard that yields one, in record order.
void draw_sentinels(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                    FigurePicks& picks);

// Greedy word wrap at `wrap_width` pixels: `out` receives the text with a
// line break before each word that would cross the width; returns the
// extent (widest line, line count times the line height).
PaintPoint wrap_text(Painter& layout, FontFamily family, f32 size, std::string_view text, f32 wrap_width,
                     std::string& out);

}  // namespace talvo
