// The second figure sheet in the real window under Xvfb, in the four
// palettes: operators in each stance (standing with a baton, swinging in
// the cuirass, seated, casting, wading, swimming, riding, link-dead with a
// speech bubble), the recon drone, both skiff hulls with their flames, the
// thirteen creature corpses and an operator corpse, both rats and a
// sidewinder, each in its own cell of a 6 x 5 sheet.
//
// For each palette it keeps the sheet with labels (operators_<palette>.png)
// and checks the sheet without them (operators_<palette>_lines.png): the lit
// pixels of a cell are the colours its segments were pushed in, they lie in
// the figure's click rectangle (a share per cell: an operator's rectangle is
// the narrow anchor rule, its rings and weapon reach past it), and the
// colours the drawers give a part show where that part is (cuirass plates
// on the torso, flames behind the nozzles, the cast ring on the ground, the
// ripple and the wake at the water line).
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
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/shell/style.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/vector_world/figures/corpses.hpp"
#include "ui/vector_world/figures/mobs.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/figures/rat_body.hpp"
#include "ui/vector_world/figures/sidewinders.hpp"
#include "ui/vector_world/figures/skiffs.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "gallery_window.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"

namespace talvo::shots::operator_gallery_driver {

using namespace talvo;

namespace {

// The window, the GL viewport and the image read back all use this one size, so a sheet coordinate
// is also a pixel index.
constexpr int kWidth = 1280, kHeight = 720;
// The sheet has 30 cells and figures() fills 28. A 31st figure would land in row 5, whose top is 5
// * 144 = 720, below the last pixel row that check_cell can read.
constexpr int kColumns = 6, kRows = 5;
constexpr double kInColourShare = 0.85;
// Float division keeps the sixths: a cell is 213.33 by 144, and check_cell truncates the edges
// itself.
constexpr f32 kCellW = static_cast<f32>(kWidth) / kColumns, kCellH = static_cast<f32>(kHeight) / kRows;
constexpr f32 kFront = std::numbers::pi_v<f32>;     // facing the camera
constexpr f32 kSide = std::numbers::pi_v<f32> / 2;  // facing +x
// In the order of ViewportPalette's values, because run() casts the index to the enum and also
// uses it to name the files.
constexpr std::array<const char*, 4> kPaletteNames = {"tactical", "pure_red", "electric", "oasis"};
// The dry-land figures share this one spot. They never meet, since build_sheet empties the world
// before it sets up each cell.
constexpr f32 kStageX = 200.0f, kStageZ = -60.0f;
// Fixes the phase of clock-driven drawing. figures() reads it too, to place the wading operator on
// the ripple, so both must use the same value.
constexpr f32 kClock = 1.3f;

// A colour a part of the figure is drawn in, which must show in the cell
// (dimmed by fog and line edges).
struct MustShow {
  const char* part;
  Rgba colour;
};

// One cell's recipe. build_sheet calls setup on a cleared world, then draw, and copies the limits
// and expected colours into a Cell. The functions run after figures() has returned, so they must
// capture its locals by value.
struct Figure {
  std::string name;
  f32 x, z;      // where the camera looks
  f32 back, up;  // camera offset south and above the ground
  // The lowest share that passes, from 0 to 1. It is set per figure because rings, weapons and
  // wakes leave the click rectangle by different amounts.
  double in_pick;  // share of lit pixels inside the picks
  std::function<void(VectorWorld&)> setup;
  std::function<void(const FigureScene&, Painter&, FigurePicks&)> draw;
  std::function<std::vector<MustShow>(ViewportPalette)> must_show;
};

struct Sea {
  f32 x = 0.0f, z = 0.0f, depth = 0.0f;
};
// Scans rows 3 apart in z and points 7 apart in x, and returns the first with water between lo and
// hi deep. The surface is read at the current world time, so run() sets that time before any sheet
// is built.
Sea sea_point(f32 lo, f32 hi) {
  for (f32 z = 2480.0f; z < 2840.0f; z += 3.0f)
    for (f32 x = -300.0f; x < 300.0f; x += 7.0f) {
      const WaterSample w = water_surface(x, z, world_time_now());
      if (w.present && w.depth >= lo && w.depth <= hi) return {x, z, w.depth};
    }
  // With no match the caller still gets a usable place, the stage with depth 0.
  return {kStageX, kStageZ};
}

// Both tables are indexed by palette_index() and repeat colours the drawers use. A palette change
// there has to be made here too, or the must-show check fails.
constexpr std::array<Rgba, 4> kOther = {{{240, 155, 0}, {225, 28, 40}, {255, 72, 164}, {228, 184, 78}}};
constexpr std::array<Rgba, 4> kThrust = {{{240, 155, 0}, {255, 55, 55}, {255, 150, 52}, {232, 172, 54}}};
// These parts are expected in the same colour in all four palettes, so their checks ignore the
// palette argument.
constexpr Rgba kIce{92, 238, 255, 255}, kTeal{52, 245, 197, 255}, kRipple{60, 240, 255, 255}, kWake{46, 187, 198, 255};

// Clears the lists a figure cell may fill.
void clear(VectorWorld& w) {
  // One VectorWorld serves all the cells and palettes, so whatever a setup leaves behind would
  // show up in the next cell. A setup that fills another list or flag needs a matching reset here.
  w.remote_operators.clear();
  w.relay_mobs.clear();
  w.corpses.clear();
  w.target.reset();
  w.relay_mode = true;
  w.piloting = w.riding_aft = false;
  w.seat_skiff.reset();
  w.camera_distance = 0.5f;  // no avatar
  for (SidewinderSlot& s : w.sidewinders) s = {};
  // The three skiff slots can't be emptied like the lists, so they are parked about 9000 units
  // away, 20 apart, with nobody aboard. skiff_at brings back the one a cell needs.
  for (u8 i = 0; i < 3; ++i) {
    SkiffSlot& s = w.skiffs[i];
    s.x = kStageX + 9000.0f + 20.0f * i;
    s.z = kStageZ;
    s.pilot_id.reset();
    s.passenger_id.reset();
  }
}

// The alias has to equal the speaker's in the speech entry that ops passes, "drifter", for the
// bubble to belong to this operator.
RemoteOperator walker(std::string alias, f32 x, f32 z) {
  RemoteOperator op;
  op.alias = std::move(alias);
  op.client_kind = "desktop";
  op.x = x;
  op.z = z;
  op.yaw = kFront;
  return op;
}

void skiff_at(VectorWorld& w, u8 slot, f32 x, f32 z, f32 yaw, f32 speed, bool pilot) {
  SkiffSlot& s = w.skiffs[slot];
  s.x = x;
  s.z = z;
  s.yaw = yaw;
  // The height is absolute, not a clearance: the level under the skiff plus 0.6. It must be worked
  // out again whenever x or z changes.
  s.hover_height = skiff_ground_level(x, z) + 0.6f;
  s.pitch = 0.0f;
  s.forward_speed = speed;
  s.skiff_id = slot;
  // Only ever sets the pilot; an empty seat relies on clear() having reset it.
  if (pilot) s.pilot_id = "pilot";
}

std::vector<Figure> figures() {
  std::vector<Figure> out;
  // Shared by the operator cells. The painter is passed for text layout, and the speech entry is
  // handed over in each of these cells, not just the link-dead one. Labels don't disturb the
  // checks because paint_sheet leaves them out of the checked image.
  auto ops = [](const FigureScene& s, Painter& layout, FigurePicks& picks) {
    const SpeechEntry said[] = {{"drifter", "The tide turns at dusk.", 1.0f}};
    draw_operators(s, layout, said, true, {}, picks);
  };
  // Adds a cell with one operator on the given spot. The defaults suit a standing figure on the
  // stage; casting and the water cells pass their own place and camera.
  auto operator_cell = [&](std::string name, std::function<void(RemoteOperator&)> tweak, double in_pick,
                           std::function<std::vector<MustShow>(ViewportPalette)> must, f32 x = kStageX,
                           f32 z = kStageZ, f32 back = 5.5f, f32 up = 1.5f) {
    out.push_back({name, x, z, back, up, in_pick,
                   [tweak, x, z](VectorWorld& w) {
                     // The operator goes in first and tweak edits it in place, so a tweak names
                     // only what differs from walker()'s defaults.
                     w.remote_operators.push_back(walker("drifter", x, z));
                     tweak(w.remote_operators.back());
                   },
                   ops, must});
  };
  auto body_only = [](ViewportPalette p) { return std::vector<MustShow>{{"body", kOther[palette_index(p)]}}; };
  operator_cell("standing", [](RemoteOperator&) {}, 0.8, body_only);
  operator_cell("swing_cuirass", [](RemoteOperator& op) {
    op.equipped_chest_id = "prismatic_carapace_cuirass";
    op.attack_flash = 0.55f;
  }, 0.7, [](ViewportPalette) { return std::vector<MustShow>{{"cuirass", kIce}}; });
  operator_cell("seated", [](RemoteOperator& op) {
    op.sit_blend = 1.0f;
    op.equipped_chest_id = "prismatic_carapace_cuirass";
  }, 0.8, [](ViewportPalette) { return std::vector<MustShow>{{"cuirass", kIce}}; });
  operator_cell("casting", [](RemoteOperator& op) { op.casting_ability = AbilityId{}; }, 0.45,
                [](ViewportPalette) { return std::vector<MustShow>{{"cast ring", kTeal}}; }, kStageX, kStageZ, 5.0f, 2.2f);
  operator_cell("linkdead_speaking", [](RemoteOperator& op) {
    op.is_linkdead = true;
    op.yaw = kSide;
  }, 0.8, body_only);
  // No field selects wading or swimming in these cells; the depth under the operator does. The two
  // ranges lie apart so that each point falls clearly in one stance.
  Sea wade = sea_point(1.2f, 1.6f);
  const Sea swim = sea_point(2.5f, 3.5f);
  // Where the ripple has just started at the gallery's clock: small and
  // bright (its phase is 0.2 x + 0.65 t).
  const f32 arg = 0.2f * wade.x + 0.65f * kClock;
  // Slides x until the phase is just past a whole number, or just short of one when negative. At x
  // = 20 the phase is 4 + 0.845 = 4.845, the goal is 5.1, and x moves by 0.255 / 0.2 = 1.275. At x
  // = -300 it is -59.155, the goal is -59.05, and x moves by 0.525. The shift never exceeds 5.5
  // units.
  wade.x += ((arg >= 0.0f ? std::floor(arg) + 1.1f : std::ceil(arg) - 0.05f) - arg) / 0.2f;
  // Camera height counts from the ground, so the water depth is added to bring the eye above the
  // surface. The swimming cell does the same.
  operator_cell("wading", [](RemoteOperator&) {}, 0.6,
                [](ViewportPalette) { return std::vector<MustShow>{{"ripple", kRipple}}; }, wade.x, wade.z, 4.5f,
                wade.depth + 1.2f);
  // Moving sideways to the camera lays the wake out across the cell, where its colour can be
  // counted.
  operator_cell("swimming", [](RemoteOperator& op) {
    op.speed = 3.0f;
    op.yaw = kSide;
    op.equipped_chest_id = "prismatic_carapace_cuirass";
  }, 0.7, [](ViewportPalette) { return std::vector<MustShow>{{"wake", kWake}, {"cuirass", kIce}}; }, swim.x, swim.z,
                3.2f, swim.depth + 1.8f);
  out.push_back({"riding", kStageX, kStageZ, 6.5f, 2.2f, 0.7,
                 [](VectorWorld& w) {
                   // The operator's skiff_id must name the slot placed here, as that is what links
                   // rider and hull.
                   skiff_at(w, 0, kStageX, kStageZ, kSide, 14.0f, true);
                   RemoteOperator op = walker("drifter", kStageX, kStageZ);
                   op.skiff_id = 0;
                   w.remote_operators.push_back(op);
                 },
                 [ops](const FigureScene& s, Painter& layout, FigurePicks& picks) {
                   std::vector<SkiffPick> skiffs;
                   draw_skiffs(s, skiffs);
                   // draw_skiffs reports its own pick type. The picks are converted because
                   // check_cell tests only FigurePicks, and without them the hull's pixels would
                   // count as outside.
                   for (const SkiffPick& p : skiffs)
                     picks.push_back({target::Skiff{p.slot}, p.left, p.top, p.right, p.bottom, p.depth});
                   ops(s, layout, picks);
                 },
                 [](ViewportPalette p) { return std::vector<MustShow>{{"flame", kThrust[palette_index(p)]}}; }});
  // The drone is drawn high above its ground point, hence the camera at 12.4. Looking down by 0.14
  // over a distance of 5 lowers the view by about 0.7, so the cell centres near 11.7 above the
  // ground.
  out.push_back({"drone", kStageX, kStageZ, 5.0f, 12.4f, 0.9,
                 [](VectorWorld& w) {
                   RemoteOperator op = walker("drifter", kStageX, kStageZ);
                   op.client_kind = "comms_mobile";
                   w.remote_operators.push_back(op);
                 },
                 ops, body_only});
  // Slot 0 is already shown in the riding cell, so these two complete the three slots.
  for (u8 slot : {u8{1}, u8{2}}) {
    // The pick is the hull's box; the ground ring reaches past it.
    out.push_back({slot == 2 ? "tandem_flame" : "mk1_flame", kStageX, kStageZ, slot == 2 ? 8.5f : 6.5f, 2.6f,
                   slot == 2 ? 0.7 : 0.6,
                   [slot](VectorWorld& w) { skiff_at(w, slot, kStageX, kStageZ, kSide, 19.0f, true); },
                   [](const FigureScene& s, Painter&, FigurePicks& picks) {
                     std::vector<SkiffPick> skiffs;
                     draw_skiffs(s, skiffs);
                     for (const SkiffPick& p : skiffs) picks.push_back({target::Skiff{p.slot}, p.left, p.top, p.right, p.bottom, p.depth});
                   },
                   [](ViewportPalette p) { return std::vector<MustShow>{{"flame", kThrust[palette_index(p)]}}; }});
  }
  // Values 0 to 12 are the creature kinds and 13 is the operator's corpse. That one still needs a
  // valid kind, so it borrows 3 and is told apart by the player flag.
  for (int k = 0; k <= 13; ++k) {
    const bool player = k == 13;
    const auto kind = static_cast<MobKind>(player ? 3 : k);
    const f32 reach = player ? 1.0f : corpse_shape(kind, false).ring_radius;
    // The camera backs off with the size of the corpse: a ring radius of 1 gives 2.2 + 1.6 = 3.8
    // back and 1.3 up. The sandworm has its own distance and height instead of this rule.
    const f32 back = kind == MobKind::AncientSandworm ? 16.0f : 2.2f + 1.6f * reach;
    out.push_back({player ? std::string("corpse_operator") : "corpse_" + std::to_string(k), kStageX, kStageZ, back,
                   kind == MobKind::AncientSandworm ? 8.0f : 1.0f + 0.3f * reach,
                   corpse_shape(kind, player).shape == CorpseShape::Rat ? 0.88 : 0.95,
                   [kind, player, k](VectorWorld& w) {
                     WorldCorpse c;
                     c.corpse_id = static_cast<u64>(k + 1);
                     c.mob_kind = kind;
                     c.is_player_corpse = player;
                     // Alternates so that the sheet shows corpses both with and without loot.
                     c.has_loot = k % 2 == 0;
                     c.name = "corpse";
                     c.x = kStageX;
                     c.z = kStageZ;
                     c.y = ground_height(kStageX, kStageZ);
                     c.yaw = kSide;
                     c.age_secs = 4.0f;
                     w.corpses.push_back(c);
                   },
                   [](const FigureScene& s, Painter&, FigurePicks& picks) { draw_corpses(s, picks); },
                   [](ViewportPalette) { return std::vector<MustShow>{}; }});
  }
  for (MobKind kind : {MobKind::LargeRat, MobKind::GiantRat}) {
    const bool giant = kind == MobKind::GiantRat;
    out.push_back({giant ? "giant_rat" : "large_rat", kStageX, kStageZ, giant ? 4.6f : 2.6f, giant ? 1.6f : 0.9f, 0.93,
                   [kind](VectorWorld& w) {
                     RelayMob m;
                     m.mob_id = 40;
                     m.kind = kind;
                     m.hp = m.max_hp = 10;
                     m.level = 12;
                     m.x = kStageX;
                     m.z = kStageZ;
                     m.yaw = kSide;
                     m.speed = 1.5f;
                     // A fixed mid-stride phase, so the legs are posed the same way in every run.
                     m.walk_phase = 0.7f;
                     w.relay_mobs.push_back(m);
                   },
                   [](const FigureScene& s, Painter&, FigurePicks& picks) { draw_mobs(s, picks); },
                   [](ViewportPalette p) {
                     constexpr std::array<Rgba, 4> hide = {{{176, 38, 44}, {168, 24, 34}, {206, 48, 158}, {178, 132, 58}}};
                     return std::vector<MustShow>{{"hide", hide[palette_index(p)]}};
                   }});
  }
  out.push_back({"sidewinder", kStageX, kStageZ, 2.6f, 0.9f, 0.97,
                 [](VectorWorld& w) {
                   // This cell uses the world's own sidewinder slots instead of the relay's mob
                   // list, so relay mode goes off. The next clear() turns it on again.
                   w.relay_mode = false;
                   SidewinderSlot& s = w.sidewinders[0];
                   s.hp = 18;
                   s.x = kStageX + 1.2f;
                   s.z = kStageZ;
                   s.yaw = -kSide;
                 },
                 [](const FigureScene& s, Painter&, FigurePicks& picks) { draw_sidewinders(s, picks); },
                 [](ViewportPalette) { return std::vector<MustShow>{}; }});
  return out;
}

// What outlives the drawing of one figure: paint_sheet uses the screen and line range, check_cell
// the rest. Picks and screen are both in sheet pixels, so they compare directly with pixel
// positions.
struct Cell {
  ViewportScreen screen;
  std::vector<FigurePick> picks;
  std::vector<Rgba> colours;
  std::vector<MustShow> must;
  double in_pick = 1.0;
  std::string name;
  // Half-open range of this figure's lines in the shared list. It holds only until the next
  // begin_pass, so both paintings of a palette must come before that.
  std::size_t first = 0, last = 0;
};

// Draws the figures one after another into a single line list and records which stretch belongs to
// which cell. Nothing is painted here; the painter only serves the drawers' text layout.
std::vector<Cell> build_sheet(VectorWorld& world, ViewportLineList& lines, ViewportPalette palette, Painter& layout) {
  std::vector<Cell> cells;
  const std::vector<Figure> figs = figures();
  for (std::size_t i = 0; i < figs.size(); ++i) {
    const Figure& fig = figs[i];
    // Cells fill row by row: figure 7 goes to column 1, row 1, at left 213.3 and top 144.
    const f32 left = kCellW * static_cast<f32>(i % kColumns), top = kCellH * static_cast<f32>(i / kColumns);
    Cell cell;
    cell.name = fig.name;
    cell.in_pick = fig.in_pick;
    cell.must = fig.must_show(palette);
    cell.screen = ViewportScreen::for_viewport({left, top, left + kCellW, top + kCellH});
    const f32 g = ground_height(fig.x, fig.z);
    const ViewportCamera camera({fig.x, g + fig.up, fig.z - fig.back}, 0.0f, -0.14f);
    // Must come before setup, which only adds to the world, and before the camera fields below are
    // written.
    clear(world);
    fig.setup(world);
    // The world keeps its own copy of the eye and avatar position. It has to agree with the
    // ViewportCamera above, or drawers that read one would disagree with those that read the
    // other.
    world.camera_eye = {fig.x, g + fig.up, fig.z - fig.back};
    world.avatar_x = fig.x;
    world.avatar_z = fig.z - fig.back;
    const std::size_t first = lines.size();
    const FigureScene scene{world, lines, cell.screen, fig.x, fig.z - fig.back, 10, palette, camera};
    fig.draw(scene, layout, cell.picks);
    cell.first = first;
    cell.last = lines.size();
    // Only segments supply expected colours. Repeats are kept, as they cost time but don't change
    // the result.
    for (std::size_t k = first; k < lines.size(); ++k)
      if (const auto* s = std::get_if<shape::Segment>(&lines.items()[k].shape)) cell.colours.push_back(s->colour);
    cells.push_back(std::move(cell));
  }
  return cells;
}

void paint_sheet(const ViewportLineList& lines, const std::vector<Cell>& cells, Painter& painter, bool with_texts) {
  // The paint order covers the whole sheet, so lines of different cells may alternate. Each line
  // therefore looks up its owner by index instead of the cells being painted in turn.
  for (u32 index : lines.paint_order()) {
    const ViewportLine& line = lines.items()[index];
    const bool text = std::holds_alternative<shape::TextLabel>(line.shape) ||
                      std::holds_alternative<shape::BoxedLabel>(line.shape);
    if (text && !with_texts) continue;
    const auto owner =
        std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return index >= c.first && index < c.last; });
    if (owner == cells.end()) continue;
    // Clipping keeps a long line out of the neighbouring cell, where check_cell would count its
    // pixels against the wrong figure.
    painter.push_clip_rect({owner->screen.left, owner->screen.top}, {owner->screen.right, owner->screen.bottom});
    paint_viewport_line(lines, line, painter);
    painter.pop_clip_rect();
  }
}

