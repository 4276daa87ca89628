#pragma once
// The heads-up display's colours: one table per viewport palette and the
// few colours every palette shares.
#include <array>

#include "base/types.hpp"
#include "client/world/hud_texts.hpp"
#include "ui/shell/colour.hpp"

namespace talvo {

struct HudPalette {
  Rgba title;       // headings; also the stack's dim labels
  Rgba accent;      // the bright colour of the stack
  Rgba alert;
  Rgba dim;         // panel outlines
  Rgba hp_fill;
  Rgba src_base;
  Rgba src_pulse;   // what the oasis pulse shades the SRC colour toward
  Rgba value_text;
};

// TACTICAL, PURE RED, ELECTRIC, OASIS.
inline constexpr std::array<HudPalette, 4> kHudPalettes = {{
    {{145, 28, 36}, {16, 190, 108}, {240, 155, 0}, {76, 10, 15}, {225, 28, 40}, {240, 155, 0}, {30, 138, 76},
     {216, 200, 200}},
    {{145, 28, 36}, {225, 28, 40}, {255, 55, 55}, {76, 10, 15}, {225, 28, 40}, {175, 22, 32}, {225, 28, 40},
     {198, 72, 78}},
    {{182, 52, 114}, {0, 240, 255}, {255, 150, 52}, {110, 17, 57}, {255, 42, 133}, {0, 240, 255}, {0, 240, 255},
     {216, 200, 200}},
    {{158, 122, 54}, {46, 158, 91}, {232, 172, 54}, {92, 69, 24}, {208, 162, 64}, {48, 132, 238}, {30, 100, 216},
     {216, 200, 200}},
}};

inline const HudPalette& hud_palette(u8 palette) { return kHudPalettes[palette % kHudPalettes.size()]; }

inline constexpr Rgba kHudLowHp{255, 55, 55};
inline constexpr Rgba kHudOxygenLow{255, 55, 55};
inline constexpr Rgba kHudOxygenGood{72, 212, 240};
inline constexpr Rgba kHudWard{52, 245, 197};  // Phase Ward badge outline and casting text
inline constexpr Rgba kHudCastFill{17, 83, 66};
inline constexpr Rgba kHudSoakText{76, 245, 224};
inline constexpr Rgba kHudSoakOutline{59, 191, 174};
inline constexpr Rgba kHudPartyHpGood{64, 214, 158};
inline constexpr Rgba kHudPartyHpLow{235, 48, 56};
inline constexpr Rgba kHudBadgeFill{0, 0, 0, 191};
inline constexpr Rgba kHudSubmerged{72, 220, 248};
inline constexpr Rgba kHudPoison{232, 74, 39};
inline constexpr Rgba kHudVenomDrop{245, 166, 35};

inline Rgba hud_tint(HudTint tint, u8 palette) {
  const HudPalette& p = hud_palette(palette);
  return tint == HudTint::Alert ? p.alert : p.accent;
}

}  // namespace talvo
