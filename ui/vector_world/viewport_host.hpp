#pragma once
// The world viewport's host: claims the remaining space of the current GUI
// region as the viewport, reads the frame's pointer, wheel, keys and
// controller from the GUI, SDL and the application's input frame, runs the
// headless world frame, draws it into the window's draw list, carries out
// its cursor commands through SDL and asks for the next frame.
#include <SDL.h>

#include <span>

#include "client/social/ledger_view.hpp"
#include "client/world/world_frame.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/vector_world/world_drawing.hpp"

namespace talvo {

// What the in-world screen decides about this frame.
struct WorldViewportFlags {
  bool world_input_suspended = false;
  bool game_window_open = false;
  bool keyboard_claimed = false;
  bool pad_cancel_unused = false;
  // What the frame shows besides the world: recent chat lines over their
  // speakers, and the arena ledger boards on the Hall's monuments.
  std::span<const SpeechEntry> speech;
  std::span<const HmgLedgerRow> ledger_rows;
};

// Kept by the caller from frame to frame: the drawing lists (reused, so a
// frame allocates nothing) and the last frame's drawing results (its click
// rectangles and flags, for the click targeting).
struct WorldViewScene {
  WorldDrawer drawer;
  WorldDrawing drawing;
};

// Wheel notches are turned into points of scroll at this rate.
inline constexpr f32 kWheelPointsPerNotch = 50.0f;

// Inside an ImGui window. `window` may be null (headless frames): the
// cursor commands are then only reflected in the GUI's cursor.
// `pointer_state` and `scene` are kept by the caller from frame to frame.
void run_world_viewport(WorldFrameOutput& out, ClientApp& app, WorldPointerState& pointer_state,
                        WorldViewScene& scene, FrameIo& io,
                        const WorldViewportFlags& flags, const OperatorFrameStats& stats, SDL_Window* window);

// Carries out the cursor commands of a frame in order.
void apply_cursor_commands(const std::vector<CursorCommand>& commands, SDL_Window* window);

}  // namespace talvo
