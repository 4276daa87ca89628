// The HUD's texts and places: number formats at their rounding and sign
// edges, the zone titles at their boundaries, the status lines' precedence,
// the stack column and effect column on small viewports, and the prompt's box.
#include "client/world/hud_texts.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

// [SECTION] Formats

TEST(HudFormats, GridCellsFloorAndSaturate) {
  struct Case {
    f32 v;
    i32 cell;
  };
  const Case cases[] = {
      {-15.9f, -1}, {31.99f, 1}, {16.0f, 1}, {-0.01f, -1}, {0.0f, 0}, {15.99f, 0}, {-16.0f, -1}, {-16.01f, -2},
      {1e20f, std::numeric_limits<i32>::max()}, {-1e20f, std::numeric_limits<i32>::min()},
      {std::numeric_limits<f32>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hud_grid_cell(c.v), c.cell) << c.v;
}

TEST(HudFormats, HeadingRoundsIntoZeroTo359) {
  struct Case {
    f32 yaw;
    u32 degrees;
  };
  const Case cases[] = {
      {-0.5f, 331}, {6.2831f, 0}, {0.0f, 0}, {3.14159265f, 180}, {1.5707963f, 90}, {-6.2831f, 0}, {0.0086f, 0},
      {0.0088f, 1},  // 0.504 degrees rounds up
      {std::numeric_limits<f32>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hud_heading_degrees(c.yaw), c.degrees) << c.yaw;
}

TEST(HudFormats, CameraModeSwitchesBelowOne) {
  struct Case {
    f32 distance;
    const char* text;
  };
  const Case cases[] = {{0.0f, "CAM: 1ST"},           {0.99f, "CAM: 1ST"},         {1.0f, "CAM: 3RD (1.0m)"},
                        {1.2f, "CAM: 3RD (1.2m)"},    {12.0f, "CAM: 3RD (12.0m)"}, {4.26f, "CAM: 3RD (4.3m)"}};
  for (const Case& c : cases) EXPECT_EQ(hud_camera_mode(c.distance), c.text) << c.distance;
}

TEST(HudFormats, DurationsTurnToMinutesAtSixty) {
  struct Case {
    u32 secs;
    const char* text;
  };
  const Case cases[] = {{0, "0s"}, {5, "5s"}, {59, "59s"}, {60, "1:00"}, {75, "1:15"}, {3599, "59:59"}, {3600, "60:00"}};
  for (const Case& c : cases) EXPECT_EQ(hud_duration_text(c.secs), c.text) << c.secs;
}

// [SECTION] Status lines

class HudWorld : public ::testing::Test {
 protected:
  VectorWorld w = make_fixture_world(false);
  ScopedWorldTime time_{0.0};

  // Puts the avatar's feet at height h over (x, z), sitting, so water does
  // not float it.
  void stand_at(f32 x, f32 z, f32 h) {
    w.sit_blend = 1.0f;
    w.avatar_x = x;
    w.avatar_z = z;
    w.jump_height = 0.0f;
    w.jump_height = h - avatar_height(w);
  }
};

TEST_F(HudWorld, PositionLineFillsTheTemplate) {
  w.avatar_x = -15.9f;
  w.avatar_z = 31.99f;
  w.avatar_yaw = 5.78f;  // 331.2 degrees
  w.camera_distance = 1.2f;
  EXPECT_EQ(hud_position_line(w), "TALVO VIEWPORT // OASIS OF ALOS [-01, +01] // HDG 331 DEG // CAM: 3RD (1.2m)");
  w.avatar_x = 16.0f;
  w.avatar_z = -0.01f;
  w.avatar_yaw = 0.0f;
  w.camera_distance = 0.0f;
  EXPECT_EQ(hud_position_line(w), "TALVO VIEWPORT // OASIS OF ALOS [+01, -01] // HDG 000 DEG // CAM: 1ST");
  w.avatar_x = 2000.0f;  // three digits keep their sign
  EXPECT_NE(hud_position_line(w).find("[+125, -01]"), std::string::npos);
}

TEST_F(HudWorld, ZoneTitlesByPlace) {
  struct Case {
    f32 x, z;
    const char* title;
  };
  const Case cases[] = {
      {52.0f, 150.0f, "TALVO VIEWPORT // HALL OF MORROWGALE"},
      {42.0f, 137.0f, "TALVO VIEWPORT // HALL OF MORROWGALE"},  // bounds included
      {0.0f, 2080.0f, "TALVO VIEWPORT // SECTOR TERM-01 · TERMINATOR SHOALS"},
      {0.0f, 1600.0f, "TALVO VIEWPORT // THE SHADEWARD PASS"},
      {0.0f, 175.0f, "TALVO VIEWPORT // ALOS SALT FLATS"},
      {0.0f, 0.0f, "TALVO VIEWPORT // OASIS OF ALOS"},
  };
  for (const Case& c : cases) {
    w.avatar_x = c.x;
    w.avatar_z = c.z;
    EXPECT_EQ(hud_zone_title(w), c.title) << c.x << ", " << c.z;
  }
}

TEST_F(HudWorld, TheGrottoChamberOutranksThePassBelowItsCeiling) {
  stand_at(-104.0f, 1745.0f, 4.0f);
  EXPECT_EQ(hud_zone_title(w), "TALVO VIEWPORT // CRYSTAL HOT SPRING GROTTO");
  stand_at(-104.0f, 1745.0f, 6.0f);
  EXPECT_EQ(hud_zone_title(w), "TALVO VIEWPORT // THE SHADEWARD PASS");
  stand_at(-104.0f, 1749.0f, 4.0f);  // 27 from the chamber's centre
  EXPECT_EQ(hud_zone_title(w), "TALVO VIEWPORT // THE SHADEWARD PASS");
}

TEST_F(HudWorld, StatusLineTakesTheFirstThatApplies) {
  EXPECT_FALSE(hud_status_line(w, false));
  w.auto_follow_alias = "@@Rhea";
  std::optional<HudLine> line = hud_status_line(w, false);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "FOLLOWING // Rhea");
  EXPECT_EQ(line->tint, HudTint::Accent);

  w.auto_attack = true;
  w.world_clock = 0.0f;  // the pulse at its low point
  line = hud_status_line(w, true);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "自動攻撃 (Q): ON");
  EXPECT_EQ(line->tint, HudTint::Alert);
  EXPECT_FLOAT_EQ(line->brightness, 0.72f);
  w.world_clock = 3.14159265f / 10.0f;  // |sin 5t| = 1
  EXPECT_FLOAT_EQ(hud_status_line(w, false)->brightness, 1.0f);

  w.riding_aft = true;
  w.skiffs[TANDEM_SLOT].speed = 7.26f;
  EXPECT_EQ(hud_status_line(w, false)->text, "TANDEM PASSENGER · SPACE/E DISMOUNT // 7.3 M/S");
  w.seat_skiff = 1;
  w.skiffs[1].speed = 3.0f;
  EXPECT_EQ(hud_status_line(w, false)->text, "TANDEM PASSENGER · SPACE/E DISMOUNT // 3.0 M/S");

  w.piloting = true;
  w.piloted_skiff.forward_speed = 3.0f;
  w.piloted_skiff.side_speed = -4.0f;
  EXPECT_EQ(hud_status_line(w, false)->text, "SKIFF HELM // SPACE / E · DISMOUNT // 5.0 M/S");
  EXPECT_EQ(hud_status_line(w, true)->text, "スキフ操縦中 // SPACE / E · 降りる // 5.0 M/S");
}

