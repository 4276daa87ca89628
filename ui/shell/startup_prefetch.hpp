#pragma once
// Start-up work that needs neither the window nor the GL context: the font
// atlas (the files read, the key, the cache decoded, or the atlas baked and
// the cache written, then made ready to install) and the emblem images. The
// talvo executable begins it on a worker thread before it opens the window,
// so it runs while the main thread waits on the X server and the GL driver;
// the client's construction takes what it can use and makes the rest itself.
//
// [SECTION] Font inputs
// [SECTION] Emblems
// [SECTION] Prefetch
#include <filesystem>
#include <optional>
#include <vector>

#include "base/blake3.hpp"
#include "base/error.hpp"
#include "ui/shell/font_atlas_cache.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

// [SECTION] Font inputs

// Everything the atlas is made from, read without touching ImGui (so off
// the UI thread too): the faces that parse, the usable CJK fallback, the
// cache key and, when the cache file holds the atlas for that key, its
// snapshot (`report.source` Cache), or once bake_font_inputs has run, the
// atlas it baked (`report.source` Baked). `cjk` points into the fallback
// given to read_font_inputs, which must outlive the inputs.
struct FontInputs {
  std::optional<std::vector<u8>> latin, mono;
  std::optional<std::span<const u8>> cjk;
  Blake3Hash key{};
  // The font files' identity (all zeros when a face is not tied to a file),
  // and whether the key was had by hashing the font bytes.
  Blake3Hash font_identity{};
  bool hashed_font_bytes = false;
  std::optional<std::filesystem::path> cache_file;
  bool may_write_cache = false;
  std::optional<AtlasSnapshot> atlas;
  FontBuildReport report;  // of the cache file as read, and as written
};

FontInputs read_font_inputs(const std::optional<CjkFallback>& cjk, const FileReader& read,
                            const std::optional<std::filesystem::path>& cache_file);

// Bakes the atlas when the inputs hold none and replaces the cache file with
// it (a failed write goes to `report.cache_problem`), as build_fonts_from
// would: the same pixels and glyphs, the same file. Needs no ImGui context
// (the bake has an atlas of its own), so the prefetch worker runs it.
void bake_font_inputs(FontInputs& inputs);

// build_fonts from inputs read beforehand: restores the atlas they hold (by
// installing `prepared`, when it was made from that atlas off the UI thread),
// or bakes it and writes the cache.
UiFonts build_fonts_from(ImFontAtlas& atlas, const FontInputs& inputs, FontBuildReport* report = nullptr,
                         std::optional<PreparedAtlas> prepared = std::nullopt);

// [SECTION] Emblems

inline constexpr u32 kHeroEmblemEdge = 128;
inline constexpr u32 kRailEmblemEdge = 56;

// The morrowgale emblem at the library's two sizes.
struct EmblemImages {
  RgbaImage hero, rail;
};
Result<EmblemImages> make_emblem_images();

// [SECTION] Prefetch

struct StartupPrefetch {
  std::filesystem::path data_dir;  // the one the process's environment names
  std::optional<CjkFallback> cjk;  // as mapped from disk
  FontInputs fonts;
  std::optional<PreparedAtlas> atlas;  // of fonts.atlas
  Result<EmblemImages> emblems;
};

// Starts the prefetch for the process's own data folder and the fonts on
// disk; a second call while one is pending does nothing.
void begin_startup_prefetch();

// The prefetch begun, once it is done; none when none was begun or it was
// taken already.
std::optional<StartupPrefetch> take_startup_prefetch();

}  // namespace talvo
