// The in-world screen end to end in the real window under Xvfb, driven by
// synthetic pointer and key events: OFFLINE SANDBOX from the account panel,
// a walk to a desert snake, a click on it to target it, Q to attack until it
// dies, a right click on its corpse to loot it; then E by the Red Pyramid in
// the Hall for the arena portal prompt. A screenshot at each step; the checks
// look at the world, the HUD's vitals and target frame, and the prompt's
// panel where they belong. The clicks aim at the pick rectangles the world
// drew in the frame before.
#include <algorithm>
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
#include "client/world/camera_input.hpp"
#include "client/world/world_heights.hpp"
#include "ui/windows/in_world_screen.hpp"
#include "ui/shell/ui_strings.hpp"
#include "output_folder.hpp"
#include "world_flow_support.hpp"

namespace talvo::shots::world_flow_driver {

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

// Whether a click at `p` reaches the world view: inside it, off the HUD's
// bottom stack and off every window drawn over it.
bool reaches_world(ImVec2 p, const HudPlaces& hud) {
  constexpr f32 m = 2.0f;
  if (p.x < kWorld.left + m || p.x > kWorld.right - m || p.y < kWorld.top + m || p.y > kWorld.bottom - m) return false;
  if (p.x >= hud.col.left - m && p.x <= hud.col.right + m && p.y >= hud.target_top() - m) return false;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!w->Active || (w->Flags & ImGuiWindowFlags_NoMouseInputs) != 0) continue;
    const ImRect r = w->Rect();
    if (r.Min.x <= kWorld.left && r.Min.y <= kWorld.top && r.Max.x >= kWorld.right && r.Max.y >= kWorld.bottom)
      continue;  // a window the view sits in
    if (p.x >= r.Min.x - m && p.x <= r.Max.x + m && p.y >= r.Min.y - m && p.y <= r.Max.y + m) return false;
  }
  return true;
}

// The inner half of the last frame's pick rectangle for `target`.
std::optional<ImRect> inner_pick(const ClientApp& app, const WorldTarget& target) {
  if (!app.in_world) return std::nullopt;
  for (const auto& p : app.in_world->scene.drawing.screen_picks) {
    if (p.target != target) continue;
    const f32 qx = (p.x1 - p.x0) * 0.25f, qy = (p.y1 - p.y0) * 0.25f;
    return ImRect(p.x0 + qx, p.y0 + qy, p.x1 - qx, p.y1 - qy);
  }
  return std::nullopt;
}

// The point of the inner half of `target`'s pick nearest its centre where a
// click reaches the world, on a grid over the rectangle.
std::optional<ImVec2> aim_point(const ClientApp& app, const WorldTarget& target, const HudPlaces& hud) {
  const std::optional<ImRect> r = inner_pick(app, target);
  if (!r) return std::nullopt;
  constexpr int kSteps = 8;
  std::optional<ImVec2> best;
  f32 best_d = std::numeric_limits<f32>::infinity();
  const ImVec2 c = r->GetCenter();
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const ImVec2 p(r->Min.x + r->GetWidth() * static_cast<f32>(i) / kSteps,
                     r->Min.y + r->GetHeight() * static_cast<f32>(j) / kSteps);
      const f32 d = std::hypot(p.x - c.x, p.y - c.y);
      if (d < best_d && reaches_world(p, hud)) {
        best_d = d;
        best = p;
      }
    }
  return best;
}

// Whether the GUI has seen the pointer in the inner half of the last
// frame's pick rectangle for `target`, where a click reaches the world.
bool pointer_on_pick(const ClientApp& app, const WorldTarget& target, const HudPlaces& hud) {
  const std::optional<ImRect> r = inner_pick(app, target);
  const ImVec2 m = ImGui::GetIO().MousePos;
  return r && r->Contains(m) && reaches_world(m, hud);
}

// Turns the avatar to face (x, z) and tips the camera down to the ground
// there (a negative pitch looks down).
void look_at(VectorWorld& w, f32 x, f32 z) {
  face(w, x, z);
  const f32 drop = avatar_eye_position(w).y - avatar_feet_position(w).y;
  w.camera_pitch = clamp_camera_pitch(-std::atan2(drop, std::max(distance_from_avatar(w, x, z), 0.5f)));
}

