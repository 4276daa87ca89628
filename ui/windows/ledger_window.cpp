// The Engraved Ledger window.
//
// Step, each frame: 1 open and large enough  2 Escape  3 position
// 4 the window (title bar, tabs, column headers, rows, footer)
// 5 the inner frame  6 the frame's outcome (highlight, drag, position,
// close, the clicked row's target and tell).
#include "ui/windows/ledger_window.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client/commands/social_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "client/social/ledger_window.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"
#include "ui/windows/window_keys.hpp"

namespace talvo {
namespace {

// Short names for the shared window size, which also feeds the clamping and the returned rectangle
// below.
constexpr f32 kLedgerW = kLedgerWindowWidth;
constexpr f32 kLedgerH = kLedgerWindowHeight;
// Top edges of the window's strips, from its top.
constexpr f32 kTabsTop = 25.0f;
constexpr f32 kHeadersTop = 52.0f;
constexpr f32 kRowsTop = 75.0f;
constexpr f32 kFooterTop = 344.0f;
// 75 + 268 = 343, the line where the footer's separator is drawn; change the three values
// together.
constexpr f32 kRowsAreaHeight = 268.0f;
constexpr f32 kRowWidth = 588.0f;
// Rows repeat every 26, this height plus the item spacing of 2 set in ledger_content.
constexpr f32 kRowHeight = 24.0f;

// Filled by position in ledger_colours. All fields have the same type, so a changed order compiles
// and silently swaps colours.
struct LedgerColours {
  Rgba accent, dark, label, score, secondary, hover, podium;
};

LedgerColours ledger_colours(u8 palette) {
  const WindowColours& wc = window_colours(palette);
  // The modulo keeps any palette number inside the table.
  return {wc.primary, wc.frame, wc.dim, wc.highlight, wc.detail, window_hover_fill(palette),
          kBookWarm[palette % kPaletteCount]};
}

// `top` counts from the window's top edge. Callers pass one less than a strip's top, so the rule
// sits just above that strip.
void separator(ImDrawList* dl, ImVec2 o, f32 top, Rgba c) {
  dl->AddLine({o.x, o.y + top + 0.5f}, {o.x + kLedgerW, o.y + top + 0.5f}, to_imu32(c), 1.0f);
}

ImVec2 to_vec(ScreenPoint p) { return {p.x, p.y}; }

// One row; true when a clickable row was clicked with the primary button.
bool ledger_row(const UiFonts& fonts, const LedgerColours& c, const HmgLedgerRow& row, std::size_t index,
                const std::optional<std::string>& highlight) {
  // Every row's hit area is called "##row", so the index tells them apart. Identity therefore
  // follows the position in the list, not the name.
  IdGuard outer("quorvalen_hmg_row");
  IdGuard inner(static_cast<int>(index));
  const ClickResponse r = click_area("##row", ImVec2(kRowWidth, kRowHeight));
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_hmg_row/{}", index));
  // The highlight is matched by name, so it stays with an operator whose row moves. It lights the
  // border but leaves the fill to hover.
  const bool lit = ledger_row_highlighted(highlight, row.name);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(r.hovered ? c.hover : kBlack));
  dl->AddRect(r.min, r.max, to_imu32(r.hovered || lit ? c.accent : c.dark), 0.0f, 0, 1.0f);
  const f32 y = (r.min.y + r.max.y) * 0.5f;
  // Offsets count from the row's left edge and pair with the header positions in ledger_content.
  const auto at = [&](f32 x) { return ImVec2(r.min.x + x, y); };
  // Rank 1 takes the score colour, 2 and 3 the podium colour and later ranks the label colour.
  const Rgba rank_colour = row.rank == 1 ? c.score : row.rank <= 3 ? c.podium : c.label;
  text(dl, fonts, at(6), TextAnchor::LeftCentre, ledger_rank_text(row.rank), 10.0f, rank_colour);
  const Rgba alias_colour = row.rank == 1 || r.hovered ? c.accent : c.secondary;
  text(dl, fonts, at(58), TextAnchor::LeftCentre, ledger_alias_text(row.name), 10.0f, alias_colour);
  text(dl, fonts, at(224), TextAnchor::LeftCentre, row.score_text, 10.0f, c.score);
  // Floors for display: a level of 0 is shown as 1, and negative kills as 0.
  text(dl, fonts, at(318), TextAnchor::LeftCentre, fmt::format("{}", std::max(row.level, 1)), 9.4f, c.secondary);
  text(dl, fonts, at(362), TextAnchor::LeftCentre, fmt::format("{}", std::max(row.kills, 0)), 9.4f, c.secondary);
  text(dl, fonts, at(424), TextAnchor::LeftCentre, ledger_defeated_text(row.detail_text), 9.2f, c.label);
  // Comes after the drawing, so a row that can't be clicked still looks like the others and reacts
  // to hover, but has no tooltip and reports no click.
  if (!ledger_row_clickable(row.name)) return false;
  if (r.hovered) hover_text(ledger_row_hover_text(row.name));
  return r.clicked;
}

// What the user did during the frame, gathered while the window is being built. Closing, moving
// and row clicks are carried out by show_ledger_window after the window has ended; the tab is the
// exception and is applied inside ledger_content.
struct LedgerFrame {
  bool close = false;
  bool dragged = false;
  ImVec2 drag_delta{0, 0};
  std::optional<std::string> clicked_alias;
  std::optional<u8> tab;
};

// 4. The window's content at its top-left `o`.
LedgerFrame ledger_content(ClientApp& app, ImVec2 o, const LedgerColours& c) {
  LedgerFrame out;
  const UiStrings& s = ui_strings(app.japanese);
  // A local copy brought into range; the stored board changes only when a tab is clicked.
  u8 kind = app.world_actions.ledger.board % kLedgerBoardCount;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // 4.1 Title bar: the close button at the right, the title strip to its left.
  {
    // The row fills from the right, so the close button is placed first and the title strip gets
    // what is left.
    RtlRow row({o.x + 8, o.y + 2}, {o.x + kLedgerW - 8, o.y + 22}, 4.0f);
    // Must measure the same label that the button then draws, or the reserved space won't match.
    row.place(title_bar_button_size(app.fonts, " \u00d7 "));
    const ClickResponse close = title_bar_button(app.fonts, " \u00d7 ", c.accent, c.dark);
    if (g_widget_probe) probe_last_item("quorvalen_hmg_close");  // other windows' close boxes share the label
    if (close.hovered) hover_text("Close Engraved Ledger (Esc)");
    out.close = close.clicked;
    // The strip doubles as the drag handle, so the floor of 24 keeps something to hold however
    // little width remains.
    const f32 strip_w = std::max(row.remaining() - 4.0f, 24.0f);
    row.place_rest(20.0f, 24.0f);
    const ClickResponse strip = click_area("##quorvalen_hmg_title", ImVec2(strip_w, 20));
    if (g_widget_probe) probe_last_item("quorvalen_hmg_title");
    text(dl, app.fonts, {strip.min.x + 2, (strip.min.y + strip.max.y) * 0.5f}, TextAnchor::LeftCentre,
         fmt::format("{} // {}", s[UiText::HallPlaquesTitle], ledger_board(kind).name), 10.2f, c.accent);
    // Held is tested before hovered, so the move cursor stays while the button is down.
    if (strip.active) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      out.dragged = true;
      out.drag_delta = drag_delta_in_layer(strip);
    } else if (strip.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
  }
  separator(dl, o, 24, c.dark);

  // 4.3 Tabs, and the board's level id at the right end.
  f32 x = o.x + 10;
  for (u8 k = 0; k < kLedgerBoardCount; ++k) {
    // Relies on the board names being consecutive UiText values from BoardAlphaTest on, in board
    // order.
    const std::string_view label = s[static_cast<UiText>(static_cast<u8>(UiText::BoardAlphaTest) + k)];
    const ImVec2 size = title_bar_button_size(app.fonts, label);
    // Centres the button in a band 18 high: a button 14 high is moved down by 2.
    ImGui::SetCursorScreenPos({x, o.y + kTabsTop + 4 + (18 - size.y) * 0.5f});
    // Compares with the board shown before any click in this loop, so a clicked tab lights up in
    // the next frame.
    const bool selected = k == kind;
    if (title_bar_button(app.fonts, label, selected ? c.score : c.label, selected ? c.accent : c.dark).clicked) out.tab = k;
    x += size.x + 6;
  }
  // A clicked tab's rows follow in the same frame.
  if (out.tab) {
    // The title was already drawn with the old board and catches up next frame; the level id and
    // rows below use the new one.
    kind = *out.tab;
    app.world_actions.ledger.board = kind;
  }
  text(dl, app.fonts, {o.x + kLedgerW - 10, o.y + kTabsTop + 13}, TextAnchor::RightCentre,
       fmt::format("LV_ID {}", ledger_board(kind).level_id), 8.8f, c.label);
  separator(dl, o, kHeadersTop - 1, c.dark);

  // 4.4 Column headers.
  static constexpr std::pair<f32, std::string_view> kColumns[] = {
      {14, "RANK"}, {66, "OPERATOR"}, {232, "SCORE"}, {326, "LV"}, {370, "KILLS"}, {432, "DEFEATED BY"}};
  // Each header's x is 8 more than its column's offset in ledger_row, such as 66 against 58,
  // because rows start 8 in from the window's edge.
  for (const auto& [cx, name] : kColumns)
    text(dl, app.fonts, {o.x + cx, o.y + kHeadersTop + 11}, TextAnchor::LeftCentre, name, 9.2f, c.label);
  separator(dl, o, kRowsTop - 1, c.dark);

  // 4.5 The board's rows, or the empty board's line.
  const ImVec2 inner(o.x + 8, o.y + kRowsTop + 6);
  const f32 inner_h = std::max(kRowsAreaHeight - 12, 80.0f);
  // Holds pointers, so the rows must stay in place until the loop below ends; the clicked name is
  // copied out for later use.
  const std::vector<const HmgLedgerRow*> rows = ledger_board_rows(app.ledger, kind);
  if (rows.empty()) {
    text(dl, app.fonts, {inner.x + 298, inner.y + inner_h * 0.5f}, TextAnchor::Centre, s[UiText::NoDefeatsYet], 10.5f,
         c.label);
  } else {
    ImGui::SetCursorScreenPos(inner);
    // n rows take 26n - 2, as the last has no gap after it. Nine rows need 232 and fit; ten need
    // 258, are held to 256 and scroll.
    const f32 list_h = std::min(inner_h, static_cast<f32>(rows.size()) * (kRowHeight + 2) - 2);
    // Both guards must be alive when the child begins. It is declared after them, so it ends
    // before the style is restored.
    StyleColorGuard bg;
    bg.push(ImGuiCol_ChildBg, kBlack);
    StyleVarGuard spacing;
    spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2));
    // One scroll area per board, so each keeps its own scroll position.
    const std::string id = fmt::format("##quorvalen_hmg_rows_{}", kind);
    ChildGuard list(id.c_str(), ImVec2(kLedgerW - 16, list_h), false, ImGuiWindowFlags_None);
    if (list) {
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (ledger_row(app.fonts, c, *rows[i], i, app.ledger.highlight_alias)) out.clicked_alias = rows[i]->name;
    }
  }
  separator(dl, o, kFooterTop - 1, c.dark);

  // 4.6 Footer.
  text(dl, app.fonts, {o.x + 12, o.y + kFooterTop + 12}, TextAnchor::LeftCentre, s[UiText::HallSyncHint], 8.8f,
       c.label);
  // 5. The inner frame, over the content.
  dl->AddRect({o.x + 3, o.y + 3}, {o.x + kLedgerW - 3, o.y + kLedgerH - 3}, to_imu32(c.dark), 0.0f, 0, 1.0f);
  return out;
}

}  // namespace

