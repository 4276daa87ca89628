#pragma once
// Palettes, the widget style, the fonts and the CJK fallback.
//
// [SECTION] Colours and palettes
// [SECTION] Style
// [SECTION] Fonts
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <imgui.h>

#include "base/types.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/font_family.hpp"

namespace talvo {

// [SECTION] Colours and palettes

inline ImU32 to_imu32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 to_imvec4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imu32(c)); }

// [SECTION] Style

// Dark defaults with the palette's colours over them; installed on the
// current context's style.
void apply_style(u8 palette, ImGuiStyle& style);

// The outline of a framed widget while hovered and while pressed. ImGui 1.86
// draws one border colour whatever the state, so apply_style keeps these for
// the UI thread and the framed widgets paint them over their border.
struct StateOutlines {
  Rgba hovered, pressed;
  constexpr bool operator==(const StateOutlines&) const = default;
};
constexpr StateOutlines state_outlines(u8 palette) {
  const StylePalette& p = kStylePalettes[palette % kPaletteCount];
  return {p.accent, p.active_outline};
}
// Those of the palette apply_style last installed on this thread.
StateOutlines current_state_outlines();

// Repaints the last item's 1-point outline in the hovered or pressed colour
// when the item is hovered (pressed: held with the pointer on it).
void paint_state_outline(f32 thickness = 1.0f);

// [SECTION] Fonts

inline constexpr std::array<std::string_view, 9> kCjkFontCandidates = {
    "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc",
    "/System/Library/Fonts/Hiragino Sans GB.ttc",
    "/System/Library/Fonts/AppleSDGothicNeo.ttc",
    "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
    "C:\\Windows\\Fonts\\YuGothM.ttc",
    "C:\\Windows\\Fonts\\meiryo.ttc",
    "C:\\Windows\\Fonts\\msgothic.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
};

inline constexpr std::string_view kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr std::string_view kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Font files are read whole; the largest system CJK collections are tens of
// megabytes. A file beyond the cap is passed over like an unreadable one.
inline constexpr u64 kFontFileMaxBytes = u64{256} << 20;
// The atlas cache: pixels of at most a few 2048-square pages and the glyphs.
inline constexpr u64 kAtlasCacheMaxBytes = u64{64} << 20;

// Whole-file reader; nullopt when unreadable.
using FileReader = std::function<std::optional<std::vector<u8>>(const std::filesystem::path&)>;
// Through read_file_bytes: no blocking open (a FIFO is passed over), regular
// files only, at most kFontFileMaxBytes.
FileReader disk_file_reader();

struct CjkFallback {
  std::string path;
  std::vector<u8> bytes;  // as read, or empty when mapped
  // The file mapped read-only (the system CJK collections are ~20 MB: a
  // mapping of the page cache costs a few hundred page faults where a copy
  // costs thousands); dropped with the last copy of the fallback.
  std::shared_ptr<const void> mapping;
  std::span<const u8> mapped;
  // The mapped file as fstat saw it when it was mapped: the identity the
  // atlas cache is keyed on (read bytes are tied to the path's file instead).
  std::optional<struct stat> mapped_stat;
  bool usable = false;  // face 0 parses as a TrueType/OpenType font

  std::span<const u8> data() const { return mapping ? mapped : std::span<const u8>(bytes); }
};

// First candidate that reads as a non-empty file.
std::optional<CjkFallback> find_cjk_fallback(std::span<const std::string_view> candidates, const FileReader& read);
// The same from disk, each candidate mapped rather than read.
std::optional<CjkFallback> find_cjk_fallback_mapped(std::span<const std::string_view> candidates);

// Sizes baked into the atlas, for each family; other sizes are scaled from
// the nearest larger one.
inline constexpr std::array<f32, 2> kBakedFontSizes = {11.0f, 14.0f};

struct UiFonts {
  std::array<ImFont*, kBakedFontSizes.size()> proportional{};
  // Character select, chat and logs.
  std::array<ImFont*, kBakedFontSizes.size()> monospace{};
};

// The baked font that serves `points` in a family: the smallest baked size
// at least that large, else the largest. Null fonts before a build.
struct BakedFont {
  ImFont* font = nullptr;
  f32 baked_size = 0.0f;
};
BakedFont pick_font(const UiFonts& fonts, f32 points, FontFamily family);

// The size at which the CJK fallback is merged into a face baked at
// `latin_size`: the median ink height of common kana and kanji then equals
// the face's cap height (ImGui scales each face by its own line height, so
// at the same size the fallback's glyphs come out smaller than capitals).
// `latin_size` when either font does not parse.
f32 cjk_merge_size(std::span<const u8> latin, std::span<const u8> cjk, f32 latin_size);

// How build_fonts came by the atlas.
enum class AtlasSource : u8 { Baked, Cache };
struct FontBuildReport {
  AtlasSource source = AtlasSource::Baked;
  // Why a cache present was not used or could not be written.
  std::optional<std::string> cache_problem;
  // The status line for a cache file that was no file of ours (a FIFO, a
  // folder, something huge): set aside, or held and left unwritten.
  std::optional<std::string> notice;
};

// Builds the atlas from scratch: the default face (DejaVu Sans) and the
// monospace face (DejaVu Sans Mono) at each baked size, each with the CJK
// fallback's Japanese range merged when it is usable. A fallback that is not
// a usable font is left out so the GUI never aborts on it; a missing face
// gives ImGui's built-in one.
//
// With a cache file, the atlas (pixels and glyph metrics) is taken from it
// when it was baked from the same font bytes by the same recipe; otherwise
// it is baked and the file replaced. A stale or damaged cache is rebuilt.
// The cache is read from disk (not through `read`) by the store file
// policy: what is not a regular file within kAtlasCacheMaxBytes is set
// aside first, or held and not written.
// The atlas is built when this returns; it keeps no reference to the font
// bytes.
UiFonts build_fonts(ImFontAtlas& atlas, const std::optional<CjkFallback>& cjk, const FileReader& read,
                    const std::optional<std::filesystem::path>& cache_file = std::nullopt,
                    FontBuildReport* report = nullptr);

// ImGui decompresses its built-in face through static state, and the atlas
// is baked on several threads: whatever may add that face (AddFontDefault,
// or the first build of an atlas with no font) holds this while it does.
std::unique_lock<std::mutex> lock_builtin_font();

// The atlas cache in the data folder.
std::filesystem::path font_atlas_cache_path(const std::filesystem::path& data_dir);

// Draws text at `points` with the nearest baked font until destroyed.
class FontScope {
 public:
  FontScope(const UiFonts& fonts, f32 points, FontFamily family = FontFamily::Proportional);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_ = nullptr;
  f32 saved_scale_ = 1.0f;
};

}  // namespace talvo
