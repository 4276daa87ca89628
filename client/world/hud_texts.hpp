#pragma once
// The world viewport's heads-up texts, headless: what the two status lines,
// the submerged and shelter lines and the status-effect column say, and
// where the bottom stack, the effect column and the interaction prompt sit. The frontend paints them (ui/vector_world/viewport_hud);
// colours are named by role here and given per palette there.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/viewport_rect.hpp"

namespace talvo {

struct VectorWorld;

// [SECTION] Formats

// The coarse grid cell of a world coordinate: floor(v / 16), saturating to
// i32; NaN gives 0.
i32 hud_grid_cell(f32 coordinate);

// The compass heading of a yaw in whole degrees, 0..359.
u32 hud_heading_degrees(f32 yaw);

// "CAM: 1ST" below 1.0, else "CAM: 3RD (1.2m)".
std::string hud_camera_mode(f32 camera_distance);

// A remaining time as the effect slots and the ward tooltips show it: "59s",
// "1:00", "1:15".
std::string hud_duration_text(u32 seconds);

// [SECTION] Status lines

// Roles of the HUD's text colours; the painter gives each its colour in the
// viewport palette.
enum class HudTint : u8 { Accent, Alert };

struct HudLine {
  std::string text;
  HudTint tint = HudTint::Accent;
  // Red, green and blue of the tint times this (the auto-attack pulse).
  f32 brightness = 1.0f;
};

// Where the avatar is, by the first place that applies.
std::string_view hud_zone_title(const VectorWorld& world);

// "TALVO VIEWPORT // ... [+05, -12] // HDG 331 DEG // CAM: 1ST".
std::string hud_position_line(const VectorWorld& world);

// Helm, passenger, auto-attack or following, the first that applies.
std::optional<HudLine> hud_status_line(const VectorWorld& world, bool japanese);

// The water over the camera or the avatar's eyes while submerged; none when
// neither is under water.
std::optional<std::string> hud_submerged_line(const VectorWorld& world);

// Shown while the avatar's eyes are inside the shelter hut.
std::optional<std::string> hud_shelter_line(const VectorWorld& world);

// Offsets from the viewport top of the submerged and shelter lines.
f32 hud_submerged_line_offset(const VectorWorld& world);
f32 hud_shelter_line_offset(const VectorWorld& world);

// [SECTION] The bottom stack

// The column the vitals, party, target and casting panels share, centred at
// the bottom of the viewport; 8 points in from the left edge when the
// viewport is too narrow for it.
struct HudColumn {
  f32 left = 0.0f, right = 0.0f;
  f32 vitals_top = 0.0f, vitals_bottom = 0.0f;
};
inline constexpr f32 kHudPanelWidth = 230.0f;
HudColumn hud_column(const ViewportRect& viewport);

// [SECTION] Status-effect column

enum class StatusEffectKind : u8 { PhaseWard = 0, CrystalSpringSoak = 1, Poison = 2 };

struct StatusEffect {
  StatusEffectKind kind = StatusEffectKind::PhaseWard;
  u32 seconds = 0;
};

struct StatusEffects {
  std::array<StatusEffect, 3> entries{};
  std::size_t count = 0;
};

// Phase Ward, the crystal spring soak and poison, in that order, each when
// it is on.
StatusEffects hud_status_effects(const VectorWorld& world, const OperatorFrameStats& stats);

// The panel at the viewport's right edge: 48 wide, 186 high, below the
// status lines when the viewport is tall enough, else pulled up to end at
// the bottom, never above the top.
struct EffectColumn {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  f32 centre_x() const { return (left + right) * 0.5f; }
  // Slot i (0..3) is 36 x 36 from this y.
  f32 slot_top(std::size_t i) const { return top + 20.0f + 41.0f * static_cast<f32>(i); }
};
inline constexpr std::size_t kEffectSlots = 4;
inline constexpr f32 kEffectSlotSize = 36.0f;
inline constexpr f32 kEffectColumnHeight = 186.0f;
EffectColumn effect_column(const ViewportRect& viewport);

// The tooltip of the filled slot under the pointer, if any.
std::optional<std::string_view> effect_tooltip(const EffectColumn& column, const StatusEffects& effects,
                                               std::optional<ScreenPoint> pointer);

// [SECTION] Interaction prompt

// The prompt's box for a text of `text_size`: centred on the viewport, its
// bottom 8 above the top of the HUD stack.
struct PromptBox {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};
PromptBox place_prompt(ScreenPoint text_size, const ViewportRect& viewport, f32 hud_top);

}  // namespace talvo