Rgba pixel(const RgbaImage& img, int x, int y) {
  // Four bytes per pixel, row by row: at width 1280, x = 10, y = 2 starts at byte (2560 + 10) * 4
  // = 10280. There is no range check, so callers must stay inside the image.
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 255};
}

// A pixel is a colour dimmed by coverage or fog: c * a within a tolerance.
bool dimmed_from(Rgba p, Rgba c) {
  // The brightest channels give the dimming factor a, and the other channels must then fit it. For
  // {240, 155, 0} the pixel {120, 80, 5} gives a = 0.5 and expects {120, 77.5, 0}, which matches;
  // {120, 120, 0} misses in green by 42.5.
  const int cmax = std::max({c.r, c.g, c.b}), pmax = std::max({p.r, p.g, p.b});
  // Black has no hue to scale and would divide by zero.
  if (cmax == 0) return false;
  const f32 a = std::min(1.0f, static_cast<f32>(pmax) / static_cast<f32>(cmax));
  auto near = [a](u8 pc, u8 cc) { return std::fabs(static_cast<f32>(pc) - a * static_cast<f32>(cc)) <= 22.0f; };
  return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b);
}

int check_cell(const RgbaImage& img, const Cell& cell, const char* palette) {
  // Truncated edges with half-open loops make neighbours meet without overlap: the first column
  // ends at pixel 212 and the second starts at 213.
  const int x0 = static_cast<int>(cell.screen.left), y0 = static_cast<int>(cell.screen.top);
  const int x1 = static_cast<int>(cell.screen.right), y1 = static_cast<int>(cell.screen.bottom);
  std::size_t lit = 0, inside = 0, coloured = 0;
  std::vector<std::size_t> shown(cell.must.size(), 0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba p = pixel(img, x, y);
      // The frame is cleared to black, so anything this dark counts as background or the faintest
      // edge of a line.
      if (std::max({p.r, p.g, p.b}) <= 24) continue;
      ++lit;
      // Each lit pixel counts once even where picks overlap, hence the break. The two pixels of
      // slack allow for line width and smoothing at the border.
      for (const FigurePick& pick : cell.picks)
        if (x >= pick.x0 - 2 && x <= pick.x1 + 2 && y >= pick.y0 - 2 && y <= pick.y1 + 2) {
          ++inside;
          break;
        }
      if (std::any_of(cell.colours.begin(), cell.colours.end(), [&](Rgba c) { return dimmed_from(p, c); })) ++coloured;
      // Dim pixels say little about hue: with a tolerance of 22, {30, 10, 10} would even pass for
      // grey. A part therefore needs a brightness of at least 60 to count as shown.
      for (std::size_t m = 0; m < cell.must.size(); ++m)
        if (std::max({p.r, p.g, p.b}) >= 60 && dimmed_from(p, cell.must[m].colour)) ++shown[m];
    }
  // An empty cell gets a share of 0 and fails the tests below instead of dividing by zero.
  const double in_share = lit ? static_cast<double>(inside) / static_cast<double>(lit) : 0.0;
  const double colour_share = lit ? static_cast<double>(coloured) / static_cast<double>(lit) : 0.0;
  // Printed for passing cells as well, so the measured shares can be compared with the limits in
  // figures().
  std::printf("%-9s %-18s lit %6zu  in pick %5.1f%%  in colour %5.1f%%  picks %zu", palette, cell.name.c_str(), lit,
              in_share * 100.0, colour_share * 100.0, cell.picks.size());
  for (std::size_t m = 0; m < cell.must.size(); ++m) std::printf("  %s %zu", cell.must[m].part, shown[m]);
  std::printf("\n");
  int failures = 0;
  if (lit < 40) {
    std::printf("  FAIL %s: nearly nothing drawn\n", cell.name.c_str());
    ++failures;
  }
  if (cell.picks.empty() || in_share < cell.in_pick) {
    std::printf("  FAIL %s: pixels outside the pick rectangle\n", cell.name.c_str());
    ++failures;
  }
  if (colour_share < kInColourShare) {
    std::printf("  FAIL %s: pixels not in the segment colours\n", cell.name.c_str());
    ++failures;
  }
  // Eight matching pixels are enough, since a part may be small or mostly faded by fog.
  for (std::size_t m = 0; m < cell.must.size(); ++m)
    if (shown[m] < 8) {
      std::printf("  FAIL %s: no %s\n", cell.name.c_str(), cell.must[m].part);
      ++failures;
    }
  return failures;
}

