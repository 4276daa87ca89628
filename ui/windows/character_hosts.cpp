// The in-world screen's side of the character and inspect windows: the
// windows' placement and what they report, the drop confirmation box and
// the cursor item's icon. The inventory keys are the routing's (before the
// toolkit's frame); the skills tab's two requests stay in the sheet for the
// screen's step that takes them.
//
// [SECTION] Drop confirmation
// [SECTION] Hosts
// [SECTION] Cursor item
#include <algorithm>
#include <span>
#include <vector>

#include <imgui_internal.h>

#include "client/commands/world_commands_pass.hpp"
#include "client/input/chat_focus.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/cursor_drop.hpp"
#include "client/world/world_looting.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/item_painters.hpp"

namespace talvo {
namespace {

// Pending (taken once), else stored, else the default.
ScreenPoint place_window(WindowPlacement& placement, ScreenPoint fallback) {
  // The pending position is copied out before the reset, because the reset destroys the value the
  // reference would read. It counts for one call only; later frames fall back to the stored
  // position. Callers that still need it, as the title bar does for a drag, must copy the
  // placement before calling this.
  if (placement.pending) {
    const ScreenPoint at = *placement.pending;
    placement.pending.reset();
    return at;
  }
  return placement.stored.value_or(fallback);
}

// What the host keeps of a frame's report.
void keep_report(WindowPlacement& placement, const WindowMoveReport& report, ImVec2 actual) {
  // Assigned even when empty, so the first frame without a held title bar ends the drag.
  placement.drag = report.drag;
  // A snapped position is both remembered and queued, so the next frame opens the window there.
  // Without one, the position the window really had is stored, which is why the default stops
  // mattering once the window has been shown.
  if (report.snapped) {
    placement.stored = *report.snapped;
    placement.pending = *report.snapped;
  } else {
    placement.stored = ScreenPoint{actual.x, actual.y};
  }
}

// The stored position is kept on purpose: a window that is opened again returns to where it stood,
// while a half-finished drag or a queued move is forgotten.
void close_placement(WindowPlacement& placement) {
  placement.pending.reset();
  placement.drag.reset();
}

// Both limits are inclusive: an area of exactly 260 by 200 fits, one 259 wide does not.
bool inspect_area_fits(ImVec2 min, ImVec2 max) { return max.x - min.x >= 260.0f && max.y - min.y >= 200.0f; }

}  // namespace

// Asks the same three questions as run_inspect_window (open, large enough, something to show) but
// changes nothing. The two must stay in step, or callers would count on a window that is not
// drawn.
bool inspect_shown(const ClientApp& app, ImVec2 min, ImVec2 max) {
  return app.inspect_window_open && inspect_area_fits(min, max) &&
         shown_inspect_view(app.inspect_view, app.inspect_target_alias) != nullptr;
}

namespace {

// [SECTION] Drop confirmation

void drop_confirmation_host(ClientApp& app, ImVec2 min, ImVec2 max) {
  OperatorSheet& sheet = app.sheet;
  if (!sheet.drop_confirm_request) return;
  SessionRequestSink sink(app);
  WorldActionContext ctx = world_action_context(app, sink);
  // Escape was taken by the routing's chain before the frame; an empty
  // cursor closes the question before it shows.
  if (!answer_drop_question(ctx, false, DropReply::None)) return;
  // The area less 24, held between 260 and 368: an area 300 wide gives 276, one 800 wide gives
  // 368.
  const f32 width = std::clamp(max.x - min.x - 24.0f, 260.0f, 368.0f);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The 0.5 pivot puts the window's own middle on the point, so it stays centred whatever height
  // the text needs. The centre is that of the main viewport, not of the area passed in.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // A height of zero leaves it to ImGui to fit the window to its content.
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
  // The question stands in front of every window until it is answered; a
  // line or field that holds the keyboard keeps it (its first Escape
  // answers the question).
  const bool keyboard_kept =
      chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus) || app.gui_focus.wants_keyboard();
  // Repeated each frame while the question is open, so focus comes back to it. Doing this while a
  // text field is in use would take the typing away, hence the condition here and the matching
  // window flag below.
  if (!keyboard_kept) ImGui::SetNextWindowFocus();
  DropReply answer = DropReply::None;
  {
    // This block closes the window and pops its styles before the answer is carried out below.
    StyleVarGuard vars;
    vars.push(ImGuiStyleVar_WindowPadding, ImVec2(14, 14)).push(ImGuiStyleVar_WindowBorderSize, 1.0f);
    StyleColorGuard colours;
    colours.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, item_colours(app.palette).accent);
    WindowGuard window(kDropConfirmWindow, nullptr,
                       kGameWindowFlags | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                           (keyboard_kept ? ImGuiWindowFlags_NoFocusOnAppearing : 0));
    // Changes only the drawing order, not the focus, so the question is in front even when a text
    // field keeps the keyboard.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // The cursor may be dereferenced only because the earlier call returned true. The 28 taken
    // from the width is the padding of 14 on either side.
    if (window) answer = draw_drop_confirmation(app.fonts, drop_item_line(*sheet.cursor), app.palette, width - 28.0f);
  }
  (void)answer_drop_question(ctx, false, answer);
}

}  // namespace