bool targets_snake(const ClientApp& app, std::size_t snake) {
  const auto* t = app.world->target ? std::get_if<target::SandboxDesertSnake>(&*app.world->target) : nullptr;
  return t != nullptr && t->slot == snake;
}

// What a missed click left as the target, for the failure's report.
std::string describe_target(const ClientApp& app) {
  if (!app.world->target) return "(none)";
  if (const auto* t = std::get_if<target::SandboxDesertSnake>(&*app.world->target))
    return "(snake " + std::to_string(t->slot) + ")";
  return "(target kind " + std::to_string(app.world->target->index()) + ")";
}

}  // namespace

int run(int argc, char** argv) {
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
  // on a busy machine, and may come up to the operator's feet: the operator
  // looks at it, as with the mouse, and points at the part of it where a
  // click reaches the world (not under the chat deck or the HUD's panels).
  // The button goes down once the GUI has seen the pointer where it was
  // sent, so no pointer motion is still on its way to turn the click into a
  // drag. The click is read against the picks of the frame that handles it,
  // and the snake may have slithered on by then: a click that did not take
  // it is made again, as a player would.
  std::optional<ImVec2> warped_to;
  int unseen = 0;
  int settling = 0;  // frames left before the last click's outcome is read
  int clicks = 0;
  std::string misses;
  script.add([&](ClientApp& app, FrameIo& io) {
    VectorWorld& w = app.world;
    const SidewinderSlot& s = w.sidewinders[snake];
    const target::SandboxDesertSnake on{snake};
    if (settling > 0 && --settling > 0) return -1;
    if (clicks > 0) {
      if (targets_snake(app, snake)) {
        if (clicks > 1) std::printf("the snake took %d clicks, missed:%s\n", clicks, misses.c_str());
        return 0;
      }
      misses += " " + describe_target(app);
    }
    if (wait.until(false, "a click that targets the snake")) return 0;
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (warped_to && (std::abs(m.x - warped_to->x) > 1.0f || std::abs(m.y - warped_to->y) > 1.0f)) {
      if (++unseen % 30 == 0) warp_pointer(*warped_to);
      return -1;
    }
    warped_to.reset();
    if (pointer_on_pick(app, on, hud)) {
      push_mouse_button(true, m);
      push_mouse_button(false, m);
      ++clicks;
      settling = 3;
      return -1;
    }
    look_at(w, s.x, s.z);
    if (const std::optional<ImVec2> at = aim_point(app, on, hud)) {
      warped_to = *at;
      unseen = 0;
      warp_pointer(*at);
    }
    io.request_repaint(0.0);
    return -1;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "world_2_target.png"), "the targeted frame is drawn");
    check(targets_snake(app, snake), "the click targeted the desert snake");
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
      look_at(app.world, c.x, c.z);
      if (!backing) push_key(SDLK_s, true);
      backing = true;
      return -1;
    }
    if (backing) push_key(SDLK_s, false);
    wait.restart();
    return 3;
  });
  // The click is read against the picks of the frame that handles it, and
  // on a loaded machine the operator may still be coming to a stop by then:
  // a click that did not open the corpse is made again, as a player would.
  int loot_settling = 0;  // frames left before the last click's outcome is read
  bool loot_clicked = false;
  script.add([&](ClientApp& app, FrameIo& io) {
    if (loot_settling > 0 && --loot_settling > 0) return -1;
    if (loot_clicked && app.world_actions.loot.open) return 1;
    loot_clicked = false;
    std::optional<ImVec2> at;
    for (const auto& c : app.world->corpses)
      if (!at) at = aim_point(app, target::Corpse{c.corpse_id}, hud);
    if (!at) {
      if (!app.world->corpses.empty())
        look_at(app.world, app.world->corpses.front().x, app.world->corpses.front().z);
      io.request_repaint(0.0);
      return wait.until(false, "the corpse's pick rectangle") ? 0 : -1;
    }
    if (wait.until(false, "a right click that opens the corpse")) return 0;
    if (!click.step(*at, SDL_BUTTON_RIGHT)) return -1;
    loot_clicked = true;
    loot_settling = 4;
    return -1;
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

}  // namespace talvo::shots::world_flow_driver
