// What two scenery drawers exist to show stays on screen through the ImGui
// painter in a real window under Xvfb, with the whole scene around it:
//  - the shelter's door sign "SHELTER // ALOS-S01", seen from 30 and 60
//    units before the door in the four palettes: painted alone over black it
//    marks its glyph pixels; in the whole scene most of them, in each half
//    and each third of the text, must show at least as bright;
//  - the same sign seen from the side, level with it or from above: where a
//    panel of the hut stands between the eye and its anchor, the sign's
//    pixels under that panel must be dark (it does not show through the
//    wall), and from before the door at the same distance it shows whole;
//  - the swell rows over the sea, seen from the pier head at high and low
//    tide: most of their lines must show their own colour at their middles.
// Keeps a screenshot of every frame it judges.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <fmt/format.h>

#include "proto/water.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"

#include "gallery_window.hpp"
#include "output_folder.hpp"
#include "png_file.hpp"
#include "../vector_world/scenery_scene.hpp"

namespace talvo::shots::scenery_legibility_driver {

using namespace talvo;
using namespace talvo::scenery_test;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr std::array<const char*, 4> kPaletteNames = {"tactical", "pure_red", "electric", "oasis"};
constexpr std::string_view kSign = "SHELTER // ALOS-S01";
// The sign's anchor, just in front of the lintel.
constexpr Vec3f kSignAnchor{235.0f, 4.60814f, -191.26198f};

Rgba pixel_at(const RgbaImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(img.width) || y >= static_cast<int>(img.height)) return {0, 0, 0, 0};
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 255};
}

int brightest(Rgba c) { return std::max({c.r, c.g, c.b}); }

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

class Frames {
 public:
  Frames(SDL_Window* window, const UiFonts& fonts) : window_(window), fonts_(fonts) {}

  // One frame painted by `draw`, read back and kept as out/file.
  RgbaImage paint(const std::function<void(Painter&)>& draw, const std::filesystem::path& file) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawListPainter painter(ImGui::GetBackgroundDrawList(), fonts_);
    draw(painter);
    ImGui::Render();
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    RgbaImage img = read_back_buffer(kWidth, kHeight);
    SDL_GL_SwapWindow(window_);
    if (!file.empty()) shots::write_png(file, img);
    return img;
  }

 private:
  SDL_Window* window_;
  const UiFonts& fonts_;
};

struct SignLabel {
  f32 size = 0.0f;
  PaintPoint anchor;
  TextAlign horizontal = TextAlign::Centre, vertical = TextAlign::Centre;
  Rgba colour;
};

// The share of the sign's glyph pixels (from `alone`) that the whole scene
// shows at least as bright, over all and in each half and third of the text.
struct SignShares {
  double all = 0.0, top = 0.0, bottom = 0.0, left = 0.0, middle = 0.0, right = 0.0;
  std::size_t glyph_pixels = 0;
  double worst() const { return std::min({all, top, bottom, left, middle, right}); }
};

SignShares sign_shares(const RgbaImage& scene, const RgbaImage& alone) {
  int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (brightest(pixel_at(alone, x, y)) >= 60) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  SignShares s;
  if (x1 < 0) return s;
  struct Count {
    std::size_t glyph = 0, shown = 0;
    double share() const { return glyph == 0 ? 0.0 : static_cast<double>(shown) / static_cast<double>(glyph); }
  };
  Count all, top, bottom, left, middle, right;
  const int ym = (y0 + y1) / 2, xa = x0 + (x1 - x0 + 1) / 3, xb = x0 + 2 * (x1 - x0 + 1) / 3;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Rgba want = pixel_at(alone, x, y);
      if (brightest(want) < 60) continue;
      const Rgba seen = pixel_at(scene, x, y);
      // Lines behind the text brighten its smoothed edges; a panel over it
      // darkens it.
      const bool shown = seen.r >= want.r - 40 && seen.g >= want.g - 40 && seen.b >= want.b - 40;
      for (Count* c : {&all, y <= ym ? &top : &bottom, x < xa ? &left : x < xb ? &middle : &right}) {
        ++c->glyph;
        c->shown += shown;
      }
    }
  s = {all.share(), top.share(), bottom.share(), left.share(), middle.share(), right.share(), all.glyph};
  return s;
}