// Only reports the click of this frame, None when neither button was pressed; the caller applies
// the answer.
DropReply draw_drop_confirmation(const UiFonts& fonts, std::string_view item_line, u8 palette, f32 width) {
  const WindowColours& wc = window_colours(palette);
  DropReply answer = DropReply::None;
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
  // An empty item of full width, which keeps the auto-sized window from shrinking to its text.
  ImGui::Dummy(ImVec2(width, 0));
  {
    FontScope font(fonts, 11.5f, FontFamily::Monospace);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, wc.detail);
    // The wrap position is measured from the window's left edge, so the cursor's offset has to be
    // added to the width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted("Are you sure you want to drop this item?");
    ImGui::PopTextWrapPos();
  }
  {
    FontScope font(fonts, 10.2f, FontFamily::Monospace);
    StyleColorGuard c;
    c.push(ImGuiCol_Text, wc.primary);
    // Both ends are passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(item_line.data(), item_line.data() + item_line.size());
  }
  ImGui::Dummy(ImVec2(0, 4));
  const auto button = [&](const char* id, std::string_view text, Rgba text_colour, Rgba outline) {
    // Read before click_area, which moves the layout cursor; the box and its label are then
    // painted over the area from here to r.max.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ClickResponse r = click_area(id, ImVec2(96, 26));
    probe_last_item(id);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, r.max, to_imu32(kBlack));
    dl->AddRect(at, r.max, to_imu32(outline), 0.0f, 0, 1.0f);
    draw_text_at(dl, fonts, ImVec2((at.x + r.max.x) * 0.5f, (at.y + r.max.y) * 0.5f), TextAnchor::Centre, text, 11.0f,
                 text_colour, FontFamily::Monospace);
    return r.clicked;
  };
  if (button("quorvalen_drop_yes", "YES", wc.highlight, wc.highlight)) answer = DropReply::Yes;
  ImGui::SameLine(0.0f, 10.0f);
  if (button("quorvalen_drop_no", "NO", wc.dim, wc.frame)) answer = DropReply::No;
  return answer;
}

bool exchange_keys_withheld(const ClientApp& app) { return app.field_book.open || app.pals.drawer_open; }

// [SECTION] Hosts

ScreenPoint character_window_default(ImVec2 min, ImVec2 max) {
  // The window is 436 by 408, so 456 leaves 20 free at the right and 416 leaves 8 below. In an
  // area from 0,0 to 1280,720 it opens at 824,42; at a height of 440 it moves up to 24. If the
  // area is too small, the left and top edges win, which keeps the title bar reachable.
  return {std::max(max.x - 456.0f, min.x + 8.0f), std::min(min.y + 42.0f, std::max(max.y - 416.0f, min.y + 8.0f))};
}

ScreenPoint inspect_window_default(ImVec2 min, ImVec2 max) {
  // Prefers 36,52 from the area's corner and gives way when space is short: in an area 460 wide
  // starting at 0, x becomes 16, leaving 8 at the right.
  return {std::min(min.x + 36.0f, std::max(max.x - 444.0f, min.x)), std::min(min.y + 52.0f, std::max(max.y - 360.0f, min.y))};
}

