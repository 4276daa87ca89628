// Runs the client's real window under Xvfb on the LIBRARY screen in every
// launcher phase, in the four palettes and both languages, and the patch
// console with coloured lines. Checks on screen: the segment bar's first and
// last segments filled or black as the phase's progress says, the action
// button's outline in its colour (the dim outline when disabled), the status
// chip's text in its colour, and each console line in its status colour.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/launcher/startup.hpp"
#include "ui/launcher/deck_model.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/style.hpp"

#include "screenshot.hpp"
#include "output_folder.hpp"

namespace talvo::shots::library_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

LauncherPhase phase_of(std::size_t i) {
  switch (i) {
    case 0: return PhaseIdle{};
    case 1: return PhaseCheckingClient{};
    case 2: return PhaseUpdatingClient{"v0.2.26"};
    case 3: return PhaseScanning{};
    case 4: return PhaseChannelStandby{};
    case 5: return PhaseUpdateAvailable{3, 3 * 1048576};
    case 6: return PhaseHealing{14, 28, 7 * 1048576, 14 * 1048576, 3.5};
    case 7: return PhaseReady{};
    case 8: return PhaseGameRunning{};
    default: return PhaseFailed{"MANIFEST_FETCH_ERR: relay refused"};
  }
}

void set_palette(ClientApp& app, u8 palette) {
  app.palette = palette;
  apply_style(palette, ImGui::GetStyle());
}

// Some lit pixel of the rectangle is `colour` at some coverage: thin glyph
// strokes (kana at 9.5 points) never reach the full colour, but keep its
// proportions over black.
bool has_colour(const RgbaImage& img, const ProbedWidget& w, Rgba colour) {
  const int top = std::max({colour.r, colour.g, colour.b});
  for (int y = static_cast<int>(w.min.y); y < static_cast<int>(w.max.y); ++y)
    for (int x = static_cast<int>(w.min.x); x < static_cast<int>(w.max.x); ++x) {
      const Rgba p = pixel(img, x, y);
      const int lit = std::max({p.r, p.g, p.b});
      if (lit * 2 < top) continue;
      const auto scaled = [&](u8 v) { return static_cast<u8>(std::min(255, v * lit / top)); };
      if (colour_distance(p, Rgba{scaled(colour.r), scaled(colour.g), scaled(colour.b), 255}) <= 30) return true;
    }
  return false;
}

bool check(bool ok, const std::string& where, const std::string& what) {
  if (!ok) std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return ok;
}

