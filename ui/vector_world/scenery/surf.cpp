// The surf strips along the waterline and the swell rows rolling in.
#include <cmath>

#include "proto/landscape_tables.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo::coast {

namespace {

// Tide level whose waterline marks the upper edge of the wet sand.
constexpr f32 kHighestTide = 1.65f;

f32 shore_height(f32 x, f32 z) { return z >= COAST_START_Z ? coast_height(x, z) : ground_height(x, z); }

// A breaker's colour: its base blended toward foam by its crest, dimmed at
// the ends of its run.
Rgba breaker_colour(Rgba base, f32 crest, f32 v) {
  // Even a full crest keeps 15 percent of the base: a red of 0 becomes round(0.85 * 198) = 168.
  const f32 m = clamp(0.85f * crest, 0.0f, 0.85f);
  auto channel = [&](u8 b, f32 target) {
    return static_cast<u8>(clamp(std::round(m * target + (1.0f - m) * static_cast<f32>(b)), 0.0f, 255.0f));
  };
  const Rgba blended{channel(base.r, 198.0f), channel(base.g, 250.0f), channel(base.b, 255.0f), 255};
  return scale_colour(blended, clamp(std::sin(kPi * v), 0.22f, 1.0f));
}

}  // namespace

void draw_surf_strips(const Frame& f) {
  const f32 t = f.t, level = f.tide;
  const f32 xs = std::fmax(f.eye.x - 360.0f, WORLD_MIN_X), xe = std::fmin(f.eye.x + 360.0f, WORLD_MAX_X);
  // A full span of 720 gives 80 pieces. Near the world's edge a span of 400 gives 45, the last
  // only 4 wide because x1 stops at xe.
  const int n = std::max(1, static_cast<int>(std::ceil((xe - xs) / 9.0f)));
  const Rgba waterline_colour = scale_colour(f.cyan, 0.76f), out_to_sea = scale_colour(f.violet, 0.42f);
  for (int k = 0; k < n; ++k) {
    const f32 x0 = xs + 9.0f * static_cast<f32>(k), x1 = std::fmin(x0 + 9.0f, xe);
    const f32 za = f.waterline(x0, level), zb = f.waterline(x1, level);
    const bool even = k % 2 == 0;

    // Drawn only while the tide is clearly below its highest mark, and on every second piece,
    // which makes the line dashed.
    if (level < 1.43f && even) {
      const f32 ha = f.waterline(x0, kHighestTide), hb = f.waterline(x1, kHighestTide);
      f.line({x0, shore_height(x0, ha) + 0.03f, ha}, {x1, shore_height(x1, hb) + 0.03f, hb}, f.wet, 0.0028f, 1.15f);
    }

    // Larger z is out to sea. The foam edge swings from 2.8 inland of the waterline to 4.4
    // seaward, and the larger of shore and tide height keeps it above both. The phase is returned
    // too, to set the brightness.
    auto run_up = [&](f32 x, f32 zw) {
      const f32 u = fract(0.104f * t + 0.03f * std::sin(0.045f * x));
      const f32 z = zw + 0.8f - 3.6f * std::sin(2.0f * kPi * u);
      return std::pair{Vec3f{x, std::fmax(shore_height(x, z), level) + 0.035f, z}, u};
    };
    const auto [ra, ua] = run_up(x0, za);
    const Vec3f rb = run_up(x1, zb).first;
    f.line(ra, rb, foam(clamp(0.82f * clamp(0.45f + 0.55f * std::sin(kPi * ua), 0.28f, 1.0f), 0.0f, 1.0f)), 0.0022f,
           1.25f);

    f.line({x0, level + 0.025f, za + 1.2f}, {x1, level + 0.025f, zb + 1.2f}, waterline_colour, 0.0022f, 1.15f);

    if (even) {
      const f32 zlim = std::fmin(f.eye.z + 240.0f, za + 360.0f);
      auto ys = [&](f32 z) { return level + 0.035f * std::sin(0.06f * z + 0.05f * x0 + 1.15f * t); };
      // Only whole 16-unit pieces are drawn. zlim already bounds the far side, so the distance
      // test cuts only pieces behind the eye.
      for (f32 z = za + 1.2f; z + 16.0f <= zlim; z += 16.0f)
        if (std::fabs(z - f.eye.z) <= 250.0f) f.line({x0, ys(z), z}, {x0, ys(z + 16.0f), z + 16.0f}, out_to_sea, 0.002f, 0.92f);
    }

    // Four breakers a quarter cycle apart. v runs from 0, 49.2 units off the waterline, to 1, 3.2
    // units off it, then starts again at sea.
    for (int i = 0; i < 4; ++i) {
      const f32 phase = 0.25f * static_cast<f32>(i) + 0.105f * t;
      auto v_at = [&](f32 x) { return fract(phase + 0.035f * std::sin(0.032f * x)); };
      // Skewed toward the shore: the crest peaks at about 0.74 near v = 0.62 and is 0 at both ends
      // of the run.
      auto crest = [](f32 v) { return clamp(4.2f * std::pow(v, 1.6f) * (1.0f - v), 0.0f, 1.0f); };
      auto point = [&](f32 x, f32 zw) {
        const f32 v = v_at(x);
        return Vec3f{x, level + 0.08f + 0.42f * crest(v), zw + 3.2f + 46.0f * (1.0f - v)};
      };
      const f32 p = v_at(x0), q = crest(p);
      const Vec3f a = point(x0, za), b = point(x1, zb);
      f.line(a, b, breaker_colour((i + k) % 2 == 0 ? f.cyan : f.violet, q, p), 0.0022f, 1.25f);
      // High crests spill a short streak of foam down their shoreward side.
      if (even && q > 0.42f)
        f.line(a, {x0 + 1.2f, level + 0.03f, a.z - 1.65f}, foam(std::fmin(1.0f, 0.72f * q)), 0.0025f, 1.05f);
    }
  }
}

