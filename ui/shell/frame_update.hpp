#pragma once
// The frame update of ClientApp in two halves: `route_client_input` before
// ImGui::NewFrame (the drains and every step that reads keys or pads, on
// `app.frame_input`; what it consumes never reaches ImGui), then
// `run_client_frame` between NewFrame and Render (the rest, and drawing).
#include "client/input/gamepad.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

inline constexpr f64 kLauncherBusyRepaint = 0.016;
inline constexpr f64 kLauncherIdleRepaint = 0.100;

// Steps 1-13 and the in-world screen's keys. `pads`: none, no controllers.
void route_client_input(ClientApp& app, FrameIo& io, PadSource* pads);
// Steps 14-23.
void run_client_frame(ClientApp& app, FrameIo& io);

// Seconds for the emblem animation; 0 while unfocused, minimised or the game runs.
f32 emblem_time(const ClientApp& app, const WindowReport& window);

// The launcher screens' next frame (step 20), or nullopt.
std::optional<f64> launcher_repaint_delay(const ClientApp& app, const WindowReport& window);

// Hands the sound cues the relay events gathered to the audio ring, in
// order, while the world is in play, and empties the list. A cue of no
// known kind is dropped.
void play_sound_cues(ClientApp& app);

}  // namespace talvo
