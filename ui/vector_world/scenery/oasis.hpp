#pragma once
// The spring at the world origin and the six palms around it: the palms'
// trunks mirrored in the water, a stone rim of two rings joined by spokes,
// chords across the water and ripples spreading from the centre; each palm a
// swaying trunk and a crown of drooping fronds. The spring and the fronds
// brighten and shift hue with the oasis glow at the avatar.
#include <array>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

struct PalmPlacement {
  u64 frond_count = 0;
  f32 x = 0.0f, z = 0.0f;  // the trunk's foot
  f32 height = 0.0f;
  f32 yaw = 0.0f;   // direction of the lean and turn of the crown
  f32 lean = 0.0f;  // horizontal offset of the crown from the foot
  f32 phase = 0.0f;
};

inline constexpr std::array<PalmPlacement, 6> kPalmTable = {{
    {7, -10.6f, 3.4f, 7.4f, 1.25f, 2.1f, 0.0f},
    {7, -9.8f, 6.2f, 6.1f, 1.95f, 1.7f, 1.1f},
    {7, 7.9f, 7.6f, 8.1f, 3.95f, 2.3f, 2.2f},
    {7, 10.4f, 4.8f, 6.6f, 4.55f, 1.8f, 3.4f},
    {7, -6.4f, -9.4f, 6.8f, 0.55f, 1.6f, 4.3f},
    {7, 9.6f, -6.8f, 7.2f, 5.35f, 2.0f, 5.1f},
}};

enum class PalmMode : u8 { Standing = 0, Reflection = 1 };

// One palm, or only its trunk mirrored below the water.
void draw_palm(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, ViewportPalette palette,
               const PalmPlacement& palm, PalmMode mode, const ViewportCamera& camera);

// The spring, beginning with the six palms' reflections.
void draw_oasis_spring(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
