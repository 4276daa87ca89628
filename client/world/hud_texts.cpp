/*
 * Turns the world's state into the texts, tints and rectangles of the heads-up display without
 * changing the world. The zone and status texts test their conditions in priority order and stop
 * at the first match, and an empty optional means there is no line to show. The layout functions
 * work only from the rectangles and sizes passed in. The line offsets test some of the same flags
 * as hud_status_line, so a change to its conditions has to be carried over to them.
 */
#include "client/world/hud_texts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "base/float.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/aliases.hpp"
#include "proto/classes.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 kRadToDeg = 57.29578f;
constexpr f32 kFirstPersonBelow = 1.0f;

// Halfway through the sitting blend already counts as seated.
bool sat_down(const VectorWorld& w) { return w.sit_blend >= 0.5f || w.sitting; }
bool aboard_skiff(const VectorWorld& w) { return w.piloting || w.riding_aft; }

// The pier strip near x 440, where the deck (and its ramp) is the floor.
constexpr f32 kPierX = 440.0f;
constexpr f32 kPierHalfWidth = 3.2f;
constexpr f32 kPierRampStartZ = 2636.0f;
constexpr f32 kPierDeckStartZ = 2650.0f;
constexpr f32 kPierEndZ = 2764.0f;

// How deep the camera's eye is in water; 0 on the pier deck and above it.
f32 camera_water_depth(const WorldPoint& eye) {
  // Over the pier, an eye at or above the floor is dry whatever the water sample below would say.
  if (std::fabs(eye.x - kPierX) <= kPierHalfWidth && eye.z >= kPierRampStartZ && eye.z <= kPierEndZ) {
    f32 floor = 1.86f;
    // The ramp rises over 14 units of z along a smoothstep from the coast height to 2.18, less
    // 0.32. It ends at 1.86, the deck's floor, so there is no jump at z 2650. At z 2643 both u and
    // s are 0.5.
    if (eye.z < kPierDeckStartZ) {
      const f32 c = coast_height(eye.x, eye.z);
      const f32 u = std::clamp((eye.z - kPierRampStartZ) / 14.0f, 0.0f, 1.0f);
      const f32 s = u * u * (3.0f - 2.0f * u);
      floor = c + (2.18f - c) * s - 0.32f;
    }
    if (eye.y >= floor) return 0.0f;
  }
  const WaterSample s = water_surface(eye.x, eye.z, world_time_now());
  // The last test drops an eye more than 1.5 below the bed, which is under the ground rather than
  // in this water. With the surface at 2 and a depth of 3, the eye counts down to -2.5.
  if (s.present && s.surface > eye.y && s.depth > 0.005f && eye.y >= s.surface - s.depth - 1.5f)
    return std::max(s.surface - eye.y, 0.0f);
  return 0.0f;
}

// How far the avatar's eyes are under the water at its feet.
f32 eye_water_depth(const VectorWorld& w) {
  const f32 eye = avatar_eye_position(w).y;
  // Sampled at the avatar's own position, unlike the camera's depth, which uses the eye's.
  const WaterSample s = water_surface(w.avatar_x, w.avatar_z, world_time_now());
  if (s.present && s.surface > eye && s.depth > 0.05f) return std::max(s.surface - eye, 0.0f);
  return 0.0f;
}

// Joins two volumes: a round chamber of radius 26 about (-104, 1722), and the tunnel, looked for
// only between x -178 and -128. The negated height test also rejects NaN.
bool in_grotto(f32 x, f32 h, f32 z) {
  if (!(h >= -10.24f)) return false;
  const f32 dx = x + 104.0f, dz = z - 1722.0f;
  if (h <= 5.5f && dx * dx + dz * dz <= 676.0f) return true;
  if (x < -178.0f || x > -128.0f) return false;
  const TunnelSample t = grotto_tunnel_sample(x, z);
  return t.t >= 0.05f && t.t <= 1.0f && t.distance <= 2.9f && h >= t.floor - 2.0f && h <= t.floor + 6.4f;
}

}  // namespace

// [SECTION] Formats

i32 hud_grid_cell(f32 coordinate) { return saturating_cast<i32>(std::floor(coordinate * 0.0625f)); }

u32 hud_heading_degrees(f32 yaw) {
  // fmod keeps the sign, so negative yaws need a full turn added: -0.5 gives about -28.6, then
  // 331.
  f32 deg = std::fmod(yaw * kRadToDeg, 360.0f);
  if (deg < 0.0f) deg += 360.0f;
  // Rounding can reach 360, as from 359.6; the remainder turns that into 0.
  return saturating_cast<u32>(std::round(deg)) % 360u;
}