// The pose before the shelter's door, `distance` from its sign, a little
// above it and looking at it.
ScenerySetup before_the_door(f32 distance) {
  ScenerySetup s{make_fixture_world(false), {}, 3.14159265f, 0.0f, false};
  s.world.world_clock = 8.4f;
  s.eye = {kSignAnchor.x + 0.6f, kSignAnchor.y + 1.4f, kSignAnchor.z + distance};
  s.pitch = -std::atan2(1.4f, distance);
  s.world.camera_eye = {s.eye.x, s.eye.y, s.eye.z};
  return s;
}

// The pose `distance` from the sign's anchor, `degrees` off the door's axis
// (east positive), `height` above it, looking at it.
ScenerySetup beside_the_door(f32 degrees, f32 distance, f32 height) {
  const f32 a = degrees * 3.14159265f / 180.0f;
  ScenerySetup s{make_fixture_world(false), {}, 0.0f, 0.0f, false};
  s.world.world_clock = 8.4f;
  s.eye = {kSignAnchor.x + distance * std::sin(a), kSignAnchor.y + height, kSignAnchor.z + distance * std::cos(a)};
  s.view_yaw = std::atan2(-std::sin(a), -std::cos(a));
  s.pitch = -std::atan2(height, distance);
  s.world.camera_eye = {s.eye.x, s.eye.y, s.eye.z};
  return s;
}

bool inside_polygon(const std::vector<PaintPoint>& poly, PaintPoint p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const PaintPoint a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The sign's glyph pixels (from `alone`) that lie under any of `cover`, and
// how many of those the scene still shows at least as bright.
std::pair<std::size_t, std::size_t> shown_under(const RgbaImage& scene, const RgbaImage& alone,
                                                const std::vector<std::vector<PaintPoint>>& cover) {
  std::size_t under = 0, shown = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgba want = pixel_at(alone, x, y);
      if (brightest(want) < 60) continue;
      const PaintPoint p{static_cast<f32>(x) + 0.5f, static_cast<f32>(y) + 0.5f};
      if (std::ranges::none_of(cover, [&](const auto& poly) { return inside_polygon(poly, p); })) continue;
      ++under;
      const Rgba seen = pixel_at(scene, x, y);
      shown += seen.r >= want.r - 40 && seen.g >= want.g - 40 && seen.b >= want.b - 40;
    }
  return {under, shown};
}

// The screen segments of the swell rows as the coast drawer draws them in
// this pose: the drawer's shared values made the same way, then the rows.
std::vector<shape::Segment> swell_segments(const ScenerySetup& s, const ViewportScreen& screen) {
  const VectorWorld& w = s.world;
  const ViewportCamera camera = s.camera();
  const f32 t = w.world_clock;
  const f64 now = world_time_now();
  const f32 k1 = clamp(0.72f + 0.28f * std::sin(1.15f * t), 0.0f, 1.0f);
  const f32 k2 = clamp(0.7f + 0.3f * std::sin(0.92f * t + 1.9f), 0.0f, 1.0f);
  coast::WaterlineTable waterline(WaterlineLookup::Memoised);
  ViewportLineList list;
  const Rgba none{};
  const coast::Frame f{w,    list, screen, camera, ViewportPalette::Tactical, s.eye, t, now, tide_level(now), k1, k2,
                       scale_colour({56, 234, 255, 255}, k1), scale_colour({186, 102, 255, 255}, k2), none, none,
                       none, none, none, none, none, false, waterline};
  coast::draw_swell_rows(f);
  std::vector<shape::Segment> out;
  for (const ViewportLine& l : list.items())
    if (const auto* seg = std::get_if<shape::Segment>(&l.shape)) out.push_back(*seg);
  return out;
}

