#pragma once
// What the sky's two stages share: the palette, the light direction, the
// oasis glow and pulse, the gains and the sweep band, and the vector helpers
// for points on the sky sphere. Only the sky's own files include this.
#include <array>
#include <cmath>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {
struct VectorWorld;
}  // namespace talvo

namespace talvo::sky {

struct SkyColours {
  Rgba base;       // S0
  Rgba arc_dark;   // S1
  Rgba arc_deep;   // S2
  Rgba glow_tint;  // S3
};

// TACTICAL, PURE RED, ELECTRIC, OASIS.
inline constexpr std::array<SkyColours, 4> kSkyColours = {{
    {{0xd4, 0x20, 0x2c, 255}, {0x62, 0x10, 0x18, 255}, {0x4c, 0x0c, 0x12, 255}, {0xc4, 0x1c, 0x28, 255}},
    {{0xcc, 0x1c, 0x28, 255}, {0x60, 0x0b, 0x12, 255}, {0x4e, 0x09, 0x0f, 255}, {0xbc, 0x16, 0x22, 255}},
    {{0x62, 0xd6, 0xf0, 255}, {0x38, 0x1e, 0x52, 255}, {0x22, 0x38, 0x58, 255}, {0x00, 0xf0, 0xff, 255}},
    {{0xd4, 0xa4, 0x56, 255}, {0x5e, 0x3e, 0x1a, 255}, {0x4c, 0x32, 0x16, 255}, {0xd0, 0xa2, 0x40, 255}},
}};

// The quantities both stages use, computed once per call.
struct SkyFrame {
  SkyColours colours;
  Vec3f light;  // L, the unit direction toward the light
  f32 t = 0.0f;
  f32 glow = 0.0f;   // G
  f32 pulse = 0.0f;  // P
  f32 wobble = 0.0f;
  f32 brightness = 0.0f;
  bool sweeping = false;
  f32 sweep_angle = 0.0f;     // A
  f32 sweep_envelope = 0.0f;  // E

  // The sweep band's gain at an angle from the light, for a sample whose
  // elevation sine is y.
  f32 sweep_gain(f32 angle, f32 y) const;
};

SkyFrame sky_frame(const VectorWorld& world, ViewportPalette palette, f32 brightness, Vec3f eye);

inline f32 unit_clamp(f32 v) { return clamp(v, 0.0f, 1.0f); }

inline f32 dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v / max(|v|, floor).
inline Vec3f normalized(Vec3f v, f32 floor = 0.00001f) { return (1.0f / std::fmax(length(v), floor)) * v; }

// The angle between two unit vectors.
inline f32 angle_between(Vec3f a, Vec3f b) { return std::acos(clamp(dot(a, b), -1.0f, 1.0f)); }

// A tangent basis of a unit vector; the up axis gives way to x when the
// vector's y reaches `limit`.
struct TangentBasis {
  Vec3f v, e1, e2;
  TangentBasis(Vec3f v, f32 limit);
  // v turned by angle a toward the tangent direction (cos b, sin b).
  Vec3f rotated(f32 a, f32 b) const;
  // v turned by the 2-D tangent offset o (|o| radians toward o).
  Vec3f offset(f32 ox, f32 oy) const;
};

}  // namespace talvo::sky

namespace talvo {

// The light stage of the sky: the disc, halo and glints, the pillar, the halo
// ellipse, the rays and the ribbons, painted through the sky's own list.
void draw_sky_light(const sky::SkyFrame& frame, Painter& painter, const ViewportScreen& screen,
                    ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
