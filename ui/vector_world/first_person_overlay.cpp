/*
 * Paints what the player sees of their own body over the view, in screen pixels: casting hands, a
 * kicking leg and rising heal rings. paint_first_person_overlay reads the world's timers and calls
 * a painter for those still running, later ones on top of earlier ones. Positions are measured
 * from the bottom centre of the viewport, and the shapes follow from the timers and clock alone,
 * so nothing is kept between frames.
 */
#include "ui/vector_world/first_person_overlay.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/world/vector_world.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr Rgba kOverlayTeal{52, 245, 197, 255};
// The SRC colour of each palette: TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<Rgba, kPaletteCount> kSrcBase{{{240, 155, 0}, {175, 22, 32}, {0, 240, 255}, {48, 132, 238}}};
constexpr f32 kCastRaiseSecs = 0.22f;
constexpr f32 kCastFinishSecs = 0.6f;
constexpr f32 kHealSecs = 0.85f;

// Clamps before the cast, since converting a float outside the range of u8 is undefined.
u8 channel(f32 v) { return static_cast<u8>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// r sets both brightness and height: at 0.25 the wrists and palms sit 51 pixels lower than when
// fully raised.
void hands(const VectorWorld& w, Painter& p, const ViewportRect& v, u8 palette, f32 r) {
  const f32 cx = (v.left + v.right) * 0.5f;
  const f32 h = v.height();
  const Rgba arm = scale_colour(kSrcBase[palette % kPaletteCount], r);
  const Rgba glyph = scale_colour(kOverlayTeal, r);
  const f32 drop = (1.0f - r) * 68.0f;
  const f32 yw = v.bottom - 0.27f * h + drop;
  const f32 yp = v.bottom - 0.36f * h + drop;
  const f32 g = 24.0f + 3.0f * std::sin(6.0f * w.world_clock);
  const f32 spin = 3.2f * w.world_clock;
  for (f32 side : {-1.0f, 1.0f}) {
    const PaintPoint wrist{cx + 138.0f * side, yw};
    // Both forearm lines start 18 pixels below the viewport, so their open ends lie past its edge.
    p.line({cx + 210.0f * side, v.bottom + 18.0f}, wrist, arm, 1.35f);
    p.line({cx + 188.0f * side, v.bottom + 18.0f}, wrist, arm, 1.35f);
    const PaintPoint palm{cx + 116.0f * side, yp};
    p.line(wrist, palm, glyph, 1.25f);
    p.line(palm, {palm.x - 20.0f * side, yp - 26.0f}, glyph, 1.25f);
    p.line(palm, {palm.x - 12.0f * side, yp - 32.0f}, glyph, 1.25f);
    p.line(palm, {palm.x - 4.0f * side, yp - 26.0f}, glyph, 1.25f);
    std::array<PaintPoint, 8> q;
    for (int k = 0; k < 8; ++k) {
      // Multiplying by side makes the two octagons turn in opposite directions.
      const f32 a = side * spin + static_cast<f32>(k) * kPi / 4.0f;
      q[k] = {wrist.x + g * std::cos(a), yw + 0.52f * g * std::sin(a)};
    }
    for (int k = 0; k < 8; ++k) p.line(q[k], q[(k + 1) % 8], glyph, 1.25f);
    // Four chords that skip two corners, 0-3, 2-5, 4-7 and 6-1, so every corner is used once.
    for (int k = 0; k < 8; k += 2) p.line(q[k], q[(k + 3) % 8], arm, 1.35f);
  }
}

void kick(const VectorWorld& w, Painter& p, const ViewportRect& v, u8 palette) {
  const f32 cx = (v.left + v.right) * 0.5f;
  const f32 h = v.height();
  const f32 y1 = v.bottom;
  // The flash is turned into progress, and the sine carries the leg out and back: 1 gives rest,
  // 0.5 the full kick and 0 rest again.
  const f32 u = std::clamp(1.0f - w.kick_flash, 0.0f, 1.0f);
  const f32 s = std::sin(kPi * u);
  // Blends the leg up to 30% towards white at the height of the kick; in the first palette, red
  // goes from 16 to 88.
  const f32 k = std::clamp(0.3f * s, 0.0f, 1.0f);
  Rgba leg, sole;
  switch (palette % kPaletteCount) {
    case 0:
      leg = {channel(16 + 239 * k), channel(190 + 65 * k), channel(108 + 147 * k), 255};
      sole = {240, 155, 0, 255};
      break;
    case 1:
      leg = {255, channel(55 + 200 * k), channel(55 + 200 * k), 255};
      sole = {255, 55, 55, 255};
      break;
    case 2:
      leg = {channel(255 * k), channel(240 + 15 * k), 255, 255};
      sole = {255, 150, 52, 255};
      break;
    default:
      leg = {channel(72 + 183 * k), channel(228 + 27 * k), channel(172 + 83 * k), 255};
      sole = {232, 172, 54, 255};
      break;
  }
  // The points climb by different shares of the height: n1 goes from 0.10 to 0.32 and t1 from 0.20
  // to 0.48, so the foot stretches as it rises.
  const PaintPoint n1{cx + 26.0f - 18.0f * s, y1 - (0.10f + 0.22f * s) * h};
  const PaintPoint n2{cx + 58.0f - 18.0f * s, y1 - (0.12f + 0.22f * s) * h};
  const PaintPoint t1{cx + 18.0f - 16.0f * s, y1 - (0.20f + 0.28f * s) * h};
  const PaintPoint t2{cx + 54.0f - 16.0f * s, y1 - (0.18f + 0.27f * s) * h};
  p.line({cx + 34.0f, y1 + 14.0f}, n1, leg, 1.55f);
  p.line({cx + 84.0f, y1 + 14.0f}, n2, leg, 1.55f);
  p.line(n1, n2, leg, 1.55f);
  p.line(n1, t1, leg, 1.55f);
  p.line(n2, t2, leg, 1.55f);
  p.line(t1, t2, sole, 1.35f);
  p.line(n1, t2, sole, 1.35f);
}

void heal_rings(const VectorWorld& w, Painter& p, const ViewportRect& v) {
  const f32 cx = (v.left + v.right) * 0.5f;
  const f32 progress = std::clamp(1.0f - w.self_heal_flash / kHealSecs, 0.0f, 1.0f);
  const f32 rise = 0.76f * v.height();
  const f32 radius = std::min(0.28f * v.width(), 240.0f);
  for (int i = 0; i < 3; ++i) {
    const f32 fi = static_cast<f32>(i);
    // Each ring starts 0.16 of the progress after the one before. At progress 0.5 the three stand
    // at 0.5, about 0.38 and about 0.23.
    const f32 b = std::clamp((progress - 0.16f * fi) / (1.0f - 0.112f * fi), 0.0f, 1.0f);
    // Drops a ring that has not started or has finished, where the sine below would leave it
    // almost black.
    if (!(b > 0.01f && b < 0.99f)) continue;
    const Rgba c = scale_colour(kOverlayTeal, std::clamp(0.85f * std::sin(kPi * b), 0.0f, 1.0f));
    const f32 cy = v.bottom - 36.0f - rise * b;
    const f32 across = (1.0f - 0.12f * fi) * radius;
    const f32 turn = 1.8f * b;
    std::array<PaintPoint, 8> q;
    for (int k = 0; k < 8; ++k) {
      const f32 a = turn + static_cast<f32>(k) * kPi / 4.0f;
      q[k] = {cx + across * std::cos(a), cy + 22.0f * std::sin(a)};
    }
    for (int k = 0; k < 8; ++k) p.line(q[k], q[(k + 1) % 8], c, 1.3f);
  }
}

}  // namespace

// While casting, the raise starts at 0.25 so the hands show at once, and is full after 0.22.
// Afterwards it follows cast_complete_flash, so 0.3 left gives 0.5; with neither, it is 0 and no
// hands are drawn.
f32 hand_raise(const VectorWorld& w) {
  const f32 r = w.cast_kind != NO_CAST ? std::max(0.25f, w.cast_elapsed / kCastRaiseSecs)
                                       : std::max(0.0f, w.cast_complete_flash / kCastFinishSecs);
  return std::min(r, 1.0f);
}

void paint_first_person_overlay(const VectorWorld& w, Painter& p, const ViewportRect& v, u8 palette) {
  const f32 r = hand_raise(w);
  if (r > 0.02f) hands(w, p, v, palette, r);
  if (w.kick_flash > 0.01f) kick(w, p, v, palette);
  if (w.self_heal_flash > 0.01f) heal_rings(w, p, v);
}

}  // namespace talvo
