#pragma once
// What ImGui 1.86 lacks for the framed, hand-laid windows: rows laid out
// from the right edge leftwards, click and drag areas of an exact size with
// a full response, the small framed buttons and menu rows of the chat
// windows, and the edge snapping of dragged windows. Write new windows
// against these rather than against raw cursor arithmetic.
//
//   RtlRow row(min, max, 4.0f);                 // right edge first
//   row.place(ImVec2(w, 20));                   // the cursor now sits there
//   ClickResponse r = click_area("##grip", ImVec2(row.remaining(), 20));
//
// [SECTION] Layout
// [SECTION] Click areas
// [SECTION] Buttons and menu rows
// [SECTION] Window snapping
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

// [SECTION] Layout

// A row between `min` and `max` filled from the right edge leftwards: each
// place() moves the cursor to the next item's left-top, centred vertically
// in the row, and keeps `spacing` before the following item.
class RtlRow {
 public:
  RtlRow(ImVec2 min, ImVec2 max, f32 spacing) : min_(min), max_(max), right_(max.x), spacing_(spacing) {}
  // The left-top corner given to an item of that size (also set as cursor).
  ImVec2 place(ImVec2 size);
  // Width left between the row's left edge and the last placed item.
  f32 remaining() const { return right_ - min_.x; }
  // The left-top of an item of that size taking all remaining width.
  ImVec2 place_rest(f32 height, f32 min_width);

 private:
  ImVec2 min_, max_;
  f32 right_;
  f32 spacing_;
  bool first_ = true;
};

// [SECTION] Click areas

struct ClickResponse {
  ImVec2 min, max;
  bool hovered = false;
  bool clicked = false;            // a completed primary click
  bool secondary_clicked = false;  // a released secondary click
  bool drag_started = false;       // the primary button went down on it
  bool dragged = false;            // held and moved in this frame
  bool active = false;             // held
};

// An invisible area of exactly `size` at the cursor, sensing primary and
// secondary clicks and drags; reserves the size in the layout.
ClickResponse click_area(const char* id, ImVec2 size);

// The pointer's movement of this frame while the area is dragged; ImGui
// 1.86 has no layer transforms, so there is no scale to undo.
ImVec2 drag_delta_in_layer(const ClickResponse& r);

// [SECTION] Buttons and menu rows

// The chat windows' title buttons: 9.8-point monospace label, a fill of
// (3,0,1,195), a 1-point outline, at least 18 high.
ClickResponse chat_title_button(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline);
ImVec2 chat_title_button_size(const UiFonts& fonts, std::string_view text);

// The game windows' title and tab buttons: 9.5-point monospace label, an
// opaque black fill, a 1-point outline, at least 18 high.
ClickResponse title_bar_button(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline);
ImVec2 title_bar_button_size(const UiFonts& fonts, std::string_view text);

// A context-menu entry, full width (at least 168) and 20 high, filled with
// the palette's hover colour while hovered; true when clicked.
bool context_menu_row(const UiFonts& fonts, std::string_view text, u8 palette);

// Hover text drawn with TextUnformatted (received text is safe).
void hover_text(std::string_view text);

// [SECTION] Window snapping

// Snap threshold: a distance of 10 points or less snaps.
inline constexpr f32 kSnapDistance = 10.0f;
struct SnapRect {
  f32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The new left-top of a dragged window: each edge within 10 of a screen
// edge, or of another window's edge that it meets along the other axis,
// moves onto it (nearest wins, ties keep the earlier), then the window is
// kept inside the screen.
ImVec2 snap_window_rect(SnapRect window, std::span<const SnapRect> others, SnapRect screen);

// The corners a title-dragged window keeps: the running corner of a drag
// (only across consecutive dragged frames), the remembered one, and the one
// forced on the next frame.
struct DragCorners {
  std::optional<ScreenPoint>& drag;
  std::optional<ScreenPoint>& stored;
  std::optional<ScreenPoint>& pending;
};
// After the window's frame. Dragged (a delta this frame): the running corner,
// from `start` when none runs, moves by the delta, and where the window snaps
// to `others` and the area is remembered and forced on the next frame.
// Otherwise the drag ends and the corner it was drawn at is remembered.
void settle_dragged_window(DragCorners corners, std::optional<ImVec2> delta, ScreenPoint start, ImVec2 drawn_at,
                           ImVec2 size, std::span<const SnapRect> others, SnapRect area);

}  // namespace talvo
