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

namespace talvo {

class ImGuiFeed {
 public:
  // `forward[i]`: whether events[i] may reach ImGui.
  void feed(std::span<const SDL_Event> events, const std::vector<bool>& forward);

 private:
  std::vector<SDL_Event> held_back_;
};

}  // namespace talvo
