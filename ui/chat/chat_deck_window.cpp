// [SECTION] Dragging
// [SECTION] Shared bands
// [SECTION] Base Terminal
// [SECTION] Break-out windows
// [SECTION] render_chat_deck
#include "ui/chat/chat_deck_window.hpp"

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/commands/chat_command_line.hpp"
#include "proto/text_helpers.hpp"
#include "client/input/chat_window_ops.hpp"
#include "ui/chat/chat_input_line.hpp"
#include "ui/chat/chat_line_cache.hpp"
#include "ui/chat/chat_line_style.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// ImGui takes a window's identity from the ### part on, so the text before it can change without
// the window losing its place and size. The same string has to reach Begin, remembered_rect and
// stash_chat_cursor, or they would speak of different windows.
constexpr const char* kDeckWindowName = "BASE // TERMINAL###quorvalen_base_terminal";
constexpr std::string_view kDeckHint = "Enter or / to chat (/say, /who, /tell, /win)...";
// What the line area gives up of the body's height. The smallest body that body_size returns is
// 140 high, which leaves 89 for the lines. A change to the height of the title, separator or input
// row has to be made here too.
constexpr f32 kFixedBands = 51.0f;  // framed title 24, separator 1, input 26

// ImGui's own moving is off because drag_chat_window works out each place itself, with snapping;
// two movers would pull against each other. The title bar is off because title_band draws one.
// Resizing stays on, so the size has to be read back from ImGui.
constexpr ImGuiWindowFlags kChatWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;

SnapRect snap_of(const ChatRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }
ChatRect rect_at(ChatPos p, ChatPos size) { return {p.x, p.y, p.x + size.x, p.y + size.y}; }

// The identity comes from chat_window_id alone, so a new title does not make a new window. Build
// the name here wherever a break-out is begun or looked up.
std::string breakout_window_name(const ChatWindowFilter& f) {
  return chat_window_title(f) + "###quorvalen_eq_breakout_" + chat_window_id(f);
}

// The rectangle ImGui remembers for a window drawn before.
std::optional<ChatRect> remembered_rect(const std::string& name) {
  // ImGui knows no window by this name until it has been begun once, so a first frame gives
  // nullopt and the caller goes without the rectangle. What comes back later is the state the last
  // Begin left, not this frame's layout.
  const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
  if (w == nullptr) return std::nullopt;
  return ChatRect{w->Pos.x, w->Pos.y, w->Pos.x + w->SizeFull.x, w->Pos.y + w->SizeFull.y};
}

// A pending placement names one prompt. The others get nullopt, so a cursor meant for one field is
// not applied to the rest.
std::optional<CursorPlacement> placement_for(const ChatPrompts& prompts, const PromptRef& prompt) {
  if (prompts.pending_cursor && same_prompt(prompts.pending_cursor->prompt, prompt))
    return prompts.pending_cursor->placement;
  return std::nullopt;
}

}  // namespace

// [SECTION] Dragging

