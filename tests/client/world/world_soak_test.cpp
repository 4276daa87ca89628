// One simulated hour of the world view at 60 frames a second with scripted
// keys, pointer, wheel and controller input through the headless frame: no
// value in the world may become NaN or infinite, and no list may grow
// without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/world_frame.hpp"

namespace talvo {
namespace {

constexpr int kFramesPerSecond = 60;
// 60 minutes of 60 seconds at 60 frames come to 216,000 frames. The test supplies the time itself,
// so the hour does not pass on a real clock.
constexpr int kFrames = 60 * 60 * kFramesPerSecond;
constexpr std::size_t kListCap = 512;

// The first float of the world that is not finite, by name; empty when all are.
std::string first_bad_value(const VectorWorld& w, const WorldFrameOutput& out) {
  // isfinite is false for NaN and for both infinities, so one check covers every bad case.
  auto bad = [](f32 v) { return !std::isfinite(v); };
  // The values are copied when the function is called, so the table shows the world at that
  // moment. A scalar missing here is not watched by the soak test.
  const std::pair<const char*, f32> scalars[] = {
      {"avatar_x", w.avatar_x},
      {"avatar_z", w.avatar_z},
      {"avatar_yaw", w.avatar_yaw},
      {"avatar_vx", w.avatar_vx},
      {"avatar_vz", w.avatar_vz},
      {"camera_yaw_offset", w.camera_yaw_offset},
      {"camera_pitch", w.camera_pitch},
      {"camera_distance", w.camera_distance},
      {"jump_height", w.jump_height},
      {"jump_velocity", w.jump_velocity},
      {"sit_blend", w.sit_blend},
      {"endurance", w.endurance},
      {"world_clock", w.world_clock},
      {"walk_phase", w.walk_phase},
      {"swim_depth", w.swim_depth},
      {"drag_distance", w.drag_distance},
      {"drag_distance_alt", w.drag_distance_alt},
      {"camera_eye.x", w.camera_eye.x},
      {"camera_eye.y", w.camera_eye.y},
      {"camera_eye.z", w.camera_eye.z},
      {"piloted.x", w.piloted_skiff.x},
      {"piloted.z", w.piloted_skiff.z},
      {"piloted.yaw", w.piloted_skiff.yaw},
      {"piloted.height", w.piloted_skiff.height},
      {"piloted.pitch", w.piloted_skiff.pitch},
      {"worm_x", w.worm_x},
      {"worm_z", w.worm_z},
      {"listener.x", out.listener_position.x},
      {"listener.y", out.listener_position.y},
      {"listener.z", out.listener_position.z},
  };
  // The name returned is the first bad one in table order, which need not be the value that went
  // bad first. By the time of a check the damage may have spread from another field.
  for (const auto& [name, v] : scalars)
    if (bad(v)) return name;
  for (const SkiffSlot& s : w.skiffs)
    if (bad(s.x) || bad(s.z) || bad(s.yaw) || bad(s.hover_height) || bad(s.pitch)) return "skiff slot";
  for (const Sentinel& s : w.sentinels)
    if (bad(s.x) || bad(s.z) || bad(s.yaw)) return "sentinel";
  for (const SandboxCreature& c : w.sandbox_creatures)
    if (bad(c.x) || bad(c.z) || bad(c.yaw)) return "roaming creature";
  for (const SkyStreak& s : w.sky_streaks)
    if (bad(s.dir_x) || bad(s.dir_y) || bad(s.dir_z) || bad(s.age)) return "sky streak";
  for (const SkyFlare& f : w.sky_flares)
    if (bad(f.x) || bad(f.y) || bad(f.z) || bad(f.life)) return "sky flare";
  // A frame may come without a camera, so the view is read only after this check and its absence
  // is not a failure.
  if (out.camera) {
    const CameraView& c = *out.camera;
    if (bad(c.camera.x) || bad(c.camera.y) || bad(c.camera.z) || bad(c.pitch) || bad(c.yaw)) return "camera";
  }
  for (const auto& src : out.sources)
    for (f32 v : src)
      if (bad(v)) return "sound source";
  for (f32 v : out.body_motion)
    if (bad(v)) return "body motion";
  return {};
}

// Input of frame n: a loop of about 40 seconds walking, turning, jumping,
// swimming or wading wherever it leads, dragging, zooming and cycling.
struct Script {
  // Lasts from frame to frame, because a key is reported only when it goes down or up. One Script
  // must therefore serve the whole run, with keys called once for each frame in order.
  InputCarry carry;

