/*
 * Draws the prompt that leads into the arena game and carries out what was pressed on it.
 * draw_arena_portal_prompt sizes and places the window, render_arena_portal_prompt fills it and
 * writes the pressed button's PortalAction, and apply_portal_action then turns that into an
 * outcome. Sign-in, leaving the world view and notices follow from the outcome once the window is
 * finished.
 */
#include "ui/launcher/arena_portal_prompt.hpp"

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "ui/shell/item_click.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

void space(f32 points) { ImGui::Dummy(ImVec2(0.0f, points)); }

}  // namespace

// ImGui derives the button's id from its text, so two prompt buttons with the same text in one
// window would clash. The two " CANCEL " buttons below are in opposite branches and are never
// drawn together.
bool prompt_button(const UiFonts& f, std::string_view text, ImVec2 size, f32 points, Rgba text_colour, Rgba border) {
  FontScope font(f, points);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, text_colour).push(ImGuiCol_Border, border).push(ImGuiCol_Button, kBlack);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FrameBorderSize, 1.0f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  // ImGui wants a null-terminated string, which a string_view does not promise.
  const std::string id(text);
  const bool clicked = ImGui::Button(id.c_str(), size);
  // This call and item_click_released are given no item id, so they must follow the button before
  // another item is drawn.
  probe_last_item(text);
  return clicked || item_click_released();
}

PanelColours panel_colours(u8 palette) {
  const ChromePalette& p = chrome_palette(std::min<u8>(palette, 3));
  // The values go in by position: dim becomes deep, ok becomes signal and warn becomes alert.
  return {p.accent, p.dim, p.mid, p.ok, p.warn, p.text};
}

// A screen 1280 wide gives 438, one 400 wide gives 376, and one 200 wide still gives 280.
f32 portal_panel_width(f32 available) { return std::clamp(available - 24.0f, 280.0f, 438.0f); }

void render_arena_portal_prompt(const UiFonts& f, f32 panel_width, const PanelColours& c, bool installed,
                                PortalAction& action) {
  FramedBox outer(ImVec2(12, 12), ImVec2(8, 8), kBlack, kBlack, panel_width);
  // Header: title, and " × " at the right end.
  label(f, "ENTER HALL OF MORROWGALE ARENA", 12.0f, kPortalRed);
  ImGui::SameLine();
  const f32 close_w = panel_button_width(f, " × ");
  // Right-aligns the button, but not to the left of where the title ended: at width 438 with a
  // button 20 wide it starts at 406, unless the title reaches further.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), 12.0f + panel_width - 24.0f - close_w));
  if (panel_button(f, " × ", c.accent, c.deep)) action = PortalAction::Cancel;
  // The rule.
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(panel_width - 24.0f, 1.0f));
    // The line reaches 12 points past the content on both sides and so spans the whole
    // panel_width. The half point puts it in the middle of its one-point row.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x - 12.0f, p.y + 0.5f), ImVec2(p.x + panel_width - 12.0f, p.y + 0.5f),
                                        to_imu32(c.deep), 1.0f);
  }
  // Body.
  FramedBox body(ImVec2(14, 14), ImVec2(14, 14), kBlack, kBlack, panel_width - 24.0f);
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  label(f, "RED PYRAMID SANCTUM // MORROWGALE", 10.5f, c.accent);
  {
    FontScope font(f, 10.5f);
    StyleColorGuard col;
    col.push(ImGuiCol_Text, c.text);
    // The wrap position counts from the window's left edge, hence the added cursor position. At
    // width 438 the text gets 386 points: 24 go to the outer box's two sides and 28 to the body's.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + panel_width - 24.0f - 28.0f);
    ImGui::TextUnformatted(
        "Enter the deterministic trial arena via signed TALVO ticket while your physical form levitates in Lotus "
        "meditation inside the Red Pyramid.");
    ImGui::PopTextWrapPos();
  }
  // Launch can only be chosen when the game is installed; the other branch offers the games deck
  // in its place.
  if (installed) {
    if (prompt_button(f, " LAUNCH MORROWGALE ", ImVec2(236, 30), 11.5f, c.signal, c.signal)) action = PortalAction::Launch;
    ImGui::SameLine(0.0f, 8.0f);
    if (prompt_button(f, " CANCEL ", ImVec2(96, 30), 11.0f, c.mid, c.deep)) action = PortalAction::Cancel;
  } else {
    {
      FramedBox note(ImVec2(10, 10), ImVec2(8, 8), kBlack, c.alert, false);
      label(f, "INSTALL MORROWGALE IN GAMES DECK", 11.0f, c.alert);
    }
    space(2.0f);
    if (prompt_button(f, " OPEN GAMES DECK ", ImVec2(172, 28), 11.0f, c.accent, c.accent))
      action = PortalAction::OpenGamesDeck;
    ImGui::SameLine(0.0f, 8.0f);
    if (prompt_button(f, " CANCEL ", ImVec2(96, 28), 11.0f, c.mid, c.deep)) action = PortalAction::Cancel;
  }
}

void draw_arena_portal_prompt(ClientApp& app, FrameIo& io) {
  if (!app.world_actions.arena_portal_prompt) return;
  // 1. Manifest and install state.
  const bool installed = portal_prompt_installed(app);
  // 2.-4. The panel, centred on the screen.
  const PanelColours c = panel_colours(app.palette);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const f32 width = portal_panel_width(vp->Size.x);
  PortalAction action = PortalAction::None;
  // The pivot of one half puts the window's own centre on the point, so the automatic height need
  // not be known. Set on each frame, it follows a resized screen.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  {
    // The guards are declared before the window, so the styles apply when it begins and are undone
    // only after it ends.
    StyleVarGuard v;
    v.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 1.0f);
    v.push(ImGuiStyleVar_WindowRounding, 0.0f);
    StyleColorGuard col;
    col.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, kPortalRed);
    // The world opens it (E or a right click by the Red Pyramid), maybe while
    // a field is typed into: it comes to the front and leaves the keyboard
    // where it was.
    WindowGuard w("##quorvalen_arena_portal_prompt", nullptr,
                  ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    // Done only on the frame it appears, so windows raised later can lie over it.
    if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (w) render_arena_portal_prompt(app.fonts, width, c, installed, action);
  }
  // 5. The action.
  UiNotices notices;
  // Runs on each frame the prompt is open, with None when nothing was pressed. It stands outside
  // the window's scope, so the view does not change between the window's begin and end.
  const PortalOutcome outcome = apply_portal_action(app, action, notices);
  if (outcome.open_sign_in) app.auth_panel.account_panel_open = true;
  if (outcome.leave_world_view) leave_world_view(app);
  apply_ui_notices(app, io, notices);
}

}  // namespace talvo
