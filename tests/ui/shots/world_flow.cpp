// The in-world screen end to end in the real window under Xvfb, driven by
// synthetic pointer and key events: OFFLINE SANDBOX from the account panel,
// a walk to a desert snake, a click on it to target it, Q to attack until it
// dies, a right click on its corpse to loot it; then E by the Red Pyramid in
// the Hall for the arena portal prompt. A screenshot at each step; the checks
// look at the world, the HUD's vitals and target frame, and the prompt's
// panel where they belong. The clicks aim at the pick rectangles the world
// drew in the frame before.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/sheet/operator_sheet.hpp"
#include "ui/windows/in_world_screen.hpp"
#include "ui/shell/ui_strings.hpp"
#include "output_folder.hpp"
#include "world_flow_support.hpp"

using namespace talvo;
using namespace talvo::shots;

namespace {

std::optional<std::size_t> nearest_snake(const VectorWorld& w) {
  std::optional<std::size_t> best;
  f32 best_d = std::numeric_limits<f32>::infinity();
  for (std::size_t i = 0; i < w.sidewinders.size(); ++i) {
    const SidewinderSlot& s = w.sidewinders[i];
    if (s.hp < 1 || s.respawn_timer > 0.0f) continue;
    const f32 d = std::hypot(s.x - w.avatar_x, s.z - w.avatar_z);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

f32 distance_to(const VectorWorld& w, const SidewinderSlot& s) { return distance_from_avatar(w, s.x, s.z); }

// The centre of the last frame's pick rectangle for `target`.
std::optional<ImVec2> pick_centre(const ClientApp& app, const WorldTarget& target) {
  if (!app.in_world) return std::nullopt;
  for (const auto& p : app.in_world->scene.drawing.screen_picks)
    if (p.target == target) return ImVec2((p.x0 + p.x1) * 0.5f, (p.y0 + p.y1) * 0.5f);
  return std::nullopt;
}

// Whether the GUI has seen the pointer in the inner half of the last frame's
// pick rectangle for `target`.
bool pointer_on_pick(const ClientApp& app, const WorldTarget& target) {
  if (!app.in_world) return false;
  const ImVec2 m = ImGui::GetIO().MousePos;
  for (const auto& p : app.in_world->scene.drawing.screen_picks) {
    if (p.target != target) continue;
    const f32 qx = (p.x1 - p.x0) * 0.25f, qy = (p.y1 - p.y0) * 0.25f;
    return m.x >= p.x0 + qx && m.x <= p.x1 - qx && m.y >= p.y0 + qy && m.y <= p.y1 - qy;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "world_flow", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  const HudPlaces hud;
  const HudPalette& pal = hud_palette(0);
  PointerClick click;
  std::size_t snake = 0;
  Waiter wait(check);

  FrameScript script;
  // 1. The VIEWPORT tab, then OFFLINE SANDBOX on the account panel.
  script.add([&](ClientApp&, FrameIo&) {
    const std::optional<ProbedWidget> tab = probed_widget(ui_strings(false)[UiText::TabViewport]);
    if (!tab) return -1;
    return click.step(centre(*tab)) ? 3 : -1;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    const std::optional<ProbedWidget> offline = probed_widget(ui_strings(false)[UiText::AuthOffline]);
    if (!offline) return -1;
    if (!click.step(centre(*offline))) return -1;
    (void)app;
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.account.offline_chosen && app.screen_tab == ScreenTab::Viewport, "OFFLINE SANDBOX entered the world");
    check(save_frame(out, "world_0_offline.png"), "the world is drawn");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.hp_bar_x(0.5f), hud.hp_bar_y(), scale_colour(pal.hp_fill, 0.72f)),
          "the HP bar shows its fill in the vitals panel");
    // A sturdier operator, so the fight ends with the snake.
    reset_vitals_for_level(app.sheet, 6, 0);
    app.world->avatar_yaw = 0.0f;
    const std::optional<std::size_t> s = nearest_snake(app.world);
    check(s.has_value(), "a desert snake is alive");
    snake = s.value_or(0);
    push_key(SDLK_w, true);
    wait.restart();
    return 0;
  });
  // 2. Walk to it: W held, steered at the snake each frame.
  script.add([&](ClientApp& app, FrameIo&) {
    VectorWorld& w = app.world;
    const SidewinderSlot& s = w.sidewinders[snake];
    if (!wait.until(distance_to(w, s) <= 2.5f, "the walk to the snake")) {
      face(w, s.x, s.z);
      return -1;
    }
    push_key(SDLK_w, false);
    return 3;
  });
  // 3. A click on it targets it.
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "world_1_near_snake.png"), "the frame by the snake is drawn");
    check(!app.world->target.has_value(), "no target yet");
    wait.restart();
    return 0;
  });
  // The snake moves on in the world's own time, further between two frames
  // on a busy machine (it may have come up to the operator's feet, below
  // the view): the operator keeps facing it and steps back while it is too
  // close, and the button goes down once the GUI has seen the pointer on the
  // snake where the last frame drew it.
  bool stepping_back = false;
  int unseen = 0;
  script.add([&](ClientApp& app, FrameIo& io) {
    VectorWorld& w = app.world;
    const SidewinderSlot& s = w.sidewinders[snake];
    const target::SandboxDesertSnake on{snake};
    const std::optional<ImVec2> at = pick_centre(app, on);
    const bool back = !at && distance_to(w, s) < 2.5f;
    if (back != stepping_back) push_key(SDLK_s, back);
    stepping_back = back;
    if (!at) {
      face(w, s.x, s.z);
      io.request_repaint(0.0);
      return wait.until(false, "the snake's pick rectangle") ? 0 : -1;
    }
    if (!pointer_on_pick(app, on)) {
      if (unseen++ % 10 == 0) warp_pointer(*at);
      return wait.until(false, "the pointer on the snake") ? 0 : -1;
    }
    push_mouse_button(true, ImGui::GetIO().MousePos);
    push_mouse_button(false, ImGui::GetIO().MousePos);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "world_2_target.png"), "the targeted frame is drawn");
    const auto* t = app.world->target ? std::get_if<target::SandboxDesertSnake>(&*app.world->target) : nullptr;
    check(t != nullptr && t->slot == snake, "the click targeted the desert snake");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.col.left + 60.0f, hud.target_bar_y(), pal.hp_fill),
          "the target frame's bar shows the snake's health");
    check(app.chat_deck->target_name == "a_desert_snake", "the chat deck knows the target's name");
    tap_key(SDLK_q);
    return 2;
  });
  // 4. Auto-attack until it dies, closing in whenever it slithers out of reach.
  script.add([&](ClientApp& app, FrameIo&) {
    check(app.world->auto_attack || app.world->sidewinders[snake].hp < 1, "Q turned auto-attack on");
    wait.restart();
    return 0;
  });
  bool closing_in = false;
  script.add([&](ClientApp& app, FrameIo&) {
    const SidewinderSlot& s = app.world->sidewinders[snake];
    const bool over = s.hp < 1 || app.sheet->hp < 1;
    if (!wait.until(over, "the snake's death", std::chrono::seconds(150))) {
      face(app.world, s.x, s.z);
      const bool far = distance_to(app.world, s) > 2.0f;
      if (far != closing_in) push_key(SDLK_w, far);
      closing_in = far;
      return -1;
    }
    if (closing_in) push_key(SDLK_w, false);
    check(app.sheet->hp >= 1, "the operator survived the fight");
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "world_3_killed.png"), "the frame after the kill is drawn");
    check(app.world->sidewinders[snake].hp < 1, "the snake died");
    check(!app.world->corpses.empty(), "the snake left a corpse");
    bool slain = false;
    for (const ChatLine& l : app.chat_deck->lines) slain = slain || l.text.find("slain") != std::string::npos;
    check(slain, "the log tells of the kill");
    wait.restart();
    return 0;
  });
  // 5. A right click on the corpse loots it, from a few steps back (at the
  // operator's feet it is below the first-person view) but within reach.
  bool backing = false;
  script.add([&](ClientApp& app, FrameIo&) {
    if (app.world->corpses.empty()) return 0;
    const WorldCorpse& c = app.world->corpses.front();
    const bool far_enough = distance_from_avatar(app.world, c.x, c.z) >= 3.6f;
    if (!wait.until(far_enough, "the step back from the corpse")) {
      face(app.world, c.x, c.z);
      if (!backing) push_key(SDLK_s, true);
      backing = true;
      return -1;
    }
    if (backing) push_key(SDLK_s, false);
    wait.restart();
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    std::optional<ImVec2> at;
    for (const auto& c : app.world->corpses)
      if (!at) at = pick_centre(app, target::Corpse{c.corpse_id});
    if (!at) {
      io.request_repaint(0.0);
      return wait.until(false, "the corpse's pick rectangle") ? 0 : -1;
    }
    return click.step(*at, SDL_BUTTON_RIGHT) ? 4 : -1;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "world_4_loot.png"), "the loot frame is drawn");
    check(app.world_actions.loot.open && app.world_actions.loot.local_sandbox, "the right click opened the corpse");
    check(app.world->target && std::holds_alternative<target::Corpse>(*app.world->target), "the corpse is the target");
    const RgbaImage img = frame_pixels();
    check(shows_near(img, hud.col.left + 60.0f, hud.target_top(), pal.title), "the target frame outlines the corpse");
    // 6. E by the Red Pyramid in the Hall opens the arena portal prompt.
    app.world->avatar_x = 52.0f;
    app.world->avatar_z = 168.0f;
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    tap_key(SDLK_e);
    return 4;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "world_5_portal_prompt.png"), "the portal prompt frame is drawn");
    check(app.world_actions.arena_portal_prompt, "the prompt stays open by the portal");
    const ImGuiWindow* w = ImGui::FindWindowByName("##quorvalen_arena_portal_prompt");
    check(w != nullptr && w->Active, "the prompt's panel is drawn");
    if (w) {
      const ImVec2 mid(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f);
      check(std::abs(mid.x - 640.0f) <= 1.0f && std::abs(mid.y - 360.0f) <= 1.0f, "the panel is centred on the screen");
      check(std::abs(w->Size.x - 438.0f) <= 2.0f, "the panel is 438 wide");
      const RgbaImage img = frame_pixels();
      check(shows_near(img, w->Pos.x, mid.y, Rgba{225, 28, 40, 255}), "the panel's outline is portal red");
      check(shows_near(img, w->Pos.x + 4.0f, w->Pos.y + w->Size.y - 4.0f, Rgba{0, 0, 0, 255}),
            "the panel is filled black");
    }
    // Walking out of reach closes it.
    app.world->avatar_z = 150.0f;
    io.request_repaint(0.0);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(!app.world_actions.arena_portal_prompt, "the prompt closed once the operator walked away");
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 40000;
  return run_client_script(options, script, check.failures, out);
}
