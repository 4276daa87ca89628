/*
 * Checks how pointer, wheel, arrow and controller input change the camera's distance, orbit and
 * pitch, and when a press turns into mouse look. The zoom and orbit tests call one function on a
 * fresh fixture world and read back the camera fields and the busy flag. The PointerScript tests
 * keep one world, one pointer state and one list of cursor commands across scripted frames, so a
 * press, its moves and its release have to run in order. In each scripted frame track_pointer runs
 * before end_press_records.
 */
#include "client/world/camera_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo {
namespace {

constexpr ViewportRect kView{0.0f, 0.0f, 800.0f, 600.0f};

struct ZoomCase {
  const char* name;
  f32 distance;
  f32 scroll;
  f32 expected;
  bool busy;
};

TEST(CameraZoom, FollowsTheRuleAndNeverLandsBetweenFirstPersonAndOrbit) {
  const ZoomCase cases[] = {
      {"wheel down at the far limit keeps 12", 12.0f, -25.0f, 12.0f, false},
      {"wheel up from 1.3 by 10 points goes first person", 1.3f, 10.0f, 0.0f, true},
      {"tiny wheel down from first person gives 1.25", 0.0f, -0.25f, 1.25f, true},
      {"large wheel down from first person", 0.0f, -100.0f, 5.2f, true},
      {"wheel up in first person stays there", 0.0f, 10.0f, 0.0f, false},
      {"ordinary zoom out", 4.0f, -10.0f, 4.4f, true},
      {"zoom in near the orbit limit", 1.7f, 10.0f, 1.3f, true},
      {"a stray distance is clamped first", 30.0f, 10.0f, 11.6f, true},
  };
  for (const ZoomCase& c : cases) {
    VectorWorld w = make_fixture_world(false);
    w.camera_distance = c.distance;
    bool busy = false;
    apply_zoom(w, c.scroll, busy);
    EXPECT_NEAR(w.camera_distance, c.expected, 1e-4f) << c.name;
    EXPECT_EQ(busy, c.busy) << c.name;
  }
  // A sweep of every start and scroll never leaves the distance in (0, 1.2).
  VectorWorld w = make_fixture_world(false);
  // The starts include distances inside the gap, such as 0.05, and the smallest scroll is about
  // 0.06 points, so even a slight nudge has to bring a start in the gap out of it.
  for (f32 d = 0.0f; d <= 12.0f; d += 0.05f) {
    for (f32 s = -60.0f; s <= 60.0f; s += 0.37f) {
      w.camera_distance = d;
      bool busy = false;
      apply_zoom(w, s, busy);
      EXPECT_FALSE(w.camera_distance > 0.0f && w.camera_distance < kMinOrbitDistance) << d << " " << s;
    }
  }
}

// The refused calls come first and must leave exactly 5.0, so the last call's 5.4 (10 points at
// 0.04) comes from one accepted wheel step alone.
TEST(CameraZoom, WheelNeedsTheViewportUnderThePointerAndInput) {
  VectorWorld w = make_fixture_world(false);
  WorldPointerState ps;
  w.camera_distance = 5.0f;
  PointerFrame p;
  p.wheel = -10.0f;
  bool busy = false;
  wheel_zoom(w, ps, p, false, busy);
  EXPECT_EQ(w.camera_distance, 5.0f);  // not hovered
  p.hovered = true;
  wheel_zoom(w, ps, p, true, busy);
  EXPECT_EQ(w.camera_distance, 5.0f);  // suspended
  p.wheel = 0.005f;
  wheel_zoom(w, ps, p, false, busy);
  EXPECT_EQ(w.camera_distance, 5.0f);  // below the noise floor
  p.hovered = false;
  // A captured pointer stands in for hovering: the wheel works here although hovered is false
  // again.
  ps.pointer_captured = true;
  p.wheel = -10.0f;
  wheel_zoom(w, ps, p, false, busy);
  EXPECT_NEAR(w.camera_distance, 5.4f, 1e-5f);
  EXPECT_TRUE(busy);
}

// Scripted frames of a pointer over the viewport.
class PointerScript : public ::testing::Test {
 protected:
  VectorWorld w = make_fixture_world(false);
  WorldPointerState ps;
  std::vector<CursorCommand> cursor;
  bool busy = false;
  // The pointer's place carries over from frame to frame. The move helper shifts it, and over()
  // copies it into each new frame.
  ScreenPoint at{400.0f, 300.0f};

