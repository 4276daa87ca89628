#pragma once
// Shared by the world flow drivers: synthetic keys and text, waits measured
// in time, a colour probe that forgives a pixel of placement, and where the
// HUD's bottom stack puts its bars in the client window's world view.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <SDL.h>

#include "client/world/hud_texts.hpp"
#include "client/world/vector_world.hpp"
#include "screenshot.hpp"
#include "ui/vector_world/hud_colours.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo::shots {

inline constexpr ViewportRect kWorld{0.0f, 47.0f, 1280.0f, 720.0f};  // below the top bar

inline void push_key(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

inline void tap_key(SDL_Keycode key) {
  push_key(key, true);
  push_key(key, false);
}

inline void push_text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  SDL_PushEvent(&e);
}

// Waits in time, not frames: a loaded machine under the sanitizers draws
// few frames a second. A wait that runs out fails its check and lets the
// script go on.
class Waiter {
 public:
  explicit Waiter(Checks& check) : check_(check) {}
  void restart() { start_ = std::chrono::steady_clock::now(); }
  // True once `done`, or once the wait has run out.
  bool until(bool done, const std::string& what, std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (done) return true;
    if (std::chrono::steady_clock::now() - start_ < limit) return false;
    check_(false, "gave up waiting: " + what);
    return true;
  }

 private:
  Checks& check_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Whether a colour within 2 of `want` shows within a pixel of (x, y).
inline bool shows_near(const RgbaImage& img, f32 x, f32 y, Rgba want) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (colour_distance(pixel(img, static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy),
                          want) <= 2)
        return true;
  return false;
}

// The HUD's bottom stack: the vitals panel and the target frame above it.
struct HudPlaces {
  HudColumn col = hud_column(kWorld);
  f32 hp_bar_x(f32 share) const { return col.left + 39.0f + share * (kHudPanelWidth - 46.0f); }
  f32 hp_bar_y() const { return col.vitals_top + 4.5f + 5.5f; }
  f32 target_top() const { return col.vitals_top - 36.0f; }
  f32 target_bar_y() const { return col.vitals_top - 6.0f - 7.0f; }
};

inline f32 distance_from_avatar(const VectorWorld& w, f32 x, f32 z) { return std::hypot(x - w.avatar_x, z - w.avatar_z); }

// Turns the avatar to face (x, z), as the operator would with the mouse.
inline void face(VectorWorld& w, f32 x, f32 z) {
  w.avatar_yaw = std::atan2(x - w.avatar_x, z - w.avatar_z);
  w.camera_yaw_offset = 0.0f;
}

}  // namespace talvo::shots
