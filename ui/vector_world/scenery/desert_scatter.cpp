/*
 * Scatters monoliths and hovering crystals over the desert, working each one out afresh on every
 * call instead of storing it. draw_desert_scatter walks the cells around the avatar, drops those
 * too far from the eye or in a cleared place, and turns a hash of the cell's indices into kind,
 * height, bob and spin. An object stays put only because its indices give the same hash again; the
 * world clock moves just the crystals.
 */
#include "ui/vector_world/scenery/desert_scatter.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "base/float.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// base is the monolith's foot, body its sides and top ring and the crystal's lower edges, light
// the monolith's cap and the rest of the crystal.
struct ScatterColours {
  Rgba base, body, light;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<ScatterColours, 4> kScatterColours = {{
    {{85, 10, 14, 255}, {145, 28, 36, 255}, {225, 28, 40, 255}},
    {{85, 10, 14, 255}, {145, 28, 36, 255}, {225, 28, 40, 255}},
    {{110, 17, 57, 255}, {255, 42, 133, 255}, {255, 42, 133, 255}},
    {{92, 69, 24, 255}, {200, 155, 60, 255}, {208, 162, 64, 255}},
}};

constexpr f32 kScatterCell = 20.0f;
// The nearest cell centre left out lies at least 150 units from the avatar, 17 beyond the distance
// where the fade reaches 0, so objects do not pop in while the eye stays that close to the avatar.
constexpr i32 kReachCells = 7;  // 15 by 15 cells around the avatar's
constexpr f32 kNorthLimit = 158.0f;

f32 square(f32 v) { return v * v; }

}  // namespace

u32 scatter_cell_hash(i32 i, i32 j) {
  // Negative indices and the products wrap, which is well defined for u32. Changing a constant
  // here would reshuffle the whole desert.
  const u32 hx = static_cast<u32>(i) * 0x9E3779B9u;
  const u32 hz = 0x568D7713u - (static_cast<u32>(j) + 7u) * 0x7A143595u;
  u32 w = hx ^ hz;
  w ^= w >> 16;
  w *= 0x7FEB352Du;
  w ^= w >> 15;
  w *= 0x846CA68Bu;
  w ^= w >> 16;
  return w;
}

ScatterKind scatter_kind(u32 hash) {
  // If hashes spread evenly, about 2 cells in 13 hold something. Hash 2600 is 13 * 200, so it
  // gives a monolith, and 2600 >> 8 = 10 makes it 6 + 1.2 = 7.2 high.
  switch (hash % 13) {
    case 0: return ScatterKind::Monolith;
    case 4: return ScatterKind::Crystal;
    default: return ScatterKind::Empty;
  }
}

f32 monolith_height(u32 hash) { return 6.0f + 0.12f * static_cast<f32>((hash >> 8) % 45); }

f32 crystal_hover(u32 hash, f32 t) {
  const f32 phase = static_cast<f32>(std::fmod(static_cast<f64>(hash), 2.0 * std::numbers::pi));
  return 3.5f + 0.25f * std::sin(phase + 1.8f * t);
}

f32 scatter_fade(f32 distance) { return 1.0f - smoothstep((distance - 95.0f) / 38.0f); }

bool scatter_cell_clear(f32 s, f32 u) {
  // Only the centre is tested, and centres fall on 10, 30, 50 and so on. Cell (0, 0) at (10, 10)
  // gives 200 < 625 and is clear; z 150 is the last row before the north limit.
  return s * s + u * u < 625.0f                                                    // the world origin
         || (std::fabs(s - 52.0f) < 48.0f && u >= 72.0f && u <= 205.0f)            // the Hall plaza
         || square(s - TITAN_WRECK_X) + square(u - TITAN_WRECK_Z) < 625.0f         // the titan wreck
         || square(s + 95.0f) + square(u - 115.0f) < 576.0f                        // the cave ramp's foot
         || square(s + 105.0f) + square(u - 148.0f) < 676.0f                       // and its head
         || u > kNorthLimit                                                        //
         || std::hypot(s - SHELTER_X, u - SHELTER_Z) < 24.0f;                      // the shelter
}

void draw_desert_scatter(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                         ViewportPalette palette, const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  const ScatterColours& colours = kScatterColours[palette_index(palette)];
  const f32 t = view_of(world).world_clock;
  const bool under = view_of(world).camera_under_water;
  auto line = [&](Vec3f a, Vec3f b, Rgba colour, f32 fog) {
    project_segment(under, list, screen, camera, a, b, colour, fog, 1.0f);
  };
  const i32 cx = saturating_cast<i32>(std::floor(avatar_of(world).avatar_x / kScatterCell));
  const i32 cz = saturating_cast<i32>(std::floor(avatar_of(world).avatar_z / kScatterCell));
  // The loop counts in i64 because cx and cz may sit at the limits of i32 after the saturating
  // cast, where adding the reach would overflow.
  for (i64 i = i64{cx} - kReachCells; i <= i64{cx} + kReachCells; ++i)
    for (i64 j = i64{cz} - kReachCells; j <= i64{cz} + kReachCells; ++j) {
      const f32 s = (static_cast<f32>(i) + 0.5f) * kScatterCell, u = (static_cast<f32>(j) + 0.5f) * kScatterCell;
      const f32 fade = scatter_fade(std::sqrt(square(s - eye.x) + square(u - eye.z)));
      if (fade <= 0.015f || scatter_cell_clear(s, u)) continue;
      const u32 w = scatter_cell_hash(static_cast<i32>(i), static_cast<i32>(j));
      const ScatterKind kind = scatter_kind(w);
      if (kind == ScatterKind::Empty) continue;
      const Rgba base = scale_colour(colours.base, fade), body = scale_colour(colours.body, fade),
                 light = scale_colour(colours.light, fade);
      const f32 g = ground_height(s, u);
      if (kind == ScatterKind::Monolith) {
        const f32 h = monolith_height(w);
        auto corner = [&](int k, f32 half, f32 y) {
          constexpr std::array<std::array<f32, 2>, 4> kSigns = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
          return Vec3f{s + kSigns[k][0] * half, y, u + kSigns[k][1] * half};
        };
        const Vec3f apex{s, g + h + 1.6f, u};
        for (int k = 0; k < 4; ++k) {
          const int n = (k + 1) % 4;
          const Vec3f bk = corner(k, 1.4f, g), tk = corner(k, 0.812f, g + h);
          line(bk, corner(n, 1.4f, g), base, 0.032f);
          line(tk, corner(n, 0.812f, g + h), body, 0.028f);
          line(bk, tk, body, 0.028f);
          line(tk, apex, light, 0.026f);
        }
      } else {
        const f32 c = g + crystal_hover(w, t);
        const f32 a = static_cast<f32>(w % 360) * 0.017f + 1.1f * t;
        const f32 p = 1.4f * std::cos(a), q = 1.4f * std::sin(a);
        // The four points are (p, q) turned by quarter turns, so one sine and one cosine serve the
        // whole ring of radius 1.4.
        const std::array<Vec3f, 4> ring = {Vec3f{s + p, c, u + q}, Vec3f{s - q, c, u + p}, Vec3f{s - p, c, u - q},
                                           Vec3f{s + q, c, u - p}};
        const Vec3f top{s, c + 1.9f, u}, bottom{s, c - 1.9f, u};
        for (std::size_t k = 0; k < 4; ++k) {
          line(ring[k], ring[(k + 1) % 4], light, 0.03f);
          line(ring[k], top, light, 0.03f);
          line(ring[k], bottom, body, 0.03f);
        }
      }
    }
}

}  // namespace talvo
