// The LED tray: one pill per minimised break-out window, the last one at the
// tray's right edge, so they read in list order from left to right.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>

#include "ui/chat/chat_deck_window.hpp"
#include "ui/chat/chat_line_style.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// Draws the tray in the viewport's lower right corner: a row or more of pills, or an idle box when
// there are none. Pills are measured first and placed from the last one back, so the window's
// rectangle is known before the window opens; they are then drawn in list order. Clicks and menu
// choices only write a pill's filter into the caller's slots, and the list itself is not changed
// here. Measuring and drawing must add up the same margins, gaps and text sizes, or the contents
// will not fit their outline.
constexpr f32 kPillHeight = 24.0f;
constexpr f32 kPillMargin = 6.0f;
constexpr f32 kRowSpacing = 4.0f;   // inside a pill
constexpr f32 kTraySpacing = 5.0f;  // between pills
constexpr f32 kLedWidth = 7.0f;
constexpr f32 kLabelPoints = 10.5f;
constexpr f32 kArrowPoints = 10.0f;

// Width of the text on a single line; ImGui's current font stands in when no monospace face is
// found.
f32 mono_width(const UiFonts& fonts, f32 points, std::string_view t) {
  ImFont* f = pick_font(fonts, points, FontFamily::Monospace).font;
  if (f == nullptr) f = ImGui::GetFont();
  return f->CalcTextSizeA(points, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
}

// A pill's measurements, worked out once and used for both placing and drawing. `left` and `right`
// say which move arrows it has.
struct PillShape {
  std::string label;
  f32 label_w = 0.0f, width = 0.0f;
  bool left = false, right = false;
};

PillShape pill_shape(const UiFonts& fonts, const TrayPill& pill, std::size_t i, std::size_t count) {
  PillShape s;
  s.label = tray_pill_label(pill);
  s.label_w = mono_width(fonts, kLabelPoints, s.label);
  // An arrow exists only where there is a neighbour to swap with: of three pills the first has
  // only ">", the middle both and the last only "<".
  s.left = count > 1 && i > 0;
  s.right = count > 1 && i + 1 < count;
  // The fixed part is 12 + 7 + 4 = 23, so a label 60 wide gives a pill of 83 before arrows. Each
  // arrow adds a gap of 4 and its own width.
  s.width = kPillMargin * 2.0f + kLedWidth + kRowSpacing + s.label_w;
  if (s.left) s.width += kRowSpacing + mono_width(fonts, kArrowPoints, "<");
  if (s.right) s.width += kRowSpacing + mono_width(fonts, kArrowPoints, ">");
  return s;
}

// A clickable text of the pill row; its area is exactly the text.
ClickResponse pill_text(const UiFonts& fonts, const char* id, ImVec2 at, std::string_view text, f32 points, Rgba colour,
                        std::string_view hover) {
  const f32 w = mono_width(fonts, points, text);
  ImGui::SetCursorScreenPos(at);
  // The area has the full pill height although the text is centred in it, so a click above or
  // below the letters counts too.
  ClickResponse r = click_area(id, ImVec2(w, kPillHeight));
  draw_text_at(ImGui::GetWindowDrawList(), fonts, ImVec2(at.x, at.y + kPillHeight * 0.5f), TextAnchor::LeftCentre, text,
               points, colour, FontFamily::Monospace);
  probe_last_item(text);
  if (r.hovered) hover_text(hover);
  return r;
}

void pill_menu(const UiFonts& fonts, u8 palette, const TrayPill& pill, std::size_t i, std::size_t count,
               TraySlots& slots) {
  // Pushed before BeginPopup, which reads the background and border; the destructor undoes it on
  // the early return as well.
  DeckMenuStyle style(palette);
  if (!ImGui::BeginPopup("##pill_menu")) return;
  bool chosen = false;
  // The comma joins both assignments into the one statement the `if` controls.
  if (context_menu_row(fonts, "> Restore Window", palette)) slots.restore = pill.filter, chosen = true;
  // The position is tested first, so the first pill does not even submit this row.
  if (i > 0 && context_menu_row(fonts, "< Move Pill Left", palette)) slots.move_left = pill.filter, chosen = true;
  if (i + 1 < count && context_menu_row(fonts, "Move Pill Right >", palette))
    slots.move_right = pill.filter, chosen = true;
  if (context_menu_row(fonts, "X Close Window", palette)) slots.close = pill.filter, chosen = true;
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Moves `right` leftwards from the pill's right edge by the same amounts pill_shape added up.
// Changing a gap or the order of parts here means checking that sum too.
void draw_pill(const UiFonts& fonts, ImVec2 at, const PillShape& s, const TrayPill& pill, std::size_t i,
               std::size_t count, u8 palette, f64 time, TraySlots& slots) {
  const DeckColours& d = deck_colours(palette);
  const bool lit = pill.unread > 0;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(at.x + s.width, at.y + kPillHeight);
  dl->AddRectFilled(at, max, to_imu32(premultiplied_to_straight(kTrayFill)));
  dl->AddRect(at, max, to_imu32(lit ? d.bright : d.dim), 0.0f, 0, 1.0f);
  if (g_widget_probe != nullptr) g_widget_probe->push_back({"pill:" + s.label, at, max});
  // From the right: LED, label, "<", ">".
  f32 right = max.x - kPillMargin;
  {
    const bool tell = std::holds_alternative<ChatFilterTell>(pill.filter);
    // The factor runs from 0.52 to 1 and back: an accent channel of 240 swings between 124 and
    // 240, about every 0.75 s. Without unread lines the LED stays at the steady dim colour.
    const Rgba led = lit ? pulse_led(tell ? d.tell_led : d.accent, std::fabs(std::sin(4.2 * time))) : d.dim;
    dl->AddCircleFilled(ImVec2(right - kLedWidth * 0.5f, at.y + kPillHeight * 0.5f), 2.5f, to_imu32(led), 12);
    right -= kLedWidth + kRowSpacing;
  }
  // `right` is now 17 + label_w left of the outer edge. For a pill without arrows, 23 + label_w
  // wide, that is exactly the 6 px left margin.
  right -= s.label_w;
  const ClickResponse label = pill_text(fonts, "##pill_label", ImVec2(right, at.y), s.label, kLabelPoints,
                                        lit ? d.bright : d.shade, "Click to restore window | Right-click to reorder/close");
  if (label.clicked) slots.restore = pill.filter;
  // Opened at the same ID level at which pill_menu begins it, as ImGui requires; the caller's ID
  // scope keeps the pills' menus apart.
  if (label.secondary_clicked) ImGui::OpenPopup("##pill_menu");
  pill_menu(fonts, palette, pill, i, count, slots);
  if (s.left) {
    right -= kRowSpacing + mono_width(fonts, kArrowPoints, "<");
    if (pill_text(fonts, "##pill_left", ImVec2(right, at.y), "<", kArrowPoints, d.shade, "Move pill left").clicked)
      slots.move_left = pill.filter;
  }
  if (s.right) {
    right -= kRowSpacing + mono_width(fonts, kArrowPoints, ">");
    if (pill_text(fonts, "##pill_right", ImVec2(right, at.y), ">", kArrowPoints, d.shade, "Move pill right").clicked)
      slots.move_right = pill.filter;
  }
}

// Places the tray's window over [min, max] in whole pixels, its right and
// bottom edges rounded out: the toolkit floors a window's corner and size,
// and its clip would otherwise end up to a pixel short of the outlines drawn
// on the rectangle's right and bottom edges.
void place_tray_window(ImVec2 min, ImVec2 max) {
  // For edges at 100.4 and 200.3 the window starts at 100 and is 201 - 100 = 101 wide, so it
  // covers both. The size is taken from the floored corner; rounding up the plain width of 99.9
  // would end at 200 and cut the edge.
  const ImVec2 at(std::floor(min.x), std::floor(min.y));
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(ImVec2(std::ceil(max.x) - at.x, std::ceil(max.y) - at.y));
}

}  // namespace

void draw_led_tray(const UiFonts& fonts, const ChatRect& vp, const std::vector<TrayPill>& pills, u8 palette, f64 time,
                   TraySlots& slots) {
  const DeckColours& d = deck_colours(palette);
  const f32 right = vp.x1 - 12.0f, bottom = vp.y1 - 12.0f;
  // The row limit is 45 % of the viewport but at least 160: a viewport 1000 wide allows 450, one
  // 300 wide still gets 160.
  const f32 tray_w = std::max(0.45f * vp.width(), 160.0f);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;
  if (pills.empty()) {
    const std::string_view idle = "LED TRAY // IDLE";
    // The 16 px are the 8 px text inset on both sides; the height comes to 21.5.
    const ImVec2 size(mono_width(fonts, 9.5f, idle) + 16.0f, 9.5f + 8.0f + 4.0f);
    const ImVec2 min(right - size.x, bottom - size.y), max(right, bottom);
    place_tray_window(min, max);
    StyleVarGuard v;
    v.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // NoInputs lets the mouse reach whatever lies under the idle box.
    WindowGuard w("##quorvalen_led_tray", nullptr, kFlags | ImGuiWindowFlags_NoInputs);
    if (!w) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, to_imu32(premultiplied_to_straight(kTrayFill)));
    dl->AddRect(min, max, to_imu32(d.dim), 0.0f, 0, 1.0f);
    draw_text_at(dl, fonts, ImVec2(min.x + 8.0f, (min.y + max.y) * 0.5f), TextAnchor::LeftCentre, idle, 9.5f, d.shade,
                 FontFamily::Monospace);
    ImGui::SetCursorScreenPos(min);
    // Drawing into the draw list creates no item, so this one gives the probe below something to
    // record.
    ImGui::Dummy(size);
    probe_last_item(idle);
    return;
  }
  // Rows from the bottom up, each filled from its right edge leftwards.
  std::vector<PillShape> shapes;
  // All shapes are needed before placing, because the loop below starts with the last pill.
  for (std::size_t i = 0; i < pills.size(); ++i) shapes.push_back(pill_shape(fonts, pills[i], i, pills.size()));
  std::vector<ImVec2> at(pills.size());
  f32 x = right, y = bottom - kPillHeight, widest = 0.0f;
  // Tests before decrementing, so the unsigned index stops after 0 without wrapping round.
  for (std::size_t k = pills.size(); k-- > 0;) {
    // x == right means the row is still empty, so a pill wider than tray_w still takes a row of
    // its own. With tray_w 160 and two pills of 90, the second would need 90 + 5 + 90 = 185, so it
    // goes 29 px higher.
    if (x < right && right - (x - kTraySpacing - shapes[k].width) > tray_w) {
      x = right;
      y -= kPillHeight + kTraySpacing;
    }
    if (x < right) x -= kTraySpacing;
    x -= shapes[k].width;
    at[k] = ImVec2(x, y);
    widest = std::max(widest, right - x);
  }
  // After the loop y is the top of the highest row. `widest` is used instead of tray_w so that the
  // window is no larger than its pills and still holds an overlong one.
  place_tray_window(ImVec2(right - widest, y), ImVec2(right, bottom));
  StyleVarGuard v;
  v.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
  WindowGuard w("##quorvalen_led_tray_pills", nullptr, kFlags);
  if (!w) return;
  for (std::size_t i = 0; i < pills.size(); ++i) {
    // The ID comes from the filter and not the index, so an open menu stays with its window when
    // the order changes.
    IdGuard id(chat_window_id(pills[i].filter).c_str());
    draw_pill(fonts, at[i], shapes[i], pills[i], i, pills.size(), palette, time, slots);
  }
}

}  // namespace talvo
