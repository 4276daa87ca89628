/*
 * Turns one frame of keyboard and controller input into movement axes and flags, and acts at once
 * on targeting, ducking and the glide cycle. read_world_keys settles swimming first, because the
 * keyboard pass uses it to decide what Z means. The keyboard pass then fills the result, and the
 * controller pass runs last and adds its sticks and buttons to what the keys left there. Pier
 * height and water depth together decide whether the avatar stands, ducks or swims.
 */
#include "client/world/world_keys.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 kPierX = 440.0f;
constexpr f32 kPierHalfWidth = 3.2f;
constexpr f32 kRampStartZ = 2636.0f;
constexpr f32 kDeckStartZ = 2650.0f;
constexpr f32 kDeckEndZ = 2764.0f;
constexpr f32 kDeckTop = 2.18f;
// Equals kDeckTop less the 0.32 that the ramp formula subtracts (2.18 - 0.32 = 1.86), so ramp and
// deck meet without a step. Change the three together.
constexpr f32 kDeckWalkHeight = 1.86f;
constexpr f32 kPadDescendTrigger = 0.35f;

bool aboard(const VectorWorld& w) { return w.piloting || w.riding_aft; }

f32 axis(bool plus, bool minus) { return (plus ? 1.0f : 0.0f) - (minus ? 1.0f : 0.0f); }

// The avatar stands on the ramp or deck rather than in the water under it.
bool on_pier(f32 x, f32 h, f32 z) {
  const std::optional<f32> deck = pier_walk_height(x, z);
  return deck && h >= *deck;
}

// Tab, Backtick and Alt+digit: the target keys of the keyboard. Returns
// whether a Tab was consumed.
bool target_keys(VectorWorld& w, InputFrame& frame, FocusPort& gui, bool& busy) {
  // Chords are tried from most modifiers to fewest and the chain stops at the first one consumed,
  // so a call cycles the target at most once.
  bool tab = true;
  bool backward = false, by_distance = false;
  if (consume_ctrl_shift_tab(frame)) {
    by_distance = backward = true;
  } else if (consume_ctrl_tab(frame)) {
    by_distance = true;
  } else if (consume_shift_tab(frame)) {
    backward = true;
  } else if (!consume_tab(frame)) {
    tab = false;
  }
  if (tab) {
    // The sink keeps the GUI's own Tab navigation out of other widgets.
    gui.request_focus(kWorldTabSink);
    if (by_distance) {
      cycle_target_by_distance(w, backward);
    } else {
      cycle_target_in_view(w, backward);
    }
    busy = true;
  }
  if (no_ctrl_or_alt(frame) && !frame.modifiers.command && consume_key(frame, Key::Backtick) > 0) {
    remove_typed_text(frame, "`");
    busy = true;
    target_nearest(w);
  }
  // The loop does not stop at the first hit, so each pressed digit is consumed. The highest wins:
  // Alt+2 and Alt+5 in one frame choose slot 5. Zero means no digit was pressed.
  u64 slot = 0;
  for (u8 d = 1; d <= 6; ++d) {
    if (consume_key(frame, digit_key(d), {.alt = true}) > 0) slot = d;
  }
  if (slot != 0 && target_party_slot(w, slot)) busy = true;
  return tab;
}

// Takes the world's presses of `key` out of the frame, whatever the
// modifiers, and its typed letter with it; true when there was one. A press
// another reader took is not the world's, nor are its repeats.
bool spend_presses(InputFrame& frame, Key key, char letter) {
  // The sum makes both calls run. A short-circuiting "or" would leave the Ctrl presses in the
  // frame whenever plain ones were found.
  const bool any =
      take_presses(frame, key, KeyHolder::World) + take_presses(frame, key, KeyHolder::World, {.ctrl = true}) > 0;
  if (any) remove_typed_letter(frame, letter);
  return any;
}

// In swimming water off the pier the key can only clear ducking. Elsewhere it toggles, and only
// going down has side effects: it ends sitting and breaks a running cast, which relay mode reports
// as an event and the sandbox as a log line.
void duck_toggle(VectorWorld& w, bool relay_mode, std::vector<WorldEvent>& events) {
  const f32 h = avatar_height(w);
  if (!on_pier(w.avatar_x, h, w.avatar_z) && in_swimming_water(w.avatar_x, h, w.avatar_z)) {
    w.ducking = false;
    return;
  }
  w.ducking = !w.ducking;
  if (!w.ducking) return;
  w.sitting = false;
  w.sit_blend = 0.0f;
  if (w.cast_kind == NO_CAST) return;
  end_cast(w);
  if (relay_mode) {
    events.emplace_back(world_event::CancelCastDuck{});
  } else {
    log_line(events, kConcentrationBrokenLine);
  }
}

