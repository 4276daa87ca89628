#pragma once
// Hands the SDL events the routing left to Dear ImGui 1.86 through its SDL
// backend. ImGui 1.86 reads keys as a held state sampled at NewFrame, so a
// key pressed and released within one frame would never count as pressed:
// such a release waits for the next frame. The modifiers come from the
// event itself (the backend would ask SDL's keyboard state, which events
// pushed by tests do not change). The events a routed frame left for the
// next one (the frame ended before them) are kept and go first in it.
//
//   std::vector<SDL_Event> events = feed.with_left(fresh);
//   app.frame_input = collect_input_frame(events, carry);
//   ...route...
//   feed.feed(events, app.frame_input, carry);
#include <span>
#include <vector>

#include <SDL.h>

#include "client/input/input_frame.hpp"

namespace talvo {

class ImGuiFeed {
 public:
  // The events the last frame left, then `fresh`.
  std::vector<SDL_Event> with_left(std::span<const SDL_Event> fresh);
  // Whether events wait for the next frame.
  bool events_left() const { return !left_.empty(); }
  // `frame` was collected from `events` and routed: finishes it and hands
  // the toolkit what it may see of the events the frame kept; the others
  // wait for the next frame.
  void feed(std::span<const SDL_Event> events, const InputFrame& frame, InputCarry& carry);

 private:
  std::vector<SDL_Event> held_back_;
  std::vector<SDL_Event> left_;
};

}  // namespace talvo
