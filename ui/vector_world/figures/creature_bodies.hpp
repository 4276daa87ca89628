#pragma once
// The creature bodies shared by the relay's mobs and the offline sandbox:
// each draws one creature from its pose and state, pushes its name tag and
// returns its click target (or none). Callers draw the target ring.
//
// Every body is rebuilt from its inputs each frame; nothing is kept.
#include <optional>
#include <string_view>

#include "ui/vector_world/figures/figure_common.hpp"
#include "wire/ids.hpp"

namespace talvo {

// A desert or large snake (size 1.0 or 1.45): an undulating twelve-point
// spine, cross bands, a wedge head and a flicking tongue; raised while
// aggressive and coiled, lunging while it strikes.
std::optional<FigurePick> draw_snake(const BodyFrame& frame, const BodyState& body, f32 size, std::string_view name);

// Kinds 10, 11 and 12: one model scaled and coloured by kind, floating and
// trailing its legs in deep water. Appends 77 segments on land, 79 swimming.
std::optional<FigurePick> draw_crocodilian(const BodyFrame& frame, const BodyState& body, MobKind kind);

// A crawling grub of seven hexagonal rings with a fanged mouth: 106 segments.
std::optional<FigurePick> draw_sandwormling(const BodyFrame& frame, const BodyState& body);

// The grotto and prismatic beetles (15 segments) and the crystal spider
// (27 segments).
std::optional<FigurePick> draw_beetle(const BodyFrame& frame, const BodyState& body, bool prismatic,
                                      std::string_view name);
std::optional<FigurePick> draw_crystal_spider(const BodyFrame& frame, const BodyState& body);

// The desert scorpion: carapace, eight legs, pincers and a curled tail with
// a glowing stinger; 99 segments.
std::optional<FigurePick> draw_scorpion(const BodyFrame& frame, const BodyState& body);

}  // namespace talvo
