#pragma once
// One frame of the world view, headless: it reads the frame's pointer, keys
// and controller, advances the frame clock, steps the world, places the
// camera and fills a `WorldFrameOutput` for the caller. It changes
// `VectorWorld` in place; everything else it wants done (log lines, relay
// requests, sound cues, cursor changes, repaints, window requests) leaves
// through the output. The viewport host (ui/vector_world/viewport) fills
// the input record from the GUI and carries out the cursor commands.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/gamepad.hpp"
#include "client/input/input_frame.hpp"
#include "client/world/camera_input.hpp"
#include "client/world/camera_placement.hpp"
#include "client/world/interaction.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/world_effect.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_instant.hpp"
#include "client/world/world_keys.hpp"
#include "client/world/world_target.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 kTinyViewport = 16.0f;  // points; a smaller viewport runs nothing
inline constexpr f32 kFirstFrameDt = 1.0f / 60.0f;
inline constexpr f32 kMaxFrameDt = 0.1f;
inline constexpr f32 kWorldClockWrap = 10000.0f;
inline constexpr f64 kGlowRepaintDelay = 0.024;
inline constexpr f64 kIdleRepaintDelay = 0.033;

enum class RepaintRequest : u8 { None, Now, After };

struct WorldFrameOutput {
  std::vector<WorldEvent> events;
  std::vector<WorldEffect> effects;
  std::optional<std::pair<WorldTarget, f32>> inspect;
  u64 source_count = 0;
  std::array<std::array<f32, 6>, 3> sources{};  // x, y, z, vx, vy, vz
  WorldPoint listener_position{0.0f, 0.0f, -13.4f};
  WorldPoint listener_right{1.0f, 0.0f, 0.0f};
  std::array<f32, 4> body_motion{0.0f, 0.0f, 0.0f, 0.6f};  // vx, vy, vz, clearance
  std::array<f32, 2> skiff_audio_factors{};
  f32 listener_depth = 0.0f;
  std::array<f32, 4> sandworm_rumble{148.0f, 0.0f, -96.0f, 0.0f};  // x, y, z, radius
  std::array<bool, 3> source_tandem{};
  bool in_hall = false;
  bool aboard = false;
  bool aboard_tandem = false;
  bool sandworm_present = false;
  u8 sandworm_phase = 0;
  ViewportRect viewport;
  bool open_inventory = false;
  bool open_skills = false;
  // For the host: cursor changes in order, the next frame, and the camera
  // of this frame (none when the viewport was too small to run).
  std::vector<CursorCommand> cursor;
  RepaintRequest repaint = RepaintRequest::None;
  f64 repaint_after = 0.0;  // seconds, with RepaintRequest::After
  std::optional<CameraView> camera;
  // The interaction prompt the HUD paints, chosen after the clicks.
  std::optional<InteractionPrompt> prompt;
  // Handed from run_world_frame to finish_world_frame: what was on offer
  // when the frame began, and the E and F presses the seat keys left.
  InteractionCandidates candidates;
  bool interact_pressed = false;
  bool fishing_pressed = false;
};

// The frame's input as the host read it.
struct WorldFrameInput {
  ViewportRect viewport;
  bool minimized = false;
  PointerFrame pointer;
  GamepadFrame pad;
  bool world_input_suspended = false;
  bool game_window_open = false;
  bool keyboard_claimed = false;
  bool pad_cancel_unused = false;
  bool ui_language_japanese = false;
  u8 viewport_palette = 0;
  Instant now = 0.0;  // monotonic seconds
  // The rule library's generator for the sandbox's rolls; the thread's own
  // when none is given (tests pass a seeded one).
  Random* random = nullptr;
};

// Advances previous_frame and world_clock; returns the time step: 1/60 on
// the first frame after start or a pause, at most 0.1, 0 when the clock
// went backwards or the frame is paused.
f32 advance_frame_clock(VectorWorld& world, Instant now, bool paused);

// Runs the frame up to its camera; the caller draws, then calls
// finish_world_frame (click_targeting.hpp) for the clicks, the prompt, the
// sound values and the effects. `keys` is the frame's input after the hotkey
// routing (the target keys are consumed from it); `gui` is the keyboard
// focus.
void run_world_frame(WorldFrameOutput& out, VectorWorld& world, WorldPointerState& pointer_state,
                     const WorldFrameInput& in, InputFrame& keys, FocusPort& gui, const OperatorFrameStats& stats);

}  // namespace talvo
