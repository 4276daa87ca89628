#pragma once
// The northern coast: the tidal sea beyond the pass with its ripple grid seen
// from below, the black bands that hide what lies under the surface, the
// flooded canyon mouth at high tide, the surf and swell, the pier, the shore
// camp and the three offshore islands. Drawn only from z 1880 northward.
#include <array>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// The drawer asks for the shoreline at the same (x, level) many times a
// frame (the swell rows share their columns' x); Memoised answers repeats
// from a table kept for the one call, Direct asks the terrain every time.
enum class WaterlineLookup : u8 { Memoised = 0, Direct = 1 };

// Nothing is drawn with the eye south of z 1880. The tide is read at
// world_time_now().
void draw_pass_and_shoals(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                          ViewportPalette palette, const ViewportCamera& camera,
                          WaterlineLookup lookup = WaterlineLookup::Memoised);

// Where the flooded canyon mouth's water ends at tide level L: the first z of
// the table (1922 + 4.125 i) whose tide threshold is at most L - 0.005; none
// at or below the level that floods the mouth at all (0.99693775).
std::optional<f32> flooded_mouth_waterline_z(f32 tide);

// The mouth floods only above this tide level.
inline constexpr f32 kMouthFloodLevel = 0.99693775f;

}  // namespace talvo