  // The keys repeat after 2400 frames, the pointer after 1800 and the pad's buttons after 3000, so
  // the same overlap returns only every 36,000 frames, or ten minutes. Each key the script presses
  // is released before its loop ends, so a new loop starts with none held.
  InputFrame keys(int n) {
    InputFrame f = start_input_frame(carry);
    const int t = n % 2400;
    auto key = [&](Key k, bool down, KeyMods mods = {}) {
      add_input_event(f, carry, KeyPress{k, down, false, mods}, static_cast<u32>(n));
    };
    if (t == 0) key(Key::W, true);
    if (t == 600) key(Key::A, true);
    if (t == 700) key(Key::A, false);
    // Shift comes with the press but not with the release 60 frames later, so the release has to
    // work without the modifier. W is still held from frame 0.
    if (t == 900) key(Key::D, true, {.shift = true});
    if (t == 960) key(Key::D, false);
    // Space is held for 10 frames in every 180. The last press of a loop is at 2250 and its
    // release at 2260, so the wrap at 2400 does not cut one short.
    if (t % 180 == 90) key(Key::Space, true);
    if (t % 180 == 100) key(Key::Space, false);
    if (t == 1200) key(Key::W, false);
    if (t == 1250) key(Key::S, true);
    if (t == 1400) key(Key::S, false);
    if (t == 1500) key(Key::Tab, true);
    if (t == 1501) key(Key::Tab, false);
    if (t == 1550) key(Key::Backtick, true);
    if (t == 1551) key(Key::Backtick, false);
    if (t == 1600 || t == 1700) key(Key::Z, true);
    if (t == 1601 || t == 1701) key(Key::Z, false);
    if (t == 1650) key(Key::ArrowLeft, true);
    if (t == 1690) key(Key::ArrowLeft, false);
    if (t == 1800) key(Key::X, true);
    if (t == 1801) key(Key::X, false);
    if (t == 2000) key(Key::F2, true);
    if (t == 2001) key(Key::F2, false);
    return f;
  }

  // Works from n alone and keeps no state. For a drag, pressed is set only on the first frame,
  // held on every frame of the range, and released on the frame just after it.
  static PointerFrame pointer(int n, const ViewportRect& v) {
    PointerFrame p;
    const int t = n % 1800;
    p.hovered = p.contains_pointer = true;
    p.gui_pointer = ScreenPoint{(v.left + v.right) / 2.0f, (v.top + v.bottom) / 2.0f};
    if (t >= 100 && t < 160) {  // a left drag orbiting the camera
      p.primary_pressed = t == 100;
      p.primary_held = true;
      // The vertical part runs from -3 to 3 and nearly cancels out, while the horizontal part adds
      // up to 180 over the 60 frames.
      p.raw_motion = ScreenPoint{3.0f, (t % 7) - 3.0f};
    }
    if (t == 160) p.primary_released = true;
    if (t >= 300 && t < 400) {  // a right drag steering
      p.secondary_pressed = t == 300;
      p.secondary_held = true;
      p.raw_motion = ScreenPoint{-4.0f, 1.0f};
    }
    if (t == 400) p.secondary_released = true;
    if (t >= 500 && t < 560) {  // both buttons
      p.primary_pressed = p.secondary_pressed = t == 500;
      p.primary_held = p.secondary_held = true;
    }
    if (t == 560) p.primary_released = p.secondary_released = true;
    // The two bursts do not cancel: 40 frames of 30 make 1200, and 40 of -25 take back 1000. Each
    // loop pushes the zoom a further 200 one way, so it has to be held at a limit.
    if (t >= 700 && t < 740) p.wheel = 30.0f;
    if (t >= 900 && t < 940) p.wheel = -25.0f;
    if (t == 1000) p.focused = false;
    return p;
  }