DragOutcome drag_chat_window(ImGuiFocus& focus, WidgetId input_id, const ClickResponse& bar, ChatPos size,
                             const std::array<std::optional<ChatPos>, 3>& candidates, ChatPos fallback,
                             std::span<const ChatRect> others, const ChatRect& screen) {
  // Two places come out of a drag: dragged is the raw one under the pointer, snapped the one to
  // show. The caller stores dragged and offers it as the first candidate in the next frame. With
  // no drag both stay empty, and storing the empty value is what ends the path.
  DragOutcome out;
  // A drag begins with the first point of movement; a press alone is a click.
  const bool dragging = bar.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.0f);
  if (bar.hovered && !dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (dragging) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    ChatPos origin = fallback;
    // The first place present wins. A break-out offers its raw drag place, then the place forced
    // in this frame, then the last one shown; the Base Terminal offers just its raw place, and
    // falls back to where ImGui has the window now.
    for (const std::optional<ChatPos>& c : candidates)
      if (c) {
        origin = *c;
        break;
      }
    const ImVec2 d = drag_delta_in_layer(bar);
    const ChatPos moved{origin.x + d.x, origin.y + d.y};
    std::vector<SnapRect> snaps;
    for (const ChatRect& r : others) snaps.push_back(snap_of(r));
    // The snapped place must not become the next origin, or small movements would be swallowed at
    // an edge. Say the raw x is 103 and snaps to 100: a further 4 then gives 107, not 104, so the
    // window can pull free.
    const ImVec2 s = snap_window_rect(snap_of(rect_at(moved, size)), snaps, snap_of(screen));
    out.dragged = moved;
    out.snapped = ChatPos{s.x, s.y};
  }
  // The keyboard moves to the prompt when the button comes up: a text
  // field taking it at the press would end the drag at once.
  if (bar.clicked) focus.request_focus(input_id);
  // Both callers count this as focus in their report. A drag counts from its start, although the
  // keyboard is requested just on a click.
  out.interacted = bar.clicked || bar.drag_started;
  return out;
}

// [SECTION] Shared bands

namespace {

// The framed title band; returns the row's rectangle inside the margins.
ChatRect title_band(f32 w) {
  // Drawing on the draw list moves no layout cursor, so the Dummy takes up the 24. Callers place
  // widgets inside the returned row and afterwards set the cursor back by undoing its insets, x0 -
  // 6 and y1 + 2. A band at (100, 50) and 400 wide returns 106, 52, 494, 72, and the next band
  // starts at (100, 74).
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + w, at.y + 24.0f),
                                            to_imu32(premultiplied_to_straight(kDeckHeaderFill)));
  ImGui::Dummy(ImVec2(w, 24.0f));
  return {at.x + 6.0f, at.y + 2.0f, at.x + w - 6.0f, at.y + 22.0f};
}

void separator_band(f32 w, Rgba colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 0.5f), ImVec2(at.x + w, at.y + 0.5f), to_imu32(colour), 1.0f);
  ImGui::Dummy(ImVec2(w, 1.0f));
}

// The line area: a child exactly w x b with margins 6 and 4.
template <class Draw>
void line_band(const char* id, f32 w, f32 b, Draw&& draw) {
  // Padding and background are pushed before the child because ImGui reads them as the child
  // begins. A child without a border ignores the window padding unless AlwaysUseWindowPadding is
  // given. The clear background lets the window's own fill show through, and a clipped child skips
  // draw but still takes its w x b of space.
  StyleVarGuard pad;
  pad.push(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 4.0f));
  StyleColorGuard bg;
  bg.push(ImGuiCol_ChildBg, Rgba{0, 0, 0, 0});
  ChildGuard child(id, ImVec2(w, b), false, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
  if (child) draw();
}

struct WindowBody {
  f32 w = 0.0f, h = 0.0f;
};
// The height is what the window offers, held between 140 and the screen less 16, and 140 wins when
// the two conflict. On a screen 900 high, 1000 on offer becomes 884 and 100 becomes 140; on one
// 120 high the result is 140. The width has a lower bound alone, so a narrow window gets a body
// wider than itself.
WindowBody body_size(f32 min_w, const ChatRect& screen) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return {std::max(avail.x, min_w), std::min(std::max(screen.height() - 16.0f, 140.0f), std::max(140.0f, avail.y))};
}

// The window frame every chat window shares.
struct ChatWindowStyle {
  // An instance has to be declared before the WindowGuard, since Begin reads these values, and has
  // to outlive it. Zero padding and zero item spacing let the bands stack without gaps, which
  // kFixedBands counts on.
  StyleVarGuard vars;
  StyleColorGuard colours;
  ChatWindowStyle(Rgba stroke) {
    vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0))
        .push(ImGuiStyleVar_WindowBorderSize, 1.0f)
        .push(ImGuiStyleVar_WindowRounding, 0.0f)
        .push(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The deck's fill constants are premultiplied while ImGui's style colours are straight alpha,
    // so they are converted on the way in; used as they are, a translucent fill would come out too
    // dark.
    colours.push(ImGuiCol_WindowBg, premultiplied_to_straight(kDeckWindowFill)).push(ImGuiCol_Border, stroke);
  }
};

}  // namespace

