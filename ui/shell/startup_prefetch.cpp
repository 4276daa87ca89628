/*
 * Moves slow start-up work to worker threads and hands the results over through two process-wide
 * slots, each behind its own mutex. The prefetch loads the GL libraries, then gathers fonts and
 * emblems; taking its result waits for the worker and empties the slot. When its atlas covers only
 * the first frame, the rest is an AtlasCompletion, which is kept, begun and at last installed by
 * complete_fonts. Until then draws_missing_glyph tells whether a drawn frame needed a glyph the
 * partial atlas lacks. Long waits happen outside the locks, so a caller that only asks about a
 * slot is not held up.
 */
#include "ui/shell/startup_prefetch.hpp"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <utility>

#include "client/launcher/startup.hpp"
#include "client/platform/data_dir.hpp"
#include "ui/assets/embedded_assets.hpp"

namespace talvo {

// [SECTION] Completion

AtlasCompletion::AtlasCompletion(std::optional<CjkFallback> cjk, FontInputs inputs)
    : state_(std::make_unique<State>(State{std::move(cjk), std::move(inputs)})) {}

// The bake works on `state_` through a raw pointer, so the state must outlive it. After take() the
// future is empty and there is nothing to wait for.
AtlasCompletion::~AtlasCompletion() {
  if (done_.valid()) done_.wait();
}

void AtlasCompletion::start() {
  if (done_.valid()) return;
  done_ = std::async(std::launch::async, [state = state_.get()] {
    bake_font_inputs(state->inputs);
    // The atlas is set here on either path: bake_font_inputs returns early only when it already
    // holds a complete one.
    return PreparedAtlas(*state->inputs.atlas);
  });
}

bool AtlasCompletion::ready() const {
  return done_.valid() && done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

PreparedAtlas AtlasCompletion::take() {
  start();
  return done_.get();
}

namespace {
std::mutex g_completion_mutex;
std::unique_ptr<AtlasCompletion> g_completion;
}  // namespace

void keep_atlas_completion(std::unique_ptr<AtlasCompletion> completion) {
  // Declared before the lock, so it is destroyed after the mutex is released: its destructor may
  // wait for a whole bake.
  std::unique_ptr<AtlasCompletion> old;
  const std::lock_guard lock(g_completion_mutex);
  old = std::exchange(g_completion, std::move(completion));
}

bool atlas_completion_pending() {
  const std::lock_guard lock(g_completion_mutex);
  return g_completion != nullptr;
}

void begin_atlas_completion() {
  const std::lock_guard lock(g_completion_mutex);
  if (g_completion) g_completion->start();
}

bool complete_fonts(UiFonts& fonts, ImFontAtlas& atlas, bool wait) {
  std::unique_ptr<AtlasCompletion> done;
  {
    const std::lock_guard lock(g_completion_mutex);
    if (!g_completion || (!wait && !g_completion->ready())) return false;
    // Empties the slot, so the completion no longer counts as pending and a second call returns
    // false. With `wait`, one not yet begun is taken too, and take() starts it.
    done = std::move(g_completion);
  }
  PreparedAtlas whole = done->take();
  whole.install(atlas);
  fonts = fonts_of_atlas(atlas);
  return true;
}

bool draws_missing_glyph(const UiFonts& fonts, const ImDrawData& draw_data) {
  if (!atlas_completion_pending()) return false;
  // Each glyph is a quad whose corners carry its texture coordinates as
  // baked: a glyph clipped at some edges keeps the opposite corner's. Where
  // the fallback has no U+FFFD the stand-in is '?', and every '?' drawn
  // waits for the whole atlas: slower, never wrong.
  std::vector<std::array<ImVec2, 4>> missing;
  for (const auto* family : {&fonts.proportional, &fonts.monospace})
    for (const ImFont* font : *family)
      if (font != nullptr && font->FallbackGlyph != nullptr) {
        const ImFontGlyph& g = *font->FallbackGlyph;
        missing.push_back({ImVec2(g.U0, g.V0), ImVec2(g.U1, g.V0), ImVec2(g.U1, g.V1), ImVec2(g.U0, g.V1)});
      }
  for (int l = 0; l < draw_data.CmdListsCount; ++l)
    for (const ImDrawVert& v : draw_data.CmdLists[l]->VtxBuffer)
      for (const std::array<ImVec2, 4>& corners : missing)
        for (const ImVec2& c : corners)
          if (v.uv.x == c.x && v.uv.y == c.y) return true;
  return false;
}

void drop_atlas_completion() { keep_atlas_completion(nullptr); }

// [SECTION] Emblems

Result<EmblemImages> make_emblem_images() {
  return EmblemImages{TRY(baked_image("morrowgale_icon_128.rgba", kHeroEmblemEdge)),
                      TRY(baked_image("morrowgale_icon_56.rgba", kRailEmblemEdge))};
}

// [SECTION] GL driver

std::vector<std::string> preload_gl_driver(const EnvLookup& env) {
  std::vector<std::string> loaded;
  // True when the variable names something other than `ours`: SDL_VIDEODRIVER set to "wayland"
  // counts, while "x11", empty or unset does not. An empty `ours` makes every non-empty value
  // count.
  const auto chosen = [&](const char* name, std::string_view ours) {
    const std::optional<std::string> v = env(name);
    return v && !v->empty() && *v != ours;
  };
  if (chosen("SDL_VIDEODRIVER", "x11") || chosen("SDL_OPENGL_LIBRARY", "") ||
      chosen("__GLX_VENDOR_LIBRARY_NAME", "mesa") || chosen("LIBGL_DRIVERS_PATH", ""))
    return loaded;
  // Never closed: the window's set-up takes the same handles.
  const auto load = [&](const std::string& path) -> void* {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle != nullptr) loaded.push_back(path);
    return handle;
  };
  if (load("libGL.so.1") == nullptr) return loaded;
  void* vendor = load("libGLX_mesa.so.0");
  link_map* map = nullptr;
  // The library was opened by bare name; the link map gives the path the loader found. One in
  // /usr/lib leads to /usr/lib/dri/swrast_dri.so.
  if (vendor == nullptr || ::dlinfo(vendor, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return loaded;
  // Mesa looks for its drivers in "dri" beside its own library; the software
  // one shares its file with the rest.
  const std::filesystem::path dir = std::filesystem::path(map->l_name).parent_path();
  // With no folder, the path would be relative to the working directory, so nothing is tried.
  if (!dir.empty()) load((dir / "dri" / "swrast_dri.so").string());
  return loaded;
}

// [SECTION] Prefetch

namespace {

std::mutex g_mutex;
std::future<StartupPrefetch> g_pending;

StartupPrefetch prefetch() {
  preload_gl_driver(process_env());
  // This thread's heap holds the cache file and the decoded atlas.
  prefer_huge_pages_ahead(kStartHeapAhead);
  StartupPrefetch p{.data_dir = resolve_data_dir(process_env()),
                    .cjk = find_cjk_fallback_mapped(kCjkFontCandidates),
                    .fonts = {},
                    .atlas = std::nullopt,
                    .emblems = make_emblem_images()};
  // Filled after the braces because it needs `cjk` and `data_dir` in place; the inputs point into
  // that fallback's bytes.
  p.fonts = read_font_inputs(p.cjk, disk_file_reader(), font_atlas_cache_path(p.data_dir));
  bake_first_frame_fonts(p.fonts, choose_language(process_env()));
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
    // Moving leaves the shared future invalid, so a second call returns none and a later begin may
    // start afresh.
    pending = std::move(g_pending);
  }
  if (!pending.valid()) return std::nullopt;
  return pending.get();
}

}  // namespace talvo