// The deck's content checks for one shot; the number of failures.
int check_deck(const ClientApp& app, const std::string& where) {
  int failures = 0;
  const RgbaImage img = frame_pixels();
  const UiStrings& s = ui_strings(app.japanese);
  const DeckColors c = deck_colors(app.palette);
  const DeckStatus status = deck_status(app.launcher_phase, app.account.signed_in, app.install_scan, app.japanese, s, c);

  // Segments: sample the first and the last above the status text.
  std::optional<ProbedWidget> bar = probed_widget("quorvalen_deck_segment_bar");
  if (!check(bar.has_value(), where, "no segment bar")) return 1;
  const std::vector<SegmentSpan> spans = segment_spans(bar->min.x + 3.0f, bar->max.x - 3.0f);
  const int n = filled_segments(status.progress);
  for (std::size_t i : {std::size_t{0}, spans.size() - 1}) {
    const int x = static_cast<int>((spans[i].x0 + spans[i].x1) * 0.5f);
    const Rgba seen = pixel(img, x, static_cast<int>(bar->min.y) + 6);
    const Rgba want = static_cast<int>(i) < n ? segment_fill(status.colour) : kBlack;
    if (!check(colour_distance(seen, want) <= 12, where,
               "segment " + std::to_string(i) + " is " + colour_text(seen) + ", expected " + colour_text(want)))
      ++failures;
  }
  // Bar outline in dim.
  if (!check(colour_distance(pixel(img, static_cast<int>(bar->min.x) + 40, static_cast<int>(bar->min.y)), c.dim) <= 24,
             where, "bar outline not dim"))
    ++failures;

  // The button's outline.
  const DeckButton button = deck_action(app.launcher_phase, app.account.signed_in, app.client_check_done,
                                        app.japanese, s, c);
  std::optional<ProbedWidget> b = probed_widget(button.label);
  if (!check(b.has_value(), where, "no button " + button.label)) return failures + 1;
  const Rgba outline = pixel(img, static_cast<int>(centre(*b).x), static_cast<int>(b->min.y));
  const Rgba want = button.enabled ? button.colour : c.dim;
  if (!check(colour_distance(outline, want) <= 30, where,
             "button outline " + colour_text(outline) + ", expected " + colour_text(want)))
    ++failures;

  // The chip's text.
  const DeckChip chip = game_status_chip(app.launcher_phase, app.account.signed_in, app.japanese, s, c);
  std::optional<ProbedWidget> chip_w = probed_widget("quorvalen_game_status_chip");
  if (!check(chip_w && has_colour(img, *chip_w, chip.colour), where, "chip text not in " + colour_text(chip.colour)))
    ++failures;
  return failures;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "library_shots", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  FrameScript script;
  InstallScan scan;
  scan.total_files = 4;
  scan.intact_files = 3;

  // 1. Every phase, palette and language, signed in; one signed-out shot.
  for (bool ja : {false, true})
    for (u8 p = 0; p < 4; ++p)
      for (std::size_t phase = 0; phase < 10; ++phase) {
        const std::string name = "library_" + std::to_string(phase) + "_" + std::to_string(p) + (ja ? "_ja" : "_en");
        script.add([=](ClientApp& app, FrameIo&) {
          app.screen_tab = ScreenTab::Library;
          app.japanese = ja;
          set_palette(app, p);
          app.account.signed_in = true;
          app.launcher_phase = phase_of(phase);
          // Phases 5 and 7 come from a scan; the fault shows as an error then.
          if (phase >= 5 && phase != 6 && phase != 8) app.install_scan = scan;
          else app.install_scan.reset();
          app.patcher_log_open = false;
          return 2;
        });
        script.add([&, name](ClientApp& app, FrameIo&) {
          if (!save_frame(out, name + ".png")) ++failures;
          failures += check_deck(app, name);
          return 0;
        });
      }
  script.add([](ClientApp& app, FrameIo&) {
    app.account.signed_in = false;
    app.launcher_phase = PhaseReady{};
    app.japanese = false;
    set_palette(app, 0);
    return 2;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    if (!save_frame(out, "library_signed_out.png")) ++failures;
    failures += check_deck(app, "library_signed_out");
    return 0;
  });

  // 2. The patch console with a line of each colour, in every palette.
  const std::vector<std::string> lines{"SELF_UPDATE // UP TO DATE (v0.2.25)", "PATCH_FAULT: chunk 3 mismatched",
                                       "BLAKE3_SCAN // 3/4 INTACT // 1 DELTA CHUNKS (5 BYTES)",
                                       "SIG_OK // BUILD: build-1 (linux-x64) // PHYS_HASH: phys-0"};
  for (u8 p = 0; p < 4; ++p) {
    script.add([=](ClientApp& app, FrameIo&) {
      app.account.signed_in = true;
      app.launcher_phase = PhaseReady{};
      app.install_scan = scan;
      set_palette(app, p);
      app.patcher_log_open = true;
      app.status_log.lines.clear();
      for (const std::string& l : lines) post_status_line(app, l);
      return 2;
    });
    script.add([&, p](ClientApp& app, FrameIo&) {
      const std::string name = "patcher_log_" + std::to_string(p);
      if (!save_frame(out, name + ".png")) ++failures;
      const RgbaImage img = frame_pixels();
      const DeckColors c = deck_colors(app.palette);
      for (const std::string& l : lines) {
        std::optional<ProbedWidget> w = probed_widget(l);
        const Rgba want = status_line_colour(l, c);
        if (!check(w && has_colour(img, *w, want), name, "line '" + l + "' not in " + colour_text(want))) ++failures;
      }
      return 0;
    });
  }

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 800;
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::library_shots_driver
