#pragma once
// Real ImGui frames over a ClientApp in the offline world view, fed
// through the input layer like the window feeds it: SDL key and text events
// are routed first and only what is left reaches ImGui; the pointer is set
// on ImGui directly.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include <imgui_internal.h>

#include "ui/input/imgui_feed.hpp"
#include "ui/input/sdl_input.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {

inline SDL_Event key_event(SDL_Keycode key, SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = code;
  return e;
}
inline std::vector<SDL_Event> enter_key() {
  return {key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, true), key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, false)};
}
inline SDL_Event text_event(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}
inline SDL_Event composition_event(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
  return e;
}

enum class Button : int { None = -1, Primary = 0, Secondary = 1 };

class ChatFrames : public UiFrameTest {
 protected:
  void enter_world() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    step();
    step();
  }

  // One frame, and the frames the window's loop draws at once after it
  // for the keys it left.
  void step(const std::vector<SDL_Event>& events = {}, ImVec2 mouse = ImVec2(-1, -1), Button held = Button::None) {
    one_step(events, mouse, held);
    for (int i = 0; i < 64 && feed_.events_left(); ++i) one_step({}, mouse, held);
  }
  void one_step(const std::vector<SDL_Event>& events, ImVec2 mouse, Button held) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = held == Button::Primary;
    io.MouseDown[1] = held == Button::Secondary;
    probed_.clear();
    g_widget_probe = &probed_;
    FrameIo fio;
    const std::vector<SDL_Event> all = feed_.with_left(events);
    app_->frame_input = collect_input_frame(all, carry_);
    route_client_input(*app_, fio, nullptr);
    feed_.feed(all, app_->frame_input, carry_);
    ImGui::NewFrame();
    run_client_frame(*app_, fio);
    ImGui::Render();
    g_widget_probe = nullptr;
    clock_.advance(1.0 / 60.0);
  }

  // Hover, press, release on a probed widget.
  bool click_on(std::string_view name, Button button = Button::Primary) {
    std::optional<ProbedWidget> w = find(name);
    EXPECT_TRUE(w.has_value()) << "no widget " << name;
    if (!w) return false;
    const ImVec2 c = centre(*w);
    step({}, c);
    step({}, c, button);
    step({}, c);
    return true;
  }

  // Types each character as its own frame's text.
  void type(std::string_view text) {
    for (char c : text) {
      const char s[2] = {c, 0};
      step({text_event(s)});
    }
  }

  ImGuiFeed feed_;
};

}  // namespace talvo::test
