#pragma once
// SDL key and text events as a hand makes them, and one frame of the client
// fed through the real input layer: the events routed, the rest fed to the
// toolkit, the client's frame started (the caller adds its own items and
// renders).
#include <SDL.h>

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "client/world/vector_world.hpp"
#include "ui/input/imgui_feed.hpp"
#include "ui/input/sdl_input.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/frame_update.hpp"

namespace talvo::test {

// SDL's key map is filled only with its video subsystem; the tests name
// both.
inline SDL_Scancode scancode_of(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - SDLK_a));
  if (key >= SDLK_1 && key <= SDLK_9) return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (key - SDLK_1));
  switch (key) {
    case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case SDLK_TAB: return SDL_SCANCODE_TAB;
    case SDLK_RETURN: return SDL_SCANCODE_RETURN;
    case SDLK_F11: return SDL_SCANCODE_F11;
    case SDLK_INSERT: return SDL_SCANCODE_INSERT;
    case SDLK_DELETE: return SDL_SCANCODE_DELETE;
    case SDLK_HOME: return SDL_SCANCODE_HOME;
    case SDLK_END: return SDL_SCANCODE_END;
    case SDLK_SLASH: return SDL_SCANCODE_SLASH;
    case SDLK_BACKQUOTE: return SDL_SCANCODE_GRAVE;
    case SDLK_SPACE: return SDL_SCANCODE_SPACE;
    case SDLK_BACKSPACE: return SDL_SCANCODE_BACKSPACE;
    case SDLK_LEFT: return SDL_SCANCODE_LEFT;
    case SDLK_RIGHT: return SDL_SCANCODE_RIGHT;
    case SDLK_UP: return SDL_SCANCODE_UP;
    case SDLK_DOWN: return SDL_SCANCODE_DOWN;
    case SDLK_SEMICOLON: return SDL_SCANCODE_SEMICOLON;
    case SDLK_LCTRL: return SDL_SCANCODE_LCTRL;
    case SDLK_LSHIFT: return SDL_SCANCODE_LSHIFT;
    default: return SDL_SCANCODE_UNKNOWN;
  }
}

inline SDL_Event key_event(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode_of(key);
  e.key.keysym.mod = mod;
  return e;
}

inline SDL_Event text_event(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}

// An auto-repeat of a key held down.
inline SDL_Event repeat_event(SDL_Keycode key) {
  SDL_Event e = key_event(key, true);
  e.key.repeat = 1;
  return e;
}

// A typed key: its press, its text (when it types one) and its release.
inline std::vector<SDL_Event> typed(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {key_event(key, true)};
  if (text != nullptr) out.push_back(text_event(text));
  out.push_back(key_event(key, false));
  return out;
}

// A line typed key by key: each character's press, text and release ("\b"
// is a Backspace, "\n" an Enter, "\x1b" an Escape).
inline std::vector<SDL_Event> typed_line(std::string_view line) {
  std::vector<SDL_Event> out;
  for (const char c : line) {
    if (c == '\b' || c == '\n' || c == '\x1b') {
      const SDL_Keycode key = c == '\b' ? SDLK_BACKSPACE : c == '\n' ? SDLK_RETURN : SDLK_ESCAPE;
      for (const SDL_Event& e : typed(key)) out.push_back(e);
      continue;
    }
    const SDL_Keycode key = c == ' ' ? SDLK_SPACE : c == '/' ? SDLK_SLASH : static_cast<SDL_Keycode>(c);
    const char text[2] = {c, 0};
    for (const SDL_Event& e : typed(key, text)) out.push_back(e);
  }
  return out;
}

// The toolkit's editing keys and shortcuts, as its SDL backend maps them.
inline void map_toolkit_keys() {
  ImGuiIO& io = ImGui::GetIO();
  const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},           {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},  {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},    {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},           {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
      {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE}, {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},     {ImGuiKey_A, SDL_SCANCODE_A},
      {ImGuiKey_C, SDL_SCANCODE_C},               {ImGuiKey_V, SDL_SCANCODE_V},
      {ImGuiKey_X, SDL_SCANCODE_X},               {ImGuiKey_Y, SDL_SCANCODE_Y},
      {ImGuiKey_Z, SDL_SCANCODE_Z}};
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
}

// The events the last frame left for this one go first, as the window's
// loop hands them over; the toolkit reads its keys as its SDL backend maps
// them.
inline void routed_client_frame(ClientApp& app, InputCarry& carry, ImGuiFeed& feed, const std::vector<SDL_Event>& fresh) {
  map_toolkit_keys();
  FrameIo fio;
  const std::vector<SDL_Event> events = feed.with_left(fresh);
  app.frame_input = collect_input_frame(events, carry);
  route_client_input(app, fio, nullptr);
  feed.feed(events, app.frame_input, carry);
  ImGui::NewFrame();
  run_client_frame(app, fio);
}

// A corpse one step from the avatar: the sandbox's, or the relay's.
inline void corpse_in_reach(ClientApp& app, bool sandbox) {
  app.world->avatar_x = 30.0f;
  app.world->avatar_z = 30.0f;
  WorldCorpse c;
  c.corpse_id = 31;
  c.name = "desert_snake";
  c.items = {"snake_scales", "snake_egg"};
  c.sandbox_made = sandbox;
  c.has_loot = true;
  c.decay_secs = 600.0f;
  c.x = 31.0f;
  c.z = 30.0f;
  app.world->corpses.push_back(c);
}

}  // namespace talvo::test
