// The input layer in the real window under Xvfb, driven by synthetic SDL
// key events: F11 switches the library to the world view, a focused text
// field never sees a key the routing used (not the consider key's letter,
// not the Escape), the first Escape leaves the field with its text and
// closes no window, and each further Escape closes the front-most window
// (stand-ins drawn by this driver for windows still to come).
#include <cstdio>
#include <filesystem>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "screenshot.hpp"
#include "output_folder.hpp"
#include "ui/input/gui_focus.hpp"

namespace talvo::shots::input_flow_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

constexpr WidgetId kField = widget_id("input_flow_field");
char g_field[64] = {};
ImGuiID g_field_item = 0;

struct StandIn {
  const char* id;
  ImVec2 pos;
  Rgba colour;
};
const StandIn kInspect{"##stand_in_inspect", {80, 140}, {200, 30, 30, 255}};
const StandIn kLedger{"##stand_in_ledger", {360, 140}, {30, 180, 60, 255}};
const ImVec2 kStandInSize{240, 160};

ImVec2 middle(const StandIn& w) { return ImVec2(w.pos.x + kStandInSize.x / 2, w.pos.y + kStandInSize.y / 2); }

void draw_stand_in(const StandIn& w) {
  ImGui::SetNextWindowPos(w.pos);
  ImGui::SetNextWindowSize(kStandInSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(w.colour.r, w.colour.g, w.colour.b, 255));
  ImGui::Begin(w.id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  ImGui::End();
  ImGui::PopStyleColor();
}

// The world view's stand-ins and a text field of the driver.
void draw_extra(u64, ClientApp& app) {
  if (app.screen_tab != ScreenTab::Viewport) return;
  if (app.inspect_window_open) draw_stand_in(kInspect);
  if (app.world_actions.ledger.open) draw_stand_in(kLedger);
  ImGui::SetNextWindowPos(ImVec2(700, 140));
  ImGui::SetNextWindowSize(ImVec2(400, 80));
  ImGui::Begin("##input_flow_field_window", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  focus_widget_before(app.gui_focus, kField);
  ImGui::InputText("##field", g_field, sizeof g_field);
  focus_widget_after(app.gui_focus, kField);
  g_field_item = ImGui::GetItemID();
  ImGui::End();
}

bool field_active() { return g_field_item != 0 && ImGui::GetActiveID() == g_field_item; }

SDL_Scancode scancode(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - SDLK_a));
  if (key == SDLK_ESCAPE) return SDL_SCANCODE_ESCAPE;
  return SDL_SCANCODE_F11;
}

void push_key(SDL_Keycode key, const char* text = nullptr) {
  const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode(key);
  SDL_PushEvent(&e);
  if (text != nullptr) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = window;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
    SDL_PushEvent(&t);
  }
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "input_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  };
  // Whether the stand-in's colour fills its middle in the frame just drawn.
  auto shows = [](const StandIn& w) {
    const RgbaImage img = frame_pixels();
    const ImVec2 m = middle(w);
    return colour_distance(pixel(img, static_cast<int>(m.x), static_cast<int>(m.y)), w.colour) <= 8;
  };

  FrameScript script;
  script.add([&](ClientApp& app, FrameIo&) {
    // The offline sandbox with two game windows open, on the library.
    app.account.offline_chosen = true;
    app.inspect_target_alias = "night_owl";  // a sandbox operator's profile shows
    app.inspect_window_open = true;
    app.world_actions.ledger.open = true;
    return 2;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "input_0_library.png"), "library frame drawn");
    check(app.screen_tab == ScreenTab::Library && !shows(kInspect), "the library shows no world window");
    push_key(SDLK_F11);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "input_1_f11_world.png"), "world frame drawn");
    check(app.screen_tab == ScreenTab::Viewport && app.fullscreen, "F11 switched to the world view in fullscreen");
    check(shows(kInspect) && shows(kLedger), "both windows show in the world view");
    app.gui_focus.request_focus(kField);
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    check(field_active(), "the text field took the focus");
    push_key(SDLK_a, "a");
    push_key(SDLK_c, "c");  // the consider key: its letter is taken
    push_key(SDLK_b, "b");
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    check(std::string(g_field) == "ab", "the field got a and b but not the hotkey's c");
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "input_2_escape_field.png"), "frame after the first Escape drawn");
    check(app.inspect_window_open && app.world_actions.ledger.open, "the first Escape closed no window");
    check(shows(kInspect) && shows(kLedger), "both windows stay on the screen");
    // A seen Escape would have reverted the field to its text at activation.
    check(!field_active() && std::string(g_field) == "ab", "the field let the keyboard go, its text kept, never seeing the Escape");
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "input_2_escape_inspect.png"), "frame after the second Escape drawn");
    check(!app.inspect_window_open && app.world_actions.ledger.open, "the second Escape closed the inspect window only");
    check(!shows(kInspect) && shows(kLedger), "the inspect window is gone from the screen, the ledger stays");
    check(!field_active() && std::string(g_field) == "ab", "the field keeps its text");
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "input_3_escape_ledger.png"), "frame after the third Escape drawn");
    check(!app.world_actions.ledger.open && !shows(kLedger), "the third Escape closed the ledger");
    check(!field_active() && std::string(g_field) == "ab", "the field still holds its text");
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 600;
  options.draw_extra = draw_extra;
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::input_flow_driver
