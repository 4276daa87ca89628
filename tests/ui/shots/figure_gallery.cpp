// Every figure in the real window under Xvfb, in the four palettes: the
// merchant, a Sentinel, both ground item markers, every creature body and
// the sandworm (tremor and exposed), each in its own cell of a 4 x 4 sheet.
// For each palette it keeps the sheet with tags (gallery_<palette>.png) and
// checks the sheet without tags (gallery_<palette>_lines.png): every lit
// pixel of a cell lies inside the figure's pick rectangle, and the pixels
// are the colours its segments were pushed in (dimmed only by their edges).
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "proto/item_catalog.hpp"
#include "proto/terrain.hpp"
#include "ui/shell/style.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/figures/ground_items.hpp"
#include "ui/vector_world/figures/merchant.hpp"
#include "ui/vector_world/figures/sandbox_creatures.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/figures/sentinels.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "gallery_window.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"

namespace talvo::shots::figure_gallery_driver {

using namespace talvo;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kColumns = 4, kRows = 4;
// Lit pixels of a cell that must lie in its pick rectangle, and that must be
// one of the pushed colours (crossings of two colours blend).
constexpr double kInPickShare = 0.99;
constexpr double kInColourShare = 0.85;
// The anchor rule makes the merchant's rectangle narrower than the figure:
// its chest stands 0.82 to its side, the rectangle reaches 0.68 f / Z.
constexpr double kMerchantInPickShare = 0.9;
constexpr f32 kCellW = kWidth / kColumns, kCellH = kHeight / kRows;
constexpr f32 kSide = std::numbers::pi_v<f32> / 2;  // facing +x: seen in profile
constexpr f32 kFront = std::numbers::pi_v<f32>;     // facing the camera
constexpr std::array<const char*, 4> kPaletteNames = {"tactical", "pure_red", "electric", "oasis"};

// A dry, flat-enough spot south of the lagoon for the creatures.
constexpr f32 kStageX = 200.0f, kStageZ = -60.0f;

struct Figure {
  std::string name;
  f32 x, z;         // where the camera looks
  f32 back, up;     // camera offset, south and above the ground
  bool needs_pick;  // the tremor has none
  std::function<void(const FigureScene&, Painter&, FigurePicks&)> draw;
};

BodyState creature(f32 yaw_seed, WorldTarget target) {
  return {kStageX, kStageZ, kSide, 0.8f, 0.6f, false, 0.0f, 0.0f, yaw_seed, std::move(target), false,
          {234, 239, 247, 255}};
}

std::vector<Figure> figures() {
  auto body = [](std::function<std::optional<FigurePick>(const BodyFrame&)> draw) {
    return [draw](const FigureScene& s, Painter&, FigurePicks& picks) {
      if (auto p = draw(body_frame(s))) picks.push_back(*p);
    };
  };
  std::vector<Figure> out;
  out.push_back({"merchant", kMerchantX, kMerchantZ, 4.2f, 1.3f, true,
                 [](const FigureScene& s, Painter&, FigurePicks& picks) {
                   if (auto p = draw_merchant(s)) picks.push_back(*p);
                 }});
  out.push_back({"sentinel", kStageX, kStageZ, 7.5f, 1.2f, true,
                 [](const FigureScene& s, Painter& layout, FigurePicks& picks) {
                   const SpeechEntry said[] = {{"warden_ixa", "The Hall is closed to drifters.", 1.0f}};
                   draw_sentinels(s, layout, said, picks);
                 }});
  out.push_back({"ground_item", kStageX, kStageZ, 1.4f, 0.5f, true,
                 [](const FigureScene& s, Painter&, FigurePicks& picks) { draw_ground_items(s, picks); }});
  out.push_back({"ground_container", kStageX + 40.0f, kStageZ, 1.6f, 0.6f, true,
                 [](const FigureScene& s, Painter&, FigurePicks& picks) { draw_ground_items(s, picks); }});
  out.push_back({"desert_snake", kStageX, kStageZ, 2.2f, 0.7f, true, body([](const BodyFrame& f) {
                   return draw_snake(f, creature(3.0f, target::Mob{1}), 1.0f, "a_desert_snake");
                 })});
  out.push_back({"large_snake", kStageX, kStageZ, 3.0f, 0.9f, true, body([](const BodyFrame& f) {
                   return draw_snake(f, creature(11.0f, target::SandboxLargeSnake{1}), 1.45f, "a_large_snake");
                 })});
  out.push_back({"scorpion", kStageX, kStageZ, 2.8f, 1.1f, true,
                 body([](const BodyFrame& f) { return draw_scorpion(f, creature(1.0f, target::SandboxScorpion{0})); })});
  for (auto [name, kind, back] : {std::tuple{"caiman", MobKind::SaltwaterCaiman, 3.6f},
                                  std::tuple{"crocodile", MobKind::DeepwaterCrocodile, 4.4f},
                                  std::tuple{"matriarch", MobKind::LockjawMatriarch, 5.2f}})
    out.push_back({name, kStageX - 0.5f, kStageZ, back, 1.0f, true, body([kind](const BodyFrame& f) {
                     return draw_crocodilian(f, creature(2.0f, target::Creature{0}), kind);
                   })});
  out.push_back({"sandwormling", kStageX + 0.4f, kStageZ, 2.6f, 0.9f, true, body([](const BodyFrame& f) {
                   return draw_sandwormling(f, creature(4.0f, target::Creature{1}));
                 })});
  out.push_back({"grotto_beetle", kStageX, kStageZ, 2.0f, 0.8f, true, body([](const BodyFrame& f) {
                   return draw_beetle(f, creature(5.0f, target::Creature{2}), false, "a_grotto_beetle");
                 })});
  out.push_back({"prismatic_beetle", kStageX, kStageZ, 2.3f, 0.9f, true, body([](const BodyFrame& f) {
                   return draw_beetle(f, creature(6.0f, target::Creature{3}), true, "a_prismatic_beetle");
                 })});
  out.push_back({"crystal_spider", kStageX, kStageZ, 2.2f, 0.9f, true, body([](const BodyFrame& f) {
                   return draw_crystal_spider(f, creature(7.0f, target::Creature{4}));
                 })});
  out.push_back({"sandworm", kStageX, kStageZ + 4.0f, 62.0f, 16.0f, true,
                 [](const FigureScene& s, Painter&, FigurePicks& picks) {
                   SandwormPose pose{kStageX, kStageZ, kSide, 3, 0.5f, 1.0f, true, 0.0f, 0.0f};
                   if (auto p = draw_sandworm(s, pose, target::SandboxSandworm{}, false, {255, 42, 60, 255}))
                     picks.push_back(*p);
                 }});
  out.push_back({"sandworm_tremor", kStageX, kStageZ, 16.0f, 7.0f, false,
                 [](const FigureScene& s, Painter&, FigurePicks&) {
                   SandwormPose pose{kStageX, kStageZ, 0.0f, 1, 0.6f, 0.0f, false, 0.0f, 0.0f};
                   draw_sandworm(s, pose, target::SandboxSandworm{}, false, {255, 42, 60, 255});
                 }});
  return out;
}

// The world the figures read: the Sentinel and the two ground items at the
// stage, every other guard and item far away.
VectorWorld gallery_world() {
  VectorWorld w = make_vector_world(0.0);
  w.world_clock = 1.3f;
  w.target.reset();
  for (WorldNpcState& npc : w.npcs)
    if (npc.npc_id == NpcId::KraaVek) npc.facing_yaw = kFront;
  w.sentinels[0].name = "Warden_Ixa";
  w.sentinels[0].x = kStageX;
  w.sentinels[0].z = kStageZ;
  w.sentinels[0].yaw = kFront;
  w.sentinels[0].strike_timer = 0.5f;
  w.sentinels[1].x = kStageX + 5000.0f;
  w.ground_items.clear();
  GroundItem item;
  item.id_key = "cracked_staff";
  item.ground_id = 1;
  item.x = kStageX;
  item.z = kStageZ;
  item.y = ground_height(kStageX, kStageZ);
  w.ground_items.push_back(item);
  item.id_key = "small_sack";
  for (const ItemDef& def : ITEM_CATALOG)
    if (def.container_slots != 0) item.id_key = def.id_key;
  item.ground_id = 2;
  item.x = kStageX + 40.0f;
  item.z = kStageZ;
  item.y = ground_height(item.x, item.z);
  w.ground_items.push_back(item);
  return w;
}

struct Cell {
  ViewportScreen screen;
  std::vector<FigurePick> picks;
  std::vector<Rgba> colours;  // of the segments pushed for it
  bool needs_pick = true;
  std::string name;
  std::size_t first = 0, last = 0;  // its items in the list
};

// Fills the list with every figure, each projected into its own cell.
std::vector<Cell> build_sheet(VectorWorld& world, ViewportLineList& lines, ViewportPalette palette, Painter& layout) {
  std::vector<Cell> cells;
  const std::vector<Figure> figs = figures();
  for (std::size_t i = 0; i < figs.size(); ++i) {
    const Figure& fig = figs[i];
    const f32 left = kCellW * static_cast<f32>(i % kColumns), top = kCellH * static_cast<f32>(i / kColumns);
    Cell cell;
    cell.name = fig.name;
    cell.needs_pick = fig.needs_pick;
    cell.screen = ViewportScreen::for_viewport({left, top, left + kCellW, top + kCellH});
    const f32 g = ground_height(fig.x, fig.z);
    const ViewportCamera camera({fig.x, g + fig.up, fig.z - fig.back}, 0.0f, -0.12f);
    world.camera_eye = {fig.x, g + fig.up, fig.z - fig.back};
    world.avatar_x = fig.x;
    world.avatar_z = fig.z - fig.back;
    // Only this cell's ground items stand near its camera.
    const std::size_t first = lines.size();
    const FigureScene scene{world, lines, cell.screen, fig.x, fig.z - fig.back, 10, palette, camera};
    fig.draw(scene, layout, cell.picks);
    cell.first = first;
    cell.last = lines.size();
    for (std::size_t k = first; k < lines.size(); ++k)
      if (const auto* s = std::get_if<shape::Segment>(&lines.items()[k].shape)) cell.colours.push_back(s->colour);
    cells.push_back(std::move(cell));
  }
  return cells;
}

// Paints the sheet with each cell clipped to itself; texts only when asked.
void paint_sheet(const ViewportLineList& lines, const std::vector<Cell>& cells, Painter& painter, bool with_texts) {
  for (u32 index : lines.paint_order()) {
    const ViewportLine& line = lines.items()[index];
    const bool text = std::holds_alternative<shape::TextLabel>(line.shape) ||
                      std::holds_alternative<shape::BoxedLabel>(line.shape);
    if (text && !with_texts) continue;
    const auto owner = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return index >= c.first && index < c.last; });
    if (owner == cells.end()) continue;
    painter.push_clip_rect({owner->screen.left, owner->screen.top}, {owner->screen.right, owner->screen.bottom});
    paint_viewport_line(lines, line, painter);
    painter.pop_clip_rect();
  }
}

