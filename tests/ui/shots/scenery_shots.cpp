// Paints the scenery through the ImGui painter in a real window under Xvfb,
// at each fixed pose, both tides and the four palettes, and keeps a
// screenshot of each: the near scenery at its poses, and every drawer at the
// poses of the far and coastal scenery. Fails when a drawer's lines are
// missing from the screen: for each drawer, its longer segments (as the same
// pass lists them) are looked up at their midpoints, and most must show their
// own colour there (a third for solid things). The sky, painted at once, is
// checked the same way from a recording of its calls.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <fmt/format.h>

#include "ui/shell/window_host.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/recording_painter.hpp"

#include "gallery_window.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"
#include "../vector_world/scenery_scene.hpp"
#include "client/world/vector_world.hpp"

namespace talvo::shots::scenery_shots_driver {

using namespace talvo;
using namespace talvo::scenery_test;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr std::array<const char*, 4> kPaletteNames = {"tactical", "pure_red", "electric", "oasis"};

// A colour as seen on screen, up to anti-aliasing against black and what
// crosses it: the same hue, brightness within a wide band.
bool looks_like(Rgba seen, Rgba want) {
  const int ws = want.r + want.g + want.b, ss = seen.r + seen.g + seen.b;
  if (ws < 24 || ss < 12) return false;
  const double k = static_cast<double>(ss) / ws;
  if (k < 0.25 || k > 1.6) return false;
  const auto off = [&](u8 s, u8 w) { return std::abs(static_cast<double>(s) - k * w); };
  return std::max({off(seen.r, want.r), off(seen.g, want.g), off(seen.b, want.b)}) <= 10.0 + 0.12 * ss / 3.0;
}

Rgba pixel_at(const RgbaImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(img.width) || y >= static_cast<int>(img.height)) return {0, 0, 0, 0};
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 255};
}

struct ScreenLine {
  PaintPoint a, b;
  Rgba colour;
};

// How many of the lines show their colour within 1 px of their midpoint.
struct Found {
  std::size_t checked = 0, seen = 0;
};
Found look_up(const RgbaImage& img, const std::vector<ScreenLine>& lines) {
  Found f;
  for (const ScreenLine& l : lines) {
    const f32 len = std::hypot(l.b.x - l.a.x, l.b.y - l.a.y);
    const int mx = static_cast<int>(std::lround(0.5f * (l.a.x + l.b.x)));
    const int my = static_cast<int>(std::lround(0.5f * (l.a.y + l.b.y)));
    if (len < 6.0f || mx < 2 || my < 2 || mx >= kWidth - 2 || my >= kHeight - 2) continue;
    if (l.colour.r + l.colour.g + l.colour.b < 60) continue;
    ++f.checked;
    bool hit = false;
    for (int dy = -1; dy <= 1 && !hit; ++dy)
      for (int dx = -1; dx <= 1 && !hit; ++dx) hit = looks_like(pixel_at(img, mx + dx, my + dy), l.colour);
    if (hit) ++f.seen;
  }
  return f;
}

std::vector<ScreenLine> segments_of(const ViewportLineList& list) {
  std::vector<ScreenLine> out;
  for (const ViewportLine& l : list.items())
    if (const auto* s = std::get_if<shape::Segment>(&l.shape)) out.push_back({s->p0, s->p1, s->colour});
  return out;
}

// How many of a drawer's lines must show: half, or a third for solid things,
// whose black panels hide their own far side and what lies behind them.
enum class Share : u8 { Half = 2, Third = 3 };

