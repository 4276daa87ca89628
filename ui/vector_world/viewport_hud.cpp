/*
 * Paints the text and gauges that lie over the finished scene, using a Painter and the world's
 * current state. Texts, tints and places come from helper functions, while the code here fixes
 * fonts, offsets and paint order. The status lines go first, then the bottom stack, whose top edge
 * is needed to place the prompt, and the effect column comes between those two. The stack's top
 * edge and the prompt's box are returned to the caller.
 */
#include "ui/vector_world/viewport_hud.hpp"

#include <array>

#include "ui/vector_world/hud_colours.hpp"
#include "ui/vector_world/hud_painter.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr f32 kLineSize = 10.0f;
constexpr f32 kLineIndent = 12.0f;

// dy counts down from the viewport's top edge: with left 100, top 50 and dy 24 the text starts at
// (112, 74).
void line_text(Painter& p, const ViewportRect& v, f32 dy, std::string_view s, Rgba colour) {
  p.text(FontFamily::Monospace, kLineSize, {v.left + kLineIndent, v.top + dy}, TextAlign::Start, TextAlign::Start, s,
         colour);
}

// y is the slot's top edge, not the text's; the caption is centred 30.5 below it, under the glyph.
void slot_text(Painter& p, f32 cx, f32 y, f32 size, std::string_view s, Rgba colour) {
  p.text(FontFamily::Monospace, size, {cx, y + 30.5f}, TextAlign::Centre, TextAlign::Centre, s, colour);
}

// Segments through the points, from the glyph centre, each offset scaled.
template <std::size_t N>
void glyph_path(Painter& p, PaintPoint c, f32 s, const std::array<PaintPoint, N>& pts, bool closed, Rgba colour,
                f32 width) {
  // An open path has one segment fewer than points. A closed one wraps through the remainder, so
  // four points give four segments, the last from 3 back to 0.
  const std::size_t n = closed ? N : N - 1;
  for (std::size_t k = 0; k < n; ++k) {
    const PaintPoint a = pts[k], b = pts[(k + 1) % N];
    p.line({c.x + a.x * s, c.y + a.y * s}, {c.x + b.x * s, c.y + b.y * s}, colour, width);
  }
}

// The scorpion's venom: a tapering fang with a drop below it.
void paint_venom_glyph(Painter& p, PaintPoint c) {
  constexpr f32 s = 9.12f;  // max(4, 0.38 * min(30, 24))
  glyph_path(p, c, s, std::array<PaintPoint, 2>{{{-0.58f, -0.62f}, {0.58f, -0.62f}}}, false, kHudPoison, 1.15f);
  // One pass per side, mirrored through the sign of x. The tips stop at 0.22 either side of the
  // centre, about 2 units after scaling, so the fang stays open at its lower end.
  for (const f32 side : {-1.0f, 1.0f}) {
    const PaintPoint corner{0.58f * side, -0.62f}, tip{0.22f * side, 0.48f}, outer{0.72f * side, -0.05f};
    glyph_path(p, c, s, std::array<PaintPoint, 2>{{corner, tip}}, false, kHudPoison, 1.15f);
    glyph_path(p, c, s, std::array<PaintPoint, 2>{{corner, outer}}, false, kHudPoison, 1.15f);
    glyph_path(p, c, s, std::array<PaintPoint, 2>{{outer, tip}}, false, kHudVenomDrop, 1.05f);
  }
  // A closed diamond from 0.49 to 0.94 below the centre, about 4.5 to 8.6 units. With the centre
  // 14 below the slot's top it ends near 22.6, above the caption at 30.5.
  glyph_path(p, c, s, std::array<PaintPoint, 4>{{{0.0f, 0.49f}, {0.2f, 0.74f}, {0.0f, 0.94f}, {-0.2f, 0.74f}}}, true,
             kHudVenomDrop, 1.05f);
}