TEST_F(HudWorld, LowerLinesMoveDownUnderASecondLine) {
  EXPECT_EQ(hud_submerged_line_offset(w), 24.0f);
  EXPECT_EQ(hud_shelter_line_offset(w), 24.0f);
  w.piloting = true;  // the helm line shows, but the submerged line only moves for attack or follow
  EXPECT_EQ(hud_submerged_line_offset(w), 24.0f);
  EXPECT_EQ(hud_shelter_line_offset(w), 38.0f);
  w.auto_attack = true;
  EXPECT_EQ(hud_submerged_line_offset(w), 38.0f);
}

TEST_F(HudWorld, SubmergedLineNamesTheDepthOverTheEyes) {
  w.avatar_x = 200.0f;  // on dry ground
  w.avatar_z = 100.0f;
  EXPECT_FALSE(hud_submerged_line(w));
  w.camera_under_water = true;
  w.camera_eye = {0.0f, -0.35f, 2600.0f};  // 2.0 under the sea at high tide
  EXPECT_EQ(hud_submerged_line(w), "[SUBMERGED] // DEPTH -2.0M · HYDROSTATIC LPF < 260 HZ");
  // The avatar's own eyes deeper than the camera: their depth shows.
  w.avatar_x = 0.0f;
  w.avatar_z = 2600.0f;
  w.sit_blend = 1.0f;
  w.jump_height = -6.0f - ground_height(0.0f, 2600.0f);
  const f32 eye_depth = 1.65f - avatar_eye_position(w).y;
  EXPECT_EQ(hud_submerged_line(w), fmt::format("[SUBMERGED] // DEPTH -{:.1f}M · HYDROSTATIC LPF < 260 HZ", eye_depth));
  // On the pier deck the camera is dry whatever the sea does below.
  w.avatar_x = 200.0f;
  w.avatar_z = 100.0f;
  w.camera_eye = {440.0f, 2.5f, 2700.0f};
  EXPECT_EQ(hud_submerged_line(w), "[SUBMERGED] // DEPTH -0.0M · HYDROSTATIC LPF < 260 HZ");
}

TEST_F(HudWorld, ShelterLineInsideTheHut) {
  EXPECT_FALSE(hud_shelter_line(w));
  w.avatar_x = 235.0f;
  w.avatar_z = -195.0f;
  EXPECT_EQ(hud_shelter_line(w), "OVERHEAD COVER // SHELTER ALOS-S01 · GLASS CHATEAU SENSOR SYNC");
}

// [SECTION] Layout