  static GamepadFrame pad(int n) {
    GamepadFrame g;
    const int t = n % 3000;
    // The first 20 seconds of each 50 return an untouched frame, so the run keeps switching
    // between a pad in use and none.
    if (t < 1200) return g;
    g.active = true;
    // The sticks follow n rather than t, so their curves run on across the loops and meet the
    // buttons at new angles. Every n here is below 2^24 and converts to f32 exactly.
    g.left_stick_y = std::sin(static_cast<f32>(n) * 0.01f);
    g.left_stick_x = std::cos(static_cast<f32>(n) * 0.013f) * 0.5f;
    g.right_stick_x = 0.3f;
    g.right_stick_y = std::sin(static_cast<f32>(n) * 0.002f);
    g.left_trigger = t % 400 < 50 ? 0.8f : 0.0f;
    g.a = t % 240 == 0;
    g.right_shoulder = t % 300 == 10;
    g.left_shoulder = t % 500 == 20;
    g.left_stick_button = t % 900 == 30;
    g.dpad_up = t % 600 < 30;
    g.dpad_down = t % 600 >= 300 && t % 600 < 320;
    return g;
  }
};

TEST(WorldSoak, AnHourOfScriptedInputKeepsTheWorldFiniteAndBounded) {
  // This needs a name: an unnamed temporary would be destroyed at the end of the line instead of
  // at the end of the test.
  ScopedWorldTime pinned(0.0);
  VectorWorld w = make_vector_world(0.0);
  WorldPointerState ps;
  SimpleFocus gui;
  OperatorFrameStats stats;
  stats.level = 12;
  stats.hp = stats.max_hp = 120;
  stats.skills[kSwimmingSkill] = 40;
  WorldFrameOutput out;
  WorldFrameInput in;
  in.viewport = {0.0f, 0.0f, 1280.0f, 720.0f};
  Script script;
  Instant now = 1000.0;
  std::size_t most_events = 0;
  for (int n = 0; n < kFrames; ++n) {
    // Mostly steady frames; now and then a stall, a repeated instant, a
    // clock stepping back, a minimized window or suspended input.
    now += 1.0 / kFramesPerSecond;
    // The first stall comes at frame 4999 and the first step back at 6999. At frame 34,999 both
    // fall together and time moves on by 1.5 seconds plus the normal frame.
    if (n % 5000 == 4999) now += 2.0;
    if (n % 7000 == 6999) now -= 0.5;
    in.now = now;
    // All three conditions also hold at frame 0, so the script's first W press arrives while the
    // window is minimized, input is suspended and the keyboard is claimed.
    in.minimized = n % 9000 < 30;
    in.world_input_suspended = n % 11000 < 20;
    in.keyboard_claimed = n % 13000 < 40;
    in.pointer = Script::pointer(n, in.viewport);
    in.pad = Script::pad(n);
    InputFrame keys = script.keys(n);
    run_world_frame(out, w, ps, in, keys, gui, stats);
    finish_world_frame(out, w, ps, in, ClickMaterial{});
    // Taken on every frame, since a burst between two of the sampled checks below would otherwise
    // go unseen.
    most_events = std::max(most_events, out.events.size());
    // Once a simulated second, and again on the last frame, 215,999, which is not a multiple of
    // 60.
    if (n % 60 == 0 || n == kFrames - 1) {
      const std::string bad = first_bad_value(w, out);
      ASSERT_TRUE(bad.empty()) << bad << " at frame " << n;
      ASSERT_LE(w.sky_streaks.size(), kListCap) << n;
      ASSERT_LE(w.sky_flares.size(), kListCap) << n;
      ASSERT_LE(w.corpses.size(), kListCap) << n;
      ASSERT_LE(w.ground_items.size(), kListCap) << n;
      ASSERT_LE(w.frame_effects.size(), kListCap) << n;
      ASSERT_GE(w.camera_pitch, -0.65f);
      ASSERT_LE(w.camera_pitch, 1.48f);
      // The distance is either zero or at least 1.2. A value such as 0.8, between the two, fails.
      ASSERT_FALSE(w.camera_distance > 0.0f && w.camera_distance < 1.2f) << n;
      ASSERT_GE(w.world_clock, 0.0f);
      ASSERT_LT(w.world_clock, 10000.0f);
    }
  }
  EXPECT_LE(most_events, 64u);
  // The cursor is never left hidden after the script's last release.
  EXPECT_FALSE(ps.pointer_captured && !ps.primary_armed && !ps.secondary_armed);
}

}  // namespace
}  // namespace talvo