// [SECTION] Base Terminal

namespace {

// Filled while the body is drawn and acted on by show_base_terminal once the window has ended, so
// neither a command nor an action changes the deck under the lines being drawn. There is one
// action slot: a later action in the same frame replaces an earlier one. A window that is not laid
// out leaves it all empty.
struct DeckBodyResult {
  DragOutcome drag;
  ChatInputResult input;
  std::optional<ChatDeckAction> action;
};

// Called in each frame for a tab that can be broken out, and returns at once unless that tab's
// popup is open. OpenPopup and BeginPopup must run under the same ID stack, so both calls stay
// inside the tab's IdGuard.
void tab_menu(const UiFonts& fonts, u8 palette, const ChatWindowFilter& filter, std::optional<ChatDeckAction>& slot) {
  DeckMenuStyle style(palette);
  if (!ImGui::BeginPopup("##tab_menu")) return;
  if (context_menu_row(fonts, "> Break Out Window", palette)) {
    slot = ChatActionBreakOut{filter};
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

DeckBodyResult draw_deck_body(ClientApp& app, ChatViewCache& lines, const DeckPlacement& place,
                              const ChatRect& screen, std::span<const ChatRect> others) {
  DeckBodyResult out;
  ChatPrompts& prompts = app.input_routing.chat;
  const DeckColours& d = deck_colours(app.palette);
  const WindowBody body = body_size(kDeckMinSize.x, screen);
  // Title row: tabs, "^" buttons, the grip.
  const ChatRect row = title_band(body.w);
  f32 x = row.x0;
  for (u8 tab = 0; tab < kDeckTabCount; ++tab) {
    // The "^" label and "##tab_menu" repeat along the row; without an ID for each tab they would
    // be one item to ImGui, and a click or an open menu would belong to several tabs.
    IdGuard id(tab);
    const bool selected = tab == prompts.selected_tab;
    const std::string_view label = deck_tab_label(tab, body.w);
    ImGui::SetCursorScreenPos(ImVec2(x, row.y0 + 1.0f));
    const ClickResponse r =
        chat_title_button(app.fonts, label, selected ? d.bright : d.shade, selected ? d.bright : d.dim);
    // The button's colours were picked from the old value, so the clicked tab lights up in the
    // next frame, while the lines and the input below already use the new one.
    if (r.clicked) prompts.selected_tab = tab;
    x = r.max.x + 2.0f;
    // A tab without a filter has nothing to break out, so it gets neither the menu nor the "^"
    // button.
    if (const std::optional<ChatWindowFilter> filter = deck_tab_filter(tab)) {
      if (r.secondary_clicked) ImGui::OpenPopup("##tab_menu");
      tab_menu(app.fonts, app.palette, *filter, out.action);
      ImGui::SetCursorScreenPos(ImVec2(x, row.y0 + 1.0f));
      const ClickResponse up = chat_title_button(app.fonts, "^", d.shade, d.dim);
      if (up.hovered) hover_text("Break out " + std::string(deck_tab_name(tab)) + " window");
      if (up.clicked) out.action = ChatActionBreakOut{*filter};
      x = up.max.x + 2.0f;
    }
    x += 1.5f;
  }
  // The grip takes the width the tabs leave over. With the row ending at 494 and the tabs at 400
  // it is 94 wide; with the tabs at 490 it is still 18, running past the margin, so there is
  // something left to drag by. Below 26 the ":::" mark is left out.
  const f32 grip_w = std::max(row.x1 - x, 18.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, row.y0));
  const ClickResponse grip = click_area("##quorvalen_deck_grip", ImVec2(grip_w, 20.0f));
  probe_last_item("deck_grip");
  const bool grip_lit = grip.hovered || grip.active;
  if (grip_w >= 26.0f)
    draw_text_at(ImGui::GetWindowDrawList(), app.fonts, ImVec2(x + grip_w - 2.0f, row.y0 + 10.0f),
                 TextAnchor::RightCentre, ":::", 9.5f, grip_lit ? d.bright : d.shade, FontFamily::Monospace);
  const ImVec2 win_pos = ImGui::GetWindowPos(), win_size = ImGui::GetWindowSize();
  out.drag = drag_chat_window(app.gui_focus, kChatInputId, grip, ChatPos{win_size.x, win_size.y},
                              {place.drag_from, std::nullopt, std::nullopt},
                              ChatPos{win_pos.x, win_pos.y}, others, screen);
  ImGui::SetCursorScreenPos(ImVec2(row.x0 - 6.0f, row.y1 + 2.0f));
  separator_band(body.w, d.dim);
  // Lines, with the tab a click above already chose.
  const f32 b = std::max(body.h - kFixedBands, 60.0f);
  line_band("##quorvalen_deck_line_band", body.w, b, [&] {
    draw_deck_lines(app.fonts, lines, body.w, b, app.chat_deck, prompts.selected_tab, app.palette,
                    out.action);
  });
  // Input.
  const PromptRef base = BasePrompt{};
  const std::optional<CursorPlacement> cursor = placement_for(prompts, base);
  ChatInputLine line{kChatInputId, body.w, &prompts.input_text, cursor.has_value(), cursor, kDeckHint, app.palette};
  out.input = chat_input_row(app.fonts, app.gui_focus, app.frame_input, line);
  return out;
}

// Places and draws the terminal, then records where it stands and acts on what the body reported.
// The rectangle returned already includes a snap made in this frame, so the break-outs drawn
// afterwards line up with where the terminal is going.
ChatRect show_base_terminal(ClientApp& app, ChatViewCache& lines, const ChatRect& vp,
                            std::span<const ChatRect> others, ChatFocusReport& report) {
  ChatDeck& deck = app.chat_deck;
  ChatPrompts& prompts = app.input_routing.chat;
  DeckPlacement& place = deck.deck_window;
  // 4. Size from the remembered rectangle.
  ChatPos size = kDeckDefaultSize;
  // The size is forced in each frame, so the remembered one has to be read first or a resize by
  // the user would be undone. A remembered height of 700 in a viewport 600 high becomes 584.
  if (std::optional<ChatRect> last = remembered_rect(kDeckWindowName))
    size = {std::max(last->width(), kDeckMinSize.x),
            std::min(std::max(vp.height() - 16.0f, 140.0f), std::max(last->height(), 140.0f))};
  // 5.-7. Place.
  const ChatPos fallback = deck_default_place(vp, size.x, size.y);
  // A forced place overrides whatever ImGui holds. Otherwise FirstUseEver applies the default just
  // once, and later frames leave the window where it is.
  if (const std::optional<ChatPos> forced = deck_forced_position(place, vp, size.x, size.y))
    ImGui::SetNextWindowPos(ImVec2(forced->x, forced->y), ImGuiCond_Always);
  else
    ImGui::SetNextWindowPos(ImVec2(fallback.x, fallback.y), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(size.x, size.y), ImGuiCond_Always);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kDeckMinSize.x, kDeckMinSize.y), ImVec2(FLT_MAX, FLT_MAX));
  const bool focused = prompts.focused_prompt && std::holds_alternative<BasePrompt>(*prompts.focused_prompt);
  const DeckColours& d = deck_colours(app.palette);
  DeckBodyResult body;
  // Used when the window is not laid out: the last recorded place, or the default one, with the
  // default size. The break-outs then still have a rectangle to snap to.
  ChatRect shown = rect_at(place.pos.value_or(fallback), kDeckDefaultSize);
  bool laid_out = false;
  {
    ChatWindowStyle style(focused ? d.bright : d.dim);
    WindowGuard window(kDeckWindowName, nullptr, kChatWindowFlags);
    if (window) {
      body = draw_deck_body(app, lines, place, vp, others);
      const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
      shown = {p.x, p.y, p.x + s.x, p.y + s.y};
      laid_out = true;
    }
  }
  // 9.
  place.drag_from = body.drag.dragged;
  if (body.drag.snapped) {
    // The window was begun at its old place, so the new one is stored for a later frame to apply.
    // Setting placed makes the frames after that record the window's real place instead of the
    // default.
    place.placed = true;
    place.pos = place.move_to = *body.drag.snapped;
    shown = rect_at(*body.drag.snapped, {shown.width(), shown.height()});
  } else {
    // A placed window records where ImGui shows it, or keeps its last place if it was not laid
    // out. One not yet placed stores the default worked out for the current viewport.
    place.pos = place.placed && laid_out ? ChatPos{shown.x0, shown.y0} : place.placed ? place.pos : fallback;
  }
  report.base_focused = body.input.focused || body.input.clicked || body.drag.interacted;
  if (body.input.submitted)
    run_slash_command(app, *body.input.submitted, ChatInputDeck{prompts.selected_tab});
  if (body.action) apply_chat_deck_action(deck, prompts, *body.action, app.now());
  return shown;
}

}  // namespace