  void SetUp() override {
    w.avatar_yaw = 0.0f;
    w.camera_yaw_offset = 0.0f;
    w.camera_pitch = 0.0f;
  }

  PointerFrame over() {
    PointerFrame p;
    p.hovered = true;
    p.contains_pointer = true;
    p.gui_pointer = at;
    return p;
  }
  // track_pointer needs the press records that end_press_records clears on a release, so the order
  // matters. The result is taken before the clearing. Nothing empties cursor between frames, so
  // tests compare the whole history of commands.
  PointerResult run(const PointerFrame& p) {
    const PointerResult r = track_pointer(w, ps, p, kView, false, 10.0, cursor, busy);
    end_press_records(w, ps, p);
    return r;
  }
  void press_primary() {
    PointerFrame p = over();
    p.primary_pressed = p.primary_held = true;
    run(p);
  }
  void move_primary(f32 dx, f32 dy) {
    PointerFrame p = over();
    at = {at.x + dx, at.y + dy};
    // over() copied the old place, so it is set again after the shift. Position and delta then
    // describe the same move.
    p.gui_pointer = at;
    p.pointer_delta = {dx, dy};
    p.primary_held = true;
    run(p);
  }
  void release_primary() {
    PointerFrame p = over();
    p.primary_released = true;
    run(p);
  }
};

// Mouse look needs more than 3 points of travel. Exactly 3.0 stays a click, so the camera and the
// cursor are left alone.
TEST_F(PointerScript, APressMovingThreePointsIsAClick) {
  press_primary();
  move_primary(3.0f, 0.0f);
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_TRUE(cursor.empty());
  EXPECT_EQ(w.camera_yaw_offset, 0.0f);
  release_primary();
  EXPECT_TRUE(cursor.empty());
  EXPECT_FALSE(ps.primary_armed);
  EXPECT_FALSE(w.pointer_press.has_value());
}

// Travel counts from where the press began: the pointer's motion in the
// frame of the press (a quick move and click, or device motion gathered
// while the world view was not running) is no drag.
TEST_F(PointerScript, MotionBeforeThePressIsNoTravel) {
  struct Case {
    const char* what;
    std::optional<ScreenPoint> raw;
    ScreenPoint delta;
  };
  const Case cases[] = {
      {"a quick move, then the press", ScreenPoint{60.0f, 10.0f}, {60.0f, 10.0f}},
      {"device motion stored while the view was away", ScreenPoint{400.0f, 0.0f}, {0.0f, 0.0f}},
      {"a touchpad's pointer delta only", std::nullopt, {25.0f, 0.0f}},
  };
  // The cases share one world and pointer state, so each release must leave both ready for the
  // next press.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointerFrame p = over();
    p.primary_pressed = p.primary_held = true;
    p.raw_motion = c.raw;
    p.pointer_delta = c.delta;
    run(p);
    EXPECT_EQ(w.drag_distance, 0.0f);
    EXPECT_FALSE(ps.pointer_captured);
    EXPECT_EQ(w.camera_yaw_offset, 0.0f);
    // If motion from the press frame counted, the first case would already be far past the limit
    // of 3 points here.
    move_primary(2.0f, 0.0f);
    EXPECT_FALSE(ps.pointer_captured) << "2 points from the press is still a click";
    release_primary();
    EXPECT_TRUE(cursor.empty());
    EXPECT_EQ(w.camera_yaw_offset, 0.0f);
  }
}

TEST_F(PointerScript, AtThreePointOneMouseLookHidesLocksAndRestores) {
  press_primary();
  move_primary(3.01f, 0.0f);
  ASSERT_TRUE(ps.pointer_captured);
  const ScreenPoint saved = at;
  EXPECT_EQ(cursor, (std::vector<CursorCommand>{{CursorAction::Hide, {}}, {CursorAction::Lock, {}}}));
  // While locked, raw motion steers the orbit.
  PointerFrame p = over();
  p.primary_held = true;
  p.raw_motion = ScreenPoint{40.0f, 0.0f};
  run(p);
  // The frame that crosses the limit also steers with its own 3.01 points, so the total is 0.0055
  // * 43.01, about 0.2366.
  EXPECT_NEAR(w.camera_yaw_offset, 0.0055f * (3.01f + 40.0f), 1e-4f);
  release_primary();
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_EQ(cursor, (std::vector<CursorCommand>{{CursorAction::Hide, {}},
                                                {CursorAction::Lock, {}},
                                                {CursorAction::Unlock, {}},
                                                {CursorAction::Show, {}},
                                                {CursorAction::Warp, saved}}));
  EXPECT_FALSE(w.pointer_click.has_value());
}

