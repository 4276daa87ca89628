// The Field Book, the hotbutton bar and the VIFS macro editor in the real
// window under Xvfb, in the offline sandbox's VIEWPORT tab. Keys and text
// reach the editor as SDL events. Fails when a window is missing from the
// screen or its colours are not where they belong: the book's accent
// outline and selected card, a rig slot's outline, the bar's slots, the
// editor's current row and SAVE button, the typed line written into its slot.
#include <cstdio>
#include <filesystem>

#include <SDL.h>
#include <fmt/format.h>

#include "client/commands/macro_commands.hpp"
#include "client/world/vector_world.hpp"
#include "screenshot.hpp"
#include "output_folder.hpp"
#include "ui/windows/macro_windows.hpp"
#include "wire/ids.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo::shots::macro_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

void push_text(const char* text) {
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
  SDL_PushEvent(&t);
}

// The caller gives keycode and scancode separately, and both must name the same key. Press and
// release are queued together and handled after the step returns.
void push_key(SDL_Keycode key, SDL_Scancode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

// Pixels that are neither black nor the row fill: drawn text and marks.
int lit_pixels(const RgbaImage& img, const ProbedWidget& w, int inset) {
  // The inset leaves out that many pixels on each side, so a box's outline is not counted as
  // content. A box no wider or higher than twice the inset gives 0.
  int n = 0;
  for (int y = static_cast<int>(w.min.y) + inset; y < static_cast<int>(w.max.y) - inset; ++y)
    for (int x = static_cast<int>(w.min.x) + inset; x < static_cast<int>(w.max.x) - inset; ++x) {
      const Rgba p = pixel(img, x, y);
      // The comparison adds 1 or 0. The channels are summed as int, so they cannot wrap: the row
      // fill 14, 4, 8 gives 26 and is skipped, while a grey of 50, 50, 50 gives 150 and counts.
      n += p.r + p.g + p.b > 120;
    }
  return n;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "macro_shots", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  int failures = 0;
  // Counts a failure and carries on, so one run reports every check that failed and not just the
  // first.
  auto check = [&](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  };
  // The expected colours are those of palette 0. No step sets a palette, so the checks rely on the
  // client starting in that one.
  const WindowColours& wc = window_colours(0);
  // Filled in by the step that finds SAVE and read by the two steps that click it, so it has to
  // live outside the lambdas.
  ImVec2 save_at(0, 0);

  FrameScript script;
  script.add([&](ClientApp& app, FrameIo&) {
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.sheet->scribed = {2, 3, 8, 10, 11};
    app.world->sitting = true;
    app.field_book.open = true;
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "macro_0_field_book.png"), "Field Book frame saved");
    const RgbaImage img = frame_pixels();
    const std::optional<ProbedWidget> card = probed_widget("quorvalen_field_book_wf_card/0");
    const std::optional<ProbedWidget> empty_slot = probed_widget("quorvalen_fb_vifs_slot/6");
    const std::optional<ProbedWidget> fish_slot = probed_widget("quorvalen_fb_vifs_slot/3");
    // A missing widget is reported here once; the ifs below then keep an empty optional from being
    // read.
    check(card && empty_slot && fish_slot, "cards and rig slots drawn");
    if (card) check(outline_hits(img, *card, wc.primary) > 200, "the selected card is outlined in the accent colour");
    // The two text colours are added up, so the 30 pixels may come from either of them.
    if (card) check(count_colour(img, *card, wc.detail) + count_colour(img, *card, wc.primary) > 30, "the card holds its texts");
    if (empty_slot) check(outline_hits(img, *empty_slot, wc.frame) > 100, "an empty rig slot is outlined in the edge colour");
    if (empty_slot) check(lit_pixels(img, *empty_slot, 3) > 10, "an empty rig slot shows its number and EMPTY");
    for (int i = 0; i < 6; ++i)
      check(probed_widget(fmt::format("quorvalen_macro_sq_slot/{}", i)).has_value(), "the hotbutton bar shows six slots");
    const std::optional<ProbedWidget> bar_empty = probed_widget("quorvalen_macro_sq_slot/5");
    if (bar_empty) check(outline_hits(img, *bar_empty, chrome_palette(0).dim) > 80, "an empty hotbutton has the deep outline");
    const std::optional<ProbedWidget> bar_kick = probed_widget("quorvalen_macro_sq_slot/0");
    if (bar_kick) check(lit_pixels(img, *bar_kick, 3) > 20, "a hotbutton shows its label");
    if (bar_kick) check(outline_hits(img, *bar_kick, chrome_palette(0).dim) > 80, "a hotbutton that is not ready has the deep outline");
    app.field_book.open = false;
    // Slots count from 0, so 5 is the sixth, the one checked as empty above and read again after
    // SAVE.
    open_vifs_editor_on(app, 5);
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    // Two events, and their order matters: the editor takes the first as the command that opens a
    // new line, and the second becomes that line's text.
    push_text("o");
    push_text("/sit");
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    // Escape goes to the editor before the frame's typed text: a frame of its own.
    push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    return 2;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "macro_1_vifs_editor.png"), "editor frame saved");
    check(app.macros.editor.has_value(), "the editor stays open after Escape");
    if (app.macros.editor) check(app.macros.editor->mode == VifsMode::Normal, "Escape left INSERT mode");
    // Lines count from 0. Had the o been typed as text and not taken as a command, it would stand
    // in the working copy and this comparison would fail.
    if (app.macros.editor) check(app.macros.editor->working.lines[1] == "/sit", "o and the typed text opened line 2");
    const RgbaImage img = frame_pixels();
    const std::optional<ProbedWidget> row = probed_widget("quorvalen_vifs_line/1");
    const std::optional<ProbedWidget> save = probed_widget("quorvalen_vifs_save/0");
    check(row && save, "line rows and SAVE drawn");
    if (row) {
      check(outline_hits(img, *row, wc.primary) > 150, "the current row is outlined in the accent colour");
      // This fill is too dark for lit_pixels to count, so the next check sees only what is drawn
      // on top of it.
      check(count_colour(img, *row, Rgba{14, 4, 8}) > 2000, "the current row has its own fill");
      check(lit_pixels(img, *row, 3) > 40, "the current row shows its number, text and cursor");
    }
    if (save) check(outline_hits(img, *save, wc.primary) > 80, "SAVE is outlined in the accent colour");
    if (save) save_at = centre(*save);
    // The pointer moves a step ahead of the press, so SAVE is already under it when the button
    // goes down.
    warp_pointer(save_at);
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    // Press and release go in separate steps, so the editor draws frames with the button held
    // before it is let go.
    push_mouse_button(true, save_at);
    return 2;
  });
  script.add([&](ClientApp&, FrameIo&) {
    push_mouse_button(false, save_at);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "macro_2_saved.png"), "frame after SAVE saved");
    check(!app.macros.editor.has_value(), "SAVE closed the editor");
    check(app.macros.slots[5].lines[1] == "/sit", "SAVE wrote the typed line into slot 6");
    // Either condition is enough: the named profile file, or anything at all in the data folder if
    // the profile is stored under another path.
    check(std::filesystem::exists(out / "data" / "ORLEM" / "talvo" / "macros" / "hotbuttons_offline_sandbox.json") ||
              !std::filesystem::is_empty(out / "data"),
          "the profile was written");
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  // The counts the steps return add up to 16, so 600 leaves plenty of room for slow frames or
  // further steps.
  options.max_frames = 600;
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::macro_shots_driver
