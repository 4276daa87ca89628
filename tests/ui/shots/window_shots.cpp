// Runs the client's real window under Xvfb and keeps a screenshot of the
// LIBRARY and SETTINGS tabs in every palette and both languages. Fails when
// a screenshot is blank, the Japanese texts lack glyphs in the atlas, the
// title bar's emblem paints outside its box, or a chrome button's outline
// does not take the palette's hovered and pressed colours on screen.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>


#include "base/unicode.hpp"
#include "client/launcher/startup.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/style.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui/shell/window_host.hpp"

#include "screenshot.hpp"
#include "output_folder.hpp"
#include "proto/regions.hpp"

namespace talvo::shots::window_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

struct Shot {
  ScreenTab tab;
  u8 palette;
  bool japanese;
};

std::string shot_name(const Shot& s) {
  return std::string(s.tab == ScreenTab::Library ? "library" : "settings") + "_" + std::to_string(s.palette) + "_" +
         (s.japanese ? "ja" : "en") + ".png";
}

void set_palette(ClientApp& app, u8 palette) {
  if (app.palette == palette) return;
  app.palette = palette;
  apply_style(palette, ImGui::GetStyle());
}

// Every code point of the Japanese texts the chrome and settings show has a
// glyph of its own in the first baked font.
int missing_japanese_glyphs(const ClientApp& app) {
  ImFont* font = app.fonts.proportional[0];
  if (font == nullptr) return 1;
  int missing = 0;
  for (std::size_t e : {0, 1, 3, 4, 74, 79, 80, 84, 85, 88, 89, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104}) {
    std::string_view text = kUiStringsJa.texts[e];
    for (std::size_t i = 0; i < text.size();) {
      std::optional<Utf8Char> c = decode_utf8_char(text, i);
      if (!c) return missing + 1;
      i += c->length;
      if (c->code_point < 0x80) continue;
      if (font->FindGlyphNoFallback(static_cast<ImWchar>(c->code_point)) == nullptr) {
        std::fprintf(stderr, "no glyph U+%04X in entry %zu\n", static_cast<unsigned>(c->code_point), e);
        ++missing;
      }
    }
  }
  return missing;
}

// The emblem stays inside its 22 x 22 box: a ring of 4 px around the box is
// the bar's black, and the box itself is lit.
bool emblem_inside_its_box(const RgbaImage& img, const std::string& where) {
  std::optional<ProbedWidget> box = probed_widget("quorvalen_brand_emblem");
  if (!box) {
    std::fprintf(stderr, "%s: the emblem was not drawn\n", where.c_str());
    return false;
  }
  const int x0 = static_cast<int>(box->min.x), y0 = static_cast<int>(box->min.y);
  const int x1 = static_cast<int>(box->max.x), y1 = static_cast<int>(box->max.y);
  int outside = 0, lit_inside = 0;
  for (int y = y0 - 4; y < y1 + 4; ++y)
    for (int x = x0 - 4; x < x1 + 4; ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      const Rgba c = pixel(img, x, y);
      const bool lit = c.r + c.g + c.b != 0;
      if (inside && lit) ++lit_inside;
      if (!inside && lit) {
        if (outside < 3)
          std::fprintf(stderr, "%s: emblem pixel outside its box at (%d, %d) relative to the box: %s\n", where.c_str(),
                       x - x0, y - y0, colour_text(c).c_str());
        ++outside;
      }
    }
  if (lit_inside < 40) std::fprintf(stderr, "%s: the emblem box is nearly empty (%d lit)\n", where.c_str(), lit_inside);
  return outside == 0 && lit_inside >= 40;
}

// Colour of the middle of a probed widget's top outline.
Rgba top_outline(const RgbaImage& img, const ProbedWidget& w) {
  return pixel(img, static_cast<int>(centre(w).x), static_cast<int>(std::floor(w.min.y)));
}

bool expect_colour(const char* what, u8 palette, Rgba seen, Rgba expected) {
  const bool ok = colour_distance(seen, expected) <= 24;
  std::printf("palette %d %s outline: %s (expected %s)%s\n", palette, what, colour_text(seen).c_str(),
              colour_text(expected).c_str(), ok ? "" : "  WRONG");
  return ok;
}

// Ink heights in rows of the text inside a probed button: the columns split
// into glyphs at blank columns (or the whole label with `whole`); a glyph
// spans the rows whose strongest pixel has at least half its peak.
std::vector<int> ink_heights(const RgbaImage& img, const ProbedWidget& w, bool whole) {
  const int x0 = static_cast<int>(w.min.x) + 2, x1 = static_cast<int>(w.max.x) - 2;
  const int y0 = static_cast<int>(w.min.y) + 2, y1 = static_cast<int>(w.max.y) - 2;
  auto level = [&](int x, int y) { return static_cast<int>(pixel(img, x, y).r); };
  auto height_of = [&](int from, int to) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y) {
      int best = 0;
      for (int x = from; x < to; ++x) best = std::max(best, level(x, y));
      rows.push_back(best);
    }
    const int peak = *std::max_element(rows.begin(), rows.end());
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      if (peak > 0 && rows[static_cast<std::size_t>(i)] * 2 >= peak) {
        if (first < 0) first = i;
        last = i;
      }
    return first < 0 ? 0 : last - first + 1;
  };
  if (whole) return {height_of(x0, x1)};
  std::vector<int> heights;
  int start = -1;
  for (int x = x0; x <= x1; ++x) {
    int col = 0;
    if (x < x1)
      for (int y = y0; y < y1; ++y) col = std::max(col, level(x, y));
    const bool inked = col > 24;
    if (inked && start < 0) start = x;
    if (!inked && start >= 0) {
      heights.push_back(height_of(start, x));
      start = -1;
    }
  }
  return heights;
}

}  // namespace

