/*
 * Positions items in right-to-left rows, turns rectangles into click responses, draws label
 * buttons and menu rows on top of those, and works out where a dragged window sticks. A button
 * measures its text, claims that area through click_area and then paints itself from the returned
 * state, so its colours match this frame's input. Snapping is plain geometry on rectangles. The
 * drag step feeds it an unsnapped position that is carried from frame to frame apart from the
 * snapped one.
 */
#include "ui/shell/imgui_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <imgui_internal.h>

#include "ui/shell/widgets.hpp"

namespace talvo {

// [SECTION] Layout

ImVec2 RtlRow::place(ImVec2 size) {
  // The gap goes between items only. With right_ at 300 and spacing 8, a 50 wide item lands at 250
  // and a following 40 wide one at 202.
  if (!first_) right_ -= spacing_;
  first_ = false;
  right_ -= size.x;
  // An item taller than the row is pinned to the row's top instead of rising above it.
  const ImVec2 at(right_, min_.y + std::max(0.0f, (max_.y - min_.y - size.y) * 0.5f));
  ImGui::SetCursorScreenPos(at);
  return at;
}

// Takes what is left of the row up to its left edge. When less than min_width remains, min_width
// wins and the item extends past that edge.
ImVec2 RtlRow::place_rest(f32 height, f32 min_width) {
  if (!first_) right_ -= spacing_;
  const f32 w = std::max(right_ - min_.x, min_width);
  first_ = false;
  right_ -= w;
  const ImVec2 at(right_, min_.y + std::max(0.0f, (max_.y - min_.y - height) * 0.5f));
  ImGui::SetCursorScreenPos(at);
  return at;
}

// [SECTION] Click areas

ClickResponse click_area(const char* id, ImVec2 size) {
  ClickResponse r;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID item = window->GetID(id);
  // An empty size would leave a rectangle that the mouse can never be over.
  size = ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
  const ImRect bb(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y));
  ImGui::ItemSize(size);
  r.min = bb.Min;
  r.max = bb.Max;
  // A clipped item still reports its rectangle and has already advanced the layout through
  // ItemSize; only its input flags stay false.
  if (!ImGui::ItemAdd(bb, item)) return r;
  // Must be read before ButtonBehavior, which can make this item the active one; drag_started
  // depends on the difference.
  const bool was_active = ImGui::GetActiveID() == item;
  bool hovered = false, held = false;
  // The behaviour listens to both buttons, so a press it reports may be the right one; the release
  // test keeps `clicked` to the left button.
  r.clicked = ImGui::ButtonBehavior(bb, item, &hovered, &held,
                                    ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight) &&
              ImGui::GetIO().MouseReleased[0];
  r.hovered = hovered;
  // `held` is also true for a right press, which must not start a drag.
  r.active = held && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  r.drag_started = !was_active && r.active;
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  r.dragged = r.active && (d.x != 0.0f || d.y != 0.0f);
  r.secondary_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  return r;
}

// Zero unless the left button holds the item, so a caller can add the result on every frame.
ImVec2 drag_delta_in_layer(const ClickResponse& r) {
  if (!r.active) return ImVec2(0, 0);
  return ImGui::GetIO().MouseDelta;
}

// [SECTION] Buttons and menu rows

