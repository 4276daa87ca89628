// Runs the client's real window under Xvfb and keeps a screenshot of the
// LIBRARY and SETTINGS tabs in every palette and both languages. Fails when
// a screenshot is blank or the Japanese texts lack glyphs in the atlas.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stb_image_write.h>

#include "base/unicode.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/shell/client_app.hpp"
#include "client/launcher/startup.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui/shell/window_host.hpp"

#include "screenshot.hpp"

using namespace talvo;

namespace {

struct Shot {
  ScreenTab tab;
  u8 palette;
  bool japanese;
};

constexpr int kFramesPerShot = 4;

std::string shot_name(const Shot& s) {
  return std::string(s.tab == ScreenTab::Library ? "library" : "settings") + "_" + std::to_string(s.palette) + "_" +
         (s.japanese ? "ja" : "en") + ".png";
}

// Share of pixels that are not black, and distinct colours.
// Every code point of the Japanese texts the chrome and settings show has a
// glyph of its own in the first baked font.
int missing_japanese_glyphs(const ClientApp& app) {
  ImFont* font = app.fonts.proportional[0];
  if (font == nullptr) return 1;
  int missing = 0;
  for (std::size_t e : {0, 1, 3, 4, 74, 79, 80, 84, 85, 88, 89, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104}) {
    std::string_view text = kUiStringsJa[e];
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

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_shots <output folder>\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out / "data");
  ::setenv("LOCALAPPDATA", (out / "data").c_str(), 1);

  std::vector<Shot> shots;
  for (bool ja : {false, true})
    for (u8 p = 0; p < 4; ++p)
      for (ScreenTab tab : {ScreenTab::Library, ScreenTab::Settings}) shots.push_back({tab, p, ja});

  int failures = 0;
  bool first = true;
  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = shots.size() * kFramesPerShot + 1;
  options.after_frame = [&](u64 frame, ClientApp& app, FrameIo&) {
    if (first) {
      first = false;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      std::printf("start-up to first frame: %.0f ms\n", ms);
      if (missing_japanese_glyphs(app) != 0) ++failures;
    }
    const std::size_t index = frame / kFramesPerShot;
    if (index >= shots.size()) return;
    const Shot& s = shots[index];
    if (frame % kFramesPerShot == 0) {
      app.screen_tab = s.tab;
      app.japanese = s.japanese;
      if (app.palette != s.palette) {
        app.palette = s.palette;
        apply_style(s.palette, ImGui::GetStyle());
      }
    }
    if (frame % kFramesPerShot != kFramesPerShot - 1) return;
    if (!shots::save_frame(out, shot_name(s))) ++failures;
  };
  return shots::run_client_window(options, failures, out);
}