// How many of the lines show their colour within 1 px of their middles.
std::pair<std::size_t, std::size_t> lines_shown(const RgbaImage& img, const std::vector<shape::Segment>& lines) {
  std::size_t checked = 0, seen = 0;
  for (const shape::Segment& l : lines) {
    const f32 len = std::hypot(l.p1.x - l.p0.x, l.p1.y - l.p0.y);
    const int mx = static_cast<int>(std::lround(0.5f * (l.p0.x + l.p1.x)));
    const int my = static_cast<int>(std::lround(0.5f * (l.p0.y + l.p1.y)));
    if (len < 6.0f || mx < 2 || my < 2 || mx >= kWidth - 2 || my >= kHeight - 2) continue;
    if (l.colour.r + l.colour.g + l.colour.b < 60) continue;
    ++checked;
    bool hit = false;
    for (int dy = -1; dy <= 1 && !hit; ++dy)
      for (int dx = -1; dx <= 1 && !hit; ++dx) hit = looks_like(pixel_at(img, mx + dx, my + dy), l.colour);
    seen += hit;
  }
  return {checked, seen};
}

// The door sign as the scene's lines placed it, if it was drawn.
std::optional<SignLabel> sign_label(const ViewportLineList& list) {
  std::optional<SignLabel> sign;
  for (const ViewportLine& l : list.items())
    if (const auto* t = std::get_if<shape::TextLabel>(&l.shape); t && list.text(t->text) == kSign)
      sign = SignLabel{t->size, t->anchor, t->horizontal, t->vertical, t->colour};
  return sign;
}