Rgba pixel(const RgbaImage& img, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 255};
}

// A pixel is a segment colour dimmed by coverage: c * a within a tolerance.
bool dimmed_from(Rgba p, Rgba c) {
  const int cmax = std::max({c.r, c.g, c.b}), pmax = std::max({p.r, p.g, p.b});
  if (cmax == 0) return false;
  const f32 a = std::min(1.0f, static_cast<f32>(pmax) / static_cast<f32>(cmax));
  auto near = [a](u8 pc, u8 cc) { return std::fabs(static_cast<f32>(pc) - a * static_cast<f32>(cc)) <= 22.0f; };
  return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b);
}

// Checks one cell of the lines-only frame; prints and returns failures.
int check_cell(const RgbaImage& img, const Cell& cell, const char* palette) {
  const int x0 = static_cast<int>(cell.screen.left), y0 = static_cast<int>(cell.screen.top);
  const int x1 = static_cast<int>(cell.screen.right), y1 = static_cast<int>(cell.screen.bottom);
  std::size_t lit = 0, inside = 0, coloured = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba p = pixel(img, x, y);
      if (std::max({p.r, p.g, p.b}) <= 24) continue;
      ++lit;
      for (const FigurePick& pick : cell.picks)
        if (x >= pick.x0 - 2 && x <= pick.x1 + 2 && y >= pick.y0 - 2 && y <= pick.y1 + 2) {
          ++inside;
          break;
        }
      if (std::any_of(cell.colours.begin(), cell.colours.end(), [&](Rgba c) { return dimmed_from(p, c); }))
        ++coloured;
    }
  const double in_share = lit ? static_cast<double>(inside) / lit : 0.0;
  const double colour_share = lit ? static_cast<double>(coloured) / lit : 0.0;
  std::printf("%-10s %-18s lit %6zu  in pick %5.1f%%  in colour %5.1f%%  picks %zu\n", palette, cell.name.c_str(),
              lit, in_share * 100.0, colour_share * 100.0, cell.picks.size());
  int failures = 0;
  if (lit < 40) {
    std::printf("  FAIL %s: nearly nothing drawn\n", cell.name.c_str());
    ++failures;
  }
  const double want_in = cell.name == "merchant" ? kMerchantInPickShare : kInPickShare;
  if (cell.needs_pick && (cell.picks.empty() || in_share < want_in)) {
    std::printf("  FAIL %s: pixels outside the pick rectangle\n", cell.name.c_str());
    ++failures;
  }
  if (colour_share < kInColourShare) {
    std::printf("  FAIL %s: pixels not in the segment colours\n", cell.name.c_str());
    ++failures;
  }
  return failures;
}

