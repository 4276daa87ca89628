#pragma once
// The world viewport's host: claims the remaining space of the current GUI
// region as the viewport, reads the frame's pointer, wheel, keys and
// controller from the GUI, SDL and the application's input frame, runs the
// headless world frame, carries out its cursor commands through SDL and
// asks for the next frame.
#include <SDL.h>

#include "client/world/world_frame.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

// What the in-world screen decides about this frame.
struct WorldViewportFlags {
  bool world_input_suspended = false;
  bool game_window_open = false;
  bool keyboard_claimed = false;
  bool pad_cancel_unused = false;
};

// Wheel notches are turned into points of scroll at this rate.
inline constexpr f32 kWheelPointsPerNotch = 50.0f;

// Inside an ImGui window. `window` may be null (headless frames): the
// cursor commands are then only reflected in the GUI's cursor.
// `pointer_state` is kept by the caller from frame to frame.
void run_world_viewport(WorldFrameOutput& out, ClientApp& app, WorldPointerState& pointer_state, FrameIo& io,
                        const WorldViewportFlags& flags, const OperatorFrameStats& stats, SDL_Window* window);

// Carries out the cursor commands of a frame in order.
void apply_cursor_commands(const std::vector<CursorCommand>& commands, SDL_Window* window);

}  // namespace talvo
