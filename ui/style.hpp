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

namespace talvo {

// [SECTION] Colours and palettes

struct Rgba {
  u8 r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Rgba&) const = default;
};

// The one conversion of a premultiplied colour to ImGui's straight alpha.
constexpr Rgba premultiplied_to_straight(Rgba c) {
  if (c.a == 0) return {0, 0, 0, 0};
  auto un = [&](u8 v) { return static_cast<u8>(std::min<u32>(255, (v * 255u + c.a / 2) / c.a)); };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

inline ImU32 to_imu32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 to_imvec4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imu32(c)); }

inline constexpr std::size_t kPaletteCount = 4;

struct ChromePalette {
  Rgba accent, mid, dim, ok, warn, text;
};

// TACTICAL, PURE RED, ELECTRIC, OASIS.
inline constexpr std::array<ChromePalette, kPaletteCount> kChromePalettes = {{
    {{225, 28, 40}, {145, 28, 36}, {76, 10, 15}, {16, 190, 108}, {240, 155, 0}, {216, 200, 200}},
    {{225, 28, 40}, {145, 28, 36}, {76, 10, 15}, {225, 28, 40}, {255, 55, 55}, {198, 72, 78}},
    {{255, 42, 133}, {182, 52, 114}, {110, 17, 57}, {0, 240, 255}, {255, 150, 52}, {216, 200, 200}},
    {{208, 162, 64}, {158, 122, 54}, {92, 69, 24}, {46, 158, 91}, {232, 172, 54}, {216, 200, 200}},
}};

// The four colours the widget style takes; the hover fill is premultiplied.
struct StylePalette {
  Rgba accent, frame, hover_fill, active_outline;
};
inline constexpr std::array<StylePalette, kPaletteCount> kStylePalettes = {{
    {{225, 28, 40}, {76, 10, 15}, {32, 4, 5, 225}, {16, 190, 108}},
    {{225, 28, 40}, {76, 10, 15}, {32, 4, 5, 225}, {225, 28, 40}},
    {{255, 42, 133}, {110, 17, 57}, {36, 6, 19, 225}, {0, 240, 255}},
    {{208, 162, 64}, {92, 69, 24}, {29, 23, 9, 225}, {46, 158, 91}},
}};

inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kSunken{8, 2, 3, 255};

inline const ChromePalette& chrome_palette(u8 palette) { return kChromePalettes[palette % kPaletteCount]; }

// Palette button labels: [palette][japanese].
inline constexpr std::array<std::array<std::string_view, 2>, kPaletteCount> kPaletteLabels = {{
    {"MODE: TACTICAL", "配色: タクティカル"},
    {"MODE: PURE RED", "配色: ピュアレッド"},
    {"MODE: ELECTRIC", "配色: エレクトリック"},
    {"MODE: OASIS", "配色: オアシス"},
}};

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
