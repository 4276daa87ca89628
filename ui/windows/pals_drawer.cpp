// The pals drawer's tab, body and host step.
//
// [SECTION] Pieces
// [SECTION] List
// [SECTION] Drawer
// [SECTION] Host
#include "ui/windows/pals_drawer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/commands/social_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/window_draw.hpp"
#include "ui/windows/window_keys.hpp"

namespace talvo {
namespace {

// Draws the pals tab and its sliding drawer, and turns clicks and keys into a list of actions for
// one frame. run_pals_drawer drives it: it steps the slide, builds the rows, clamps the selection
// and reads the keys, then draws the tab and the drawer and finally hands the collected actions
// over. The state they share is the PalRoster in app.pals, whose drawer_open, slide, selected and
// link_pulse are read and changed along the way. The selection is a bare position counted through
// online pals, offline pals, incoming and outgoing requests, so the drawing order has to stay the
// order of the rows.
constexpr f32 kHeaderHeight = 24.0f;
// The three heights add up to the drawer's 356 points: 24 + 280 + 52. The host sizes the window
// from kPalDrawerHeight instead, so a change to one of them has to go together with that constant.
constexpr f32 kListHeight = 280.0f;
constexpr f32 kFooterHeight = 52.0f;

f32 mid_y(const ClickResponse& r) { return (r.min.y + r.max.y) * 0.5f; }

// A 1-point rule along the bottom (or top) edge of a rectangle.
void bottom_rule(ImDrawList* dl, ImVec2 min, ImVec2 max, Rgba c) {
  dl->AddLine({min.x, max.y - 0.5f}, {max.x, max.y - 0.5f}, to_imu32(c), 1.0f);
}
void top_rule(ImDrawList* dl, ImVec2 min, ImVec2 max, Rgba c) {
  dl->AddLine({min.x, min.y + 0.5f}, {max.x, min.y + 0.5f}, to_imu32(c), 1.0f);
}

// A click area under a fixed id text and an index, probed as "id/index".
ClickResponse indexed_area(const char* id, std::size_t index, ImVec2 size) {
  // Two id levels keep "##area" distinct: the text separates kinds of area, the index separates
  // rows. Row 3 and the accept box of row 3 therefore do not share an id.
  IdGuard outer(id);
  IdGuard inner(static_cast<int>(index));
  ClickResponse r = click_area("##area", size);
  if (g_widget_probe) probe_last_item(fmt::format("{}/{}", id, index));
  return r;
}

// [SECTION] Pieces

struct ListStyle {
  // fonts and wc are references, so a style must not outlive what they refer to. render_pal_list
  // builds one on its stack and passes it down for that single call.
  const UiFonts& fonts;
  const WindowColours& wc;
  Rgba hover;
  Rgba request;
};

void pal_section_header(const ListStyle& st, std::string_view label, Rgba colour) {
  // The position is read before Dummy, because Dummy reserves the 248 by 20 strip and moves the
  // cursor past it. The painting then goes through the draw list at the saved corner and has no
  // effect on the layout.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(248, 20));
  const ImVec2 max(at.x + 248, at.y + 20);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, max, to_imu32(kBlack));
  bottom_rule(dl, at, max, st.wc.frame);
  text(dl, st.fonts, {at.x + 8, at.y + 10}, TextAnchor::LeftCentre, label, 8.5f, colour);
}

// Takes the same 20 points as a section header but uses up no row index, so the line can be
// neither selected nor clicked.
void pal_empty_line(const ListStyle& st, std::string_view label) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(248, 20));
  text(ImGui::GetWindowDrawList(), st.fonts, {at.x + 6, at.y + 10}, TextAnchor::LeftCentre, label, 8.2f, st.wc.dim);
}

