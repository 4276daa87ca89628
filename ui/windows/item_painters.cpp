/*
 * Draws the pieces that item windows share, in two styles. The first group sends lines, rectangles
 * and text to a Painter at coordinates the caller gives, and reads no input. The second works in
 * the current ImGui window: it lays hit areas, reads hover and mouse releases, then draws in
 * colours that reflect them, so it must run inside an open frame and window. Nothing is stored
 * between calls; a piece that takes a palette index looks its colours up afresh.
 */
#include "ui/windows/item_painters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/window_draw.hpp"

namespace talvo {
namespace {

// Zero alpha, passed as the polygon's fill so that the outline alone shows.
constexpr Rgba kClear{0, 0, 0, 0};

// An unfilled circle as a closed 20-gon.
void circle(Painter& p, PaintPoint c, f32 r, Rgba colour, f32 width) {
  // Point 20 would fall on point 0, so it is not stored. Steps are 18 degrees: i = 5 gives a
  // quarter turn, the point {c.x, c.y + r}, which is below the centre because y grows downwards.
  std::array<PaintPoint, 20> pts{};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const f32 a = 2.0f * std::numbers::pi_v<f32> * static_cast<f32>(i) / static_cast<f32>(pts.size());
    pts[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  p.polygon(pts, kClear, colour, width);
}

// The default also takes in kinds without a case, so a newly added kind gets the accent colour
// until it has its own.
Rgba icon_colour(ItemIconKind kind, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  const ItemColours& ic = item_colours(palette);
  switch (kind) {
    case ItemIconKind::Key:
    case ItemIconKind::Fish:
    case ItemIconKind::BluntWeapon: return wc.highlight;
    case ItemIconKind::Wearable:
    case ItemIconKind::SlashingWeapon: return wc.primary;
    case ItemIconKind::Relic: return ic.relic;
    default: return ic.accent;  // generic, container
  }
}

}  // namespace

// [SECTION] Painter pieces

void paint_item_icon(Painter& p, PaintRect slot, const InventoryItem& item, u8 palette) {
  // A 32 by 32 slot at the origin has its centre at (16, 16), so the glyph is built around (16,
  // 12) and the short code below is centred at y = 25.5.
  const f32 cx = (slot.left + slot.right) * 0.5f, cy = (slot.top + slot.bottom) * 0.5f;
  const PaintPoint g{cx, cy - 4.0f};
  const Rgba c = icon_colour(item.icon_kind, palette);
  // Ends are offsets from the glyph's centre g, with positive y downwards, so a glyph moves as a
  // whole when g does.
  const auto seg = [&](f32 ax, f32 ay, f32 bx, f32 by, f32 w) { p.line({g.x + ax, g.y + ay}, {g.x + bx, g.y + by}, c, w); };
  switch (item.icon_kind) {
    case ItemIconKind::Key:
      // The ring's right edge is at -6 + 4 = -2, just where the shaft starts.
      circle(p, {g.x - 6, g.y}, 4.0f, c, 1.0f);
      seg(-2, 0, 9, 0, 1.0f);
      seg(5, 0, 5, 3.5f, 1.0f);
      seg(8.5f, 0, 8.5f, 3.5f, 1.0f);
      break;
    case ItemIconKind::Wearable:
      // The ring's lowest point is at -2 + 5 = 3, where the stem begins; a new radius needs a new
      // stem start.
      circle(p, {g.x, g.y - 2}, 5.0f, c, 1.0f);
      seg(0, 3, 0, 7, 1.0f);
      break;
    case ItemIconKind::Fish:
      // Four strokes close the body from -8.5 to 5; the last two fork from its right end as the
      // tail.
      seg(-8.5f, 0, -1.5f, -4.5f, 1.0f);
      seg(-1.5f, -4.5f, 5, 0, 1.0f);
      seg(5, 0, -1.5f, 4.5f, 1.0f);
      seg(-1.5f, 4.5f, -8.5f, 0, 1.0f);
      seg(5, 0, 9.5f, -4, 1.0f);
      seg(5, 0, 9.5f, 4, 1.0f);
      break;
    case ItemIconKind::Relic:
      seg(0, -5.5f, 5.5f, 0, 1.0f);
      seg(5.5f, 0, 0, 5.5f, 1.0f);
      seg(0, 5.5f, -5.5f, 0, 1.0f);
      seg(-5.5f, 0, 0, -5.5f, 1.0f);
      break;
    case ItemIconKind::SlashingWeapon:
      seg(-7, 5, -2, 0, 1.1f);
      seg(-2, 0, 4, -5, 1.1f);
      seg(4, -5, 8, -2, 1.1f);
      break;
    case ItemIconKind::BluntWeapon:
      // The circle is centred on the shaft's upper end, so both coordinates must change together.
      seg(-6, 5.5f, 6, -5.5f, 1.2f);
      circle(p, {g.x + 6, g.y - 5.5f}, 2.2f, c, 1.2f);
      break;
    case ItemIconKind::Container:
      // The handle's feet stand on the box's top edge at -3.5.
      p.rect({g.x - 6, g.y - 3.5f}, {g.x + 6, g.y + 5.5f}, c, 1.1f);
      seg(-3.5f, -3.5f, 3.5f, -3.5f, 1.1f);
      seg(-3.5f, -3.5f, -3.5f, -5.5f, 1.1f);
      seg(3.5f, -3.5f, 3.5f, -5.5f, 1.1f);
      seg(-3.5f, -5.5f, 3.5f, -5.5f, 1.1f);
      break;
    default:  // generic
      seg(-4, -5, 3, 5, 1.0f);
      seg(4, -5, 3, 5, 1.0f);
      seg(-4, -5, 4, -5, 1.0f);
      break;
  }
  const WindowColours& wc = window_colours(palette);
  // An item whose slot tests true has its code in the primary colour, others in highlight.
  text(p, 7.4f, {cx, slot.bottom - 6.5f}, TextAlign::Centre, TextAlign::Centre, item.short_code,
       item.slot ? wc.primary : wc.highlight);
  // The text ends at a fixed x, so longer counts grow to the left, over the glyph and not out of
  // the slot.
  if (item.count >= 2)
    text(p, 7.2f, {slot.right - 2.5f, slot.top + 2.0f}, TextAlign::End, TextAlign::Start, fmt::format("x{}", item.count),
         item_colours(palette).accent);
}

// Offsets are fixed downwards and only the second column follows the width. The last row starts
// 54.5 below the top and nothing is clipped, so the caller must give a rectangle tall enough for
// it.
void paint_stat_row(Painter& p, PaintRect r, const std::array<i32, 8>& values, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  p.rect_filled({r.left, r.top}, {r.right, r.bottom}, kBlack);
  p.rect({r.left, r.top}, {r.right, r.bottom}, wc.frame, 1.0f);
  for (std::size_t k = 0; k < 8; ++k) {
    // Even k go left and odd k right. In a rectangle 200 wide the right column starts at 8 + 98 =
    // 106 from the left edge.
    const f32 x = r.left + 8.0f + 0.49f * r.width() * static_cast<f32>(k % 2);
    // k / 2 is divided as an integer before the cast, so pairs share a row: k = 4 and k = 5 both
    // give row 2, at 5 + 33 = 38 below the top.
    const f32 y = r.top + 5.0f + 16.5f * static_cast<f32>(k / 2);
    text(p, 8.6f, {x, y}, TextAlign::Start, TextAlign::Start, kStatNames[k], wc.dim);
    // Indices 2 and 7 are picked by position, so they must follow any reordering of kStatNames.
    const Rgba value = k == 2 ? wc.highlight : k == 7 ? item_colours(palette).source : wc.detail;
    // The value starts 34 after the name whatever the name's width, so a longer name would run
    // into it.
    text(p, 8.6f, {x + 34.0f, y}, TextAlign::Start, TextAlign::Start, stat_value_text(values[k]), value);
  }
}

// Works from the last label back to the first, since the right edge is the known one. With widths
// 20 and 15 and right_x = 100, the last label fills 85 to 100 and the one before it ends at 79. An
// empty list draws nothing.
void split_coins(Painter& p, f32 right_x, f32 centre_y, i64 amount) {
  const std::vector<CoinLabel> labels = coin_labels(amount);
  f32 end = right_x;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    // Measured at the same 8.6 size the label is drawn at; change both together or the gaps drift.
    const f32 w = p.text_size(FontFamily::Monospace, 8.6f, it->text).x;
    text(p, 8.6f, {end, centre_y}, TextAlign::End, TextAlign::Centre, it->text, kCoinColours[static_cast<u8>(it->kind)]);
    end -= w + 6.0f;
  }
}

// The figure does not scale with the box: it reaches 26 to each side of the centre and 119 down
// from the top. The caption hangs from the bottom instead, so a box 140 high centres it at 132,
// clear of the figure, while a much shorter one makes them overlap.
void paint_paperdoll(Painter& p, PaintRect b, Rgba figure, std::string_view caption, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  // 1. Corner ticks pointing inwards along both edges.
  for (const auto [x, y, sx, sy] : std::array<std::array<f32, 4>, 4>{{{b.left + 4, b.top + 4, 1, 1},
                                                                      {b.right - 4, b.top + 4, -1, 1},
                                                                      {b.left + 4, b.bottom - 4, 1, -1},
                                                                      {b.right - 4, b.bottom - 4, -1, -1}}}) {
    // The signs turn each leg towards the box's middle: at the right side sx = -1, so the leg runs
    // from right - 4 to right - 10.
    p.line({x, y}, {x + 6 * sx, y}, wc.frame, 1.0f);
    p.line({x, y}, {x, y + 6 * sy}, wc.frame, 1.0f);
  }
  // 2. The figure, offsets from (cx, top).
  const f32 cx = (b.left + b.right) * 0.5f;
  const auto seg = [&](f32 ax, f32 ay, f32 bx, f32 by, Rgba c, f32 w) { p.line({cx + ax, b.top + ay}, {cx + bx, b.top + by}, c, w); };
  // The head is a diamond between y = 14 and 34, with a highlight bar drawn across it afterwards
  // so that it lies on top.
  seg(0, 14, -9, 24, figure, 1.1f);
  seg(0, 14, 9, 24, figure, 1.1f);
  seg(0, 34, -9, 24, figure, 1.1f);
  seg(0, 34, 9, 24, figure, 1.1f);
  seg(-6, 23, 6, 23, wc.highlight, 1.5f);
  // The torso's outline comes first; the dim inner lines share its corners at (-21, 44), (21, 44),
  // (0, 37) and (0, 74), so moving a corner means changing those lines too.
  seg(0, 37, -21, 44, figure, 1.1f);
  seg(0, 37, 21, 44, figure, 1.1f);
  seg(-21, 44, 0, 74, figure, 1.1f);
  seg(21, 44, 0, 74, figure, 1.1f);
  seg(-21, 44, 0, 56, wc.dim, 1.0f);
  seg(21, 44, 0, 56, wc.dim, 1.0f);
  seg(0, 37, 0, 74, wc.dim, 1.0f);
  seg(-21, 44, -26, 76, wc.dim, 1.0f);
  seg(21, 44, 26, 76, wc.dim, 1.0f);
  seg(-8, 74, -12, 112, figure, 1.1f);
  seg(8, 74, 12, 112, figure, 1.1f);
  // A flat diamond around (0, 114) forms the base; the legs end inside its height, at 112.
  seg(0, 109, 24, 114, wc.dim, 1.0f);
  seg(24, 114, 0, 119, wc.dim, 1.0f);
  seg(0, 119, -24, 114, wc.dim, 1.0f);
  seg(-24, 114, 0, 109, wc.dim, 1.0f);
  // 3. Caption.
  text(p, 8.5f, {cx, b.bottom - 8.0f}, TextAlign::Centre, TextAlign::Centre, caption, wc.dim);
}

void paint_corner_brackets(Painter& p, PaintRect r, u8 palette) {
  const PaintRect g{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  p.rect({g.left, g.top}, {g.right, g.bottom}, kBracketWhite, 1.35f);
  // Legs are 28% of the grown rectangle's shorter side, held to 4 to 8. A 32 by 32 slot grows to
  // 36, and 10.08 is cut to 8; a 148 by 20 row grows to 24 high and gets 6.72.
  const f32 k = std::clamp(0.28f * std::min(g.width(), g.height()), 4.0f, 8.0f);
  const Rgba c = window_colours(palette).highlight;
  for (const auto [x, y, sx, sy] : std::array<std::array<f32, 4>, 4>{
           {{g.left, g.top, 1, 1}, {g.right, g.top, -1, 1}, {g.left, g.bottom, 1, -1}, {g.right, g.bottom, -1, -1}}}) {
    // Drawn after the white outline and thicker than it, so the legs cover its corners.
    p.line({x, y}, {x + k * sx, y}, c, 2.0f);
    p.line({x, y}, {x, y + k * sy}, c, 2.0f);
  }
}

// [SECTION] Toolkit pieces

bool non_middle_release() {
  // Tells that a release happened, not where, so callers pair it with their own hover test.
  // Indices 3 and 4 are the extra mouse buttons.
  const ImGuiIO& io = ImGui::GetIO();
  return io.MouseReleased[ImGuiMouseButton_Left] || io.MouseReleased[ImGuiMouseButton_Right] || io.MouseReleased[3] ||
         io.MouseReleased[4];
}

WornSlotsResult paint_worn_slots(const UiFonts& fonts, ImVec2 origin, const std::vector<WornSlotEntry>& entries,
                                 const char* id, u8 palette, bool interactive) {
  WornSlotsResult out;
  const WindowColours& wc = window_colours(palette);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawListPainter painter(dl, fonts);
  // The loop moves the layout cursor to each box; it is put back at the end so that the caller's
  // layout goes on as if nothing had been placed.
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  for (std::size_t i = 0; i < EQUIP_SLOT_TOTAL; ++i) {
    const EquipSlotInfo& info = EQUIP_SLOT_INFO[i];
    const ImVec2 a{origin.x + info.x, origin.y + info.y}, b{a.x + 32.0f, a.y + 32.0f};
    // Every box uses the label "##worn", so the id and index keep their ImGui ids apart, also
    // between two sets of boxes with different ids in one window.
    ImGui::PushID(id);
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(a);
    ImGui::InvisibleButton("##worn", ImVec2(32, 32), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // Asks about the last item submitted, so it must directly follow the button.
    const bool hovered = ImGui::IsItemHovered();
    if (g_widget_probe) probe_last_item(fmt::format("{}/{}", id, i));
    ImGui::PopID();
    ImGui::PopID();
    const WornSlotEntry* entry = worn_entry_for(entries, i);
    if (hovered) hover_text(worn_slot_tooltip(entries, i));
    // The button's own result is not used: a release over the box is the click, which also lets
    // the side buttons count.
    if (interactive && hovered && non_middle_release()) {
      out.clicked = true;
      out.slot = static_cast<u8>(i);
    }
    // The fill goes first, then frame and label over it. An empty slot has a null entry and falls
    // back to its short label in dim.
    dl->AddRectFilled(a, b, to_imu32(hovered ? window_hover_fill(palette) : kBlack));
    dl->AddRect(a, b, to_imu32(hovered ? wc.primary : entry ? wc.highlight : wc.frame), 0.0f, 0, 1.0f);
    painter.text(FontFamily::Monospace, 8.2f, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, TextAlign::Centre, TextAlign::Centre,
                 entry ? std::string_view(entry->short_code) : info.short_label,
                 hovered ? wc.primary : entry ? wc.highlight : wc.dim);
  }
  ImGui::SetCursorScreenPos(cursor);
  return out;
}

void paint_centered_wrapped_text(const UiFonts& fonts, ImVec2 min, ImVec2 max, std::string_view s, Rgba colour) {
  constexpr f32 kPoints = kWrappedTextPoints;
  ImFont* font = pick_font(fonts, kPoints, FontFamily::Monospace).font;
  if (font == nullptr) font = ImGui::GetFont();
  // ImGui takes a wrap width of 0 as no wrapping, so the floor of 24 keeps narrow or inverted
  // rectangles wrapping.
  const f32 wrap = std::max(max.x - min.x, 24.0f);
  const ImVec2 size = font->CalcTextSizeA(kPoints, FLT_MAX, wrap, s.data(), s.data() + s.size());
  // In a rectangle from 0 to 100, text 40 high starts at 30; text 140 high would start at -20 and
  // is held at 0, so its beginning stays readable.
  const f32 top = std::max(min.y, (min.y + max.y) * 0.5f - size.y * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(min, max, true);
  dl->AddText(font, kPoints, ImVec2(min.x, top), to_imu32(colour), s.data(), s.data() + s.size(), wrap);
  dl->PopClipRect();
}

bool item_menu_row(const UiFonts& fonts, std::string_view label, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  // The id comes from the label, so two rows with the same label in one id scope would clash.
  const std::string id = "##imr_" + std::string(label);
  const ClickResponse r = click_area(id.c_str(), ImVec2(148.0f, 20.0f));
  probe_last_item(label);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(r.hovered ? window_hover_fill(palette) : kBlack));
  dl->AddRect(r.min, r.max, to_imu32(r.hovered ? wc.primary : wc.frame), 0.0f, 0, 1.0f);
  draw_text_at(dl, fonts, ImVec2(r.min.x + 6.0f, (r.min.y + r.max.y) * 0.5f), TextAnchor::LeftCentre, label, 9.6f,
               r.hovered ? wc.primary : wc.detail, FontFamily::Monospace);
  // The second test lets a right or side button choose the row, whatever click_area reports.
  return r.clicked || (r.hovered && non_middle_release());
}

}  // namespace talvo
