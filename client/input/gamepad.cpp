/*
 * Turns the raw state of up to four pads into one frame record for the pad in use. Each poll reads
 * the pads, normalises their axes and triggers, picks the active one by how much it is being
 * moved, and compares its buttons with those of the poll before. The caller's `PadPollState`
 * carries the connections, earlier buttons and last choice between polls, so one state must be
 * passed to successive calls.
 */
#include "client/input/gamepad.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace talvo {

namespace {

struct PresentPad {
  u8 index = 0;
  RawPadState raw;
  Stick left, right;
  f32 left_trigger = 0.0f, right_trigger = 0.0f;
  f32 activity = 0.0f;
};

f32 length(Stick s) { return std::sqrt(s.x * s.x + s.y * s.y); }

PresentPad normalise(u8 index, const RawPadState& raw) {
  PresentPad p;
  p.index = index;
  p.raw = raw;
  p.left = normalise_stick(raw.left_x, raw.left_y);
  p.right = normalise_stick(raw.right_x, raw.right_y);
  p.left_trigger = normalise_trigger(raw.left_trigger);
  p.right_trigger = normalise_trigger(raw.right_trigger);
  // Dead zones make a resting stick or trigger exactly 0, so an untouched pad sums to 0 and can be
  // skipped by an exact comparison.
  p.activity = length(p.left) + length(p.right) + p.left_trigger + p.right_trigger + (raw.buttons != 0 ? 1.0f : 0.0f);
  return p;
}

// The busiest pad, with hysteresis towards the one that was active.
std::optional<u8> choose_active(std::span<const PresentPad> pads, std::optional<u8> previous) {
  // Pads are compared in index order. With pad 0 at 0.50 and pad 1 at 0.53, the gap is within the
  // margin, so whichever was active stays; if neither was, pad 0 wins. When all are idle, the
  // previous pad is kept while present, else the first one is taken.
  const PresentPad* best = nullptr;
  for (const PresentPad& p : pads) {
    if (p.activity == 0.0f) continue;
    if (best == nullptr) {
      best = &p;
    } else if (p.activity > best->activity + kActivityMargin) {
      best = &p;
    } else if (std::fabs(p.activity - best->activity) <= kActivityMargin && previous == p.index) {
      best = &p;
    }
  }
  if (best != nullptr) return best->index;
  for (const PresentPad& p : pads)
    if (previous == p.index) return p.index;
  if (!pads.empty()) return pads.front().index;
  return std::nullopt;
}

}  // namespace

Stick normalise_stick(i16 raw_x, i16 raw_y) {
  // The clamp matters for -32768, which divides to slightly below -1.
  const f32 x = std::clamp(static_cast<f32>(raw_x) / 32767.0f, -1.0f, 1.0f);
  const f32 y = std::clamp(static_cast<f32>(raw_y) / 32767.0f, -1.0f, 1.0f);
  const f32 m = std::sqrt(x * x + y * y);
  // This also keeps a centred stick, where `m` is 0, from the division below.
  if (m <= kStickDeadZone) return {};
  // Rescaling makes output start from 0 at the edge of the dead zone: a length of 0.58 gives (0.58
  // - 0.16) / 0.84 = 0.5. A full diagonal has length 1.41 and is cut to 1, keeping its direction.
  const f32 s = std::clamp((m - kStickDeadZone) / (1.0f - kStickDeadZone), 0.0f, 1.0f);
  return {x / m * s, y / m * s};
}

f32 normalise_trigger(u8 raw) {
  return std::clamp((static_cast<f32>(raw) - kTriggerFloor) / kTriggerSpan, 0.0f, 1.0f);
}