// A clickable line of the row menu, 148 wide; true when chosen.
bool menu_entry(const ListStyle& st, const char* id, std::string_view label, Rgba colour) {
  const ClickResponse r = click_area(id, ImVec2(148, 18));
  // Adding 2 steps over the leading "##", so "##quorvalen_pal_menu_tell" is probed as
  // "quorvalen_pal_menu_tell". An id passed in must start with those two characters.
  if (g_widget_probe) probe_last_item(id + 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (r.hovered) dl->AddRectFilled(r.min, r.max, to_imu32(st.hover));
  // A long alias would run past the 148-point line, so the label is clipped to it. The true keeps
  // the clip inside the one already in force.
  ImGui::PushClipRect(r.min, r.max, true);
  text(dl, st.fonts, {r.min.x + 2, mid_y(r)}, TextAnchor::LeftCentre, label, 9.2f, colour);
  ImGui::PopClipRect();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r.clicked;
}

// index is the row's place in the whole list, not in roster.pals, and it is what gets stored in
// selected. The pal itself comes in separately as a reference into the roster.
void pal_row(const ListStyle& st, PalRoster& roster, const PalEntryWire& pal, std::size_t index,
             std::vector<PalDrawerAction>& actions) {
  const ClickResponse r = indexed_area("quorvalen_pal_row", index, ImVec2(246, 25));
  const bool selected = roster.selected == index;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(selected || r.hovered ? st.hover : kBlack));
  // A hovered row and the selected row have the same fill; the colour of the bottom rule is what
  // tells the selection apart.
  bottom_rule(dl, r.min, r.max, selected ? st.wc.primary : st.wc.frame);
  const ImVec2 mark(r.min.x + 10, mid_y(r));
  if (pal.online) dl->AddCircleFilled(mark, 2.6f, to_imu32(st.wc.highlight), 12);
  else dl->AddCircle(mark, 2.4f, to_imu32(st.wc.dim), 12, 1.0f);
  text(dl, st.fonts, {r.min.x + 18, mid_y(r)}, TextAnchor::LeftCentre, pal.alias, 9.2f,
       pal.online ? st.wc.detail : st.wc.dim);
  text(dl, st.fonts, {r.max.x - 8, mid_y(r)}, TextAnchor::RightCentre,
       pal.online ? pal_detail_text(pal) : std::string("OFFLINE"), 8.0f, pal.online ? st.wc.highlight : st.wc.dim);
  if (r.clicked) {
    roster.selected = index;
    // The tell is queued rather than carried out here. run_pals_drawer applies the actions after
    // drawing, so the roster is not altered while render_pal_list is still looping over its
    // vectors.
    actions.emplace_back(pal_drawer_action::OpenTell{pal.alias});
  }
  // The row's menu: a tell window or removing the pal.
  IdGuard id(static_cast<int>(index));
  // OpenPopup and BeginPopup hash the name with the id stack, so both must run under the row's
  // index. Without it the rows would share one popup, and an open menu would be filled again by
  // each row drawn.
  if (r.secondary_clicked) ImGui::OpenPopup("##quorvalen_pal_menu");
  StyleVarGuard vars;
  // ImGui reads padding, border and background when the popup begins, so the styles are pushed
  // before BeginPopup. The guards take them off again at the end of the function, after EndPopup.
  vars.push(ImGuiStyleVar_WindowPadding, ImVec2(6, 6)).push(ImGuiStyleVar_PopupBorderSize, 1.0f);
  StyleColorGuard colours;
  colours.push(ImGuiCol_PopupBg, kBlack).push(ImGuiCol_Border, st.wc.primary);
  if (ImGui::BeginPopup("##quorvalen_pal_menu")) {
    if (menu_entry(st, "##quorvalen_pal_menu_tell", fmt::format("> Breakout Tell {}", pal.alias), st.wc.detail)) {
      actions.emplace_back(pal_drawer_action::OpenTell{pal.alias});
      // A plain click area does not close its popup as an ImGui menu item would, so each entry
      // closes the menu itself.
      ImGui::CloseCurrentPopup();
    }
    if (menu_entry(st, "##quorvalen_pal_menu_remove", fmt::format("> Remove Pal {}", pal.alias), st.wc.primary)) {
      actions.emplace_back(pal_drawer_action::Remove{pal.alias});
      ImGui::CloseCurrentPopup();
    }
    // ImGui wants EndPopup only after a BeginPopup that returned true, which is why it sits inside
    // the branch.
    ImGui::EndPopup();
  }
}

