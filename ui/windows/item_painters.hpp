#pragma once
// The drawing pieces every item window shares: the item glyph with its
// short code and count, the row of eight attribute values, coin labels
// placed from the right, the paperdoll figure, the corner brackets of a
// keyboard selection (all through the Painter, so tests record them), and
// the toolkit pieces: the 21 worn-slot boxes, a centred wrapped text and a
// row of an item menu.
//
// [SECTION] Painter pieces
// [SECTION] Toolkit pieces
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "client/inventory/item_texts.hpp"
#include "ui/shell/style.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo {

struct PaintRect {
  f32 left = 0, top = 0, right = 0, bottom = 0;
  f32 width() const { return right - left; }
  f32 height() const { return bottom - top; }
};

// [SECTION] Painter pieces

// The item's glyph around (centre x, centre y - 4), its short code along the
// bottom and, from 2 up, "x{count}" in the top-right corner.
void paint_item_icon(Painter& p, PaintRect slot, const InventoryItem& item, u8 palette);
// STR..RES in two columns of four rows; values of at least three digits.
void paint_stat_row(Painter& p, PaintRect rect, const std::array<i32, 8>& values, u8 palette);
// The coin labels of `amount`, the last ending at `right_x`, centred on `centre_y`.
void split_coins(Painter& p, f32 right_x, f32 centre_y, i64 amount);
// The wireframe operator with corner ticks and a caption below.
void paint_paperdoll(Painter& p, PaintRect box, Rgba figure, std::string_view caption, u8 palette);
// A white outline two points outside the rectangle with highlight legs at its corners.
void paint_corner_brackets(Painter& p, PaintRect rect, u8 palette);

// [SECTION] Toolkit pieces

struct WornSlotsResult {
  bool clicked = false;
  u8 slot = 0;  // the last slot clicked this frame
};
// The 21 boxes at their paperdoll places from `origin`, ids `id`/i, each with
// its tooltip; clicks count only when `interactive`.
WornSlotsResult paint_worn_slots(const UiFonts& fonts, ImVec2 origin, const std::vector<WornSlotEntry>& entries,
                                 const char* id, u8 palette, bool interactive);
// 8-point text wrapped to the rectangle's width, centred vertically (from
// its top when taller), clipped to it.
inline constexpr f32 kWrappedTextPoints = 8.0f;  // the size paint_centered_wrapped_text writes at
void paint_centered_wrapped_text(const UiFonts& fonts, ImVec2 min, ImVec2 max, std::string_view text, Rgba colour);
// A 148 by 20 menu row at the cursor; true when chosen (a click, or the
// release of a non-middle button over it).
bool item_menu_row(const UiFonts& fonts, std::string_view label, u8 palette);

// Whether a pointer button other than the middle one was released this frame.
bool non_middle_release();

}  // namespace talvo