std::string hud_camera_mode(f32 camera_distance) {
  if (camera_distance < kFirstPersonBelow) return "CAM: 1ST";
  return fmt::format("CAM: 3RD ({:.1f}m)", camera_distance);
}

std::string hud_duration_text(u32 seconds) {
  if (seconds < 60) return fmt::format("{}s", seconds);
  // Minutes do not carry into hours, so 3725 seconds reads 62:05.
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// [SECTION] Status lines

std::string_view hud_zone_title(const VectorWorld& w) {
  const f32 x = w.avatar_x, z = w.avatar_z;
  // The Hall and grotto come before the z bands and ground tests, which would otherwise claim
  // them; the chamber's centre at z 1722 lies within the pass's band.
  if (in_hall_rect(x, z)) return "TALVO VIEWPORT // HALL OF MORROWGALE";
  if (in_grotto(x, avatar_height(w), z)) return "TALVO VIEWPORT // CRYSTAL HOT SPRING GROTTO";
  if (z >= 2080.0f) return "TALVO VIEWPORT // SECTOR TERM-01 · TERMINATOR SHOALS";
  if (z >= 1560.0f) return "TALVO VIEWPORT // THE SHADEWARD PASS";
  if (z >= 175.0f) return "TALVO VIEWPORT // ALOS SALT FLATS";
  // Terrain height decides only south of z 175, where no band has matched.
  const f32 ground = ground_height(x, z);
  if (ground > 10.0f) return "TALVO VIEWPORT // MONASTERY ASCENT";
  if (ground < -3.0f) return "TALVO VIEWPORT // ABYSS CAVERN";
  return "TALVO VIEWPORT // OASIS OF ALOS";
}

std::string hud_position_line(const VectorWorld& w) {
  // The sign counts toward the width of 3, so 5 prints as +05; longer numbers widen the field.
  return fmt::format("{} [{:+03}, {:+03}] // HDG {:03} DEG // {}", hud_zone_title(w), hud_grid_cell(w.avatar_x),
                     hud_grid_cell(w.avatar_z), hud_heading_degrees(w.avatar_yaw), hud_camera_mode(w.camera_distance));
}

// Being aboard hides the other states: a pilot with auto-attack on sees only the helm line.
std::optional<HudLine> hud_status_line(const VectorWorld& w, bool japanese) {
  if (w.piloting) {
    // Includes sideways drift, so 3 forward and 4 to the side reads 5.0.
    const f32 speed = std::hypot(w.piloted_skiff.forward_speed, w.piloted_skiff.side_speed);
    return HudLine{fmt::format("{} // {:.1f} M/S",
                               japanese ? "スキフ操縦中 // SPACE / E · 降りる" : "SKIFF HELM // SPACE / E · DISMOUNT",
                               speed),
                   HudTint::Accent};
  }
  if (w.riding_aft) {
    const SkiffSlot& slot = w.skiffs[w.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT];
    return HudLine{fmt::format("TANDEM PASSENGER · SPACE/E DISMOUNT // {:.1f} M/S", slot.speed), HudTint::Accent};
  }
  if (w.auto_attack) {
    // Pulses between 0.72 and 1.0; the absolute value makes it repeat every pi/5 of world_clock.
    const f32 k = std::min(1.0f, std::fabs(std::sin(5.0f * w.world_clock)) * 0.28f + 0.72f);
    return HudLine{japanese ? "自動攻撃 (Q): ON" : "AUTO-ATK (Q): ON", HudTint::Alert, k};
  }
  if (w.auto_follow_alias) {
    return HudLine{fmt::format("FOLLOWING // {}", strip_leading_at(*w.auto_follow_alias)), HudTint::Accent};
  }
  return std::nullopt;
}

std::optional<std::string> hud_submerged_line(const VectorWorld& w) {
  // The camera's flag is enough by itself, even with the avatar in the Hall; the head test is
  // skipped there.
  const bool under = w.camera_under_water ||
                     (!in_hall_rect(w.avatar_x, w.avatar_z) &&
                      is_head_underwater(w.avatar_x, avatar_height(w), w.avatar_z, sat_down(w), aboard_skiff(w)));
  if (!under) return std::nullopt;
  // The deeper of the two is shown, which can be 0.0 when the flag is set but both samples read
  // dry.
  const f32 depth = std::max(camera_water_depth(w.camera_eye), eye_water_depth(w));
  return fmt::format("[SUBMERGED] // DEPTH -{:.1f}M · HYDROSTATIC LPF < 260 HZ", depth);
}

std::optional<std::string> hud_shelter_line(const VectorWorld& w) {
  const WorldPoint eye = avatar_eye_position(w);
  if (interior_area_at(eye.x, eye.y, eye.z) != InteriorArea::shelter) return std::nullopt;
  return std::string("OVERHEAD COVER // SHELTER ALOS-S01 · GLASS CHATEAU SENSOR SYNC");
}

f32 hud_submerged_line_offset(const VectorWorld& w) {
  return w.auto_attack || w.auto_follow_alias ? 38.0f : 24.0f;
}

// Moves down by 14 under the same conditions that give hud_status_line a line to show.
f32 hud_shelter_line_offset(const VectorWorld& w) {
  return aboard_skiff(w) || w.auto_attack || w.auto_follow_alias ? 38.0f : 24.0f;
}

// [SECTION] The bottom stack

HudColumn hud_column(const ViewportRect& v) {
  const f32 lo = v.left + 8.0f;
  // Never less than lo, so the left margin wins in a narrow viewport: 0..200 gives a left of 8,
  // while 0..1000 centres the column at 385.
  const f32 hi = std::max(v.right - (kHudPanelWidth + 8.0f), lo);
  const f32 left = std::min(std::max((v.left + v.right) * 0.5f - kHudPanelWidth * 0.5f, lo), hi);
  const f32 bottom = v.bottom - 10.0f;
  return HudColumn{left, left + kHudPanelWidth, bottom - 52.0f, bottom};
}

// [SECTION] Status-effect column

StatusEffects hud_status_effects(const VectorWorld& w, const OperatorFrameStats& stats) {
  StatusEffects out;
  // Each kind is added at most once, which keeps count within the three entries; a new kind needs
  // a larger array.
  auto add = [&](StatusEffectKind kind, u32 seconds) { out.entries[out.count++] = StatusEffect{kind, seconds}; };
  if (stats.phase_ward_secs != 0) add(StatusEffectKind::PhaseWard, stats.phase_ward_secs);
  // The soak carries 0 seconds because it depends on the place and has no countdown.
  if (soaking_in_grotto_pool(w.avatar_x, avatar_height(w), w.avatar_z)) add(StatusEffectKind::CrystalSpringSoak, 0);
  // Either source alone shows the effect, and the longer time wins.
  const u32 poison = std::max(stats.poison_secs, w.poison_secs);
  if (poison != 0) add(StatusEffectKind::Poison, poison);
  return out;
}

EffectColumn effect_column(const ViewportRect& v) {
  const f32 right = std::max(v.right - 12.0f, v.left + 48.0f);
  // With the viewport's top at 0, a height of 600 gives 38, 200 gives 14 and 150 gives 0.
  const f32 top = std::min(v.top + 38.0f, std::max(v.bottom - kEffectColumnHeight, v.top));
  return EffectColumn{right - 48.0f, top, right, top + kEffectColumnHeight};
}

std::optional<std::string_view> effect_tooltip(const EffectColumn& column, const StatusEffects& effects,
                                               std::optional<ScreenPoint> pointer) {
  if (!pointer) return std::nullopt;
  const f32 cx = column.centre_x();
  std::optional<std::string_view> text;
  for (std::size_t i = 0; i < effects.count; ++i) {
    const f32 y = column.slot_top(i);
    // Edges count as inside, yet slots 41 apart and 36 high leave a gap of 5, so at most one can
    // match.
    const bool inside = pointer->x >= cx - 18.0f && pointer->x <= cx + 18.0f && pointer->y >= y &&
                        pointer->y <= y + kEffectSlotSize;
    if (!inside) continue;
    switch (effects.entries[i].kind) {
      case StatusEffectKind::PhaseWard:
        text = "Phase Ward — Increases AC and Maximum HP";
        break;
      case StatusEffectKind::CrystalSpringSoak:
        text = "CRYSTAL SPRING SOAK — +6 HP & +4 Mana / tick out-of-combat regen";
        break;
      case StatusEffectKind::Poison:
        text = "Poison — Scorpion venom courses through your veins";
        break;
    }
  }
  return text;
}

// [SECTION] Interaction prompt

PromptBox place_prompt(ScreenPoint text_size, const ViewportRect& v, f32 hud_top) {
  // The padding is 8 left and right and 4 above and below. A text of 100 x 20 in a viewport 0..800
  // wide with hud_top 500 gives a box from (342, 464) to (458, 492).
  const f32 w = text_size.x + 16.0f, h = text_size.y + 8.0f;
  const f32 left = (v.left + v.right) * 0.5f - w * 0.5f;
  const f32 bottom = hud_top - 8.0f;
  return PromptBox{left, bottom - h, left + w, bottom};
}

}  // namespace talvo
