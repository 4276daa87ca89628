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
// Steps 14 to 17 (clicks, prompt, sound values, output) run after the
// caller's drawing, in finish_world_frame (click_targeting.cpp).
#include "client/world/world_frame.hpp"

#include <algorithm>
#include <cmath>

#include "client/world/auto_attack.hpp"
#include "client/world/auto_attack_swing.hpp"
#include "client/world/avatar_motion.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/movement_controls.hpp"
#include "client/world/operator_vitals.hpp"
#include "client/world/sandbox_creatures.hpp"
#include "client/world/sandbox_sandworm.hpp"
#include "client/world/skiff_piloting.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_upkeep.hpp"

namespace talvo {

namespace {

// What the movement and piloting steps read of the frame's input. Holding
// both buttons runs forward, except on the aft seat.
MovementControls movement_controls(const WorldKeys& k, const PointerResult& pointer, const VectorWorld& w) {
  MovementControls c;
  c.forward = k.forward;
  if (pointer.both_buttons_held && !w.riding_aft) c.forward = std::min(c.forward + 1.0f, 1.0f);
  c.turn = k.turn;
  c.strafe = k.strafe;
  c.look_turn = k.look_turn;
  c.look_pitch = k.look_pitch;
  c.jump_pressed = k.jump_pressed;
  c.ascend_held = k.ascend_held;
  c.descend_held = k.descend_held;
  c.sit_pressed = k.sit_pressed;
  c.pointer_steering = pointer.pointer_steering;
  c.turn_keys_held = k.turn_keys_held;
  return c;
}

// Casting, the offline sandbox and the operator's vitals, in frame order.
// Returns the breath-active flag.
bool step_sandbox_and_vitals(VectorWorld& w, f32 dt, const WorldFrameInput& in, const OperatorFrameStats& stats,
                             Random& random, std::vector<WorldEvent>& events) {
  const bool japanese = in.ui_language_japanese;
  tick_casting(w, dt, events);
  if (!w.relay_mode) {
    const SandboxStep step{dt, stats, japanese, random};
    step_sandbox_creatures(w, step, events);
    step_sandbox_sandworm(w, step, in.now, events);
    step_hall_sentinels(w, dt, events);
  }
  const VitalsStep vitals{dt, stats, operator_in_combat(w), random};
  tick_poison(w, dt, stats, events);
  swing_auto_attack(w, dt, stats, japanese, random, events);
  tick_hp_regeneration(w, vitals, events);
  tick_swim_practice(w, vitals, events);
  tick_src_regeneration(w, vitals, events);
  return tick_breath_and_drowning(w, dt, stats, japanese, events);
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
  w.swim_skill = std::min({5u * static_cast<u32>(level), stats.skills[kSwimmingSkill], 200u});

  // 3.-4. Wheel and pointer.
  PointerFrame pointer = in.pointer;
  pointer.minimized = pointer.minimized || in.minimized;
  wheel_zoom(w, ps, pointer, suspended, busy);
  const PointerResult steer = track_pointer(w, ps, pointer, in.viewport, suspended, in.now, out.cursor, busy);

  // 5. Interaction candidates: E acts on where the avatar stood as the
  // frame began.
  out.candidates = interaction_candidates(w);

  // 6.-7. Keys and controller.
  WorldKeyGates gates;
  gates.world_input_suspended = suspended;
  gates.keyboard_claimed = in.keyboard_claimed;
  gates.game_window_open = in.game_window_open;
  gates.pad_cancel_unused = in.pad_cancel_unused;
  gates.interaction_on_offer = out.candidates.any() || w.piloting || w.riding_aft;
  const WorldKeyResult key_result = read_world_keys(w, keys, gui, in.pad, gates, out.events);
  WorldKeys k = key_result.keys;
  busy = busy || key_result.frame_busy;
  out.open_skills = key_result.open_skills;

  // 8. Input activity.
  if (k.forward != 0.0f || k.turn != 0.0f || k.strafe != 0.0f || k.sit_pressed || k.auto_attack_pressed ||
      k.jump_pressed || k.interact_pressed || k.fishing_pressed)
    busy = true;

  // 9. Seat and interaction keys, then the auto-attack toggle. The pad's X
  // is E while seated or with something on offer, else the fishing cast or
  // the auto-attack toggle.
  std::optional<PadXAction> pad_x;
  if (k.pad_context_pressed) pad_x = route_pad_x_button(w, out.candidates.takes_pad_x());
  InteractKeys seat_keys{k.interact_pressed || pad_x == PadXAction::Interact, k.sit_pressed,
                         k.fishing_pressed || pad_x == PadXAction::FishingCast};
  seat_keys = run_interact_keys(w, out.candidates, seat_keys, in.now, in.ui_language_japanese, out.events);
  k.sit_pressed = seat_keys.step_off;
  k.fishing_pressed = seat_keys.fishing;
  out.interact_pressed = seat_keys.interact;
  out.fishing_pressed = seat_keys.fishing;
  if (k.auto_attack_pressed || k.pad_trigger_crossed || pad_x == PadXAction::AutoAttack)
    toggle_auto_attack(w, in.ui_language_japanese, out.events);

  // 10. Frame clock.
  const bool paused = in.minimized || suspended;
  const f32 dt = advance_frame_clock(w, in.now, paused);

  // 11. Simulation.
  bool breath_active = false;
  if (!paused && dt > 0.0f) {
    step_world_upkeep(w, dt, in.now, busy);
    step_skiff_slots(w, dt, in.now, busy);
    controller_zoom(w, k.zoom_in_held, k.zoom_out_held, dt, busy);
    const MovementControls controls = movement_controls(k, steer, w);
    step_avatar_movement(w, controls, dt, in.now, in.ui_language_japanese, out.events, busy);
    arrow_orbit(w, ps, k.orbit_h, k.orbit_v, controls.forward, dt, busy);
    Random& random = in.random != nullptr ? *in.random : thread_random();
    breath_active = step_sandbox_and_vitals(w, dt, in, stats, random, out.events);
  }

  // 12. Frame tail: the seat announcements, the fishing line, then the
  // repaint decision.
  announce_seat_changes(w, in.ui_language_japanese, out.events);
  const u8 mask = hall_mask(w.avatar_x, w.avatar_z);
  step_fishing_in_frame(w, mask, k.fishing_pressed, w.moving, dt, in.ui_language_japanese, out.events);
  if (!paused) {
    if (busy || world_keeps_moving(w, breath_active)) {
      out.repaint = RepaintRequest::Now;
    } else {
      out.repaint = RepaintRequest::After;
      out.repaint_after = sky_glow_strength(w) > 0.01f ? kGlowRepaintDelay : kIdleRepaintDelay;
    }
  }

  // 13. Camera placement; the caller draws the pass this test chose.
  out.in_hall = mask == HALL_MASK_INSIDE;
  out.camera = place_camera(w, out.in_hall);
  w.camera_eye = out.camera->camera;
}

}  // namespace talvo