RgbaImage render(const std::function<void(Painter&)>& paint, const UiFonts& fonts, SDL_Window* window) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts);
  paint(painter);
  ImGui::Render();
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  RgbaImage img = read_back_buffer(kWidth, kHeight);
  SDL_GL_SwapWindow(window);
  return img;
}

void save(const std::filesystem::path& out, const std::string& name, const RgbaImage& img) {
  shots::write_png(out / name, img);
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "figure_gallery", talvo::shots::DataFolder::None);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  const talvo::testing::GalleryWindow gallery("figure gallery", kWidth, kHeight);
  if (!gallery) return 1;
  SDL_Window* window = gallery.window();
  const UiFonts fonts{};  // the toolkit's default font serves the tags

  ScopedWorldTime time(1000.0);
  int failures = 0;
  VectorWorld world = gallery_world();
  ViewportLineList lines(4096);
  for (std::size_t p = 0; p < kPaletteNames.size(); ++p) {
    const auto palette = static_cast<ViewportPalette>(p);
    std::vector<Cell> cells;
    // The painter of the first frame lays out the bubble texts.
    const RgbaImage bare = render(
        [&](Painter& painter) {
          lines.begin_pass(4096);
          cells = build_sheet(world, lines, palette, painter);
          paint_sheet(lines, cells, painter, false);
        },
        fonts, window);
    save(out, std::string("gallery_") + kPaletteNames[p] + "_lines.png", bare);
    for (const Cell& cell : cells) failures += check_cell(bare, cell, kPaletteNames[p]);
    const RgbaImage tagged = render([&](Painter& painter) { paint_sheet(lines, cells, painter, true); }, fonts, window);
    save(out, std::string("gallery_") + kPaletteNames[p] + ".png", tagged);
  }

  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::figure_gallery_driver