// Returns the rectangle the window took, or nullopt when none was drawn. The frame in which the
// close button is clicked still returns one.
std::optional<SnapRect> show_ledger_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                           std::span<const SnapRect> others) {
  HmgLedgerView& view = app.ledger;
  // 1. Closed, or hidden (not closed) in a small area.
  if (!app.world_actions.ledger.open) {
    // Runs in every closed frame, so a drag cut short by closing does not carry on after
    // reopening.
    forget_ledger_drag(view);
    return std::nullopt;
  }
  // Returning here leaves Escape unconsumed and a pending position untouched until the area is
  // large enough again.
  if (area_max.x - area_min.x < kLedgerAreaMinWidth || area_max.y - area_min.y < kLedgerAreaMinHeight) return std::nullopt;
  // 2. Escape closes it unless something else holds the keyboard.
  if (!keyboard_taken(app) && consume_escape(app.frame_input)) {
    // The keyboard test comes first in the condition, so Escape is not consumed while something
    // else holds the keyboard.
    close_ledger_window(app);
    return std::nullopt;
  }
  // 3. Position: a forced corner once, else the remembered one, else the default.
  const ScreenPoint fallback = ledger_default_corner(area_min.x, area_min.y, area_max.x, area_max.y);
  // The exchange empties the stored value as it reads it, so a forced corner acts in one frame;
  // the local copy is needed again in step 6.
  const std::optional<ScreenPoint> pending = std::exchange(view.pending_pos, std::nullopt);
  ImVec2 pos = to_vec(pending.value_or(view.window_pos.value_or(fallback)));
  // Held inside the area.
  pos.x = std::clamp(pos.x, area_min.x, std::max(area_min.x, area_max.x - kLedgerW));
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
  // not allow. A window 400 high in an area from 0 to 300 gets max(0, -100) = 0 and sits at the
  // top.
  pos.y = std::clamp(pos.y, area_min.y, std::max(area_min.y, area_max.y - kLedgerH));

  // 4.-5. The window.
  const LedgerColours c = ledger_colours(app.palette);
  // Declared outside the window's scope so that it outlives it; if the content is skipped, its
  // defaults report no action.
  LedgerFrame frame;
  ImVec2 drawn_at = pos;
  {
    GameWindow window("##quorvalen_hmg_ledger", pos, ImGuiCond_Always, ImVec2(kLedgerW, kLedgerH), c.accent,
                      ImGuiWindowFlags_NoMove);
    // Asks ImGui where the window really is, so the content and the returned rectangle agree.
    drawn_at = ImGui::GetWindowPos();
    if (window) frame = ledger_content(app, drawn_at, c);
  }

  // 6. The frame's outcome, in order.
  if (frame.clicked_alias) view.highlight_alias = *frame.clicked_alias;
  // Gets the position before clamping as well as the drawn one. An empty delta says there was no
  // drag this frame.
  settle_dragged_window({view.drag_pos, view.window_pos, view.pending_pos},
                        frame.dragged ? std::optional(frame.drag_delta) : std::nullopt,
                        pending.value_or(view.window_pos.value_or(fallback)), drawn_at, ImVec2(kLedgerW, kLedgerH), others,
                        {area_min.x, area_min.y, area_max.x, area_max.y});
  // Asks for another frame so that the window keeps following the pointer.
  if (frame.dragged) app.repaint.request_repaint();
  if (frame.close) close_ledger_window(app);
  // Uses the copied name, as the row pointers went with ledger_content.
  if (frame.clicked_alias) apply_ledger_row_click(app, app.input_routing.chat, *frame.clicked_alias);
  return SnapRect{drawn_at.x, drawn_at.y, drawn_at.x + kLedgerW, drawn_at.y + kLedgerH};
}

}  // namespace talvo
