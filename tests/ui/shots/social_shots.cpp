// The pals drawer and the Engraved Ledger in the real window under Xvfb, in
// the offline sandbox's VIEWPORT tab, in the four palettes. Fails when the
// drawer or the ledger is missing or its colours are not where they belong
// (text counts its glyphs' pixels faded by their edge smoothing, see tinted):
// the tab's outline, a pal row's alias and status mark, a request's colour
// and its accept box, the ledger's title, the first row's rank and alias,
// the second row's podium rank.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "output_folder.hpp"
#include "screenshot.hpp"
#include "ui/windows/pals_drawer.hpp"

namespace talvo::shots::social_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

PalEntryWire pal(std::string alias, bool online, i32 level, bool afk = false) {
  PalEntryWire p;
  p.alias = std::move(alias);
  p.online = online;
  p.level = level;
  p.is_afk = afk;
  if (online) p.sector_id = SectorId::Term01;
  return p;
}

HmgLedgerRow ledger_row(std::string name, i32 rank, std::string score, std::string defeated) {
  HmgLedgerRow r;
  r.name = std::move(name);
  r.rank = rank;
  r.score_text = std::move(score);
  r.detail_text = std::move(defeated);
  r.level = 20 - rank;
  r.kills = 300 / rank;
  r.board_kind = 1;
  return r;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      fresh_output_folder(argc, argv, "social_shots", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;

  FrameScript script;
  for (u8 palette = 0; palette < kPaletteCount; ++palette) {
    script.add([palette](ClientApp& app, FrameIo&) {
      app.account.offline_chosen = true;
      app.screen_tab = ScreenTab::Viewport;
      app.palette = palette;
      replace_pal_state(app.pals, {pal("vex_runner", true, 14, true), pal("Kaz", true, 7), pal("ibis", false, 3)},
                        {"wren_09"}, {"moth"});
      app.pals.selected = 4;
      app.pals.drawer_open = true;
      app.ledger.rows = {ledger_row("Kaz", 1, "48,210", "SANDWORM APEX LOOM PHASE 3"),
                         ledger_row("night_owl", 2, "31,007", "VENOM"),
                         ledger_row("GHOST-1a2b3c", 3, "12,900", "\u2014"),
                         ledger_row("dune_scout", 4, "9,400", "SENTINEL")};
      app.world_actions.ledger.open = true;
      app.world_actions.ledger.board = 1;
      warp_pointer(ImVec2(700, 690));  // over nothing the checks look at
      return 2;
    });
    // Until the drawer has slid fully open.
    script.add([](ClientApp& app, FrameIo&) { return app.pals.slide >= 1.0f ? 3 : -1; });
    script.add([&, palette](ClientApp& app, FrameIo&) {
      const std::string name = fmt::format("social_{}.png", palette);
      check(save_frame(out, name), name + " saved");
      const RgbaImage img = frame_pixels();
      const WindowColours& wc = window_colours(palette);
      const Rgba request = pal_request_colour(palette);
      const auto widget = [&](std::string_view id) {
        std::optional<ProbedWidget> w = probed_widget(id);
        check(w.has_value(), fmt::format("palette {}: {} drawn", palette, id));
        return w;
      };
      const auto tag = [&](std::string_view what) { return fmt::format("palette {}: {}", palette, what); };
      // The drawer: open, so the tab is outlined in the accent colour.
      if (auto tab = widget("quorvalen_pal_tab"))
        check(outline_hits(img, *tab, wc.primary) > 150, tag("the open drawer's tab is outlined in the accent colour"));
      if (auto row = widget("quorvalen_pal_row/0")) {
        check(count_in(img, *row, wc.detail) > 8, tag("an online pal's alias in the detail colour"));
        check(count_in(img, *row, wc.highlight) > 8, tag("an online pal's mark and level text in highlight"));
      }
      if (auto row = widget("quorvalen_pal_row/2"))
        check(count_in(img, *row, wc.dim) > 8, tag("an offline pal in dim"));
      if (auto row = widget("quorvalen_pal_row/3"))
        check(count_in(img, *row, request) > 8, tag("an incoming request in the request colour"));
      if (auto acc = widget("pal_acc_btn/3"))
        check(outline_hits(img, *acc, wc.highlight) > 40, tag("the accept box outlined in highlight"));
      // The ledger: title in the accent colour, rank 1 in the score colour
      // with its alias in the accent colour, rank 2 in the podium colour.
      if (auto title = widget("quorvalen_hmg_title"))
        check(count_in(img, *title, wc.primary) > 20, tag("the ledger's title in the accent colour"));
      if (auto first = widget("quorvalen_hmg_row/0")) {
        ProbedWidget rank = *first, alias = *first;
        rank.max.x = rank.min.x + 50;
        alias.min.x += 58;
        alias.max.x = first->min.x + 220;
        check(count_in(img, rank, wc.highlight) > 8, tag("rank 1 in the score colour"));
        check(count_in(img, alias, wc.primary) > 8, tag("rank 1's alias in the accent colour"));
        check(outline_hits(img, *first, wc.frame) > 300, tag("a row outlined in the dark accent"));
      }
      if (auto second = widget("quorvalen_hmg_row/1")) {
        ProbedWidget rank = *second;
        rank.max.x = rank.min.x + 50;
        check(count_in(img, rank, kBookWarm[palette]) > 8, tag("rank 2 in the podium colour"));
      }
      check(!probed_widget("quorvalen_hmg_row/4").has_value(), tag("only the board's rows"));
      app.pals.drawer_open = false;
      return 1;
    });
  }
  script.add([](ClientApp&, FrameIo& io) {
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 2000;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::social_shots_driver