namespace {

constexpr f32 kTitleButtonPoints = 9.8f;
constexpr Rgba kTitleButtonFill{3, 0, 1, 195};  // premultiplied
const ImVec2 kTitleButtonPadding(2.0f, 1.0f);
constexpr f32 kGameTitleButtonPoints = 9.5f;

// Falls back to ImGui's current font when the family has none to offer, so the measuring below has
// a font to call.
ImFont* mono(const UiFonts& fonts, f32 points) {
  ImFont* f = pick_font(fonts, points, FontFamily::Monospace).font;
  return f != nullptr ? f : ImGui::GetFont();
}

ImVec2 text_size(const UiFonts& fonts, f32 points, std::string_view text) {
  // The end pointer is passed because a string_view need not be null-terminated; a wrap width of 0
  // keeps the text unwrapped.
  return mono(fonts, points)->CalcTextSizeA(points, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

ImVec2 framed_button_size(const UiFonts& fonts, f32 points, std::string_view text) {
  const ImVec2 t = text_size(fonts, points, text);
  // Text measuring 50 by 10 gives a button of 54 by 18: the padding adds 2 on each side, and the
  // minimum height outweighs 10 + 2.
  return ImVec2(t.x + kTitleButtonPadding.x * 2.0f, std::max(18.0f, t.y + kTitleButtonPadding.y * 2.0f));
}

// A framed label button at the cursor; the outline takes the style's hover
// and press colours.
ClickResponse framed_button(const UiFonts& fonts, const char* id_prefix, f32 points, Rgba fill, std::string_view text,
                            Rgba text_colour, Rgba outline) {
  const ImVec2 size = framed_button_size(fonts, points, text);
  // The label is part of the id, so two buttons with the same prefix and text in one id scope
  // would collide. The differing prefixes keep chat and title bar buttons apart.
  const std::string id = id_prefix + std::string(text);
  ClickResponse r = click_area(id.c_str(), size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(fill));
  const StateOutlines states = current_state_outlines();
  // The pressed colour needs the pointer still over the button; dragging off it while holding
  // brings back the plain outline.
  const Rgba edge = r.active && r.hovered ? states.pressed : r.hovered ? states.hovered : outline;
  dl->AddRect(r.min, r.max, to_imu32(edge), 0.0f, 0, 1.0f);
  draw_text_at(dl, fonts, ImVec2((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f), TextAnchor::Centre, text,
               points, text_colour, FontFamily::Monospace);
  probe_last_item(text);
  return r;
}

}  // namespace

ImVec2 chat_title_button_size(const UiFonts& fonts, std::string_view text) {
  return framed_button_size(fonts, kTitleButtonPoints, text);
}

ClickResponse chat_title_button(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline) {
  // ImGui blends straight alpha, so the premultiplied fill is converted before it is drawn.
  return framed_button(fonts, "##ctb_", kTitleButtonPoints, premultiplied_to_straight(kTitleButtonFill), text,
                       text_colour, outline);
}

ImVec2 title_bar_button_size(const UiFonts& fonts, std::string_view text) {
  return framed_button_size(fonts, kGameTitleButtonPoints, text);
}

ClickResponse title_bar_button(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline) {
  return framed_button(fonts, "##tbb_", kGameTitleButtonPoints, kBlack, text, text_colour, outline);
}

bool context_menu_row(const UiFonts& fonts, std::string_view text, u8 palette) {
  // Fills the available width but never goes below 168, so short menus keep a usable row.
  const f32 w = std::max(ImGui::GetContentRegionAvail().x, 168.0f);
  const std::string id = "##cmr_" + std::string(text);
  const ClickResponse r = click_area(id.c_str(), ImVec2(w, 20.0f));
  const ChromePalette& p = chrome_palette(palette);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(r.hovered ? premultiplied_to_straight(palette_hover_fill(palette)) : kBlack));
  dl->AddRect(r.min, r.max, to_imu32(r.hovered ? p.accent : p.dim), 0.0f, 0, 1.0f);
  draw_text_at(dl, fonts, ImVec2(r.min.x + 6.0f, (r.min.y + r.max.y) * 0.5f), TextAnchor::LeftCentre, text, 10.0f,
               r.hovered ? p.accent : p.text, FontFamily::Monospace);
  probe_last_item(text);
  return r.clicked;
}

// Makes no hover test of its own: each call shows the tooltip, so the caller decides when.
void hover_text(std::string_view text) {
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// [SECTION] Window snapping

namespace {

// One axis's best candidate so far.
struct AxisSnap {
  std::optional<f32> at;
  f32 distance = 0.0f;
  // Keeps the nearest candidate within kSnapDistance. On a tie the earlier offer stays, so the
  // order of the calls matters.
  void offer(f32 d, f32 value) {
    d = std::fabs(d);
    if (d > kSnapDistance) return;
    if (!at || d < distance) {
      at = value;
      distance = d;
    }
  }
};

}  // namespace

// Snaps each axis on its own and keeps the window's size. Screen edges are offered before the
// other windows and so win ties against them.
ImVec2 snap_window_rect(SnapRect win, std::span<const SnapRect> others, SnapRect screen) {
  const f32 w = win.x1 - win.x0, h = win.y1 - win.y0;
  AxisSnap sx, sy;
  // Screen edges: the far edge only when strictly closer (ties to left/top).
  {
    const f32 dl = std::fabs(win.x0 - screen.x0), dr = std::fabs(screen.x1 - win.x1);
    if (dr <= kSnapDistance && (dl > kSnapDistance || dr < dl)) sx.offer(dr, screen.x1 - w);
    else if (dl <= kSnapDistance) sx.offer(dl, screen.x0);
    const f32 dt = std::fabs(win.y0 - screen.y0), db = std::fabs(screen.y1 - win.y1);
    if (db <= kSnapDistance && (dt > kSnapDistance || db < dt)) sy.offer(db, screen.y1 - h);
    else if (dt <= kSnapDistance) sy.offer(dt, screen.y0);
  }
  for (const SnapRect& o : others) {
    // Another window attracts horizontally only if the two overlap vertically or come within the
    // snap distance of doing so; the vertical case below mirrors this.
    if (win.y1 >= o.y0 - kSnapDistance && win.y0 <= o.y1 + kSnapDistance) {
      // Two offers put the windows side by side, two line up equal edges. Against a window
      // spanning 100 to 300, a left edge at 303 is offered 300 at distance 3.
      sx.offer(win.x0 - o.x1, o.x1);
      sx.offer(win.x1 - o.x0, o.x0 - w);
      sx.offer(win.x0 - o.x0, o.x0);
      sx.offer(win.x1 - o.x1, o.x1 - w);
    }
    if (win.x1 >= o.x0 - kSnapDistance && win.x0 <= o.x1 + kSnapDistance) {
      sy.offer(win.y0 - o.y1, o.y1);
      sy.offer(win.y1 - o.y0, o.y0 - h);
      sy.offer(win.y0 - o.y0, o.y0);
      sy.offer(win.y1 - o.y1, o.y1 - h);
    }
  }
  // An axis without a candidate keeps its position. The clamp then holds the window on the screen;
  // the inner max keeps its bounds ordered when the window is larger than the screen, which pins
  // it to the left or top.
  const f32 x = sx.at.value_or(win.x0), y = sy.at.value_or(win.y0);
  return ImVec2(std::clamp(x, screen.x0, std::max(screen.x0, screen.x1 - w)),
                std::clamp(y, screen.y0, std::max(screen.y0, screen.y1 - h)));
}

void settle_dragged_window(DragCorners corners, std::optional<ImVec2> delta, ScreenPoint start, ImVec2 drawn_at,
                           ImVec2 size, std::span<const SnapRect> others, SnapRect area) {
  // No delta means no drag: the carried position is dropped, so the next drag begins from `start`,
  // and the place where the window was drawn is stored.
  if (!delta) {
    corners.drag.reset();
    corners.stored = ScreenPoint{drawn_at.x, drawn_at.y};
    return;
  }
  // Movement adds to the unsnapped position. With an edge at 300 and the drag at 303, the window
  // shows at 300; a further 2 makes 305, not 302. Adding to the snapped corner instead would let
  // slow drags be pulled back every frame.
  const ScreenPoint base = corners.drag.value_or(start);
  const ScreenPoint moved{base.x + delta->x, base.y + delta->y};
  corners.drag = moved;
  const ImVec2 snapped = snap_window_rect({moved.x, moved.y, moved.x + size.x, moved.y + size.y}, others, area);
  corners.stored = ScreenPoint{snapped.x, snapped.y};
  corners.pending = corners.stored;
}

}  // namespace talvo