// The A or D box of an incoming request: 26 by 18, `from_right` points left
// of the row's right edge and 4 below its top.
bool request_box(const ListStyle& st, const char* id, std::size_t index, ImVec2 row, f32 from_right,
                 std::string_view letter, Rgba colour) {
  // On the 246-wide row, 62 puts the A box at 184 to 210 and 32 puts the D box at 214 to 240. That
  // leaves 4 points between them and 6 at the right. Downwards, 4 + 18 + 4 fills the 26-point row.
  ImGui::SetCursorScreenPos({row.x + 246 - from_right, row.y + 4});
  const ClickResponse r = indexed_area(id, index, ImVec2(26, 18));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRect(r.min, r.max, to_imu32(colour), 0.0f, 0, 1.0f);
  text(dl, st.fonts, {(r.min.x + r.max.x) * 0.5f, mid_y(r)}, TextAnchor::Centre, letter, 8.5f, colour);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r.clicked;
}

// A request row takes three click areas on the same ground. The painting comes first, then the two
// boxes, and last the area of the whole row, which gets the clicks the boxes did not take.
void incoming_row(const ListStyle& st, PalRoster& roster, const std::string& alias, std::size_t index,
                  std::vector<PalDrawerAction>& actions) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool selected = roster.selected == index;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The fill goes under the boxes, which take the pointer before the row.
  dl->AddRectFilled(at, {at.x + 246, at.y + 26}, to_imu32(selected ? st.hover : kBlack));
  bottom_rule(dl, at, {at.x + 246, at.y + 26}, selected ? st.wc.primary : st.wc.frame);
  text(dl, st.fonts, {at.x + 8, at.y + 13}, TextAnchor::LeftCentre, fmt::format("IN: {}", alias), 9.0f, st.request);
  const bool accept = request_box(st, "pal_acc_btn", index, at, 62, "A", st.wc.highlight);
  const bool decline = request_box(st, "pal_dec_btn", index, at, 32, "D", st.wc.primary);
  // The boxes have moved the cursor, so it goes back to the row's corner. The 246 by 26 area that
  // follows also leaves the cursor just below this row, where the next one starts.
  ImGui::SetCursorScreenPos(at);
  const ClickResponse r = indexed_area("quorvalen_pal_row", index, ImVec2(246, 26));
  // At most one thing happens per row and frame, with accept ahead of decline. Pressing a box
  // leaves the selection where it was.
  if (accept) actions.emplace_back(pal_drawer_action::Accept{alias});
  else if (decline) actions.emplace_back(pal_drawer_action::Decline{alias});
  else if (r.clicked) roster.selected = index;
}

// This row takes no action list: a request sent out can be selected here but offers nothing to
// press.
void outgoing_row(const ListStyle& st, PalRoster& roster, const std::string& alias, std::size_t index) {
  const ClickResponse r = indexed_area("quorvalen_pal_row", index, ImVec2(246, 22));
  const bool selected = roster.selected == index;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(selected ? st.hover : kBlack));
  text(dl, st.fonts, {r.min.x + 8, mid_y(r)}, TextAnchor::LeftCentre, fmt::format("OUT: {} (PENDING)", alias), 8.6f,
       st.wc.detail);
  if (r.clicked) roster.selected = index;
}

}  // namespace

// [SECTION] List

