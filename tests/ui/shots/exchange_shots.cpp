// The merchant, corpse loot and trade windows in the real window under
// Xvfb, in the offline sandbox's VIEWPORT tab, in the four palettes. Fails
// when a window is missing or its colours are not where they belong: the
// merchant's title and current tab in the primary colour with an enabled
// BUY SELECTED outlined in it, a filled loot slot outlined in highlight and
// an empty one in the frame colour, the artisan's GIVE in green and an
// offered slot outlined in highlight.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/macro_windows.hpp"

namespace talvo::shots::exchange_shots_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

constexpr u64 kCorpseId = 901;

void set_up(ClientApp& app, u8 palette) {
  app.account.offline_chosen = true;
  app.screen_tab = ScreenTab::Viewport;
  app.palette = palette;
  // By Kraa'Vek, so the merchant stays open.
  app.world->avatar_x = KRAA_VEK_PLACE.x;
  app.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
  app.sheet->coins = 100;
  app.sheet->general = {};
  app.sheet->bags = {};
  app.sheet->general[1] = item_from_key("snake_scales", 4);
  app.sheet->cursor = item_from_key("snake_egg", 1);
  app.sheet->merchant_open = true;
  app.world_actions.merchant.trader = Trader::KraaVek;
  app.world_actions.merchant.tab = MERCHANT_TAB_BUY;
  app.world_actions.merchant.buy_selected = 0;
  app.world_actions.merchant.status = std::string(KRAA_VEK_PLACE.greeting);
  app.world_actions.merchant.placement.pending = ScreenPoint{12, 60};

  std::erase_if(app.world->corpses, [](const WorldCorpse& c) { return c.corpse_id == kCorpseId; });
  WorldCorpse c;
  c.corpse_id = kCorpseId;
  c.name = "desert_snake";
  c.items = {"snake_scales", "micro_dart", std::nullopt, "cracked_staff"};
  c.sandbox_made = true;
  c.has_loot = true;
  c.decay_secs = 600.0f;
  c.x = app.world->avatar_x;
  c.z = app.world->avatar_z;
  app.world->corpses.push_back(c);
  CorpseLootSession& loot = app.world_actions.loot;
  loot.open = true;
  loot.local_sandbox = true;
  loot.corpse_id = kCorpseId;
  loot.title = c.name;
  loot.slots = build_loot_slots(c.items, c.slot_contents);
  loot.placement.pending = ScreenPoint{470, 80};

  start_artisan_trade(app, true);
  app.trade.move_to_pos = ScreenPoint{880, 80};
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      fresh_output_folder(argc, argv, "exchange_shots", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  FrameScript script;
  for (u8 palette = 0; palette < kPaletteCount; ++palette) {
    script.add([palette](ClientApp& app, FrameIo&) {
      set_up(app, palette);
      warp_pointer(ImVec2(1275, 715));  // over nothing the checks look at
      return 3;
    });
    script.add([&, palette](ClientApp& app, FrameIo&) {
      const std::string name = fmt::format("exchange_{}.png", palette);
      check(save_frame(out, name), name + " saved");
      const RgbaImage img = frame_pixels();
      const WindowColours& wc = window_colours(palette);
      const auto tag = [&](std::string_view what) { return fmt::format("palette {}: {}", palette, what); };
      const auto widget = [&](std::string_view id) {
        std::optional<ProbedWidget> w = probed_widget(id);
        check(w.has_value(), tag(fmt::format("{} drawn", id)));
        return w;
      };
      check(app.sheet->merchant_open && app.world_actions.loot.open && app.trade.open, tag("all three windows open"));
      if (auto title = widget("quorvalen_merchant_title"))
        check(count_colour(img, *title, wc.primary) > 30, tag("the trader's title in the primary colour"));
      if (auto tab = widget("quorvalen_merchant_tab/0"))
        check(outline_hits(img, *tab, wc.primary) > 150, tag("the current tab outlined in the primary colour"));
      if (auto button = widget("quorvalen_merchant_action"))
        check(outline_hits(img, *button, wc.primary) > 100, tag("BUY SELECTED enabled with 100 in the purse"));
      if (auto slot = widget("quorvalen_corpse_loot_slot/0"))
        check(outline_hits(img, *slot, wc.highlight) > 60, tag("a filled loot slot outlined in highlight"));
      if (auto slot = widget("quorvalen_corpse_loot_slot/2"))
        check(outline_hits(img, *slot, wc.frame) > 60 && outline_hits(img, *slot, wc.highlight) < 10,
              tag("an empty loot slot outlined in the frame colour"));
      if (auto give = widget("quorvalen_trade_accept"))
        check(outline_hits(img, *give, kTradeGreen) > 150 && count_colour(img, *give, kTradeGreen) > 60,
              tag("the artisan's GIVE in green"));
      if (auto offered = widget("quorvalen_trade_my_slot/0"))
        check(outline_hits(img, *offered, wc.highlight) > 60, tag("the offered cursor item outlined in highlight"));
      return 1;
    });
  }
  script.add([](ClientApp&, FrameIo& io) {
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 600;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::exchange_shots_driver
