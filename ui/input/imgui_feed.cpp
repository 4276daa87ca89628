/*
 * Passes the events that routing allows on to ImGui and carries two queues between frames:
 * held-back key releases and events the frame did not reach. with_left builds the frame's list and
 * feed must get that same list, since the frame refers to events by their index in it.
 */
#include "ui/input/imgui_feed.hpp"

#include <algorithm>
#include <bitset>

#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

namespace talvo {

namespace {

// The modifiers are written after the backend call, so the event's values are the ones that stay.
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

std::vector<SDL_Event> ImGuiFeed::with_left(std::span<const SDL_Event> fresh) {
  std::vector<SDL_Event> events = std::move(left_);
  left_.clear();
  events.insert(events.end(), fresh.begin(), fresh.end());
  return events;
}

void ImGuiFeed::feed(std::span<const SDL_Event> all, const InputFrame& frame, InputCarry& carry) {
  const std::vector<bool> forward = finish_input_frame(frame, carry);
  // With ten events and a deferred source of 6, events 0 to 5 go on now and 6 to 9 wait in left_.
  const std::size_t kept = frame.deferred_source ? std::min<std::size_t>(*frame.deferred_source, all.size()) : all.size();
  left_.assign(all.begin() + static_cast<std::ptrdiff_t>(kept), all.end());
  const std::span<const SDL_Event> events = all.first(kept);
  // Old releases go first, so a new press of the same key comes after them.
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
        // A repeat changes nothing the toolkit samples: only a press made
        // in this frame must be seen down before its release.
        if (e.type == SDL_KEYDOWN) {
          if (e.key.repeat == 0) down_this_frame.set(sc);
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
