#pragma once
// Start-up work that needs neither the window nor the GL context: the font
// atlas (the files read, the key, the cache decoded, or the atlas baked and
// the cache written, then made ready to install) and the emblem images. The
// talvo executable begins it on a worker thread before it opens the window,
// so it runs while the main thread waits on the X server and the GL driver;
// the client's construction takes what it can use and makes the rest itself.
//
// A start without the atlas cache bakes for its first frame only what that
// frame may draw: the faces' own ranges and the CJK glyphs of the interface
// texts in the chosen language. The whole atlas, with the Japanese ranges
// (hundreds of milliseconds of glyph rasterising), is baked after the first
// frame (AtlasCompletion), and the cache written then.
//
// [SECTION] Font inputs
// [SECTION] Completion
// [SECTION] Emblems
// [SECTION] GL driver
// [SECTION] Prefetch
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/blake3.hpp"
#include "base/error.hpp"
#include "client/platform/env.hpp"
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
  // All zeros until known: without a usable cache file the bytes are hashed
  // only when a bake writes the cache.
  Blake3Hash key{};
  // The font files' identity (all zeros when a face is not tied to a file),
  // and whether the key was had by hashing the font bytes.
  Blake3Hash font_identity{};
  bool hashed_font_bytes = false;
  std::optional<std::filesystem::path> cache_file;
  bool may_write_cache = false;
  std::optional<AtlasSnapshot> atlas;
  // False while `atlas` is the first frame's part of the whole
  // (bake_first_frame_fonts).
  bool atlas_complete = true;
  FontBuildReport report;  // of the cache file as read, and as written
};

FontInputs read_font_inputs(const std::optional<CjkFallback>& cjk, const FileReader& read,
                            const std::optional<std::filesystem::path>& cache_file);

// Bakes the atlas when the inputs hold none and replaces the cache file with
// it (a failed write goes to `report.cache_problem`), as build_fonts_from
// would: the same pixels and glyphs, the same file. Needs no ImGui context
// (the bake has an atlas of its own), so the prefetch worker runs it.
// Inputs holding a first-frame atlas get the whole one, baked at a lower
// priority.
void bake_font_inputs(FontInputs& inputs);

// The glyph ranges merged from the CJK fallback into the first frame's
// atlas: every character of the interface texts in that language that the
// faces' own ranges leave out. Zero-terminated.
std::vector<ImWchar> first_frame_cjk_ranges(bool japanese);

// For the first frame, when the inputs hold no atlas: with a usable CJK
// fallback, the faces' own ranges, their U+FFFD (drawn for each glyph left
// out, see draws_missing_glyph) and first_frame_cjk_ranges(japanese) only,
// `atlas_complete` false and no cache written; without one, the whole atlas
// as bake_font_inputs bakes it.
void bake_first_frame_fonts(FontInputs& inputs, bool japanese);

// build_fonts from inputs read beforehand: restores the atlas they hold (by
// installing `prepared`, when it was made from that atlas off the UI thread),
// or bakes it and writes the cache.
UiFonts build_fonts_from(ImFontAtlas& atlas, const FontInputs& inputs, FontBuildReport* report = nullptr,
                         std::optional<PreparedAtlas> prepared = std::nullopt);

// [SECTION] Completion

// The whole atlas of a start whose first frame had a part of it: baked on a
// thread of its own once started, the cache file written, and made ready to
// install. Owns the inputs and the CJK fallback their bytes are in.
class AtlasCompletion {
 public:
  AtlasCompletion(std::optional<CjkFallback> cjk, FontInputs inputs);
  ~AtlasCompletion();  // waits for a bake begun
  AtlasCompletion(const AtlasCompletion&) = delete;
  AtlasCompletion& operator=(const AtlasCompletion&) = delete;

  // Begins the bake; does nothing again.
  void start();
  // Begun and done.
  bool ready() const;
  // The whole atlas, begun first when it was not; waits for it.
  PreparedAtlas take();
  // The snapshot the bake made, once taken (for checks).
  const std::optional<AtlasSnapshot>& snapshot() const { return state_->inputs.atlas; }

 private:
  struct State {
    std::optional<CjkFallback> cjk;
    FontInputs inputs;
  };
  std::unique_ptr<State> state_;
  std::future<PreparedAtlas> done_;
};

// The start's completion, kept by the client's construction for the window,
// which begins it once the first frame is drawn and installs it between
// frames. One a process; keeping another drops the one kept.
void keep_atlas_completion(std::unique_ptr<AtlasCompletion> completion);
// Whether one is kept.
bool atlas_completion_pending();
// Begins the one kept; nothing when none is.
void begin_atlas_completion();
// Installs the whole atlas in `atlas` (the context's) when one is kept and
// its bake is done, or, with `wait`, once it is; `fonts` then name the new
// fonts (new objects: a view keyed on a font sees the change). Between
// frames only. Whether it was installed: the renderer's font texture is then
// out of date.
bool complete_fonts(UiFonts& fonts, ImFontAtlas& atlas, bool wait);
// Whether a frame drawn with `fonts`, the first frame's part, draws a glyph
// that part left out while the completion is kept. Such a frame is not to
// be shown: the whole atlas is waited for and the frame drawn again.
bool draws_missing_glyph(const UiFonts& fonts, const ImDrawData& draw_data);
// Waits for a completion begun and drops it: the window, once it is closed.
void drop_atlas_completion();

// The fonts of an atlas built by build_fonts, in its order.
UiFonts fonts_of_atlas(const ImFontAtlas& atlas);

// [SECTION] Emblems

inline constexpr u32 kHeroEmblemEdge = 128;
inline constexpr u32 kRailEmblemEdge = 56;

// The morrowgale emblem at the library's two sizes.
struct EmblemImages {
  RgbaImage hero, rail;
};
Result<EmblemImages> make_emblem_images();

// [SECTION] GL driver

// Loads the libraries the window's OpenGL set-up loads on X11 with Mesa: the
// GL library SDL opens, Mesa's GLX vendor library and its driver file (one
// file for all of Mesa's drivers). Dynamic linking of the driver, LLVM with
// it, is the largest part of opening the window; done here, on the prefetch
// thread while the main thread waits on the X server, the window finds them
// loaded. They stay loaded. Where the environment chooses another GL library,
// GLX vendor, driver folder or video driver, nothing is loaded: the window
// would not use the same files. Returns the paths loaded.
std::vector<std::string> preload_gl_driver(const EnvLookup& env);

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
