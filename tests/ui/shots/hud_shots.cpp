// The world viewport with its heads-up display in the real window under
// Xvfb, in the four palettes: one sandbox frame drawn and the HUD painted
// over it through the ImGui painter, kept as hud_<palette>.png. Fails when
// the HP, SRC and OXY bars and the target frame's bar do not show their
// palette's colours at their middles, or the vitals panel lets the world
// show through.
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/clock.hpp"
#include "client/input/focus_port.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_frame.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/vector_world/hud_colours.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/viewport_hud.hpp"
#include "ui/vector_world/world_drawing.hpp"
#include "gallery_window.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"

namespace talvo::shots::hud_shots_driver {

using namespace talvo;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr ViewportRect kViewport{0.0f, 0.0f, static_cast<f32>(kWidth), static_cast<f32>(kHeight)};
constexpr std::array<const char*, 4> kPaletteNames = {"tactical", "pure_red", "electric", "oasis"};

Rgba pixel_at(const RgbaImage& img, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 255};
}

int check(const RgbaImage& img, const char* palette, const char* what, f32 x, f32 y, Rgba want) {
  const Rgba seen = pixel_at(img, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  const int off = std::max({std::abs(seen.r - want.r), std::abs(seen.g - want.g), std::abs(seen.b - want.b)});
  if (off <= 2) return 0;
  std::printf("%s: %s at (%.0f, %.0f) is (%d, %d, %d), not (%d, %d, %d)\n", palette, what, x, y, seen.r, seen.g,
              seen.b, want.r, want.g, want.b);
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "hud_shots", talvo::shots::DataFolder::None);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  const talvo::testing::GalleryWindow gallery("hud", kWidth, kHeight);
  if (!gallery) return 1;
  SDL_Window* window = gallery.window();
  const UiFonts fonts{};

  const ScopedWorldTime time(1000.0);
  int failures = 0;
  for (std::size_t p = 0; p < kPaletteNames.size(); ++p) {
    // Standing on dry ground away from the oasis, third person, targeting
    // itself, with a cast running and poison in the veins.
    VectorWorld world = make_fixture_world(false);
    world.avatar_x = 200.0f;
    world.avatar_z = 100.0f;
    world.camera_distance = 4.0f;
    world.camera_pitch = 0.25f;
    world.endurance = 100.0f;
    world.target = target::SelfOperator{};
    world.poison_secs = 75;
    OperatorFrameStats stats;
    stats.level = 8;
    stats.hp = 80;
    stats.max_hp = 100;
    stats.src = 25;
    stats.max_src = 50;
    stats.phase_ward_secs = 42;
    WorldFrameOutput frame;
    WorldPointerState pointer;
    SimpleFocus focus;
    InputFrame keys;
    WorldFrameInput in;
    in.viewport = kViewport;
    in.now = 50.0;
    in.viewport_palette = static_cast<u8>(p);
    run_world_frame(frame, world, pointer, in, keys, focus, stats);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    {
      DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
      if (frame.camera) {
        WorldDrawingInput d;
        d.viewport = kViewport;
        d.eye = {frame.camera->camera.x, frame.camera->camera.y, frame.camera->camera.z};
        d.yaw = frame.camera->yaw;
        d.pitch = frame.camera->pitch;
        d.palette = static_cast<ViewportPalette>(p);
        d.operator_level = stats.level;
        WorldDrawer drawer;
        WorldDrawing drawing;
        drawer.draw(world, painter, d, drawing);
      }
      HudOverlayInput hud;
      hud.palette = static_cast<u8>(p);
      hud.prompt = HudPrompt{"E / RMB: LOOT CORPSE", hud_palette(static_cast<u8>(p)).accent};
      paint_hud_overlay(world, painter, kViewport, stats, hud);
    }
    ImGui::Render();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const RgbaImage img = read_back_buffer(kWidth, kHeight);
    SDL_GL_SwapWindow(window);
    const std::string file = std::string("hud_") + kPaletteNames[p] + ".png";
    shots::write_png(out / file, img);

    // Where the bars sit: rows 14.5 apart from 4.5 below the panel's top,
    // each bar from 38 in to 6 before the right edge, filled from the left.
    const HudPalette& pal = hud_palette(static_cast<u8>(p));
    const HudColumn col = hud_column(kViewport);
    const f32 bar_left = col.left + 39.0f;
    const f32 inner = kHudPanelWidth - 44.0f - 2.0f;
    auto row_mid = [&](int j) { return col.vitals_top + 4.5f + 14.5f * static_cast<f32>(j) + 5.5f; };
    const char* name = kPaletteNames[p];
    failures += check(img, name, "HP fill", bar_left + 0.4f * inner, row_mid(0), scale_colour(pal.hp_fill, 0.72f));
    failures += check(img, name, "SRC fill", bar_left + 0.25f * inner, row_mid(1), scale_colour(pal.src_base, 0.72f));
    failures += check(img, name, "OXY fill", bar_left + 0.5f * inner, row_mid(2), scale_colour(pal.accent, 0.72f));
    failures += check(img, name, "HP bar past its fill", bar_left + 0.9f * inner, row_mid(0), kBlack);
    failures += check(img, name, "vitals panel", col.left + 30.0f, col.vitals_top + 2.0f, kBlack);
    // The target frame (the operator itself) above the vitals, full and bright.
    const f32 frame_bottom = col.vitals_top - 6.0f;
    failures += check(img, name, "target bar", col.left + 115.0f, frame_bottom - 7.0f, pal.accent);
  }

  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::hud_shots_driver
