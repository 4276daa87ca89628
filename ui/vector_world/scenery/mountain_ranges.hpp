#pragma once
// The two mountain ranges between the desert and the coast, the canyon walls
// of the pass between them with the cleft into the grotto, the joins that tie
// the ranges to the canyon mouth, and the ranges' north profiles and the
// canyon's end caps as seen from the coast. Every face is filled black first
// (so the mountains hide what lies behind them); then each distinct edge is
// drawn once, in the style of the first face that recorded it. Outlines,
// creases and crests stay visible at any distance; edges between two visible
// faces fade out by 1150 units.
#include <array>
#include <span>
#include <vector>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct EdgeStyle {
  Rgba colour;
  f32 width = 0.0f;
  bool always = false;  // a crease or crest: never fades like an interior edge
};

// One face with a painted fill, as the edge pass reads it.
struct RangeFace {
  std::array<EdgeStyle, 3> styles;  // ab, bc, ca
  std::array<ViewPoint, 3> view;
  std::array<Vec3f, 3> world;
};

struct RangeFaceContext {
  const ViewportCamera& camera;
  const ViewportScreen& screen;
  ViewportRect fill_clip;  // the viewport grown by 36 px
  std::vector<RangeFace>& faces;
};

// The black fill of one triangle (near-clipped, 4 units behind its farthest
// corner); the face is recorded for the edge pass only when a piece of its
// fill was pushed.
void draw_range_face(const RangeFaceContext& context, ViewportLineList& list, Vec3f a, Vec3f b, Vec3f c,
                     const std::array<EdgeStyle, 3>& styles);

// Draws every distinct edge of the recorded faces once (edges whose ends
// agree to 1/16 unit are one edge, in either direction), faded by distance.
void draw_range_edges(std::span<const RangeFace> faces, ViewportLineList& list, const ViewportScreen& screen);

// An outline edge (seen on one face only) or a crease keeps its line at any
// distance; an interior edge between two visible faces fades out by 1150.
enum class EdgeKind : u8 { Strong = 0, Interior = 1 };
// How much of its colour an edge keeps at view distance d.
f32 range_edge_fade(f32 distance, EdgeKind kind);

// Nothing with the eye more than 4250 units from z 1850. Not tinted by water.
void draw_mountain_ranges(ViewportLineList& list, const ViewportScreen& screen, ViewportPalette palette,
                          const ViewportCamera& camera);

}  // namespace talvo