void draw_swell_rows(const Frame& f) {
  const f32 t = f.t, level = f.tide;
  const f32 xs = std::fmax(f.eye.x - 420.0f, WORLD_MIN_X), xe = std::fmin(f.eye.x + 420.0f, WORLD_MAX_X);
  const f32 w = (xe - xs) / 24.0f;
  // Drift wraps at exactly the row spacing, so when it falls back to 0 each row takes the place
  // the next one had reached and the rows seem to roll in without end.
  const f32 drift = 44.0f * fract(0.075f * t);
  const Rgba third = scale_colour(f.violet, 0.54f), other = scale_colour(f.cyan, 0.5f);
  auto swell = [&](f32 x, f32 z) {
    // The floor keeps troughs 0.02 above the tide level.
    return level + std::fmax(0.08f * std::cos(1.45f * t - 0.06f * x) + 0.2f * std::sin(0.042f * z + 0.035f * x + 0.95f * t),
                             0.02f);
  };
  for (int j = 1; j <= 18; ++j) {
    const f32 row = 48.0f + 44.0f * static_cast<f32>(j) - drift;
    for (int c = 0; c < 24; ++c) {
      const f32 xa = xs + static_cast<f32>(c) * w, xb = xa + w;
      const f32 za = f.waterline(xa, level) + row, zb = f.waterline(xb, level) + row;
      const f32 zm = 0.5f * (za + zb);
      if (std::fabs(zm - f.eye.z) > 780.0f) continue;
      // Terrain is looked up only this far out. A piece whose middle has island ground above the
      // water is left out; a lookup without a result leaves it in.
      if (zm >= 2845.0f) {
        const std::optional<f32> island = island_terrain_height(0.5f * (xa + xb), zm);
        if (island && *island > level + 0.05f) continue;
      }
      f.line({xa, swell(xa, za), za}, {xb, swell(xb, zb), zb}, j % 3 == 0 ? third : other, 0.0016f, 1.05f);
    }
  }
}

}  // namespace talvo::coast
