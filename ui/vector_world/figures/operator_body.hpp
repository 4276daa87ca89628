#pragma once
// One operator figure: a stick-and-diamond body in its stance and pose, its
// ground mark and effect rings, the prismatic cuirass when worn, the held
// weapon, the name plate and the speech bubble, and its click rectangle.
// Every animation is a function of the arguments and the world clock (and,
// for the water under the figure, of world time).
#include <optional>
#include <span>
#include <string_view>

#include "proto/water.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/figures/sentinels.hpp"  // SpeechEntry
#include "ui/vector_world/painter.hpp"

namespace talvo {

struct VectorWorld;

// The gear and effect timers of one figure.
struct OperatorGear {
  std::optional<std::string_view> weapon_key;  // none: empty hands
  std::optional<std::string_view> chest_key;
  f32 kick_timer = 0.0f;  // 1.0 at a kick, counted down
  f32 cast_glow = 0.0f;   // 1 while casting, fading after
  f32 heal_flash = 0.0f;  // 0.85 at a heal, counted down
  f32 speed = 0.0f;       // only compared with the swimming speed
  bool ducking = false;
};

// Where and how the figure stands.
struct OperatorPose {
  f32 x = 0.0f, z = 0.0f;
  f32 height_offset = 0.0f;  // feet above the ground: jump, or a seat
  f32 sit_blend = 0.0f;      // 0 standing .. 1 seated
  f32 yaw = 0.0f;
  f32 stride = 0.0f;  // signed leg swing
  f32 attack = 0.0f;  // 1.0 at a swing, counted down
  bool riding = false;
};

struct OperatorLook {
  Rgba body;
  std::string_view name;  // as received; may begin with at-signs
  bool link_dead = false;
  bool away = false;
  bool targeted = false;
};

// The figure's click rectangle and the view depth of its name anchor.
struct OperatorRect {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  f32 depth = 0.0f;
};

enum class BodyStance : u8 { Ground, Wading, Swimming };

struct StanceResult {
  BodyStance stance = BodyStance::Ground;
  f32 ground = 0.0f;  // terrain under (x, z)
  f32 base = 0.0f;    // the height the body stands on
  WaterSample water;  // the sample the stance was decided on (wading, swimming)
};

// Ground on land, on the pier and on a seat; in water by how deep the feet
// are: Swimming from 1.1 under when moving faster than 0.22, else Wading
// (treading where the water is 1.1 deep or more).
StanceResult operator_stance(f32 x, f32 z, f32 height_offset, bool riding, f32 speed, f32 t);

// The ripple ring of a wading figure at plane x: its phase keeps the sign
// of 0.2 x + 0.65 t.
struct WadingRipple {
  f32 radius = 0.0f, brightness = 0.0f;
};
WadingRipple wading_ripple(f32 x, f32 t);

// The local avatar standing (or in mid-jump) where the world has it.
OperatorPose local_operator_pose(const VectorWorld& w);

// 1 while casting, fading over 0.6 s after a cast.
f32 cast_glow(bool casting, f32 release_timer);

// `layout` measures the speech text; it is used only when a bubble is due.
std::optional<OperatorRect> draw_operator_body(const BodyFrame& frame, Painter& layout, const OperatorPose& pose,
                                               const OperatorLook& look, const OperatorGear& gear,
                                               std::span<const SpeechEntry> speech);

// The quoted line: whole up to 56 characters, else its first 53 and "...".
std::string speech_line_text(std::string_view line);

// The bubble over a name anchor for the first line whose speaker equals
// `name` without its leading at-signs (ASCII case ignored); nothing for a
// line faded to 0.02 or less.
void push_speech_bubble(const BodyFrame& frame, Painter& layout, std::span<const SpeechEntry> speech,
                        std::string_view name, const ProjectedPoint& anchor);

}  // namespace talvo
