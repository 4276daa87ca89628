#pragma once
// Colours and the chrome palettes, without the toolkit: drawers that paint
// through the Painter interface use these too.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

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

}  // namespace talvo