TEST(HudLayout, StackColumnCentresAndKeepsToTheLeftWhenNarrow) {
  struct Case {
    ViewportRect v;
    f32 left;
  };
  const Case cases[] = {
      {{0, 0, 800, 600}, 285.0f},
      {{100, 0, 346, 600}, 108.0f},  // exactly 246 wide: both clamps meet
      {{100, 0, 345, 600}, 108.0f},  // narrower: left edge + 8
      {{0, 0, 120, 600}, 8.0f},
      {{0, 0, 500, 600}, 135.0f},
  };
  for (const Case& c : cases) {
    const HudColumn col = hud_column(c.v);
    EXPECT_FLOAT_EQ(col.left, c.left) << c.v.right;
    EXPECT_FLOAT_EQ(col.right, c.left + 230.0f);
    EXPECT_FLOAT_EQ(col.vitals_bottom, c.v.bottom - 10.0f);
    EXPECT_FLOAT_EQ(col.vitals_top, c.v.bottom - 62.0f);
  }
  EXPECT_GT(hud_column({0, 0, 120, 600}).right, 120.0f - 8.0f);  // runs past the right edge
}

TEST(HudLayout, EffectColumnEndsAtTheBottomBetween186And224) {
  struct Case {
    f32 height;
    f32 top_offset;  // of the column from the viewport top
  };
  const Case cases[] = {
      {600.0f, 38.0f}, {224.0f, 38.0f},  // below the status lines
      {223.0f, 37.0f}, {200.0f, 14.0f}, {186.0f, 0.0f},  // pulled up to end at the bottom
      {185.0f, 0.0f},  {100.0f, 0.0f},                   // from the top, running past the bottom
  };
  for (const Case& c : cases) {
    const ViewportRect v{10.0f, 50.0f, 810.0f, 50.0f + c.height};
    const EffectColumn col = effect_column(v);
    EXPECT_FLOAT_EQ(col.top, v.top + c.top_offset) << c.height;
    EXPECT_FLOAT_EQ(col.bottom, col.top + 186.0f);
    EXPECT_FLOAT_EQ(col.right, 798.0f);
    EXPECT_FLOAT_EQ(col.left, 750.0f);
    if (c.height >= 186.0f && c.height <= 224.0f) {
      EXPECT_FLOAT_EQ(col.bottom, v.bottom) << c.height;
    }
  }
  // Narrower than 60: kept 48 wide from the left edge.
  const EffectColumn thin = effect_column({10.0f, 0.0f, 40.0f, 300.0f});
  EXPECT_FLOAT_EQ(thin.left, 10.0f);
  EXPECT_FLOAT_EQ(thin.right, 58.0f);
}

TEST_F(HudWorld, EffectsComeInTheirOrderWithTheLongerPoison) {
  OperatorFrameStats stats;
  EXPECT_EQ(hud_status_effects(w, stats).count, 0u);
  stats.phase_ward_secs = 75;
  stats.poison_secs = 4;
  w.poison_secs = 9;
  stand_at(-103.0f, 1722.0f, -7.0f);  // in the crystal spring's pool
  const StatusEffects e = hud_status_effects(w, stats);
  ASSERT_EQ(e.count, 3u);
  EXPECT_EQ(e.entries[0].kind, StatusEffectKind::PhaseWard);
  EXPECT_EQ(e.entries[0].seconds, 75u);
  EXPECT_EQ(e.entries[1].kind, StatusEffectKind::CrystalSpringSoak);
  EXPECT_EQ(e.entries[2].kind, StatusEffectKind::Poison);
  EXPECT_EQ(e.entries[2].seconds, 9u);
  stand_at(-103.0f, 1722.0f, -9.5f);  // below the soak's depth band
  EXPECT_EQ(hud_status_effects(w, stats).count, 2u);
}

TEST(HudLayout, EffectTooltipOnlyOverFilledSlots) {
  const EffectColumn col = effect_column({0, 0, 800, 600});
  StatusEffects e;
  e.entries[0] = {StatusEffectKind::Poison, 5};
  e.count = 1;
  const f32 cx = col.centre_x();
  struct Case {
    std::optional<ScreenPoint> at;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {ScreenPoint{cx, col.slot_top(0) + 1.0f}, "Poison — Scorpion venom courses through your veins"},
      {ScreenPoint{cx + 18.0f, col.slot_top(0) + 36.0f}, "Poison — Scorpion venom courses through your veins"},
      {ScreenPoint{cx + 18.5f, col.slot_top(0)}, std::nullopt},
      {ScreenPoint{cx, col.slot_top(1) + 5.0f}, std::nullopt},  // the empty second slot
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(effect_tooltip(col, e, c.at), c.text);
}

// [SECTION] Interaction prompt

TEST(HudPrompt, BoxSitsCentredAboveTheStack) {
  const PromptBox b = place_prompt({100.0f, 12.0f}, {0, 0, 800, 600}, 480.0f);
  EXPECT_FLOAT_EQ(b.left, 342.0f);
  EXPECT_FLOAT_EQ(b.right, 458.0f);
  EXPECT_FLOAT_EQ(b.bottom, 472.0f);
  EXPECT_FLOAT_EQ(b.top, 452.0f);
}

}  // namespace
}  // namespace talvo
