/*
 * Turns wheel, pointer, touch, arrow-key and D-pad input into camera distance, pitch, orbit offset
 * and avatar heading. The view yaw has two parts: avatar_yaw is where the avatar faces and
 * camera_yaw_offset how far the camera is swung from it, so orbiting changes the offset while
 * steering folds it into the heading. Press flags in WorldPointerState and travel in VectorWorld
 * carry over between frames. track_pointer updates the travel that click targeting reads, so
 * end_press_records, which clears it, has to come after the clicks.
 */
#include "client/world/camera_input.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvo {

namespace {

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
// Radians per point of motion: a drag of 100 points turns 0.55, about 31.5 degrees.
constexpr f32 kYawPerPoint = 0.0055f;
constexpr f32 kSteerPitchPerPoint = 0.0038f;
constexpr f32 kOrbitPitchPerPoint = 0.0036f;

f32 length(ScreenPoint p) { return std::hypot(p.x, p.y); }

bool is_zero(ScreenPoint p) { return p.x == 0.0f && p.y == 0.0f; }

// Grows a travel value by the distance between two known points; a distance
// that is not a number keeps what was accumulated.
f32 travel_at_least(f32 travel, std::optional<ScreenPoint> from, std::optional<ScreenPoint> to) {
  // The result is the farthest straight-line distance seen, so a pointer that wanders out and
  // comes back still counts as having travelled.
  if (!from || !to) return travel;
  const f32 d = std::hypot(to->x - from->x, to->y - from->y);
  return std::isnan(d) ? travel : std::max(travel, d);
}

// The orbit becomes part of the heading, so the avatar faces where the
// camera looked.
void fold_orbit_into_heading(VectorWorld& w) {
  if (w.camera_yaw_offset == 0.0f) return;
  w.avatar_yaw = wrap_two_pi(w.avatar_yaw + w.camera_yaw_offset);
  w.camera_yaw_offset = 0.0f;
}

// Wraps into [-pi, pi), so an orbit past the avatar's front changes sign: 3.5 becomes about -2.78.
f32 wrap_signed_pi(f32 a) { return wrap_two_pi(a + PI_F) - PI_F; }

}  // namespace

