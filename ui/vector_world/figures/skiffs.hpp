#pragma once
// The three sand skiffs: single-seat MK-I hulls in slots 0 and 1, the MK-II
// tandem with sponsons and an aft seat in slot 2. Each bobs near the ground
// (and rolls with its slope), traces a ground ring, lights its nozzles and
// throws flames while driven forward, and is captioned while free to board.
#include <vector>

#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// A skiff under the pointer: the containing rectangle with the smallest
// depth wins.
struct SkiffPick {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  f32 depth = 0.0f;  // of the pick centre
  u8 slot = 0;
};

// The caption of a skiff that is not the local operator's, or empty.
std::string_view skiff_caption(u8 slot, bool has_pilot, bool aft_occupied);

// The length of a flame behind the nozzle plane, at thrust level q (0..1).
f32 skiff_flame_length(u8 slot, f32 q, f32 t);

// Ground ring size and strength factors at a clearance above the ground.
struct RingScale {
  f32 size = 1.0f, strength = 1.0f;
};
RingScale skiff_ring_scale(f32 clearance);

// Appends a pick for every skiff that is not the local operator's and lands
// on screen within reach (beyond the 195-unit draw cull too), in slot order.
void draw_skiffs(const FigureScene& scene, std::vector<SkiffPick>& picks);

}  // namespace talvo