// The button is still held here, so losing focus alone has to end the capture, disarm the press
// and give the cursor back.
TEST_F(PointerScript, LostFocusEndsMouseLook) {
  press_primary();
  move_primary(10.0f, 0.0f);
  ASSERT_TRUE(ps.pointer_captured);
  PointerFrame p = over();
  p.primary_held = true;
  p.focused = false;
  run(p);
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_FALSE(ps.primary_armed);
  // Hide and Lock, then Unlock, Show and Warp. The size is asserted first so that reading index 2
  // is valid.
  ASSERT_EQ(cursor.size(), 5u);
  EXPECT_EQ(cursor[2].action, CursorAction::Unlock);
}

// Exactly 12 points does not steer; the 13th does. At that moment the orbit offset goes into the
// heading, 0.5 + 1.0 = 1.5, and the offset becomes 0, so the view direction does not jump. Only
// the last frame's single point is added, 0.0055.
TEST_F(PointerScript, SecondaryPressSteersOnlyPastTwelvePointsAndFoldsTheOrbit) {
  w.camera_yaw_offset = 1.0f;
  w.avatar_yaw = 0.5f;
  PointerFrame p = over();
  p.secondary_pressed = p.secondary_held = true;
  run(p);
  p = over();
  p.secondary_held = true;
  at = {at.x + 12.0f, at.y};
  p.gui_pointer = at;
  p.pointer_delta = {12.0f, 0.0f};
  PointerResult r = run(p);
  EXPECT_FALSE(r.pointer_steering);
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_EQ(w.camera_yaw_offset, 1.0f);
  at = {at.x + 1.0f, at.y};
  p.gui_pointer = at;
  p.pointer_delta = {1.0f, 0.0f};
  r = run(p);
  EXPECT_TRUE(r.pointer_steering);
  EXPECT_TRUE(ps.pointer_captured);
  EXPECT_EQ(w.camera_yaw_offset, 0.0f);
  EXPECT_NEAR(w.avatar_yaw, 1.5f + 0.0055f, 1e-5f);
}

TEST_F(PointerScript, BothButtonsSteerAtOnceWithoutTravel) {
  PointerFrame p = over();
  p.primary_pressed = p.primary_held = p.secondary_pressed = p.secondary_held = true;
  const PointerResult r = run(p);
  EXPECT_TRUE(r.both_buttons_held);
  EXPECT_TRUE(r.pointer_steering);
  EXPECT_TRUE(ps.pointer_captured);
}

TEST_F(PointerScript, TouchNeverStartsMouseLook) {
  PointerFrame p = over();
  p.touch_event = p.touch_start_or_move = true;
  p.touch_position = at;
  run(p);
  EXPECT_TRUE(ps.primary_armed);
  EXPECT_TRUE(ps.touch_origin);
  // 20 points would be enough for mouse look with either mouse button, so only the touch origin
  // holds it back.
  p.pointer_delta = {20.0f, 0.0f};
  at = {at.x + 20.0f, at.y};
  p.gui_pointer = at;
  run(p);
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_TRUE(cursor.empty());
  EXPECT_NEAR(w.avatar_yaw, 0.0055f * 20.0f, 1e-5f);  // a touch drag turns the heading
}

