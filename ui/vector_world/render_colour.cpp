/*
 * Computes the drawers' colours channel by channel in floating point and converts back to bytes
 * through one clamping helper, which also turns NaN into 0. The water tint is built from the blend
 * and the scaling, so it rounds first and truncates afterwards.
 */
#include "ui/vector_world/render_colour.hpp"

#include <cmath>

#include "ui/vector_world/geometry.hpp"

namespace talvo {

namespace {

// NaN gives 0, like every out-of-range value is clamped.
u8 truncated_channel(f32 v) { return static_cast<u8>(clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f)); }
u8 rounded_channel(f32 v) { return truncated_channel(std::round(v)); }

constexpr Rgba kWaterBlue{28, 148, 202, 255};

}  // namespace

Rgba scale_colour(Rgba c, f32 k) {
  return {truncated_channel(c.r * k), truncated_channel(c.g * k), truncated_channel(c.b * k), 255};
}

Rgba lighten_colour(Rgba c, f32 t) {
  auto up = [t](u8 v) { return rounded_channel(v + t * (255.0f - v)); };
  return {up(c.r), up(c.g), up(c.b), 255};
}

Rgba blend_colour(Rgba a, Rgba b, f32 x) {
  auto mix = [x](u8 from, u8 to) { return rounded_channel(from * (1.0f - x) + to * x); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

Rgba water_depth_tint(Rgba colour, f32 distance) {
  const f32 d = nan_max(distance, 0.0f);
  // Exponential decay times a cutoff between 13.5 and 20 units; at 8.5 units only the decay acts,
  // leaving about 0.37.
  const f32 v = std::exp(-d / 8.5f) * (1.0f - smoothstep(clamp((d - 13.5f) / 6.5f, 0.0f, 1.0f)));
  if (v <= 0.01f) return kBlack;
  const f32 w = clamp(0.68f * smoothstep(nan_min(d / 11.0f, 1.0f)), 0.0f, 1.0f);
  return scale_colour(blend_colour(colour, kWaterBlue, w), nan_min(v, 1.0f));
}

Rgba shade_color(Rgba base, Rgba tint, f32 f) {
  if (std::fabs(f) < 0.0001f) return base;
  const f32 c = nan_min(0.35f * nan_max(f, 0.0f), 0.12f);
  const f32 s = nan_max(1.0f + f, 0.0f);
  // The tint is passed first and the base second. With f at -0.5, c is 0 and s is 0.5, so a base
  // channel of 200 becomes 100.
  auto mix = [c, s](u8 b, u8 a) { return rounded_channel((b * c + a * (1.0f - c)) * s); };
  return {mix(tint.r, base.r), mix(tint.g, base.g), mix(tint.b, base.b), 255};
}

}  // namespace talvo
