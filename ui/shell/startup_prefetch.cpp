#include "ui/shell/startup_prefetch.hpp"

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

// [SECTION] Prefetch

namespace {

std::mutex g_mutex;
std::future<StartupPrefetch> g_pending;

StartupPrefetch prefetch() {
  // This thread's heap holds the cache file and the decoded atlas.
  prefer_huge_pages_ahead(kStartHeapAhead);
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