// Runs one whole ImGui frame and returns its pixels. The paint callback is called between NewFrame
// and Render, the only span in which the draw list and text layout can be used.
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
  // Read before the swap, because the back buffer's contents are undefined afterwards.
  RgbaImage img = read_back_buffer(kWidth, kHeight);
  SDL_GL_SwapWindow(window);
  return img;
}

void save(const std::filesystem::path& out, const std::string& name, const RgbaImage& img) {
  shots::write_png(out / name, img);
}

}  // namespace

// Returns 0 when all cells pass, 1 when the window can't be opened or a check fails, and 2 when no
// output folder was given.
int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "operator_gallery", talvo::shots::DataFolder::None);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  const talvo::testing::GalleryWindow gallery("operator gallery", kWidth, kHeight);
  if (!gallery) return 1;
  SDL_Window* window = gallery.window();
  const UiFonts fonts{};

  // Must be in place before the first sheet, because sea_point looks up the water at this time.
  ScopedWorldTime time(1000.0);
  int failures = 0;
  VectorWorld world = make_vector_world(0.0);
  world.world_clock = kClock;
  ViewportLineList lines(8192);
  for (std::size_t p = 0; p < kPaletteNames.size(); ++p) {
    const auto palette = static_cast<ViewportPalette>(p);
    std::vector<Cell> cells;
    const RgbaImage bare = render(
        [&](Painter& painter) {
          // The list is emptied and the sheet built inside the first frame's callback. The cells
          // are kept outside it, for the checks and for the second painting.
          lines.begin_pass(8192);
          cells = build_sheet(world, lines, palette, painter);
          paint_sheet(lines, cells, painter, false);
        },
        fonts, window);
    save(out, std::string("operators_") + kPaletteNames[p] + "_lines.png", bare);
    // Only the bare image is checked: label pixels would be lit without matching a segment colour
    // and would spoil both shares.
    for (const Cell& cell : cells) failures += check_cell(bare, cell, kPaletteNames[p]);
    // Paints the same lines and cells again without rebuilding, so the labelled sheet shows
    // exactly the figures that were checked.
    const RgbaImage tagged = render([&](Painter& painter) { paint_sheet(lines, cells, painter, true); }, fonts, window);
    save(out, std::string("operators_") + kPaletteNames[p] + ".png", tagged);
  }

  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::operator_gallery_driver