int run(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "window_shots", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  FrameScript script;

  // 1. Start-up: the Japanese texts have glyphs.
  script.add([&](ClientApp& app, FrameIo&) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("start-up to first frame: %.0f ms\n", ms);
    if (missing_japanese_glyphs(app) != 0) ++failures;
    return 0;
  });

  // 2. Every tab, palette and language; the emblem stays in its box in each.
  for (bool ja : {false, true})
    for (u8 p = 0; p < 4; ++p)
      for (ScreenTab tab : {ScreenTab::Library, ScreenTab::Settings}) {
        const Shot s{tab, p, ja};
        script.add([s](ClientApp& app, FrameIo&) {
          app.screen_tab = s.tab;
          app.japanese = s.japanese;
          set_palette(app, s.palette);
          return 2;
        });
        script.add([&, s](ClientApp&, FrameIo&) {
          if (!save_frame(out, shot_name(s))) ++failures;
          if (!emblem_inside_its_box(frame_pixels(), shot_name(s))) ++failures;
          return 0;
        });
      }

  // 3. The SETTINGS tab's outline on screen, idle, hovered and pressed, in
  // each palette: the style's hovered outline is the accent, the pressed one
  // the palette's active outline (PURE RED differs from TACTICAL only there).
  const ImVec2 away(640, 600);
  for (u8 p = 0; p < 4; ++p) {
    script.add([p, away](ClientApp& app, FrameIo&) {
      app.screen_tab = ScreenTab::Library;
      app.japanese = false;
      set_palette(app, p);
      warp_pointer(away);
      return 2;
    });
    script.add([&, p](ClientApp&, FrameIo&) {
      std::optional<ProbedWidget> tab = probed_widget(" SETTINGS ");
      if (!tab) {
        ++failures;
        return 0;
      }
      if (!expect_colour("idle", p, top_outline(frame_pixels(), *tab), chrome_palette(p).dim)) ++failures;
      warp_pointer(centre(*tab));
      return 2;
    });
    script.add([&, p](ClientApp&, FrameIo&) {
      std::optional<ProbedWidget> tab = probed_widget(" SETTINGS ");
      if (!tab) {
        ++failures;
        return 0;
      }
      if (!expect_colour("hovered", p, top_outline(frame_pixels(), *tab), kStylePalettes[p].accent)) ++failures;
      push_mouse_button(true, centre(*tab));
      return 0;
    });
    // The press is seen in the next frame.
    script.add([&, p](ClientApp&, FrameIo&) {
      std::optional<ProbedWidget> tab = probed_widget(" SETTINGS ");
      if (!tab) {
        ++failures;
        return 0;
      }
      const RgbaImage img = frame_pixels();
      if (!expect_colour("pressed", p, top_outline(img, *tab), kStylePalettes[p].active_outline)) ++failures;
      write_png(out / ("pressed_" + std::to_string(p) + ".png"), img);
      push_mouse_button(false, centre(*tab));
      return 2;
    });
  }
  script.add([away](ClientApp& app, FrameIo&) {
    warp_pointer(away);
    app.screen_tab = ScreenTab::Library;
    return 2;
  });

  // 4. Glyph heights on screen: the Japanese tab labels' kana and kanji have
  // the height of the English labels' capitals (same 11-point button).
  int latin_cap = 0;
  script.add([&](ClientApp& app, FrameIo&) {
    app.japanese = false;
    set_palette(app, 0);
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    std::optional<ProbedWidget> tab = probed_widget(kUiStringsEn[UiText::TabLibrary]);
    if (!tab) {
      ++failures;
      return 0;
    }
    latin_cap = ink_heights(frame_pixels(), *tab, true).front();
    return 0;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    app.japanese = true;
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    std::optional<ProbedWidget> library = probed_widget(kUiStringsJa[UiText::TabLibrary]);
    std::optional<ProbedWidget> settings = probed_widget(kUiStringsJa[UiText::TabSettings]);
    if (!library || !settings) {
      ++failures;
      return 0;
    }
    const RgbaImage img = frame_pixels();
    std::vector<int> heights = ink_heights(img, *library, false);
    const std::vector<int> more = ink_heights(img, *settings, false);
    heights.insert(heights.end(), more.begin(), more.end());
    std::sort(heights.begin(), heights.end());
    const int median = heights.empty() ? 0 : heights[heights.size() / 2];
    const bool ok = heights.size() >= 5 && std::abs(median - latin_cap) <= 1;
    std::printf("glyph ink heights: Latin capitals %d px, Japanese median %d px over %zu glyphs%s\n", latin_cap,
                median, heights.size(), ok ? "" : "  MISMATCH");
    if (!ok) ++failures;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 600;
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::window_shots_driver