void run_character_window(ClientApp& app, ImVec2 min, ImVec2 max, std::span<const SnapRect> occupied) {
  OperatorSheet& sheet = app.sheet;
  const f32 w = max.x - min.x, h = max.y - min.y;
  // Too small an area skips the drawing but leaves the window open and its placement untouched, so
  // it comes back when the area grows.
  if (!sheet.character_window_open || w < 260.0f || h < 220.0f) return;
  WindowPlacement& placement = sheet.character_window_placement;
  const ScreenPoint fallback = character_window_default(min, max);
  // Must come before place_window, which uses up the pending position that the title bar may need
  // as the base of a drag.
  const WindowPlacement copy = placement;
  const ScreenPoint at = place_window(placement, fallback);
  const std::vector<SnapRect> others(occupied.begin(), occupied.end());
  WindowMoveReport report;
  ImVec2 actual(at.x, at.y);
  {
    // The position is imposed every frame, so the window moves only through the placement, not by
    // ImGui's own dragging.
    GameWindow window("quorvalen_self_inventory", ImVec2(at.x, at.y), ImGuiCond_Always, kCharacterWindowSize,
                      window_colours(app.palette).frame);
    if (window)
      report = render_character_window(app.fonts, sheet, app.palette, app.japanese,
                                       {copy, fallback, others, {min.x, min.y, max.x, max.y}}, &app.gui_focus);
    // Read inside the block, while this window is still ImGui's current one.
    actual = ImGui::GetWindowPos();
  }
  // Keeping comes before closing: it may queue a snapped position, which close_placement then has
  // to clear.
  keep_report(placement, report, actual);
  if (report.close) {
    sheet.character_window_open = false;
    close_placement(placement);
  }
}

void run_inspect_window(ClientApp& app, WindowPlacement& placement, ImVec2 min, ImVec2 max,
                        std::span<const SnapRect> occupied) {
  if (!app.inspect_window_open) {
    // Closed from elsewhere (sign-out, the Escape key): no drag survives it.
    close_placement(placement);
    return;
  }
  if (!inspect_area_fits(min, max)) return;  // left open for a larger screen
  // Looked up after the size test, so a small area never closes the window, even when there is
  // nothing to show.
  const InspectView* view = shown_inspect_view(app.inspect_view, app.inspect_target_alias);
  if (view == nullptr) {
    // Neither a relay answer nor a sandbox operator's profile: nothing to show.
    app.inspect_window_open = false;
    close_placement(placement);
    return;
  }
  {
    const ScreenPoint fallback = inspect_window_default(min, max);
    // As in the character window, the copy has to be taken before the pending position is used up.
    const WindowPlacement copy = placement;
    const ScreenPoint at = place_window(placement, fallback);
    const std::vector<SnapRect> others(occupied.begin(), occupied.end());
    WindowMoveReport report;
    ImVec2 actual(at.x, at.y);
    {
      GameWindow window("quorvalen_peer_inspect", ImVec2(at.x, at.y), ImGuiCond_Always, kInspectWindowSize,
                        window_colours(app.palette).frame);
      if (window)
        report = draw_inspect_window(app.fonts, *view, app.palette, app.japanese,
                                     {copy, fallback, others, {min.x, min.y, max.x, max.y}});
      actual = ImGui::GetWindowPos();
    }
    keep_report(placement, report, actual);
    if (report.close) {
      app.inspect_window_open = false;
      close_placement(placement);
    }
  }
}

void run_drop_confirmation(ClientApp& app, ImVec2 min, ImVec2 max) { drop_confirmation_host(app, min, max); }

// [SECTION] Cursor item

PaintRect cursor_icon_rect(std::optional<ImVec2> pointer, ImVec2 screen_min, ImVec2 screen_max) {
  // A pointer at 100,200 gives the square from 112,212 to 144,244. Without a pointer, a 1280 wide
  // screen at the origin puts it at 1232,42; the floor of 8 keeps it on a very narrow screen.
  const ImVec2 at = pointer ? ImVec2(pointer->x + 12.0f, pointer->y + 12.0f)
                            : ImVec2(std::max(screen_max.x - 48.0f, 8.0f), std::max(screen_min.y + 42.0f, 8.0f));
  return {at.x, at.y, at.x + 32.0f, at.y + 32.0f};
}

void draw_cursor_item(ClientApp& app) {
  if (!app.sheet->cursor) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 screen_min = vp->Pos, screen_max(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // ImGui marks a missing mouse with an invalid position, which must not be used as a coordinate.
  const std::optional<ImVec2> pointer = ImGui::IsMousePosValid(&mouse) ? std::optional(mouse) : std::nullopt;
  const PaintRect r = cursor_icon_rect(pointer, screen_min, screen_max);
  // Above every window, the way a tooltip is.
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  // With false the clip is not cut down by the one already in force, so the icon may appear
  // anywhere on the screen. It has to be popped again below, since the list is shared.
  dl->PushClipRect(screen_min, screen_max, false);
  DrawListPainter p(dl, app.fonts);
  p.rect_filled({r.left, r.top}, {r.right, r.bottom}, kBlack);
  p.rect({r.left, r.top}, {r.right, r.bottom}, item_colours(app.palette).accent, 1.0f);
  paint_item_icon(p, r, *app.sheet->cursor, app.palette);
  dl->PopClipRect();
}

}  // namespace talvo