void paint_effect_column(const VectorWorld& w, Painter& p, const ViewportRect& v, const OperatorFrameStats& stats,
                         const HudOverlayInput& in) {
  const HudPalette& pal = hud_palette(in.palette);
  const EffectColumn col = effect_column(v);
  const f32 cx = col.centre_x();
  p.rect_filled({col.left, col.top}, {col.right, col.bottom}, kHudBadgeFill);
  p.rect({col.left, col.top}, {col.right, col.bottom}, pal.dim, 1.0f);
  p.text(FontFamily::Monospace, 7.8f, {cx, col.top + 8.5f}, TextAlign::Centre, TextAlign::Centre, "EFFECTS", pal.title);
  p.line({col.left + 1.0f, col.top + 16.0f}, {col.right - 1.0f, col.top + 16.0f}, scale_colour(pal.dim, 0.72f), 1.0f);

  const StatusEffects effects = hud_status_effects(w, stats);
  for (std::size_t i = 0; i < kEffectSlots; ++i) {
    const f32 y = col.slot_top(i);
    const PaintPoint min{cx - 18.0f, y}, max{cx + 18.0f, y + kEffectSlotSize};
    // Slots past the last effect get only a dim frame, so the column keeps its shape however few
    // effects are active.
    if (i >= effects.count) {
      p.rect(min, max, scale_colour(pal.dim, 0.42f), 1.0f);
      continue;
    }
    const StatusEffect& e = effects.entries[i];
    p.rect_filled(min, max, kHudBadgeFill);
    switch (e.kind) {
      case StatusEffectKind::PhaseWard:
        p.rect(min, max, kHudWard, 1.0f);
        // The badge area is 30 by 24, the same two numbers from which the venom glyph's scale is
        // worked out.
        paint_octagon_badge(p, {cx - 15.0f, y + 2.0f}, {cx + 15.0f, y + 26.0f}, 1.2f);
        slot_text(p, cx, y, 7.8f, hud_duration_text(e.seconds), kHudWard);
        break;
      // This effect shows a fixed word instead of a remaining time.
      case StatusEffectKind::CrystalSpringSoak: {
        p.rect(min, max, kHudSoakText, 1.0f);
        const std::array<PaintPoint, 4> diamond = {
            {{cx, y + 4.5f}, {cx + 6.5f, y + 13.0f}, {cx, y + 21.5f}, {cx - 6.5f, y + 13.0f}}};
        for (std::size_t k = 0; k < 4; ++k) p.line(diamond[k], diamond[(k + 1) % 4], kHudSoakText, 1.2f);
        slot_text(p, cx, y, 7.5f, "SOAK", kHudSoakText);
        break;
      }
      case StatusEffectKind::Poison:
        p.rect(min, max, kHudPoison, 1.0f);
        paint_venom_glyph(p, {cx, y + 14.0f});
        slot_text(p, cx, y, 7.8f, hud_duration_text(e.seconds), kHudVenomDrop);
        break;
    }
  }

  // Painted after all the slots so that it lies over them. It opens to the left, 6 clear of the
  // column, and is centred 93 below its top: a text of 60 by 9 gives a box of 72 by 15 that starts
  // 78 left of the column.
  if (const std::optional<std::string_view> tip = effect_tooltip(col, effects, in.pointer)) {
    const PaintPoint ts = p.text_size(FontFamily::Monospace, 9.0f, *tip);
    const f32 bw = ts.x + 12.0f, bh = ts.y + 6.0f;
    const PaintPoint min{col.left - 6.0f - bw, col.top + 93.0f - bh * 0.5f};
    const PaintPoint max{col.left - 6.0f, min.y + bh};
    p.rect_filled(min, max, kHudBadgeFill);
    p.rect(min, max, pal.dim, 1.0f);
    p.text(FontFamily::Monospace, 9.0f, {min.x + 6.0f, min.y + 3.0f}, TextAlign::Start, TextAlign::Start, *tip,
           pal.value_text);
  }
}

}  // namespace

HudOverlayResult paint_hud_overlay(const VectorWorld& w, Painter& p, const ViewportRect& v,
                                   const OperatorFrameStats& stats, const HudOverlayInput& in) {
  const HudPalette& pal = hud_palette(in.palette);
  // 1. Zone, position, heading and camera.
  line_text(p, v, 10.0f, hud_position_line(w), pal.title);
  // 2. Helm, passenger, auto-attack or following.
  if (const std::optional<HudLine> line = hud_status_line(w, in.japanese))
    line_text(p, v, 24.0f, line->text, scale_colour(hud_tint(line->tint, in.palette), line->brightness));
  // 3. Submerged, then shelter.
  if (const std::optional<std::string> s = hud_submerged_line(w))
    line_text(p, v, hud_submerged_line_offset(w), *s, kHudSubmerged);
  if (const std::optional<std::string> s = hud_shelter_line(w))
    line_text(p, v, hud_shelter_line_offset(w), *s, pal.accent);
  // 4. The bottom stack.
  HudOverlayResult out;
  // Has to come before the prompt, which is placed against this top edge.
  out.hud_top = paint_viewport_hud(w, p, v, stats, in.palette, in.japanese, in.pointer);
  // 5. Status effects.
  paint_effect_column(w, p, v, stats, in);
  // 6. The interaction prompt above the stack.
  if (in.prompt) {
    const Rgba colour = in.prompt->colour;
    // Measured with the same font and size as the text painted below; if they differed, the box
    // would no longer fit.
    const PaintPoint size = p.text_size(FontFamily::Monospace, 10.5f, in.prompt->text);
    const PromptBox box = place_prompt({size.x, size.y}, v, out.hud_top);
    p.rect_filled({box.left, box.top}, {box.right, box.bottom}, kBlack);
    p.rect({box.left, box.top}, {box.right, box.bottom}, colour, 1.0f);
    // The insets of 8 and 4 are set here while the box comes from place_prompt, so a change of
    // padding there has to be matched here.
    p.text(FontFamily::Monospace, 10.5f, {box.left + 8.0f, box.top + 4.0f}, TextAlign::Start, TextAlign::Start,
           in.prompt->text, colour);
    out.prompt = box;
  }
  return out;
}

}  // namespace talvo
