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
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/types.hpp"
#include "ui/shell/colour.hpp"

namespace talvo {

// [SECTION] Colours and palettes

inline ImU32 to_imu32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 to_imvec4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imu32(c)); }

// [SECTION] Style

// Dark defaults with the palette's colours over them; installed on the
// current context's style.
void apply_style(u8 palette, ImGuiStyle& style);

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

// Whole-file reader; nullopt when unreadable.
using FileReader = std::function<std::optional<std::vector<u8>>(const std::filesystem::path&)>;
FileReader disk_file_reader();

struct CjkFallback {
  std::string path;
  std::vector<u8> bytes;
  bool usable = false;  // face 0 parses as a TrueType/OpenType font
};

// First candidate that reads as a non-empty file.
std::optional<CjkFallback> find_cjk_fallback(std::span<const std::string_view> candidates, const FileReader& read);

// Sizes baked into the atlas; other sizes are scaled from the nearest
// larger one.
inline constexpr std::array<f32, 2> kBakedFontSizes = {11.0f, 14.0f};

struct UiFonts {
  std::array<ImFont*, kBakedFontSizes.size()> proportional{};
};

// Adds the default font at each baked size and, when usable, merges the
// fallback's Japanese range into each. A fallback that is not a usable
// font is left out of the atlas so the GUI never aborts on it.
UiFonts build_fonts(ImFontAtlas& atlas, const std::optional<CjkFallback>& cjk, const FileReader& read);

// Draws text at `points` with the nearest baked font until destroyed.
class FontScope {
 public:
  FontScope(const UiFonts& fonts, f32 points);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_ = nullptr;
  f32 saved_scale_ = 1.0f;
};

}  // namespace talvo
