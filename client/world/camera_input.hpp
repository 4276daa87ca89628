#pragma once
// The world view's wheel, pointer and camera input: zoom, the press records
// that click targeting reads, mouse-look (the cursor hidden and locked while
// a drag steers, put back where the drag began when it ends), the drag
// orbit, the arrow-key orbit with the camera swinging back behind a walking
// avatar, and the controller zoom.
//
// Nothing here talks to the platform: cursor changes leave as a list of
// `CursorCommand`s that the viewport host carries out in order.
//
// The press records use the world's pointer fields: pointer_press is where
// the tracked primary press began and drag_distance how far it travelled;
// pointer_drag_origin, pointer_press_instant and drag_distance_alt are the
// same for the secondary press; pointer_click is where the cursor goes back
// to when mouse-look ends.
#include <optional>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/viewport_rect.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 kMinOrbitDistance = 1.2f;   // nearer than this is first person (0)
inline constexpr f32 kMaxCameraDistance = 12.0f;
inline constexpr f32 kMinCameraPitch = -0.65f;
inline constexpr f32 kMaxCameraPitch = 1.48f;
inline constexpr f32 kClickTravel = 3.0f;        // a primary press moving further is a drag
inline constexpr f32 kSteerTravel = 12.0f;       // a secondary press moving further steers

// The pointer's part of one frame, read from the GUI once.
struct PointerFrame {
  std::optional<ScreenPoint> raw_motion;  // summed device motion, when any arrived
  bool touch_event = false;               // some touch event arrived
  bool touch_start_or_move = false;
  bool touches_down = false;              // a touch device still has fingers down
  std::optional<ScreenPoint> touch_position;
  std::optional<ScreenPoint> gui_pointer;  // the GUI's latest pointer position
  ScreenPoint pointer_delta;
  bool primary_pressed = false, primary_released = false;
  bool secondary_pressed = false, secondary_released = false;
  bool primary_held = false, secondary_held = false;
  bool focused = true;
  bool minimized = false;
  // The viewport area's response.
  bool hovered = false, contains_pointer = false, held_on = false, dragged = false;
  bool other_layer_on_top = false;  // another GUI layer lies over the pointer
  f32 wheel = 0.0f;                 // vertical scroll in points, up positive
};

enum class CursorAction : u8 { Hide, Lock, Unlock, Show, Warp };
struct CursorCommand {
  CursorAction action = CursorAction::Show;
  ScreenPoint at;  // for Warp
  bool operator==(const CursorCommand&) const = default;
};

// The pointer's flags that outlive a frame, kept by the caller beside the
// world.
struct WorldPointerState {
  bool pointer_captured = false;    // mouse-look: the cursor is hidden and locked
  bool primary_armed = false;       // a primary press began over the viewport
  bool secondary_armed = false;
  bool secondary_dragging = false;  // the secondary press travelled past 12 points
  bool touch_origin = false;        // the tracked primary press came from touch
};

struct PointerResult {
  bool both_buttons_held = false;
  bool pointer_steering = false;  // the pointer turns the avatar this frame
};

// a wrapped into [0, 2pi).
f32 wrap_two_pi(f32 a);
f32 clamp_camera_pitch(f32 p);

// The zoom rule shared by the wheel and the controller: s points of scroll
// (up positive). The distance never lands between 0 and 1.2.
void apply_zoom(VectorWorld& world, f32 s, bool& frame_busy);

// Wheel zoom; only over the viewport or while mouse-look holds the pointer.
void wheel_zoom(VectorWorld& world, const WorldPointerState& state, const PointerFrame& p,
                bool world_input_suspended, bool& frame_busy);

// Press tracking, mouse-look and the drag orbit.
PointerResult track_pointer(VectorWorld& world, WorldPointerState& state, const PointerFrame& p, const ViewportRect& viewport,
                            bool world_input_suspended, Instant now, std::vector<CursorCommand>& cursor,
                            bool& frame_busy);

// Ends mouse-look (if on): unlock, show, and warp back to the saved point.
void end_mouse_look(VectorWorld& world, WorldPointerState& state, std::vector<CursorCommand>& cursor);

// Arrow keys turn the camera; without them the camera swings back behind
// an avatar driven forward. h and v are the arrow axes, forward the frame's
// forward axis.
void arrow_orbit(VectorWorld& world, const WorldPointerState& state, f32 h, f32 v, f32 forward, f32 dt, bool& frame_busy);

// D-pad up zooms in, down out, at 260 points a second.
void controller_zoom(VectorWorld& world, bool dpad_up, bool dpad_down, f32 dt, bool& frame_busy);

// After click targeting: a release forgets its press record.
void end_press_records(VectorWorld& world, WorldPointerState& state, const PointerFrame& p);

}  // namespace talvo