struct Drawer {
  const char* name;
  std::function<void(const ScenerySetup&, ViewportPalette, const ViewportScreen&, ViewportLineList&)> draw;
  Share share = Share::Half;
};

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "scenery_shots", talvo::shots::DataFolder::None);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  const talvo::testing::GalleryWindow gallery("scenery", kWidth, kHeight);
  if (!gallery) return 1;
  SDL_Window* window = gallery.window();
  const UiFonts fonts{};

  const std::array<Drawer, 5> drawers = {{
      {"ground",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_ground(s.world, l, sc, s.hall_pass ? GroundPass::Hall : GroundPass::Outdoor, p, s.camera());
       }},
      {"hall path",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_hall_path(s.world.world_clock, s.world.camera_under_water, l, sc, p, s.camera());
       }},
      {"spring",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_oasis_spring(s.world, l, sc, p, s.camera());
       }},
      {"fishing line",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_fishing_line(s.world, l, sc, p, s.camera());
       }},
      {"palms",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         for (const PalmPlacement& palm : kPalmTable) draw_palm(s.world, l, sc, p, palm, PalmMode::Standing, s.camera());
       }},
  }};

  // The far and coastal drawers, judged on the whole scene at their poses.
  const std::array<Drawer, 5> far_drawers = {{
      {"ground",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_ground(s.world, l, sc, GroundPass::Outdoor, p, s.camera());
       }},
      {"mountains",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_mountain_ranges(l, sc, p, s.camera());
       },
       Share::Third},
      {"titan wreck",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_titan_wreck(s.world, l, sc, p, s.camera());
       }},
      {"shelter",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_shelter(s.world, l, sc, p, s.camera());
       },
       Share::Third},
      {"coast",
       [](const ScenerySetup& s, ViewportPalette p, const ViewportScreen& sc, ViewportLineList& l) {
         draw_pass_and_shoals(s.world, l, sc, p, s.camera());
       },
       Share::Third},
  }};

  int failures = 0, shots = 0;
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, kWidth, kHeight});
  ViewportLineList list;
  for (const bool far : {false, true})
  for (const SceneryPose& pose : far ? std::span<const SceneryPose>(kFarPoses) : std::span<const SceneryPose>(kPoses))
    for (const auto& [tide_name, tide] : {std::pair{"high", kHighTide}, std::pair{"low", kLowTide}})
      for (u8 p = 0; p < 4; ++p) {
        const ScopedWorldTime at(tide);
        const ScenerySetup s = setup_pose(pose);
        const ViewportPalette palette = static_cast<ViewportPalette>(p);

        // 1. The frame through the ImGui painter.
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
        if (far) {
          draw_all_scenery(s, palette, screen, painter, list);
        } else {
          draw_scenery(s, palette, screen, painter, list);
        }
        sort_viewport_lines(list, painter);
        ImGui::Render();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const RgbaImage img = read_back_buffer(kWidth, kHeight);
        SDL_GL_SwapWindow(window);
        const std::string file = fmt::format("{}_{}_{}.png", pose.name, tide_name, kPaletteNames[p]);
        shots::write_png(out / file, img);
        ++shots;

        // 2. Each drawer's lines where the pass put them.
        std::string report;
        bool ok = true;
        auto judge = [&](const char* name, const std::vector<ScreenLine>& lines, Share share = Share::Half) {
          const Found f = look_up(img, lines);
          if (f.checked == 0) return;
          // Later items cover earlier ones; most must still show.
          const bool good =
              f.seen * static_cast<std::size_t>(share) >= f.checked && f.seen >= std::min<std::size_t>(f.checked, 3);
          report += fmt::format(" {} {}/{}{}", name, f.seen, f.checked, good ? "" : " MISSING");
          ok = ok && good;
        };
        if (!far) {
          RecordingPainter sky;
          const f32 brightness = s.hall_pass ? 1.0f : clamp((s.eye.y + 2.5f) / 3.5f, 0.0f, 1.0f);
          draw_sky(s.world, sky, screen, palette, brightness, s.camera());
          std::vector<ScreenLine> sky_lines;
          for (const RecordingPainter::Line& l : sky.lines) sky_lines.push_back({l.a, l.b, l.colour});
          judge("sky", sky_lines);
        }
        for (const Drawer& d : far ? std::span<const Drawer>(far_drawers) : std::span<const Drawer>(drawers)) {
          if (d.name == std::string_view("fishing line") && s.world.fishing_state == FishingState::Idle) continue;
          list.begin_pass(kOutdoorLineRoom);
          d.draw(s, palette, screen, list);
          judge(d.name, segments_of(list), d.share);
        }
        std::printf("%s:%s%s\n", file.c_str(), report.c_str(), ok ? "" : "  FAILED");
        if (!ok) ++failures;
      }

  std::printf("%d shot(s), %d failure(s); screenshots in %s\n", shots, failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::scenery_shots_driver