// The sign painted where the scene put it, with nothing else: which pixels
// are its glyphs.
RgbaImage sign_alone(Frames& frames, const SignLabel& sign, const std::filesystem::path& path) {
  return frames.paint(
      [&](Painter& painter) {
        painter.text(FontFamily::Monospace, sign.size, sign.anchor, sign.horizontal, sign.vertical, kSign, sign.colour);
      },
      path);
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "scenery_legibility", talvo::shots::DataFolder::None);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  const talvo::testing::GalleryWindow gallery("scenery legibility", kWidth, kHeight);
  if (!gallery) return 1;
  const UiFonts fonts{};
  Frames frames(gallery.window(), fonts);
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, kWidth, kHeight});
  int failures = 0;

  // 1. The door sign, whole, at 30 and 60 units.
  for (const f32 distance : {30.0f, 60.0f})
    for (u8 p = 0; p < 4; ++p) {
      const ScopedWorldTime at(kHighTide);
      const ViewportPalette palette = static_cast<ViewportPalette>(p);
      const ScenerySetup s = before_the_door(distance);
      std::optional<SignLabel> sign;
      ViewportLineList list;
      const std::string name = fmt::format("sign_{:.0f}_{}", distance, kPaletteNames[p]);
      const RgbaImage scene = frames.paint(
          [&](Painter& painter) {
            draw_all_scenery(s, palette, screen, painter, list);
            sign = sign_label(list);
            sort_viewport_lines(list, painter);
          },
          out / (name + ".png"));
      if (!sign) {
        std::printf("%s: the sign was not drawn  FAILED\n", name.c_str());
        ++failures;
        continue;
      }
      const RgbaImage alone = sign_alone(frames, *sign, out / (name + "_alone.png"));
      const SignShares shares = sign_shares(scene, alone);
      const bool ok = shares.glyph_pixels >= 40 && shares.worst() >= 0.75;
      std::printf("%s: %zu glyph pixels, shown %.2f (top %.2f bottom %.2f left %.2f middle %.2f right %.2f)%s\n",
                  name.c_str(), shares.glyph_pixels, shares.all, shares.top, shares.bottom, shares.left, shares.middle,
                  shares.right, ok ? "" : "  FAILED");
      failures += !ok;
    }

  // 2. The sign from the side. Where a panel sorted before the sign's own
  // depth (its distance less 0.18) covers its anchor, the pixels of the
  // sign under such panels must be dark; from the front it is whole.
  struct SideView {
    f32 degrees, distance, height;
    bool hidden;
  };
  for (const SideView& v : {SideView{0, 20, 1.4f, false}, SideView{20, 20, 1.4f, false}, SideView{-45, 25, 1.4f, false},
                            SideView{55, 20, 0, true}, SideView{65, 12, 0, true}, SideView{75, 40, 3, true},
                            SideView{90, 20, 1.4f, true}, SideView{-90, 40, 3, true}}) {
    const ScopedWorldTime at(kHighTide);
    const ScenerySetup s = beside_the_door(v.degrees, v.distance, v.height);
    const f32 own_depth = std::hypot(v.distance, v.height) - 0.18f;
    std::optional<SignLabel> sign;
    std::vector<std::vector<PaintPoint>> panels;  // sorted before the sign's own depth
    ViewportLineList list;
    const std::string name = fmt::format("side_{:+.0f}_{:.0f}_{:.0f}", v.degrees, v.distance, v.height * 10.0f);
    const RgbaImage scene = frames.paint(
        [&](Painter& painter) {
          draw_all_scenery(s, ViewportPalette::Tactical, screen, painter, list);
          sign = sign_label(list);
          if (sign)
            for (const ViewportLine& l : list.items())
              if (const auto* p = std::get_if<shape::Polygon>(&l.shape); p && l.depth < own_depth && p->points.count >= 3) {
                const std::span<const PaintPoint> pts = list.points(p->points);
                panels.emplace_back(pts.begin(), pts.end());
              }
          sort_viewport_lines(list, painter);
        },
        out / (name + ".png"));
    if (!sign) {
      std::printf("%s: the sign was not drawn  FAILED\n", name.c_str());
      ++failures;
      continue;
    }
    const RgbaImage alone = sign_alone(frames, *sign, out / (name + "_alone.png"));
    const bool anchor_hidden =
        std::ranges::any_of(panels, [&](const auto& poly) { return inside_polygon(poly, sign->anchor); });
    bool ok = false;
    if (v.hidden) {
      const auto [under, shown] = shown_under(scene, alone, panels);
      const double share = under == 0 ? 1.0 : static_cast<double>(shown) / static_cast<double>(under);
      ok = anchor_hidden && under >= 40 && share <= 0.15;
      std::printf("%s: anchor %s, %zu glyph pixels under panels before the sign, shown %.2f%s\n", name.c_str(),
                  anchor_hidden ? "hidden" : "in sight", under, share, ok ? "" : "  FAILED");
    } else {
      const SignShares shares = sign_shares(scene, alone);
      ok = !anchor_hidden && shares.glyph_pixels >= 40 && shares.worst() >= 0.75;
      std::printf("%s: anchor %s, %zu glyph pixels, shown %.2f (worst part %.2f)%s\n", name.c_str(),
                  anchor_hidden ? "hidden" : "in sight", shares.glyph_pixels, shares.all, shares.worst(),
                  ok ? "" : "  FAILED");
    }
    failures += !ok;
  }

  // 3. The swell over the sea from the pier head, at both tides.
  const SceneryPose pier_head{"pier_head", 440.0f, 2755.0f, kNorth, 5.0f, 2.0f, -0.06f, 21.0f};
  for (const auto& [tide_name, tide] : {std::pair{"high", kHighTide}, std::pair{"low", kLowTide}}) {
    const ScopedWorldTime at(tide);
    const ScenerySetup s = setup_pose(pier_head);
    const std::string name = fmt::format("swell_{}", tide_name);
    ViewportLineList list;
    const RgbaImage scene = frames.paint(
        [&](Painter& painter) {
          draw_all_scenery(s, ViewportPalette::Tactical, screen, painter, list);
          sort_viewport_lines(list, painter);
        },
        out / (name + ".png"));
    const auto [checked, seen] = lines_shown(scene, swell_segments(s, screen));
    const double share = checked == 0 ? 0.0 : static_cast<double>(seen) / static_cast<double>(checked);
    const bool ok = s.world.camera_under_water == false && checked >= 50 && share >= 0.9;
    std::printf("%s: swell lines shown %zu/%zu (%.2f)%s\n", name.c_str(), seen, checked, share, ok ? "" : "  FAILED");
    failures += !ok;
  }

  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace talvo::shots::scenery_legibility_driver