// Needs r.keys.swimming already set by the caller. Target keys go first because the slow-turn flag
// below depends on whether a Tab was taken.
void read_keyboard(VectorWorld& w, InputFrame& frame, FocusPort& gui, const WorldKeyGates& g, WorldKeyResult& r,
                   std::vector<WorldEvent>& events) {
  WorldKeys& k = r.keys;
  const KeyMods mods = frame.modifiers;
  const bool window = g.game_window_open;
  const bool tab_taken = !window && target_keys(w, frame, gui, r.frame_busy);

  const bool a = key_held(frame, Key::A), d = key_held(frame, Key::D);
  k.forward = axis(key_held(frame, Key::W), key_held(frame, Key::S));
  k.turn = axis(d, a);
  if (key_held(frame, Key::E) && !g.interaction_on_offer) k.strafe = 1.0f;
  // The Shift of a Shift+Tab chord must not slow the turn, so both a Tab consumed this frame and
  // one still held rule the flag out.
  k.turn_keys_held = mods.shift && !tab_taken && !key_held(frame, Key::Tab) && (a || d);
  if (!window) {
    k.orbit_h = axis(key_held(frame, Key::ArrowRight), key_held(frame, Key::ArrowLeft));
    k.orbit_v = axis(key_held(frame, Key::ArrowUp), key_held(frame, Key::ArrowDown));
  }
  // Z descends only while swimming. The duck toggle at the end requires not swimming, so one press
  // never does both.
  k.descend_held = mods.ctrl || (k.swimming && !window && key_held(frame, Key::Z));
  k.ascend_held = key_held(frame, Key::Space);

  // With something in reach E acts on it (or steps off a skiff): the press
  // is the world's and is spent, so a window it opens this frame (the
  // merchant, a corpse) never reads it too.
  k.interact_pressed = g.interaction_on_offer ? spend_presses(frame, Key::E, 'e') : key_pressed(frame, Key::E);
  k.jump_pressed = key_pressed(frame, Key::Space);
  k.sit_pressed = key_pressed(frame, Key::X);
  k.auto_attack_pressed = key_pressed(frame, Key::Q);
  k.fishing_pressed = key_pressed(frame, Key::F);
  const bool plain = !mods.ctrl && !mods.alt && !mods.command;
  if (plain && key_pressed(frame, Key::C)) events.emplace_back(world_event::ConsiderTarget{});
  if ((!window && key_pressed(frame, Key::K)) || key_pressed(frame, Key::M)) r.open_skills = true;
  if (key_pressed(frame, Key::F1)) {
    target_party_slot(w, 1);
    r.frame_busy = true;
  } else {
    // Key is found by offset from F1 (n = 3 gives F1 + 2), so the enumerators F1 to F5 must stay
    // consecutive. With several pressed the highest wins.
    u64 slot = 0;
    for (u8 n = 2; n <= 5; ++n) {
      if (key_pressed(frame, static_cast<Key>(static_cast<u8>(Key::F1) + n - 1))) slot = n;
    }
    if (slot != 0 && target_party_slot(w, slot)) r.frame_busy = true;
  }
  if (key_pressed(frame, Key::Z) && !k.swimming && plain && !aboard(w) && !window) {
    r.frame_busy = true;
    duck_toggle(w, w.relay_mode, events);
  }
}