void render_pal_list(const UiFonts& fonts, PalRoster& roster, const std::vector<PalRow>& rows, u8 palette,
                     std::vector<PalDrawerAction>& actions) {
  (void)rows;  // the list walks the roster in the rows' order
  const ListStyle st{fonts, window_colours(palette), window_hover_fill(palette), pal_request_colour(palette)};
  StyleVarGuard spacing;
  // With no item spacing the rows touch, so their click areas leave no dead strip between them and
  // their painted fills join.
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // One counter runs through all four loops below. With 2 pals online, 1 offline and 1 incoming
  // request, the request gets index 3. clamp_pal_selection bounds selected by the size of the
  // rows, so the loops must produce the same count in the same order.
  std::size_t i = 0;
  const std::size_t online = pal_online_count(roster);
  pal_section_header(st, fmt::format("ONLINE ({})", online), st.wc.highlight);
  // The pals are walked twice, online ones here and the others below, which groups them without
  // sorting and keeps the roster's order within each group.
  for (const PalEntryWire& p : roster.pals)
    if (p.online) pal_row(st, roster, p, i++, actions);
  if (online == 0) pal_empty_line(st, "  No mutual pals online");
  pal_section_header(st, fmt::format("OFFLINE ({})", roster.pals.size() - online), st.wc.dim);
  for (const PalEntryWire& p : roster.pals)
    if (!p.online) pal_row(st, roster, p, i++, actions);
  // This holds for an empty roster (0 of 0) and also when all pals are online, so the hint shows
  // in both cases.
  if (online == roster.pals.size()) pal_empty_line(st, "  Use /pal <name> to link");
  // The number counts both directions, but the warm colour depends on incoming requests alone.
  // With none incoming and 2 outgoing the header reads PENDING (2) and stays dim.
  pal_section_header(st, fmt::format("PENDING ({})", roster.incoming.size() + roster.outgoing.size()),
                     roster.incoming.empty() ? st.wc.dim : st.request);
  for (const std::string& a : roster.incoming) incoming_row(st, roster, a, i++, actions);
  for (const std::string& a : roster.outgoing) outgoing_row(st, roster, a, i++);
  if (roster.incoming.empty() && roster.outgoing.empty()) pal_empty_line(st, "  No pending handshakes");
}

// [SECTION] Drawer

void render_pal_drawer(const UiFonts& fonts, PalRoster& roster, const std::vector<PalRow>& rows, u8 palette,
                       std::vector<PalDrawerAction>& actions) {
  const WindowColours& wc = window_colours(palette);
  const Rgba hover = window_hover_fill(palette);
  // The header, list and footer are placed from this corner by fixed offsets, so it has to be read
  // before anything moves the cursor.
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // 1. Header with the close box.
  const ImVec2 h1(o.x + kPalDrawerWidth, o.y + kHeaderHeight);
  dl->AddRectFilled(o, h1, to_imu32(kBlack));
  bottom_rule(dl, o, h1, wc.frame);
  text(dl, fonts, {o.x + 8, o.y + 12}, TextAnchor::LeftCentre, pal_drawer_title(roster), 9.6f, wc.primary);
  ImGui::SetCursorScreenPos({h1.x - 24, o.y});
  const ClickResponse close = click_area("##quorvalen_pal_close", ImVec2(24, 24));
  if (g_widget_probe) probe_last_item("quorvalen_pal_close");
  text(dl, fonts, {h1.x - 12, o.y + 12}, TextAnchor::Centre, "\u00d7", 10.5f, close.hovered ? wc.highlight : wc.dim);
  // Clearing the flag does not hide the drawer at once. The next frame's slide step sees it, and
  // the host goes on drawing for as long as the placement says the drawer is shown.
  if (close.clicked) roster.drawer_open = false;

  // 2. The list.
  ImGui::SetCursorScreenPos({o.x, h1.y});
  {
    StyleColorGuard bg;
    // The background colour must be in place before the child begins. As bg is declared before
    // list, the child also ends before the colour is popped.
    bg.push(ImGuiCol_ChildBg, kBlack);
    ChildGuard list("##quorvalen_pal_list", ImVec2(kPalDrawerWidth, kListHeight), false, ImGuiWindowFlags_None);
    if (list) {
      ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 2, ImGui::GetCursorScreenPos().y});
      // After each item ImGui returns the cursor to the left edge of the group. The group
      // therefore carries the 2-point indent to all rows; without it only the first would have it.
      // The 248-wide list then sits with 2 points on either side in the 252-wide drawer.
      ImGui::BeginGroup();
      render_pal_list(fonts, roster, rows, palette, actions);
      ImGui::EndGroup();
    }
  }

  // 3. Footer: LINK PULSE and the key hint.
  const ImVec2 f0(o.x, o.y + kHeaderHeight + kListHeight);
  const ImVec2 f1(f0.x + kPalDrawerWidth, f0.y + kFooterHeight);
  dl->AddRectFilled(f0, f1, to_imu32(kBlack));
  top_rule(dl, f0, f1, wc.frame);
  ImGui::SetCursorScreenPos({f0.x + 8, f0.y + 6});
  const ClickResponse pulse = click_area("##quorvalen_pal_link_pulse", ImVec2(236, 20));
  if (g_widget_probe) probe_last_item("quorvalen_pal_link_pulse");
  if (pulse.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  dl->AddRectFilled(pulse.min, pulse.max, to_imu32(pulse.hovered ? hover : kBlack));
  dl->AddRect(pulse.min, pulse.max, to_imu32(roster.link_pulse ? wc.highlight : wc.frame), 0.0f, 0, 1.0f);
  text(dl, fonts, {pulse.min.x + 8, mid_y(pulse)}, TextAnchor::LeftCentre,
       roster.link_pulse ? "[x] LINK PULSE" : "[ ] LINK PULSE", 8.8f, roster.link_pulse ? wc.highlight : wc.dim);
  text(dl, fonts, {pulse.max.x - 8, mid_y(pulse)}, TextAnchor::RightCentre, "U", 8.2f, wc.dim);
  if (pulse.clicked) {
    // The box above was painted with the old value, so its mark changes on the next frame. The
    // action carries the new one.
    roster.link_pulse = !roster.link_pulse;
    actions.emplace_back(pal_drawer_action::SetLinkPulse{roster.link_pulse});
  }
  text(dl, fonts, {f0.x + 8, f1.y - 9}, TextAnchor::LeftCentre, "j/k sel \u00b7 Enter tell \u00b7 a/d req \u00b7 P/Esc",
       7.8f, wc.dim);
  ImGui::SetCursorScreenPos(f0);
  // Moving the cursor alone does not extend an ImGui window's content, so a Dummy over the footer
  // claims its space and leaves the cursor at the drawer's lower end.
  ImGui::Dummy(ImVec2(kPalDrawerWidth, kFooterHeight));
}

