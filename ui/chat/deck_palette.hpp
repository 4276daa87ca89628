#pragma once
// The chat deck's colours by viewport palette (TACTICAL, PURE RED,
// ELECTRIC, OASIS), and the colours of the chat line kinds.
#include <array>

#include "base/types.hpp"
#include "ui/shell/colour.hpp"

namespace talvo {

struct DeckColours {
  Rgba shade;      // normal text of the deck
  Rgba accent;     // lit LED of a channel pill
  Rgba signal;     // the E2EE badge, pressed menu entries
  Rgba dim;        // separators, idle outlines, unlit LED
  Rgba bright;     // selection, focus, titles
  Rgba tell_led;   // lit LED of a tell pill
  Rgba hover_fill; // hovered menu entries, premultiplied
};

inline constexpr std::array<DeckColours, kPaletteCount> kDeckColours = {{
    {{145, 28, 36}, {240, 155, 0}, {16, 190, 108}, {76, 10, 15}, {225, 28, 40}, {16, 190, 108}, {32, 4, 5, 225}},
    {{145, 28, 36}, {255, 55, 55}, {225, 28, 40}, {76, 10, 15}, {225, 28, 40}, {255, 42, 56}, {32, 4, 5, 225}},
    {{182, 52, 114}, {255, 150, 52}, {0, 240, 255}, {110, 17, 57}, {255, 42, 133}, {0, 240, 255}, {36, 6, 19, 225}},
    {{158, 122, 54}, {232, 172, 54}, {46, 158, 91}, {92, 69, 24}, {208, 162, 64}, {42, 224, 176}, {29, 23, 9, 225}},
}};

inline const DeckColours& deck_colours(u8 palette) { return kDeckColours[palette % kPaletteCount]; }

// Fills of the deck's bands, premultiplied.
inline constexpr Rgba kDeckWindowFill{0, 0, 0, 185};
inline constexpr Rgba kDeckHeaderFill{10, 2, 3, 215};
inline constexpr Rgba kDeckInputFill{4, 1, 1, 175};
inline constexpr Rgba kTrayFill{0, 0, 0, 185};

// Line colours by role.
struct LineColours {
  Rgba stamp, name, text, own_tell, incoming_tell, accent, success, combat;
};
inline constexpr std::array<LineColours, kPaletteCount> kLineColours = {{
    {{0x91, 0x1C, 0x24}, {0xE1, 0x1C, 0x28}, {0xD8, 0xC8, 0xC8}, {0xD8, 0xC8, 0xC8}, {0x10, 0xBE, 0x6C},
     {0xF0, 0x9B, 0x00}, {0x10, 0xBE, 0x6C}, {0xB4, 0x74, 0x00}},
    {{0x91, 0x1C, 0x24}, {0xE1, 0x1C, 0x28}, {0xC6, 0x48, 0x4E}, {0xCD, 0x5F, 0x64}, {0xFF, 0x2A, 0x38},
     {0xFF, 0x37, 0x37}, {0xE1, 0x1C, 0x28}, {0xBF, 0x29, 0x29}},
    {{0xB6, 0x34, 0x72}, {0xFF, 0x2A, 0x85}, {0xD8, 0xC8, 0xC8}, {0xD8, 0xC8, 0xC8}, {0x00, 0xF0, 0xFF},
     {0xFF, 0x96, 0x34}, {0x00, 0xF0, 0xFF}, {0xBF, 0x70, 0x27}},
    {{0x9E, 0x7A, 0x36}, {0xD0, 0xA2, 0x40}, {0xD8, 0xC8, 0xC8}, {0xD8, 0xC8, 0xC8}, {0x2A, 0xE0, 0xB0},
     {0xE8, 0xAC, 0x36}, {0x2E, 0x9E, 0x5B}, {0xAE, 0x81, 0x28}},
}};
inline const LineColours& line_colours(u8 palette) { return kLineColours[palette % kPaletteCount]; }

inline constexpr Rgba kShoutColour{0xFF, 0x44, 0x38};
inline constexpr Rgba kGroupColour{0x4C, 0xE8, 0xB8};
inline constexpr Rgba kFaultColour{0xFF, 0x37, 0x37};
inline constexpr Rgba kHighlightColour{0x50, 0xC3, 0xFF};

inline constexpr std::array<Rgba, 11> kToneColours = {{
    {0x24, 0xD8, 0x64}, {0x24, 0xD8, 0x64}, {0x3E, 0xA6, 0xFF}, {0x3E, 0xA6, 0xFF}, {0xEA, 0xEF, 0xF7},
    {0xF5, 0xD1, 0x34}, {0xFF, 0x2A, 0x3C}, {0xB4, 0x74, 0x00}, {0xBF, 0x29, 0x29}, {0xBF, 0x70, 0x27},
    {0xAE, 0x81, 0x28},
}};

// The LED of a lit pill: its base scaled between 52 % and 100 % by
// |sin(4.2 t)|, each channel truncated.
constexpr Rgba pulse_led(Rgba base, f64 t_abs_sin) {
  const f64 k = t_abs_sin * 0.48 + 0.52;
  auto ch = [k](u8 v) {
    const f64 x = v * k;
    return static_cast<u8>(x < 0.0 ? 0.0 : x > 255.0 ? 255.0 : x);
  };
  return {ch(base.r), ch(base.g), ch(base.b), 255};
}

}  // namespace talvo
