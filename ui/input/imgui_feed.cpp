#include "ui/input/imgui_feed.hpp"

#include <bitset>

#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

namespace talvo {

namespace {

void process(const SDL_Event& e) {
  ImGui_ImplSDL2_ProcessEvent(&e);
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
  ImGuiIO& io = ImGui::GetIO();
  const Uint16 mod = e.key.keysym.mod;
  io.KeyShift = (mod & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0;
  io.KeyAlt = (mod & KMOD_ALT) != 0;
  io.KeySuper = (mod & KMOD_GUI) != 0;
}

}  // namespace

void ImGuiFeed::feed(std::span<const SDL_Event> events, const InputFrame& frame, const std::vector<bool>& forward) {
  for (const SDL_Event& e : held_back_) process(e);
  held_back_.clear();
  const std::vector<bool> pass = forward_by_source(frame, forward, events.size());
  std::bitset<SDL_NUM_SCANCODES> down_this_frame;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!pass[i]) continue;
    const SDL_Event& e = events[i];
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      const auto sc = static_cast<std::size_t>(e.key.keysym.scancode);
      if (sc < SDL_NUM_SCANCODES) {
        if (e.type == SDL_KEYDOWN) {
          down_this_frame.set(sc);
        } else if (down_this_frame.test(sc)) {
          held_back_.push_back(e);
          continue;
        }
      }
    }
    process(e);
  }
}

}  // namespace talvo