// [SECTION] Break-out windows

namespace {

// What a tell window's badge shows of its peer's key.
enum class TellKeyState : u8 { Unpinned, Pinned, Changed };

// Filled by the windows while render_chat_deck walks the deck's list, and applied after the loop,
// because closing or adding a window there would change the list being walked. The lists gather
// requests from several windows; action and focused keep the last one made.
struct BreakoutRequests {
  std::vector<std::pair<ChatWindowFilter, std::string>> submissions;
  std::vector<ChatWindowFilter> minimise, merge;
  std::optional<ChatDeckAction> action;
  std::optional<ChatWindowFilter> focused;
};

void key_badge(ClientApp& app, const ChatFilterTell& tell, ImVec2 at) {
  const DeckColours& d = deck_colours(app.palette);
  const std::string key = normalize_alias(tell.alias);
  // Changed is asked first, because an alias whose key changed may still have a pin and would then
  // show as Pinned. Both lookups use the normalised alias.
  const TellKeyState state = app.tell_pins.key_changed_for(key) ? TellKeyState::Changed
                             : app.tell_pins.by_alias(key)      ? TellKeyState::Pinned
                                                                : TellKeyState::Unpinned;
  ImGui::SetCursorScreenPos(at);
  const ClickResponse r = click_area("##e2ee_badge", ImVec2(30.0f, 20.0f));
  std::string_view text = "E2EE";
  Rgba colour = d.signal;
  std::string hover;
  switch (state) {
    case TellKeyState::Pinned: hover = "Peer key pinned: tells are end-to-end encrypted to it"; break;
    case TellKeyState::Unpinned:
      colour = d.dim;
      hover = "No peer key pinned yet: the first tell asks the relay for it";
      break;
    case TellKeyState::Changed:
      text = "E2EE!";
      colour = kFaultColour;
      hover = "Peer key changed after it was pinned: its tells are marked until you send it one";
      break;
  }
  draw_text_at(ImGui::GetWindowDrawList(), app.fonts, ImVec2(at.x + 15.0f, at.y + 10.0f), TextAnchor::Centre, text, 8.6f,
               colour, FontFamily::Monospace);
  probe_last_item(text);
  if (r.hovered) hover_text(hover);
}

// Returns the rectangle shown, when the window was laid out.
std::optional<ChatRect> show_breakout(ClientApp& app, ChatViewCache& lines, BreakoutWindow& win,
                                      const ChatRect& vp, std::span<const ChatRect> others, BreakoutRequests& req) {
  ChatPrompts& prompts = app.input_routing.chat;
  const DeckColours& d = deck_colours(app.palette);
  const ChatWindowFilter filter = win.filter;
  const std::string id = chat_window_id(filter);
  const std::string name = breakout_window_name(filter);
  const PromptRef prompt = WindowPrompt{filter};
  const ChatPos cascade = breakout_cascade_pos(win.cascade_slot, vp);
  // A snapped drag's place is forced once; a window shown before comes back
  // where it was (the toolkit may still know it from before a minimise);
  // a window without either is new, or opened again after a close, and
  // starts at its cascade place with the default size.
  const std::optional<ChatPos> snap = std::exchange(win.snap_position, std::nullopt);
  if (snap) {
    ImGui::SetNextWindowPos(ImVec2(snap->x, snap->y), ImGuiCond_Always);
  } else if (win.shown_position) {
    ImGui::SetNextWindowPos(ImVec2(win.shown_position->x, win.shown_position->y), ImGuiCond_Appearing);
  } else {
    ImGui::SetNextWindowPos(ImVec2(cascade.x, cascade.y), ImGuiCond_Always);
  }
  // ImGui may still hold the size from before a close, so a fresh window is forced to the default
  // size. For the others FirstUseEver leaves a size the user chose alone. Recording shown_position
  // at the end is what stops the window being fresh in the next frame.
  const bool fresh = !snap && !win.shown_position;
  ImGui::SetNextWindowSize(ImVec2(kBreakoutDefaultSize.x, kBreakoutDefaultSize.y),
                           fresh ? ImGuiCond_Always : ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kBreakoutMinSize.x, kBreakoutMinSize.y), ImVec2(FLT_MAX, FLT_MAX));
  const bool focused = prompts.focused_prompt && same_prompt(*prompts.focused_prompt, prompt);
  ChatWindowStyle style(focused ? d.bright : d.dim);
  WindowGuard window(name.c_str(), nullptr, kChatWindowFlags);
  // Nothing is recorded for a window that was not laid out: drag_position and shown_position keep
  // their values, and a fresh window is still fresh next time.
  if (!window) return std::nullopt;
  const WindowBody body = body_size(kBreakoutMinSize.x, vp);
  const ImVec2 win_pos = ImGui::GetWindowPos(), win_size = ImGui::GetWindowSize();
  // Title bar, from the right edge leftwards.
  const ChatRect band = title_band(body.w);
  // The row is filled from the right edge, so a widget's left end depends on its width. That is
  // why each button is measured and given to the row before it is drawn.
  RtlRow row(ImVec2(band.x0, band.y0), ImVec2(band.x1, band.y1), 4.0f);
  row.place(chat_title_button_size(app.fonts, " \u00d7 "));
  const ClickResponse close = chat_title_button(app.fonts, " \u00d7 ", d.bright, d.dim);
  if (close.hovered) hover_text("Close & merge back into Base Terminal");
  probe_last_item("close:" + id);
  if (close.clicked) req.merge.push_back(filter);
  row.place(chat_title_button_size(app.fonts, " _ "));
  const ClickResponse mini = chat_title_button(app.fonts, " _ ", d.shade, d.dim);
  if (mini.hovered) hover_text("Minimize to Bottom-Right Silent LED Tray");
  probe_last_item("minimise:" + id);
  if (mini.clicked) req.minimise.push_back(filter);
  if (const auto* tell = std::get_if<ChatFilterTell>(&filter))
    key_badge(app, *tell, row.place(ImVec2(30.0f, 20.0f)));
  const ImVec2 title_at = row.place_rest(20.0f, 24.0f);
  const ClickResponse bar = click_area("##title_drag", ImVec2(std::max(row.remaining() + 0.0f, 24.0f), 20.0f));
  (void)title_at;
  const ImVec2 bar_min = bar.min;
  probe_last_item("title:" + id);
  // The title is painted over the drag area as plain draw list text, which takes no clicks, so a
  // press on the words drags the window too.
  draw_text_at(ImGui::GetWindowDrawList(), app.fonts, ImVec2(bar_min.x + 2.0f, bar_min.y + 10.0f),
               TextAnchor::LeftCentre, chat_window_title(filter), 10.5f, d.bright, FontFamily::Monospace);
  const DragOutcome drag = drag_chat_window(app.gui_focus, breakout_prompt_id(id), bar, {win_size.x, win_size.y},
                                            {win.drag_position, snap, win.shown_position}, cascade, others, vp);
  ImGui::SetCursorScreenPos(ImVec2(band.x0 - 6.0f, band.y1 + 2.0f));
  separator_band(body.w, d.dim);
  const f32 b = std::max(body.h - kFixedBands, 60.0f);
  line_band("##line_band", body.w, b, [&] {
    draw_breakout_lines(app.fonts, lines, body.w, b, filter, app.chat_deck, app.palette, req.action);
  });
  const std::optional<CursorPlacement> cursor = placement_for(prompts, prompt);
  const std::string hint = breakout_prompt_hint(filter);
  // Subscripting creates an empty text when a window is first drawn, so the row has a buffer to
  // edit. The text is kept by window id, apart from the window's own entry in the deck.
  ChatInputLine line{breakout_prompt_id(id), body.w, &prompts.window_inputs[id], cursor.has_value(), cursor, hint,
                     app.palette};
  const ChatInputResult input = chat_input_row(app.fonts, app.gui_focus, app.frame_input, line);
  if (input.submitted) req.submissions.emplace_back(filter, *input.submitted);
  if (input.focused || input.clicked || drag.interacted) req.focused = filter;
  win.drag_position = drag.dragged;
  if (drag.snapped) {
    // The next frame takes snap_position out and forces it, while shown_position stays as the
    // lasting record. The rectangle returned is the snapped one, although this frame was drawn at
    // the old place.
    win.shown_position = win.snap_position = *drag.snapped;
    return rect_at(*drag.snapped, {win_size.x, win_size.y});
  }
  win.shown_position = ChatPos{win_pos.x, win_pos.y};
  return ChatRect{win_pos.x, win_pos.y, win_pos.x + win_size.x, win_pos.y + win_size.y};
}

}  // namespace