void read_pad(VectorWorld& w, const GamepadFrame& pad, const WorldKeyGates& g, WorldKeyResult& r,
              std::vector<WorldEvent>& events) {
  WorldKeys& k = r.keys;
  // Stick and keys add up: W with the stick at -0.4 gives 0.6, while W with 0.5 is clamped to 1.
  if (pad.left_stick_y != 0.0f) k.forward = std::clamp(k.forward + pad.left_stick_y, -1.0f, 1.0f);
  if (pad.left_stick_x != 0.0f) {
    // Sideways stick steers the skiff for its pilot and sidesteps for anyone else.
    f32& side = w.piloting ? k.turn : k.strafe;
    side = std::clamp(side + pad.left_stick_x, -1.0f, 1.0f);
  }
  k.look_turn = pad.right_stick_x;
  k.look_pitch = pad.right_stick_y;
  k.zoom_in_held = pad.dpad_up;
  k.zoom_out_held = pad.dpad_down;
  if (pad.left_trigger > kPadDescendTrigger) k.descend_held = true;
  if (pad.a) k.jump_pressed = k.ascend_held = true;
  if (pad.right_stick_button || g.pad_cancel_unused) k.sit_pressed = true;
  if (pad.left_stick_button) cycle_glide(w, events);
  // The flag is true only for the left shoulder alone; both shoulders together act like the right
  // one.
  if (pad.left_shoulder || pad.right_shoulder) cycle_target_by_pad(w, pad.left_shoulder && !pad.right_shoulder);
  k.pad_context_pressed = pad.x;
  k.pad_trigger_crossed = pad.right_trigger_pressed;

  const bool sticks = pad.left_stick_x != 0.0f || pad.left_stick_y != 0.0f || pad.right_stick_x != 0.0f ||
                      pad.right_stick_y != 0.0f || pad.left_trigger != 0.0f || pad.right_trigger != 0.0f;
  const bool buttons = pad.dpad_up || pad.dpad_down || pad.a || pad.b || pad.x || pad.y || pad.left_shoulder ||
                       pad.right_shoulder || pad.right_trigger_pressed || pad.left_stick_button ||
                       pad.right_stick_button || pad.back || pad.start || pad.dpad_left;
  // The held flags may also come from the keyboard, so Space or Ctrl marks the frame busy too
  // while a controller is active.
  if (sticks || buttons || k.descend_held || k.ascend_held || pad.dpad_right || g.pad_cancel_unused)
    r.frame_busy = true;
}

}  // namespace

std::optional<f32> pier_walk_height(f32 x, f32 z) {
  if (std::fabs(x - kPierX) > kPierHalfWidth) return std::nullopt;
  if (z >= kRampStartZ && z < kDeckStartZ) {
    const f32 c = coast_height(x, z);
    // Eases from the coast height to the deck with a flat slope at both ends. Halfway, at z =
    // 2643, s is 0.5 and the weight 0.25 * 2 = 0.5, the midpoint of the two heights, before the
    // 0.32 is taken off.
    const f32 s = std::clamp((z - kRampStartZ) / (kDeckStartZ - kRampStartZ), 0.0f, 1.0f);
    return c + s * s * (3.0f - 2.0f * s) * (kDeckTop - c) - 0.32f;
  }
  if (z >= kDeckStartZ && z <= kDeckEndZ) return kDeckWalkHeight;
  return std::nullopt;
}

bool in_swimming_water(f32 x, f32 h, f32 z) {
  const WaterSample s = water_surface(x, z, world_time_now());
  if (!s.present) return false;
  const f32 level = s.surface, depth = s.depth;
  // Feet must be at least 1.1 below the surface but no more than 1.5 below the bottom. With the
  // surface at 0 and a depth of 2, that is h from -3.5 to -1.1.
  return level > h && depth > 0.005f && h >= level - depth - 1.5f && level - h >= 1.1f;
}

bool swimming_test(VectorWorld& w) {
  if (aboard(w)) return false;
  const f32 h = avatar_height(w);
  if (on_pier(w.avatar_x, h, w.avatar_z)) return false;
  const bool swimming = in_swimming_water(w.avatar_x, h, w.avatar_z);
  if (swimming) w.ducking = false;
  return swimming;
}

// Steps 0, 1, 2 and back to 0. Switching off returns early, leaving sitting and auto-follow as
// they were; either running mode ends both.
bool cycle_glide_mode(VectorWorld& w) {
  w.auto_run_mode = static_cast<u8>((w.auto_run_mode + 1) % 3);
  if (w.auto_run_mode == 0) {
    w.auto_run = false;
    return false;
  }
  w.auto_run = true;
  w.sitting = false;
  return stop_auto_follow(w);
}

void cycle_glide(VectorWorld& w, std::vector<WorldEvent>& events) {
  if (cycle_glide_mode(w)) log_line(events, kNoLongerFollowingLine);
}

WorldKeyResult read_world_keys(VectorWorld& w, InputFrame& frame, FocusPort& gui, const GamepadFrame& pad,
                               const WorldKeyGates& g, std::vector<WorldEvent>& events) {
  WorldKeyResult r;
  // Returns before the swimming test, so ducking is not cleared while the world's input is
  // suspended.
  if (g.world_input_suspended) return r;
  r.keys.swimming = swimming_test(w);
  if (!gui.wants_keyboard() && !g.keyboard_claimed) {
    read_keyboard(w, frame, gui, g, r, events);
  }
  // A GUI that wants the keyboard does not silence the controller; only keyboard_claimed stops
  // both.
  if (pad.active && !g.keyboard_claimed) read_pad(w, pad, g, r, events);
  return r;
}

}  // namespace talvo
