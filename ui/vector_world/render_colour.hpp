#pragma once
// Colour arithmetic of the world's drawers: per channel in f32, clamped to
// 0..255. Scaling truncates toward zero; blending and lightening round to the
// nearest integer (halves away from zero). Results are opaque.
#include "base/types.hpp"
#include "ui/shell/colour.hpp"

namespace talvo {

// Red, green and blue times k, truncated; alpha 255.
Rgba scale_colour(Rgba c, f32 k);

// Each channel moved the fraction t toward white: round(c + t (255 - c)).
Rgba lighten_colour(Rgba c, f32 t);

// a toward b by x, per channel: round(a (1 - x) + b x); alpha 255.
Rgba blend_colour(Rgba a, Rgba b, f32 x);

// Red, green and blue all at most 2: the projections drop such a segment,
// since it would not show on the black viewport.
constexpr bool too_dark_to_draw(Rgba c) { return c.r <= 2 && c.g <= 2 && c.b <= 2; }

// A colour as seen through `distance` units of water: toward water blue by up
// to 68 % within 11 units, darker with distance, black from 20 units on.
Rgba water_depth_tint(Rgba colour, f32 distance);

// Positive f brightens by 1 + f and tints toward `tint` by at most 12 %;
// negative f only darkens (-1 gives black). |f| < 0.0001 returns `base` as is,
// alpha included.
Rgba shade_color(Rgba base, Rgba tint, f32 f);

}  // namespace talvo
