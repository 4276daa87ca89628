#pragma once
// Corpses near the viewer: a creature's as the fallen body of its kind,
// toppling from its living stance and shuddering through its first second
// in a fading flash; an operator's as a fallen operator. The colour tells
// whether loot is left; the target gets a pulsing ring and a marked label.
#include "ui/vector_world/figures/figure_common.hpp"
#include "wire/ids.hpp"

namespace talvo {

enum class CorpseShape : u8 { Snake, Rat, Scorpion, Sandworm, Wormling, Carapace, Crocodile, FallenOperator };

struct CorpseShapeRow {
  CorpseShape shape;
  f32 scale;         // snake, rat and crocodile only
  f32 ring_radius;
  f32 label_height;  // above the corpse's base
};

// The row of a creature kind, or of every operator corpse.
CorpseShapeRow corpse_shape(MobKind kind, bool player_corpse);

// The fall of a creature corpse at `age` seconds (negative counts as 0).
struct CorpseMotion {
  f32 settle = 0.0f;  // 0 living stance .. 1 resting (from 0.35 s)
  f32 twitch = 0.0f;  // 0 from 1.1 s
  f32 flash = 0.0f;   // 0 all flash colour .. 1 body colour (from 0.85 s)
};
CorpseMotion corpse_motion(f32 age);

// Appends at most one pick per corpse, in list order. Corpses beyond 145
// units or hidden by a cave cost no ground query beyond the sight test.
void draw_corpses(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
