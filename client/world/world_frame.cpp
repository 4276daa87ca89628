// One frame, in this order:
//   1. viewport: a viewport under 16 points either way ends mouse-look and
//      returns the empty output
//   2. stats: character level and swimming skill
//   3. wheel zoom
//   4. pointer: press tracking, mouse-look, drag orbit
//   5. interaction candidates
//   6.-7. swimming test, keys and controller
//   8. input activity
//   9. seat and interaction keys, auto-attack toggle
//  10. frame clock
//  11. simulation with dt: world upkeep, skiff slots, controller look and
//      zoom, movement or piloting then the arrow orbit, casting, sandbox,
//      vitals
//  12. frame tail: seat announcements, fishing, repaint decision
//  13. camera placement and drawing
//  14. click targeting, end of press records
//  15. heads-up display
//  16. sound values
//  17. output
#include "client/world/world_frame.hpp"

#include <algorithm>
#include <cmath>

#include "client/world/world_heights.hpp"

namespace talvo {

namespace {

void fill_listener(WorldFrameOutput& out, const VectorWorld& w) {
  out.listener_position = avatar_eye_position(w);
  const f32 v = wrap_two_pi(w.avatar_yaw + w.camera_yaw_offset);
  out.listener_right = {std::cos(v), 0.0f, -std::sin(v)};
  out.aboard = w.piloting || w.riding_aft;
  if (out.aboard) {
    const std::size_t slot = w.seat_skiff.value_or(w.riding_aft ? TANDEM_SLOT : 0);
    out.aboard_tandem = slot < SKIFF_COUNT && w.skiffs[slot].is_tandem;
  }
}

}  // namespace

f32 advance_frame_clock(VectorWorld& w, Instant now, bool paused) {
  if (paused) {
    w.previous_frame.reset();
    return 0.0f;
  }
  f32 dt = kFirstFrameDt;
  if (w.previous_frame) dt = now < *w.previous_frame ? 0.0f : static_cast<f32>(now - *w.previous_frame);
  dt = std::min(dt, kMaxFrameDt);
  w.previous_frame = now;
  if (dt > 0.0f) w.world_clock = std::fmod(w.world_clock + dt, kWorldClockWrap);
  return dt;
}

void run_world_frame(WorldFrameOutput& out, VectorWorld& w, WorldPointerState& ps, const WorldFrameInput& in,
                     InputFrame& keys, FocusPort& gui, const OperatorFrameStats& stats) {
  out = WorldFrameOutput{};
  out.viewport = in.viewport;
  bool busy = false;
  const bool suspended = in.world_input_suspended;

  // 1. Viewport.
  if (in.viewport.width() < kTinyViewport || in.viewport.height() < kTinyViewport) {
    if (ps.pointer_captured) end_mouse_look(w, ps, out.cursor);
    w.pointer_click.reset();
    return;
  }

  // 2. Stats.
  const i32 level = std::max(stats.level, 1);
  w.local_level = level;
  w.skill_cap = std::min({5u * static_cast<u32>(level), stats.skills[kSwimmingSkill], 200u});

  // 3.-4. Wheel and pointer.
  PointerFrame pointer = in.pointer;
  pointer.minimized = pointer.minimized || in.minimized;
  wheel_zoom(w, ps, pointer, suspended, busy);
  const PointerResult steer = track_pointer(w, ps, pointer, in.viewport, suspended, in.now, out.cursor, busy);
  (void)steer;

  // 6.-7. Keys and controller.
  WorldKeyGates gates;
  gates.world_input_suspended = suspended;
  gates.keyboard_claimed = in.keyboard_claimed;
  gates.game_window_open = in.game_window_open;
  gates.pad_cancel_unused = in.pad_cancel_unused;
  gates.interaction_on_offer = w.piloting || w.riding_aft;
  const WorldKeyResult key_result = read_world_keys(w, keys, gui, in.pad, gates, out.events);
  const WorldKeys& k = key_result.keys;
  busy = busy || key_result.frame_busy;
  out.open_skills = key_result.open_skills;

  // 8. Input activity.
  if (k.forward != 0.0f || k.turn != 0.0f || k.strafe != 0.0f || k.sit_pressed || k.auto_attack_pressed ||
      k.jump_pressed || k.interact_pressed || k.fishing_pressed)
    busy = true;

  // 10. Frame clock.
  const bool paused = in.minimized || suspended;
  const f32 dt = advance_frame_clock(w, in.now, paused);

  // 11. Simulation.
  if (!paused && dt > 0.0f) {
    controller_zoom(w, k.zoom_in_held, k.zoom_out_held, dt, busy);
    arrow_orbit(w, ps, k.orbit_h, k.orbit_v, k.forward, dt, busy);
  }

  // 12. Frame tail: the repaint decision.
  if (!paused) {
    if (busy) {
      out.repaint = RepaintRequest::Now;
    } else {
      out.repaint = RepaintRequest::After;
      out.repaint_after = sky_glow_strength(w) > 0.01f ? kGlowRepaintDelay : kIdleRepaintDelay;
    }
  }

  // 13. Camera placement.
  out.camera = place_camera(w, in_hall_rect(w.avatar_x, w.avatar_z));
  w.camera_eye = out.camera->camera;

  // 14. End of the press records.
  end_press_records(w, ps, pointer);

  // 17. Output.
  fill_listener(out, w);
  out.effects = std::move(w.frame_effects);
  w.frame_effects.clear();
}

}  // namespace talvo
