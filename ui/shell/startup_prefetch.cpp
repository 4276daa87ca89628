#include "ui/shell/startup_prefetch.hpp"

#include <future>
#include <mutex>

#include "client/launcher/startup.hpp"
#include "client/platform/data_dir.hpp"
#include "ui/assets/embedded_assets.hpp"

namespace talvo {

// [SECTION] Emblems

Result<EmblemImages> make_emblem_images() {
  std::optional<std::span<const unsigned char>> png = find_embedded_asset("morrowgale_icon.png");
  if (!png) return make_error("morrowgale_icon.png: not embedded");
  Result<RgbaImage> emblem = decode_image(*png);
  if (!emblem) return std::unexpected(std::move(emblem).error());
  return EmblemImages{resize_lanczos3(*emblem, kHeroEmblemEdge, kHeroEmblemEdge),
                      resize_lanczos3(*emblem, kRailEmblemEdge, kRailEmblemEdge)};
}

// [SECTION] Prefetch

namespace {

std::mutex g_mutex;
std::future<StartupPrefetch> g_pending;

StartupPrefetch prefetch() {
  // The emblems beside the fonts: a PNG decode and two resizes, not to be
  // added to a cold start's bake.
  std::future<Result<EmblemImages>> emblems = std::async(std::launch::async, make_emblem_images);
  StartupPrefetch p{.data_dir = resolve_data_dir(process_env()),
                    .cjk = find_cjk_fallback_mapped(kCjkFontCandidates),
                    .fonts = {},
                    .atlas = std::nullopt,
                    .emblems = make_error("not made")};
  p.fonts = read_font_inputs(p.cjk, disk_file_reader(), font_atlas_cache_path(p.data_dir));
  bake_font_inputs(p.fonts);
  if (p.fonts.atlas) p.atlas.emplace(*p.fonts.atlas);
  p.emblems = emblems.get();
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