f32 wrap_two_pi(f32 a) {
  // fmod keeps the sign of a, so a negative angle needs one turn added: -0.5 becomes about 5.78.
  f32 r = std::fmod(a, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  // A tiny negative remainder plus 2pi rounds up to 2pi itself.
  return r >= kTwoPi ? 0.0f : r;
}

f32 clamp_camera_pitch(f32 p) { return std::clamp(p, kMinCameraPitch, kMaxCameraPitch); }

void apply_zoom(VectorWorld& w, f32 s, bool& frame_busy) {
  const f32 d = std::clamp(w.camera_distance, 0.0f, kMaxCameraDistance);
  const f32 step = -0.04f * s;
  f32 next;
  // Scrolling out of first person jumps over the gap to at least 1.25: s = -1 gives a step of
  // 0.04, raised to 0.05. Scrolling in across the gap drops to 0: from 1.3, s = 5 gives 1.1, which
  // is under 1.2.
  if (s < 0.0f && d < kMinOrbitDistance) {
    next = std::min(kMaxCameraDistance, std::max(kMinOrbitDistance, kMinOrbitDistance + std::max(step, 0.05f)));
  } else {
    const f32 t = d + step;
    next = t < kMinOrbitDistance ? 0.0f : std::min(kMaxCameraDistance, t);
  }
  if (std::fabs(next - w.camera_distance) > 0.0001f) {
    w.camera_distance = next;
    frame_busy = true;
  }
}

void wheel_zoom(VectorWorld& w, const WorldPointerState& s, const PointerFrame& p, bool suspended,
                bool& frame_busy) {
  if (suspended) return;
  if (!p.hovered && !s.pointer_captured) return;
  if (std::fabs(p.wheel) <= 0.01f) return;
  apply_zoom(w, p.wheel, frame_busy);
}

void end_mouse_look(VectorWorld& w, WorldPointerState& s, std::vector<CursorCommand>& cursor) {
  // track_pointer calls this on each frame without an armed press, so the captured flag keeps the
  // commands from repeating. The warp comes after the unlock, once the cursor can move again.
  if (s.pointer_captured) {
    s.pointer_captured = false;
    cursor.push_back({CursorAction::Unlock, {}});
    cursor.push_back({CursorAction::Show, {}});
    if (w.pointer_click) cursor.push_back({CursorAction::Warp, *w.pointer_click});
  }
  w.pointer_click.reset();
}

PointerResult track_pointer(VectorWorld& w, WorldPointerState& s, const PointerFrame& p, const ViewportRect& viewport, bool suspended,
                            Instant now, std::vector<CursorCommand>& cursor, bool& frame_busy) {
  PointerResult r;
  const bool touch_event = p.touch_event || p.touches_down;
  const bool touch_active = p.touch_start_or_move || p.touches_down;
  std::optional<ScreenPoint> pointer = p.gui_pointer;
  if (!pointer && touch_event) pointer = p.touch_position;
  // Device motion serves the mouse only; a touch, or a press that began as one, uses the GUI's
  // delta.
  const ScreenPoint m = (p.raw_motion && !touch_event && !s.touch_origin) ? *p.raw_motion : p.pointer_delta;
  const bool takes_input = !suspended;
  const bool window_ok = p.focused && !p.minimized;

  bool over = p.hovered || p.contains_pointer || p.held_on;
  if (!over && pointer) over = viewport.contains(*pointer) && !p.other_layer_on_top;

  // Primary press.
  bool press_began = false;
  // A touch can arm the press without a press event, but only while none is armed; otherwise each
  // later touch frame would restart the travel at 0.
  if (over && (p.primary_pressed || (touch_active && !s.primary_armed))) {
    press_began = true;
    s.primary_armed = true;
    w.pointer_press = pointer;
    w.drag_distance = 0.0f;
    s.touch_origin = touch_event;
  } else if (p.dragged && p.primary_held) {
    s.primary_armed = true;
    if (touch_event) s.touch_origin = true;
  } else if (touch_event && s.primary_armed) {
    s.touch_origin = true;
  }
  if (s.primary_armed) {
    // The frame's motion came before the press (and may hold motion from
    // frames the world view did not run): travel counts from the press on.
    if (!press_began) w.drag_distance += length(s.touch_origin ? p.pointer_delta : m);
    w.drag_distance = travel_at_least(w.drag_distance, w.pointer_press, pointer);
  }

  // Secondary press.
  if (!touch_event && p.secondary_pressed && over) {
    s.secondary_armed = true;
    w.pointer_drag_origin = pointer;
    w.pointer_press_instant = now;
    w.drag_distance_alt = 0.0f;
    s.secondary_dragging = false;
  }
  if (s.secondary_armed) {
    // Before steering starts, only the distance from the origin counts, so jitter does not add up:
    // 9 points each way is 12.7 and steers. Once dragging, or with a point unknown, motion is
    // summed instead.
    if (s.secondary_dragging || !w.pointer_drag_origin || !pointer)
      w.drag_distance_alt += length(m);
    else
      w.drag_distance_alt = travel_at_least(w.drag_distance_alt, w.pointer_drag_origin, pointer);
    if (w.drag_distance_alt > kSteerTravel) s.secondary_dragging = true;
  }

  // Both buttons steer at once, with no travel needed.
  const bool no_touch = !s.touch_origin && !touch_event;
  if (no_touch && takes_input && p.primary_held && p.secondary_held &&
      (over || s.pointer_captured || s.primary_armed || s.secondary_armed)) {
    s.secondary_dragging = true;
    s.primary_armed = true;
    s.secondary_armed = true;
    r.both_buttons_held = true;
  }

  // A lost focus, a minimized window or suspended input ends both presses.
  if (!(takes_input && (p.primary_held || touch_active) && window_ok)) {
    // Disarming happens before the capture test, so a release frame cannot start mouse-look and
    // ends a running one below. The travel is kept, because click targeting still needs it.
    s.primary_armed = false;
    s.touch_origin = false;
  }
  if (!(p.secondary_held && takes_input && window_ok)) s.secondary_armed = false;

  // Mouse-look.
  const bool touch_now = s.touch_origin || touch_event;
  if (!touch_now && !s.pointer_captured) {
    const bool steer = s.secondary_armed && s.secondary_dragging && p.secondary_held && takes_input && p.focused;
    if (steer || (s.primary_armed && w.drag_distance > kClickTravel) || r.both_buttons_held) {
      s.pointer_captured = true;
      // Saved before the lock is queued: the pointer as it stands when capture starts, else the
      // secondary press origin, else the primary one.
      w.pointer_click = pointer ? pointer : (w.pointer_drag_origin ? w.pointer_drag_origin : w.pointer_press);
      cursor.push_back({CursorAction::Hide, {}});
      cursor.push_back({CursorAction::Lock, {}});
    }
  }
  if (s.touch_origin || (!s.primary_armed && !s.secondary_armed)) end_mouse_look(w, s, cursor);

  r.pointer_steering = s.secondary_armed && (s.secondary_dragging || r.both_buttons_held);

  // Drag orbit.
  if (s.touch_origin && w.drag_distance > kClickTravel) {
    const ScreenPoint d = p.pointer_delta;
    if (!is_zero(d) || w.camera_yaw_offset != 0.0f) {
      fold_orbit_into_heading(w);
      w.avatar_yaw = wrap_two_pi(w.avatar_yaw + kYawPerPoint * d.x);
      if (w.piloting) w.piloted_skiff.yaw = w.avatar_yaw;
      w.camera_pitch = clamp_camera_pitch(w.camera_pitch - kSteerPitchPerPoint * d.y);
      frame_busy = true;
    }
    return r;
  }
  const bool left_only = s.primary_armed && !s.secondary_armed;
  if (r.pointer_steering) {
    // A leftover orbit is enough to act on: with no motion at all, the heading still takes over
    // the camera's yaw and the offset goes to 0, leaving the view yaw unchanged.
    if (!is_zero(m) || w.camera_yaw_offset != 0.0f) {
      fold_orbit_into_heading(w);
      w.avatar_yaw = wrap_two_pi(w.avatar_yaw + kYawPerPoint * m.x);
      w.camera_pitch = clamp_camera_pitch(w.camera_pitch - kSteerPitchPerPoint * m.y);
      frame_busy = true;
    }
  } else if (left_only && w.drag_distance > kClickTravel && !is_zero(m)) {
    // A primary drag alone moves the offset, not the heading, so the avatar keeps facing its way
    // while the camera circles.
    w.camera_yaw_offset = wrap_signed_pi(w.camera_yaw_offset + kYawPerPoint * m.x);
    w.camera_pitch = clamp_camera_pitch(w.camera_pitch - kOrbitPitchPerPoint * m.y);
    frame_busy = true;
  }
  return r;
}

void arrow_orbit(VectorWorld& w, const WorldPointerState& s, f32 h, f32 v, f32 forward, f32 dt, bool& frame_busy) {
  if (h != 0.0f || v != 0.0f) {
    frame_busy = true;
    w.camera_yaw_offset = wrap_signed_pi(w.camera_yaw_offset + 2.15f * h * dt);
    w.camera_pitch = clamp_camera_pitch(w.camera_pitch + 1.45f * v * dt);
    return;
  }
  if (s.primary_armed || (s.secondary_armed && s.secondary_dragging) || w.auto_run_mode != 0 || w.auto_run ||
      forward == 0.0f || w.camera_yaw_offset == 0.0f)
    return;
  // Shrinks the offset by 5 * dt of itself: at dt = 0.016 it keeps 92 percent. The max stops a dt
  // above 0.2 from flipping its sign.
  w.camera_yaw_offset *= std::max(0.0f, 1.0f - 5.0f * dt);
  // Without this cut-off the shrinking would go on for a long tail of frames, each marking the
  // frame busy.
  if (std::fabs(w.camera_yaw_offset) < 0.002f) w.camera_yaw_offset = 0.0f;
  frame_busy = true;
}

void controller_zoom(VectorWorld& w, bool dpad_up, bool dpad_down, f32 dt, bool& frame_busy) {
  const f32 z = (dpad_up ? 1.0f : 0.0f) - (dpad_down ? 1.0f : 0.0f);
  if (z == 0.0f) return;
  // At dt = 0.016 one button gives 4.16 points, a distance change of about 0.17; both buttons
  // together cancel out above.
  const f32 s = 260.0f * z * dt;
  if (std::fabs(s) < 0.0001f) return;
  apply_zoom(w, s, frame_busy);
}

void end_press_records(VectorWorld& w, WorldPointerState& s, const PointerFrame& p) {
  if (p.primary_released) {
    w.pointer_press.reset();
    w.drag_distance = 0.0f;
  }
  if (p.secondary_released) {
    w.pointer_drag_origin.reset();
    w.pointer_press_instant.reset();
    w.drag_distance_alt = 0.0f;
    s.secondary_dragging = false;
  }
}

}  // namespace talvo
