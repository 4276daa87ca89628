#include "ui/shell/startup_prefetch.hpp"

#include <algorithm>
#include <future>
#include <mutex>

#include "client/launcher/startup.hpp"
#include "client/platform/data_dir.hpp"
#include "ui/assets/embedded_assets.hpp"

namespace talvo {

// [SECTION] Emblems

Result<EmblemImages> make_emblem_images() {
  return EmblemImages{TRY(baked_image("morrowgale_icon_128.rgba", kHeroEmblemEdge)),
                      TRY(baked_image("morrowgale_icon_56.rgba", kRailEmblemEdge))};
}

namespace {

// Copies `image` to the sheet at (x, y), then repeats its edge texels
// `border` texels outwards (corners included); its place in texture
// coordinates.
SheetPlace place_on_sheet(RgbaImage& sheet, const RgbaImage& image, u32 x, u32 y, u32 border) {
  const i64 w = image.width, h = image.height;
  if (w == 0 || h == 0) return {};
  for (i64 dy = -static_cast<i64>(border); dy < h + border; ++dy)
    for (i64 dx = -static_cast<i64>(border); dx < w + border; ++dx) {
      const std::size_t from = static_cast<std::size_t>(std::clamp<i64>(dy, 0, h - 1) * w + std::clamp<i64>(dx, 0, w - 1)) * 4;
      const std::size_t to = (static_cast<std::size_t>(y + dy) * sheet.width + static_cast<std::size_t>(x + dx)) * 4;
      std::copy_n(image.pixels.data() + from, 4, sheet.pixels.data() + to);
    }
  const f32 sw = static_cast<f32>(sheet.width), sh = static_cast<f32>(sheet.height);
  return {static_cast<f32>(x) / sw, static_cast<f32>(y) / sh, static_cast<f32>(x + image.width) / sw,
          static_cast<f32>(y + image.height) / sh};
}

}  // namespace

EmblemSheet make_emblem_sheet(const EmblemImages& emblems) {
  constexpr u32 b = kEmblemSheetBorder;
  EmblemSheet sheet;
  sheet.image.width = std::max(emblems.hero.width, emblems.rail.width) + 2 * b;
  sheet.image.height = emblems.hero.height + emblems.rail.height + 4 * b;
  sheet.image.pixels.assign(static_cast<std::size_t>(sheet.image.width) * sheet.image.height * 4, 0);
  sheet.hero = place_on_sheet(sheet.image, emblems.hero, b, b, b);
  sheet.rail = place_on_sheet(sheet.image, emblems.rail, b, emblems.hero.height + 3 * b, b);
  return sheet;
}

// [SECTION] Prefetch

namespace {

std::mutex g_mutex;
std::future<StartupPrefetch> g_pending;

StartupPrefetch prefetch() {
  StartupPrefetch p{.data_dir = resolve_data_dir(process_env()),
                    .cjk = find_cjk_fallback_mapped(kCjkFontCandidates),
                    .fonts = {},
                    .atlas = std::nullopt,
                    .emblems = make_emblem_images()};
  p.fonts = read_font_inputs(p.cjk, disk_file_reader(), font_atlas_cache_path(p.data_dir));
  bake_font_inputs(p.fonts);
  if (p.fonts.atlas) p.atlas.emplace(*p.fonts.atlas);
  return p;
}

}  // namespace

void begin_startup_prefetch() {
  const std::lock_guard lock(g_mutex);
  if (g_pending.valid()) return;
  g_pending = std::async(std::launch::async, prefetch);
}

std::optional<StartupPrefetch> take_startup_prefetch() {
  std::future<StartupPrefetch> pending;
  {
    const std::lock_guard lock(g_mutex);
    pending = std::move(g_pending);
  }
  if (!pending.valid()) return std::nullopt;
  return pending.get();
}

}  // namespace talvo