// [SECTION] render_chat_deck

namespace {

bool same_pending(const std::optional<PendingCursor>& a, const std::optional<PendingCursor>& b) {
  // Two empty values are the same; one empty and one set are not.
  if (!a || !b) return !a && !b;
  if (!same_prompt(a->prompt, b->prompt) || a->placement.index() != b->placement.index()) return false;
  const auto* ia = std::get_if<CursorAtIndex>(&a->placement);
  // Two placements of the same kind match unless they hold an index, which has to match too: index
  // 3 and index 5 on one prompt differ.
  return ia == nullptr || ia->index == std::get<CursorAtIndex>(b->placement).index;
}

}  // namespace

// Draws the terminal, the tray and the break-outs in that order, then applies what the break-outs
// asked for, hands over the keyboard and reports the focus. The later steps rely on the earlier
// ones having changed the deck. A viewport too small for the chat gives an empty result and
// changes nothing.
ChatDeckResult render_chat_deck(ClientApp& app, ChatViewCache& lines, const ChatRect& viewport,
                                std::span<const ChatRect> avoid) {
  ChatDeckResult out;
  // 1. Size gate. (2. The chat's keys ran with the frame's routing.)
  if (!chat_fits_viewport(viewport)) return out;
  ChatDeck& deck = app.chat_deck;
  ChatPrompts& prompts = app.input_routing.chat;
  // 3. What the windows snap to.
  std::vector<ChatRect> snaps(avoid.begin(), avoid.end());
  // Gathered before anything is drawn, so the break-outs snap to one fixed set whatever their
  // drawing order. A window not begun before has no rectangle yet and is left out.
  std::vector<std::pair<std::string, ChatRect>> open_rects;
  for (const BreakoutWindow& w : deck.breakout_windows)
    if (!w.minimised)
      if (std::optional<ChatRect> r = remembered_rect(breakout_window_name(w.filter)))
        open_rects.emplace_back(chat_window_id(w.filter), *r);
  for (const auto& [id, r] : open_rects) snaps.push_back(r);
  // What the prompts' rows are given to place (a placement made while they
  // are drawn is handed over below).
  const std::optional<PendingCursor> placed_by_rows = prompts.pending_cursor;
  // 4.-9. The Base Terminal.
  const ChatRect base = show_base_terminal(app, lines, viewport, snaps, out.focus);
  out.rects.push_back(base);
  // 10. LED tray.
  TraySlots tray;
  draw_led_tray(app.fonts, viewport, tray_pills(deck), app.palette, ImGui::GetTime(), tray);
  // The tray's requests are applied before the loop below, so that it walks the deck as they leave
  // it.
  if (tray.restore) restore_breakout_window(deck, prompts, *tray.restore);
  if (tray.move_left) move_tray_pill(deck, *tray.move_left, PillMove::Left);
  if (tray.move_right) move_tray_pill(deck, *tray.move_right, PillMove::Right);
  if (tray.close) close_breakout_window(deck, prompts, *tray.close);
  // 11. Break-out windows, each snapping to everything else.
  BreakoutRequests req;
  for (BreakoutWindow& w : deck.breakout_windows) {
    if (w.minimised) continue;
    const std::string id = chat_window_id(w.filter);
    std::vector<ChatRect> others(avoid.begin(), avoid.end());
    others.push_back(base);
    // A window's own rectangle is left out; it would otherwise snap to the place it is being
    // dragged from.
    for (const auto& [other_id, r] : open_rects)
      if (other_id != id) others.push_back(r);
    IdGuard guard(id.c_str());
    if (std::optional<ChatRect> r = show_breakout(app, lines, w, viewport, others, req)) out.rects.push_back(*r);
  }
  // Submissions go first, so a line sent in the same frame as a close still runs for its window.
  // The requests hold their own copies of the filters and stay valid when windows leave the deck.
  for (const auto& [filter, text] : req.submissions) run_slash_command(app, text, ChatInputWindow{filter});
  for (const ChatWindowFilter& f : req.minimise) minimise_breakout_window(deck, prompts, f);
  for (const ChatWindowFilter& f : req.merge) close_breakout_window(deck, prompts, f);
  if (req.action) apply_chat_deck_action(deck, prompts, *req.action, app.now());
  // A prompt the actions or the tray handed the keyboard to takes it as the
  // Enter key's does. A placement the rows were given is theirs: stashed
  // again, a field that applied it would have its cursor put back there
  // in the next frame, after what was typed meanwhile.
  if (prompts.pending_cursor && !same_pending(prompts.pending_cursor, placed_by_rows)) {
    const PromptRef& target = prompts.pending_cursor->prompt;
    const std::string name = std::holds_alternative<BasePrompt>(target)
                                 ? std::string(kDeckWindowName)
                                 : breakout_window_name(std::get<WindowPrompt>(target).filter);
    stash_chat_cursor(name.c_str(), prompt_widget_id(target), prompts.pending_cursor->placement);
    app.gui_focus.request_focus(prompt_widget_id(target));
  }
  // 12. What end_chat_frame needs: the last break-out prompt that was
  // focused or clicked, by its place in the list as it now stands.
  if (req.focused) {
    const std::string fid = chat_window_id(*req.focused);
    // Looked up by id after the requests have run, since an index noted while drawing could now
    // point at another window. If index 2 was focused and the window at index 0 was removed, the
    // answer is 1. A focused window that was itself minimised or closed sets nothing.
    for (std::size_t i = 0; i < deck.breakout_windows.size(); ++i)
      if (!deck.breakout_windows[i].minimised && chat_window_id(deck.breakout_windows[i].filter) == fid)
        out.focus.breakout_focused = i;
  }
  return out;
}

}  // namespace talvo