bool gamepad_shows_input(const GamepadFrame& f) {
  return f.left_stick_x != 0.0f || f.left_stick_y != 0.0f || f.right_stick_x != 0.0f || f.right_stick_y != 0.0f ||
         f.left_trigger > 0.0f || f.right_trigger > 0.0f || f.a || f.b || f.x || f.y || f.left_shoulder ||
         f.right_shoulder || f.right_trigger_pressed || f.left_stick_button || f.right_stick_button || f.back ||
         f.start || f.dpad_up || f.dpad_down || f.dpad_left || f.dpad_right;
}

PadPoll poll_gamepads(PadPollState& state, PadSource* source, f64 now) {
  PadPoll out;
  if (source == nullptr) return out;

  // A clock reading before the last scan counts as less than the interval.
  const bool full_scan = !state.pad_scan_at || now - *state.pad_scan_at >= kPadScanInterval;
  if (full_scan) state.pad_scan_at = now;

  // No allocation: at most four pads.
  std::array<PresentPad, kPadCount> present_store{};
  std::size_t present_count = 0;
  for (u8 i = 0; i < kPadCount; ++i) {
    PadSlot& slot = state.pad_slots[i];
    std::optional<RawPadState> raw;
    // Between full scans only connected slots are asked, so a newly plugged pad can go unnoticed
    // until the next scan.
    if (full_scan || slot.connected) raw = source->get_state(i);
    if (!raw) {
      // A failed read forgets the slot's buttons, so any held when the pad returns count as new
      // presses.
      slot = PadSlot{};
      continue;
    }
    slot.connected = true;
    present_store[present_count++] = normalise(i, *raw);
  }

  const std::span<const PresentPad> present(present_store.data(), present_count);
  state.active_pad = choose_active(present, state.active_pad);

  const PresentPad* active = nullptr;
  u16 pressed = 0;
  bool trigger_pressed = false;
  // Every present pad's history is updated, not just the active one's; otherwise a button already
  // held on a pad would count as pressed when that pad became active.
  for (const PresentPad& p : present) {
    PadSlot& slot = state.pad_slots[p.index];
    const u16 previous = slot.previous_buttons;
    const bool was_held = slot.right_trigger_held;
    slot.previous_buttons = p.raw.buttons;
    slot.right_trigger_held = p.right_trigger > kRightTriggerPress;
    if (state.active_pad == p.index) {
      active = &p;
      // Only bits that were up before remain: 0x1000 then 0x3000 gives 0x2000, so B is pressed and
      // the held A is not repeated.
      pressed = static_cast<u16>(p.raw.buttons & ~previous);
      trigger_pressed = p.right_trigger > kRightTriggerPress && !was_held;
    }
  }
  if (active == nullptr) return out;

  using namespace pad_button;
  GamepadFrame& f = out.frame;
  f.left_stick_x = active->left.x;
  f.left_stick_y = active->left.y;
  f.right_stick_x = active->right.x;
  f.right_stick_y = active->right.y;
  f.left_trigger = active->left_trigger;
  f.right_trigger = active->right_trigger;
  f.active = true;
  f.a = (pressed & kA) != 0;
  f.b = (pressed & kB) != 0;
  f.x = (pressed & kX) != 0;
  f.y = (pressed & kY) != 0;
  f.left_shoulder = (pressed & kLeftShoulder) != 0;
  f.right_shoulder = (pressed & kRightShoulder) != 0;
  f.right_trigger_pressed = trigger_pressed;
  f.left_stick_button = (pressed & kLeftStick) != 0;
  f.right_stick_button = (pressed & kRightStick) != 0;
  f.back = (pressed & kBack) != 0;
  f.start = (pressed & kStart) != 0;
  // Up and down read the raw bits and stay true while held; the other buttons use `pressed` and
  // last one poll.
  f.dpad_up = (active->raw.buttons & kDpadUp) != 0;
  f.dpad_down = (active->raw.buttons & kDpadDown) != 0;
  f.dpad_left = (pressed & kDpadLeft) != 0;
  f.dpad_right = (pressed & kDpadRight) != 0;
  out.repaint_now = gamepad_shows_input(f);
  return out;
}

}  // namespace talvo