// The orbit offset stays in [-pi, pi): 10 points add 0.055 to pi - 0.01, and the sum wraps to
// about -pi + 0.045. The heading stays in [0, 2 pi): 0.0055 on top of 2 pi - 0.001 comes out near
// 0.0045. Pitch stops at its limits instead of wrapping.
TEST_F(PointerScript, WrapsOrbitAndHeadingAndKeepsPitchInRange) {
  press_primary();
  w.camera_yaw_offset = std::numbers::pi_v<f32> - 0.01f;
  move_primary(10.0f, -2000.0f);
  EXPECT_LT(w.camera_yaw_offset, 0.0f);
  EXPECT_GE(w.camera_yaw_offset, -std::numbers::pi_v<f32>);
  EXPECT_EQ(w.camera_pitch, kMaxCameraPitch);
  move_primary(0.0f, 5000.0f);
  EXPECT_EQ(w.camera_pitch, kMinCameraPitch);
  release_primary();
  w.camera_yaw_offset = 0.0f;
  w.avatar_yaw = 2.0f * std::numbers::pi_v<f32> - 0.001f;
  PointerFrame p = over();
  // Holding both buttons starts steering without travel, so the next frame's single point of raw
  // motion already turns the heading.
  p.secondary_pressed = p.secondary_held = p.primary_held = true;
  run(p);
  p.secondary_pressed = false;
  p.raw_motion = ScreenPoint{1.0f, 0.0f};
  run(p);
  EXPECT_GE(w.avatar_yaw, 0.0f);
  EXPECT_LT(w.avatar_yaw, 0.01f);
}

// In 0.1 s of walking forward the offset halves from 1.0 to 0.5. A held left button, a nonzero
// auto_run_mode or no forward motion leaves it alone, and then busy stays false.
TEST(CameraOrbit, WalkingForwardSwingsTheCameraBackUnlessHeld) {
  struct Case {
    const char* name;
    bool primary_armed;
    u8 glide;
    f32 forward;
    bool decays;
  };
  const Case cases[] = {
      {"walking forward", false, 0, 1.0f, true},
      {"left button held", true, 0, 1.0f, false},
      {"glide on", false, 1, 1.0f, false},
      {"standing still", false, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    VectorWorld w = make_fixture_world(false);
    WorldPointerState ps;
    w.camera_yaw_offset = 1.0f;
    ps.primary_armed = c.primary_armed;
    w.auto_run_mode = c.glide;
    bool busy = false;
    arrow_orbit(w, ps, 0.0f, 0.0f, c.forward, 0.1f, busy);
    EXPECT_NEAR(w.camera_yaw_offset, c.decays ? 0.5f : 1.0f, 1e-6f) << c.name;
    EXPECT_EQ(busy, c.decays) << c.name;
  }
  VectorWorld w = make_fixture_world(false);
  w.camera_yaw_offset = 0.0039f;
  bool busy = false;
  // 0.0039 halves to 0.00195, which is under 0.002, so the offset ends at exactly 0.
  arrow_orbit(w, {}, 0.0f, 0.0f, 1.0f, 0.1f, busy);
  EXPECT_EQ(w.camera_yaw_offset, 0.0f);  // snaps below 0.002
}

// In 0.1 s the orbit turns 0.215 and the pitch 0.145. The offset reaches 3.315, past pi, and wraps
// to about -2.968. Forward is 0, so no swing back is mixed in.
TEST(CameraOrbit, ArrowsTurnTheOrbitAndWrap) {
  VectorWorld w = make_fixture_world(false);
  w.camera_pitch = 0.0f;
  w.camera_yaw_offset = 3.1f;
  bool busy = false;
  arrow_orbit(w, {}, 1.0f, 1.0f, 0.0f, 0.1f, busy);
  EXPECT_NEAR(w.camera_yaw_offset, 3.1f + 0.215f - 2.0f * std::numbers::pi_v<f32>, 1e-5f);
  EXPECT_NEAR(w.camera_pitch, 0.145f, 1e-6f);
  EXPECT_TRUE(busy);
}

TEST(CameraZoom, ControllerZoomUsesTheSameRule) {
  VectorWorld w = make_fixture_world(false);
  w.camera_distance = 1.3f;
  bool busy = false;
  controller_zoom(w, true, false, 0.1f, busy);  // s = 26: step -1.04
  EXPECT_EQ(w.camera_distance, 0.0f);
  controller_zoom(w, true, true, 0.1f, busy);  // both cancel out
  EXPECT_EQ(w.camera_distance, 0.0f);
  // Zooming out of first person starts from 1.2 here too: 1.2 + 1.04 = 2.24.
  controller_zoom(w, false, true, 0.1f, busy);
  EXPECT_NEAR(w.camera_distance, 2.24f, 1e-5f);
}

}  // namespace
}  // namespace talvo