// [SECTION] Host

namespace {

// The drawer's keys of this frame, taken from the input with their letters.
PalDrawerKeys take_drawer_keys(InputFrame& frame, bool have_rows) {
  PalDrawerKeys keys;
  keys.escape = consume_escape(frame);
  // Escape ends the reading at once: other keys pressed in the same frame stay in the input, and
  // the result holds escape alone.
  if (keys.escape) return keys;
  // A letter arrives twice, as a key press and as typed text. Once the press is consumed, the
  // typed character is taken out too, so that it does not turn up in a text field.
  const auto letter = [&](Key key, char typed) {
    const bool fired = consume_key(frame, key) > 0;
    if (fired) remove_typed_letter(frame, typed);
    return fired;
  };
  // J is read into a variable before the arrow is tested. Written directly after the ||, it would
  // be skipped whenever the arrow fired in the same frame, and its press and typed letter would
  // stay in the input. K below works the same way.
  const bool j = letter(Key::J, 'j');
  keys.down = consume_key(frame, Key::ArrowDown) > 0 || j;
  const bool k = letter(Key::K, 'k');
  keys.up = consume_key(frame, Key::ArrowUp) > 0 || k;
  keys.link_pulse = letter(Key::U, 'u');
  keys.accept = letter(Key::A, 'a');
  // Accept and decline are read before Enter because either of them leaves Enter untaken, as does
  // an empty list.
  keys.decline = letter(Key::D, 'd');
  // The routing holds the drawer's Enter for it.
  if (!keys.accept && !keys.decline && have_rows) keys.enter = take_presses(frame, Key::Enter, KeyHolder::Windows) > 0;
  return keys;
}

// The tab is drawn after the placement was worked out, so a click on it moves nothing until the
// next slide step. The choice of window flags in run_pals_drawer, made later, does see the new
// drawer_open in this frame.
void draw_tab(ClientApp& app, const PalDrawerPlacement& place) {
  PalRoster& roster = app.pals;
  const WindowColours& wc = window_colours(app.palette);
  const Rgba request = pal_request_colour(app.palette);
  ImGui::SetNextWindowPos({place.tab.x0, place.tab.y0});
  ImGui::SetNextWindowSize({kPalTabWidth, kPalTabHeight});
  StyleVarGuard vars;
  vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
  WindowGuard window("##quorvalen_pal_tab", nullptr,
                     kGameWindowFlags | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground);
  if (!window) return;
  // 6. The tab senses clicks; 7. its glyphs; 8. its hover text.
  const ClickResponse r = click_area("##quorvalen_pal_tab", ImVec2(kPalTabWidth, kPalTabHeight));
  if (g_widget_probe) probe_last_item("quorvalen_pal_tab");
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (r.clicked) roster.drawer_open = !roster.drawer_open;
  const bool lit = roster.drawer_open || r.hovered;
  const bool online = pal_online_count(roster) > 0;
  const bool waiting = !roster.incoming.empty();
  // The first match wins: open or hovered, then a waiting request, then pals online, then plain.
  // With the drawer shut, the pointer away, one request and three pals online, the border takes
  // the request colour.
  const Rgba border = lit ? wc.primary : waiting ? request : online ? wc.highlight : wc.frame;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(r.min, r.max, to_imu32(kBlack));
  dl->AddRect(r.min, r.max, to_imu32(border), 0.0f, 0, 1.0f);
  const std::array<std::string, 11> lines = pal_tab_lines(roster);
  const f32 step = (kPalTabHeight - 16.0f) / 11.0f;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Rgba c = lit ? wc.primary : wc.dim;
    if (k == 6 && online) c = wc.highlight;
    if (k == 7 && waiting) c = request;
    text(dl, app.fonts, {(r.min.x + r.max.x) * 0.5f, r.min.y + 8 + step * (static_cast<f32>(k) + 0.5f)},
         TextAnchor::Centre, lines[k], 8.8f, c);
  }
  if (r.hovered) hover_text(pal_tab_hover_text(roster));
}

}  // namespace

