#pragma once
// Hands the SDL events the routing left to Dear ImGui 1.86 through its SDL
// backend. ImGui 1.86 reads keys as a held state sampled at NewFrame, so a
// key pressed and released within one frame would never count as pressed:
// such a release waits for the next frame. The modifiers come from the
// event itself (the backend would ask SDL's keyboard state, which events
// pushed by tests do not change).
#include <span>
#include <vector>

#include <SDL.h>

#include "client/input/input_frame.hpp"

namespace talvo {

class ImGuiFeed {
 public:
  // `frame` was collected from `events`; `forward` is finish_input_frame's
  // answer for it (one per input event, not per SDL event).
  void feed(std::span<const SDL_Event> events, const InputFrame& frame, const std::vector<bool>& forward);

 private:
  std::vector<SDL_Event> held_back_;
};

}  // namespace talvo
