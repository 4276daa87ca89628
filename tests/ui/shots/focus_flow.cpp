// A window that opens on its own while the operator types, in the real
// window under Xvfb with synthetic SDL keys: Enter opens the chat line,
// "say hello" is typed, another player's trade opens the trade window and
// the character window, and " again" still lands in the line: its g starts
// no glide and its i closes no inventory. The class choice that comes up on
// an XP gain takes the typing from the line neither, and under the arena
// portal prompt the world's letters (g, h, c, r, i) do nothing. Enter and a
// line pushed in one burst land whole in the line.
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/chat/chat_deck.hpp"
#include "client/events/event_handlers.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"
#include "world_flow_support.hpp"

namespace talvo::shots::focus_flow_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

// A key tap with the text it types, as SDL delivers them.
void press_key(SDL_Keycode key, const char* text = nullptr) {
  push_key(key, true);
  if (text != nullptr) push_text(text);
  push_key(key, false);
}

void type_text(std::string_view text) {
  for (char c : text) {
    const char s[2] = {c, 0};
    press_key(c == ' ' ? SDLK_SPACE : static_cast<SDL_Keycode>(SDLK_a + (c - 'a')), s);
  }
}

// The window's area on the screen, once the toolkit has drawn it.
std::optional<ImRect> drawn_area(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (w == nullptr || !w->WasActive || w->Hidden) return std::nullopt;
  return w->Rect();
}

// How many pixels of the area differ from the frame before.
int changed_pixels(const RgbaImage& before, const RgbaImage& after, const ImRect& r) {
  int n = 0;
  for (int y = static_cast<int>(r.Min.y) + 2; y < static_cast<int>(r.Max.y) - 2; y += 3)
    for (int x = static_cast<int>(r.Min.x) + 2; x < static_cast<int>(r.Max.x) - 2; x += 3)
      if (colour_distance(pixel(before, x, y), pixel(after, x, y)) > 24) ++n;
  return n;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "focus_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  };

  RgbaImage before_trade;
  u8 glide = 0;
  FrameScript script;
  script.add([&](ClientApp& app, FrameIo&) {
    // The offline sandbox, in the world view.
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    press_key(SDLK_RETURN);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.input_routing.chat.focused_prompt.has_value(), "Enter opened the chat line");
    type_text("say hello");
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.input_routing.chat.input_text == "say hello", "the line holds what was typed");
    check(save_frame(out, "focus_0_typing.png"), "typing frame drawn");
    before_trade = frame_pixels();
    glide = app.world->auto_run_mode;
    // Another player opens a trade, as the relay's trade_state does.
    server_msg::TradeState opened;
    opened.peer_alias = "Kes";
    apply_trade_state(app, opened);
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    check(save_frame(out, "focus_1_trade_opened.png"), "trade frame drawn");
    const RgbaImage now = frame_pixels();
    const std::optional<ImRect> trade = drawn_area("##quorvalen_player_trade");
    const std::optional<ImRect> character = drawn_area("quorvalen_self_inventory");
    check(trade && changed_pixels(before_trade, now, *trade) > 200, "the trade window shows");
    check(character && changed_pixels(before_trade, now, *character) > 200, "the character window shows");
    type_text(" again");
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "focus_2_typed_on.png"), "frame after typing on drawn");
    check(app.input_routing.chat.input_text == "say hello again", "the rest of the typing stayed in the line");
    check(app.world->auto_run_mode == glide, "g started no glide");
    check(app.sheet->character_window_open && app.trade.open, "i closed no window");
    // An XP gain to level 2 without a class: the class choice comes up.
    app.sheet->level = 2;
    app.sheet->class_id = ClassId::None;
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    check(save_frame(out, "focus_3_class_choice.png"), "class choice frame drawn");
    check(drawn_area("##quorvalen_class_choice").has_value(), "the class choice shows");
    type_text(" more");
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.input_routing.chat.input_text == "say hello again more",
          "the typing under the class choice stayed in the line");
    check(app.world->auto_run_mode == glide, "g under the class choice started no glide");
    // A class chosen, the line left with Escape (its text kept), the portal
    // prompt up by the Red Pyramid.
    app.sheet->class_id = ClassId::Guardian;
    press_key(SDLK_ESCAPE);
    app.world->avatar_x = 52.0f;
    app.world->avatar_z = 167.0f;
    app.world_actions.arena_portal_prompt = true;
    return 4;
  });
  std::size_t lines = 0;
  script.add([&](ClientApp& app, FrameIo&) {
    check(drawn_area("##quorvalen_arena_portal_prompt").has_value(), "the portal prompt shows");
    check(!app.input_routing.chat.focused_prompt.has_value(), "Escape left the chat line");
    lines = app.chat_deck->lines.size();
    for (const char* letter : {"g", "h", "c", "r", "i"})
      press_key(static_cast<SDL_Keycode>(SDLK_a + (letter[0] - 'a')), letter);
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "focus_4_portal_letters.png"), "frame after the letters under the portal prompt drawn");
    check(app.world->auto_run_mode == glide, "g under the portal prompt started no glide");
    bool said = false;
    for (std::size_t i = lines; i < app.chat_deck->lines.size(); ++i) {
      const std::string& t = app.chat_deck->lines[i].text;
      said = said || t.find("Hail") != std::string::npos || t.find("/tell target") != std::string::npos;
    }
    check(!said, "h hailed nobody and r asked for no reply");
    check(app.input_routing.chat.input_text == "say hello again more", "r left the line as it was");
    check(app.sheet->character_window_open, "i closed no window");
    check(app.world_actions.arena_portal_prompt, "the prompt stays up");
    // Away from the portal, Enter and a line pushed in one burst: the frame
    // that opens the chat line also holds the whole line.
    app.world_actions.arena_portal_prompt = false;
    app.world->avatar_x = 30.0f;
    app.world->avatar_z = 30.0f;
    app.input_routing.chat.input_text.clear();
    lines = app.chat_deck->lines.size();
    press_key(SDLK_RETURN);
    type_text("big chief");
    (void)io;
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "focus_5_enter_and_line.png"), "frame after Enter and a line in one burst drawn");
    check(app.input_routing.chat.input_text == "big chief", "the line typed with its Enter holds every letter");
    check(app.world->auto_run_mode == glide, "g typed with the Enter started no glide");
    bool hailed = false;
    for (std::size_t i = lines; i < app.chat_deck->lines.size(); ++i)
      hailed = hailed || app.chat_deck->lines[i].text.find("Hail") != std::string::npos;
    check(!hailed, "h typed with the Enter hailed nobody");
    check(app.sheet->character_window_open, "i typed with the Enter closed no window");
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 600;
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::focus_flow_driver