bool run_pals_drawer(ClientApp& app, ImVec2 area_min, ImVec2 area_max, f32 dt) {
  // 1. Nothing of the drawer in a small area.
  const PalRect area{area_min.x, area_min.y, area_max.x, area_max.y};
  // This return comes before anything is stepped or consumed, so the slide stays where it was and
  // the keys remain for others.
  if (!pal_area_usable(area)) return false;
  PalRoster& roster = app.pals;
  // 2. Slide; 3. rows and the selection kept on them.
  const bool sliding = step_pal_slide(roster, dt);
  const std::vector<PalRow> rows = build_pal_rows(roster);
  // The roster may have shrunk since the last frame. The selection is brought back into range
  // before the keys and the list make use of it.
  clamp_pal_selection(roster, rows.size());
  // 4. P toggles; otherwise the open drawer reads its keys.
  std::vector<PalDrawerAction> actions;
  InputFrame& frame = app.frame_input;
  if (!keyboard_taken(app)) {
    bool toggled = false;
    // plain_keys is tested first so that a P pressed with a modifier is not consumed here.
    if (plain_keys(frame) && consume_key(frame, Key::P) > 0) {
      remove_typed_letter(frame, 'p');
      roster.drawer_open = !roster.drawer_open;
      toggled = true;
    }
    // After P has toggled the drawer, its other keys wait for the next frame, so a frame that
    // opens it does not also act on a row.
    if (!toggled && roster.drawer_open && plain_keys(frame))
      apply_pal_drawer_keys(roster, rows, take_drawer_keys(frame, !rows.empty()), actions);
  }
  // 5.-8. Placement and the tab.
  const PalDrawerPlacement place = place_pal_drawer(area, roster.slide);
  draw_tab(app, place);
  // 9. The drawer, inert while it slides shut.
  if (place.drawer_shown) {
    const ImGuiWindowFlags inert = roster.drawer_open ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoInputs;
    // The window is only place.visible wide while the content is laid out at full width from its
    // left edge, so ImGui's clipping hides the part not yet slid out. ImGuiCond_Always makes the
    // position follow the slide each frame.
    GameWindow window("##quorvalen_pal_drawer", {place.drawer.x0, place.drawer.y0}, ImGuiCond_Always,
                      {place.visible, kPalDrawerHeight}, window_colours(app.palette).primary,
                      ImGuiWindowFlags_NoMove | inert);
    // Drawing after the keys shows a moved selection in the same frame, and puts the actions from
    // clicks behind those from keys.
    if (window) render_pal_drawer(app.fonts, roster, rows, app.palette, actions);
  }
  // 10. The frame's requests, the keys' first.
  apply_pal_drawer_actions(app, app.input_routing.chat, app.gui_focus, actions);
  return sliding;
}

}  // namespace talvo
