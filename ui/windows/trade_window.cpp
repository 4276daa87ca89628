// The trade window: the title row with its close box and drag handle, the
// two offer columns (slots, the picker under an own slot, coins) and the
// action row (TRADE or GIVE, LOCKED // WAITING, CANCEL).
//
// Step, each frame: 1 open  2 position  3 candidates  4 the window
// 5 drag and position  6 the coins and the action.
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "client/commands/exchange_commands.hpp"
#include "client/inventory/item_texts.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"

namespace talvo {
namespace {

// Draws the window of an open trade and gathers what the user did in one frame before anything is
// carried out. run_trade_window chooses the position and the picker's candidates, bundles them in
// a View and lets trade_content paint the title, slots, coins and buttons. Those parts write their
// requests into a TradeFrame, which holds a single action, so a later widget replaces an earlier
// one's. Once the window has ended, the drag is settled and the result is applied. The coin texts
// are the exception, being edited in the trade session itself while drawing.
constexpr f32 kBodyTop = 25.0f;
constexpr f32 kTradeSlot = 44.0f;

// Characters other than digits never reach a coin field.
int digits_only(ImGuiInputTextCallbackData* data) { return data->EventChar < '0' || data->EventChar > '9' ? 1 : 0; }

// k must be below 4 and follows the order of the coin rows. The ids are made on the first call and
// then reused, both by the fields and by trade_coin_input_focused.
WidgetId coin_field_id(std::size_t k) {
  static const std::array<WidgetId, 4> ids = {
      widget_id("quorvalen_trade_coin_in/vepp"), widget_id("quorvalen_trade_coin_in/vegp"),
      widget_id("quorvalen_trade_coin_in/vesp"), widget_id("quorvalen_trade_coin_in/vecp")};
  return ids[k];
}

// What one frame of drawing produces. result goes to the client side, while the drag is kept apart
// because it concerns just the window's position.
struct TradeFrame {
  TradeWindowResult result;
  bool dragged = false;
  ImVec2 drag_delta{0, 0};
};

// The references point to locals and app state of run_trade_window, so a View is good for one
// frame. It is passed as const, yet app is a plain reference, which lets the coin fields edit the
// session through it.
struct View {
  ClientApp& app;
  const WindowColours& c;
  Rgba hover;
  bool artisan;
  const std::vector<TradePickCandidate>& candidates;
};

// A small framed button at the cursor; true when clicked while enabled.
bool small_button(const View& v, const char* id, const std::string& probe, std::string_view label, ImVec2 size, f32 pt,
                  Rgba colour, bool enabled) {
  // A disabled button still takes its area and is still probed. It differs in lacking the hover
  // fill, in its label using the frame colour and in returning false.
  const ClickResponse r = click_area(id, size);
  if (g_widget_probe) probe_last_item(probe);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  box(dl, r.min, r.max, enabled && r.hovered ? v.hover : kBlack, v.c.frame);
  draw_text_at(dl, v.app.fonts, {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}, TextAnchor::Centre, label,
               pt, enabled ? colour : v.c.frame, FontFamily::Monospace);
  return enabled && r.clicked;
}

void own_slot(const View& v, ImVec2 at, std::size_t i, TradeFrame& out) {
  TradeSession& trade = v.app.trade;
  const OperatorSheet& sheet = v.app.sheet;
  IdGuard id("quorvalen_trade_my_slot");
  IdGuard idx(static_cast<int>(i));
  ImGui::SetCursorScreenPos(at);
  const ClickResponse r = click_area("##slot", ImVec2(kTradeSlot, kTradeSlot));
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_trade_my_slot/{}", i));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ItemSlot& item = trade.own_offers[i].item;
  // Accepting comes before hovering, and hovering before merely being filled. An empty slot does
  // not turn amber, even when the own side has accepted.
  const Rgba border = item && trade.my_accepted ? kTradeAmber : r.hovered ? v.c.primary : item ? v.c.highlight : v.c.frame;
  box(dl, r.min, r.max, r.hovered ? v.hover : kBlack, border);
  if (item) {
    paint_slot_item(dl, v.app.fonts, r.min, r.max, *item, v.app.palette);
    if (r.hovered) hover_text(item_tooltip_text(*item) + "\n\nClick to remove from trade offer");
    // Either mouse button takes the item back. The session is not touched here; the slot number is
    // just noted for the end of the frame.
    if (r.clicked || r.secondary_clicked) {
      out.result.action.kind = TradeAction::Kind::RemoveItem;
      out.result.action.trade_slot = i;
    }
    // A filled slot ends here, so the picker below belongs to empty slots.
    return;
  }
  text(dl, v.app.fonts, {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}, TextAnchor::Centre,
       fmt::format("0{}", i + 1), 8.0f, v.c.dim);
  if (r.hovered)
    hover_text("EMPTY OFFER SLOT\nClick an item in your INVENTORY (I) or right-click here to select");
  // The same text has to be used for opening, testing and beginning the popup, under the same id
  // stack, or ImGui would take them for different popups.
  const std::string popup = fmt::format("quorvalen_trade_slot_picker/{}", i);
  if (r.clicked) {
    // An item held on the cursor goes first, provided it may be dropped and is not already on
    // offer. Otherwise the click falls through to the picker, which opens only if there are
    // candidates.
    if (sheet.cursor && !sheet.cursor->no_drop && !trade_source_offered(trade, TRADE_CURSOR_SLOT, std::nullopt)) {
      out.result.action = {TradeAction::Kind::SetItem, i, TRADE_CURSOR_SLOT, std::nullopt, {}, false};
    } else if (!v.candidates.empty()) {
      if (ImGui::IsPopupOpen(popup.c_str())) ImGui::CloseCurrentPopup();
      else ImGui::OpenPopup(popup.c_str());
    }
  }
  // This places the popup with its corner at the slot's lower left and must come before
  // BeginPopup. If the popup is closed, BeginPopup discards the position, so it does not reach the
  // next window.
  ImGui::SetNextWindowPos({r.min.x, r.max.y});
  StyleVarGuard pad;
  pad.push(ImGuiStyleVar_WindowPadding, ImVec2(6, 6)).push(ImGuiStyleVar_ItemSpacing, ImVec2(0, 3));
  StyleColorGuard col;
  col.push(ImGuiCol_PopupBg, kBlack).push(ImGuiCol_Border, v.c.primary);
  if (ImGui::BeginPopup(popup.c_str())) {
    for (std::size_t k = 0; k < v.candidates.size(); ++k) {
      const TradePickCandidate& cand = v.candidates[k];
      // All entries use the id "##pick", so the index is what keeps them apart.
      IdGuard ci(static_cast<int>(k));
      const ClickResponse b = click_area("##pick", ImVec2(176, 18));
      if (g_widget_probe) probe_last_item(fmt::format("quorvalen_trade_pick/{}", k));
      ImDrawList* pdl = ImGui::GetWindowDrawList();
      box(pdl, b.min, b.max, b.hovered ? v.hover : kBlack, v.c.frame);
      draw_text_at(pdl, v.app.fonts, {b.min.x + 4, (b.min.y + b.max.y) * 0.5f}, TextAnchor::LeftCentre, cand.label, 8.8f,
                   v.c.primary, FontFamily::Monospace);
      if (b.clicked) {
        // The source is named by bag slot and sub slot together. An item from the cursor carries
        // no sub slot.
        out.result.action = {TradeAction::Kind::SetItem, i, cand.bag_slot, cand.sub_slot, {}, false};
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
}

// The other side's offer is for viewing only: the function gets no TradeFrame, so a click here has
// nowhere to go.
void peer_slot(const View& v, ImVec2 at, std::size_t i) {
  const TradeSession& trade = v.app.trade;
  IdGuard id("quorvalen_trade_peer_slot");
  IdGuard idx(static_cast<int>(i));
  ImGui::SetCursorScreenPos(at);
  const ClickResponse r = click_area("##slot", ImVec2(kTradeSlot, kTradeSlot));
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_trade_peer_slot/{}", i));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ItemSlot& item = trade.peer_offers[i];
  // Emptiness is tested first, so an empty slot keeps the frame colour even under the pointer. For
  // a filled one the other side's acceptance outranks hovering.
  const Rgba border = !item ? v.c.frame : trade.peer_accepted ? kTradeGreen : r.hovered ? v.c.primary : v.c.highlight;
  box(dl, r.min, r.max, item && r.hovered ? v.hover : kBlack, border);
  if (item) {
    paint_slot_item(dl, v.app.fonts, r.min, r.max, *item, v.app.palette);
    if (r.hovered) hover_text(item_tooltip_text(*item));
  } else {
    text(dl, v.app.fonts, {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}, TextAnchor::Centre,
         fmt::format("0{}", i + 1), 8.0f, v.c.dim);
    if (r.hovered) hover_text(fmt::format("PEER OFFER SLOT {} // EMPTY", i + 1));
  }
}

// One coin's line: minus at 38 to 54, the field at 58 to 124, plus at 128 to 144, measured from
// at.x with 4 points between them. own_coins is a single total, and each row changes it in steps
// of its own size.
void coin_row(const View& v, ImVec2 at, std::size_t k, i64 purse, TradeFrame& out) {
  TradeSession& trade = v.app.trade;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const i64 step = TRADE_COIN_STEPS[k];
  IdGuard id(static_cast<int>(k));
  text(dl, v.app.fonts, {at.x, at.y + 8}, TextAnchor::LeftCentre, kCoinNames[k], 8.5f, kCoinColours[k]);
  ImGui::SetCursorScreenPos({at.x + 38, at.y + 1});
  // The step must be covered by what is already offered, so the total cannot be stepped below
  // zero. For a step of 100, an offer of 99 greys the button and 100 enables it.
  if (small_button(v, "##quorvalen_trade_coin_minus", fmt::format("quorvalen_trade_coin_minus/{}", TRADE_COIN_KEYS[k]), "-", ImVec2(16, 15), 9.0f, v.c.dim, trade.own_coins >= step))
    out.result.coin_step = -step;
  const ImVec2 field(at.x + 58, at.y);
  box(dl, field, {field.x + 66, field.y + 17}, kBlack, v.c.frame);
  ImGui::SetCursorScreenPos({field.x + 4, field.y + 1});
  ImGui::SetNextItemWidth(58);
  {
    StyleColorGuard col;
    col.push(ImGuiCol_FrameBg, kBlack).push(ImGuiCol_Text, kCoinColours[k]);
    StyleVarGuard var;
    var.push(ImGuiStyleVar_FramePadding, ImVec2(2, 0)).push(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImFont* font = pick_font(v.app.fonts, 8.6f, FontFamily::Monospace).font;
    // The font is pushed only when there is one, and the pop below repeats the test. The two
    // conditions must stay alike to keep ImGui's font stack balanced.
    if (font != nullptr) ImGui::PushFont(font);
    const std::string label = fmt::format("##quorvalen_trade_coin_in_{}", TRADE_COIN_KEYS[k]);
    // InputText writes straight into the session's string, so the old text is copied beforehand.
    // It serves twice below: its length raises the limit, and its content tells whether anything
    // changed.
    const std::string before = trade.coin_texts[k];
    // The two focus calls enclose the field and must name the same id, with no other item between
    // them and it.
    focus_widget_before(v.app.gui_focus, coin_field_id(k));
    ImGui::InputText(label.c_str(), &trade.coin_texts[k], ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    focus_widget_after(v.app.gui_focus, coin_field_id(k));
    if (g_widget_probe) probe_last_item(fmt::format("quorvalen_trade_coin_in/{}", TRADE_COIN_KEYS[k]));
    // Typing is cut at 6 digits; an amount the client wrote longer (a purse
    // of a million VEPP) is never shortened into another offer.
    trade.coin_texts[k] = filter_coin_text(trade.coin_texts[k], std::max(TRADE_COIN_TEXT_CHARS, before.size()));
    // The comparison comes after the filter, so input that the filter removed does not count as an
    // edit. A 7-character amount already there lifts the limit to 7, passes unchanged and reports
    // nothing.
    if (trade.coin_texts[k] != before) out.result.coins_edited = true;
    if (font != nullptr) ImGui::PopFont();
  }
  ImGui::SetCursorScreenPos({at.x + 128, at.y + 1});
  // Plus is limited by the purse, where minus is limited by the offer. The check gets the current
  // total, the step and the purse together.
  if (small_button(v, "##quorvalen_trade_coin_plus", fmt::format("quorvalen_trade_coin_plus/{}", TRADE_COIN_KEYS[k]), "+", ImVec2(16, 15), 9.0f, v.c.dim, trade_coin_step_fits(trade.own_coins, step, purse)))
    out.result.coin_step = step;
}

void trade_content(const View& v, ImVec2 o, TradeFrame& out) {
  TradeSession& trade = v.app.trade;
  const WindowColours& c = v.c;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A negative balance counts as an empty purse.
  const i64 purse = std::max<i64>(v.app.sheet->coins, 0);

  // Title row: close box, title, drag handle.
  {
    box(dl, o, {o.x + kTradeW, o.y + 24}, kBlack, kBlack);
    ImGui::SetCursorScreenPos({o.x + 6, o.y + 2});
    const ClickResponse close = title_bar_button(v.app.fonts, " \u00d7 ", c.primary, c.frame);
    if (g_widget_probe) probe_last_item("quorvalen_trade_close");
    if (close.hovered) hover_text("Cancel trade");
    if (close.clicked) out.result.action.kind = TradeAction::Kind::Cancel;
    // The width is measured from the same text as the button, so the title and the handle begin 6
    // points after it whatever the font gives. Changing one text means changing the other.
    const ImVec2 close_size = title_bar_button_size(v.app.fonts, " \u00d7 ");
    const f32 title_x = o.x + 6 + close_size.x + 6;
    text(dl, v.app.fonts, {title_x, o.y + 12}, TextAnchor::LeftCentre,
         fmt::format("TRADE // {}", trade_title_alias(trade.peer_alias)), 10.0f, c.primary);
    ImGui::SetCursorScreenPos({title_x, o.y + 2});
    // The handle begins after the close box, so the two do not compete for the pointer. It reaches
    // to 6 points before the right edge but is at least 24 wide.
    const ClickResponse handle = click_area("##quorvalen_trade_title", ImVec2(std::max(o.x + kTradeW - 6 - title_x, 24.0f), 20));
    if (g_widget_probe) probe_last_item("quorvalen_trade_title");
    // The handle stays active while the button is held, even when the pointer gets ahead of the
    // window. The movement is only noted here, as the window is placed after it has ended.
    if (handle.active) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      out.dragged = true;
      out.drag_delta = drag_delta_in_layer(handle);
    } else if (handle.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
  }
  dl->AddLine({o.x, o.y + kBodyTop - 0.5f}, {o.x + kTradeW, o.y + kBodyTop - 0.5f}, to_imu32(c.frame), 1.0f);

  // Body: own column, peer column.
  const f32 top = o.y + kBodyTop + 8;
  // The own column is measured from the left edge and the peer's from the right, both 180 wide. A
  // change of kTradeW therefore widens the gap and leaves the columns as they are.
  const ImVec2 own_min(o.x + 8, top), own_max(o.x + 188, o.y + kBodyTop + 228);
  const ImVec2 peer_min(o.x + kTradeW - 188, top), peer_max(o.x + kTradeW - 8, o.y + kBodyTop + 228);
  box(dl, own_min, own_max, kBlack, trade.my_accepted ? kTradeAmber : c.frame);
  box(dl, peer_min, peer_max, kBlack, trade.peer_accepted ? kTradeGreen : c.frame);
  const f32 own_cx = (own_min.x + own_max.x) * 0.5f;
  const f32 peer_cx = (peer_min.x + peer_max.x) * 0.5f;
  text(dl, v.app.fonts, {own_cx, top + 10}, TextAnchor::Centre, "YOUR OFFER", 9.4f,
       trade.my_accepted ? kTradeAmber : c.primary);
  text(dl, v.app.fonts, {own_cx, top + 22}, TextAnchor::Centre,
       trade.my_accepted ? "LOCKED // WAITING" : "CLICK BAG ITEM TO OFFER", 7.6f, trade.my_accepted ? kTradeAmber : c.dim);
  text(dl, v.app.fonts, {peer_cx, top + 10}, TextAnchor::Centre, trade_peer_heading(trade.peer_alias), 9.4f,
       trade.peer_accepted ? kTradeGreen : c.primary);
  // For an artisan the caption does not depend on acceptance, but its colour still does.
  const std::string_view caption = v.artisan                ? "READY TO RECEIVE"
                                   : trade.peer_accepted ? "READY TO TRADE"
                                                         : "AWAITING CONFIRMATION";
  text(dl, v.app.fonts, {peer_cx, top + 22}, TextAnchor::Centre, caption, 7.6f, trade.peer_accepted ? kTradeGreen : c.dim);
  for (std::size_t i = 0; i < TRADE_SLOTS; ++i) {
    // Slots run two to a line. Slot 3 lands at dx 52 and 50 points below the first line, since i /
    // 2 is a whole-number division. A pair spans 52 + 44 = 96, so starting 48 left of the middle
    // centres it.
    const f32 dx = i % 2 == 1 ? 52.0f : 0.0f;
    const f32 y = top + 32 + 50.0f * (i / 2);
    own_slot(v, {own_cx - 48 + dx, y}, i, out);
    peer_slot(v, {peer_cx - 48 + dx, y}, i);
  }
  {
    IdGuard coins("quorvalen_trade_coins");
    for (std::size_t k = 0; k < 4; ++k) coin_row(v, {own_min.x + 8, top + 136 + 19.5f * k}, k, purse, out);
  }
  // The other side's coins are one total, split here into four amounts that must follow the order
  // of kCoinNames. They are drawn as text, with no fields or buttons.
  const std::array<i64, 4> peer = coin_digits(trade.peer_coins);
  for (std::size_t k = 0; k < 4; ++k) {
    const f32 y = top + 139 + 19.5f * k + 6;
    text(dl, v.app.fonts, {peer_min.x + 12, y}, TextAnchor::LeftCentre, kCoinNames[k], 8.6f, kCoinColours[k]);
    text(dl, v.app.fonts, {peer_max.x - 12, y}, TextAnchor::RightCentre, fmt::format("{}", peer[k]), 9.0f, kCoinColours[k]);
  }
  const f32 rule = o.y + kBodyTop + 236;
  dl->AddLine({o.x, rule + 0.5f}, {o.x + kTradeW, rule + 0.5f}, to_imu32(c.frame), 1.0f);

  // Action row.
  const ImVec2 main_at(o.x + 10, rule + 9);
  ImGui::SetCursorScreenPos(main_at);
  const ClickResponse main = click_area("##quorvalen_trade_accept", ImVec2(240, 26));
  if (g_widget_probe) probe_last_item("quorvalen_trade_accept");
  if (main.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 centre((main.min.x + main.max.x) * 0.5f, (main.min.y + main.max.y) * 0.5f);
  // Once accepted, the button is a filled amber plate with black text and a bevel along its top
  // and left edges. It has no hover fill but can still be clicked.
  if (trade.my_accepted) {
    dl->AddRectFilled(main.min, main.max, to_imu32(kBlack));
    dl->AddRectFilled({main.min.x + 1, main.min.y + 1}, {main.max.x - 1, main.max.y - 1}, to_imu32(kTradeAmber));
    dl->AddRect(main.min, main.max, to_imu32(kTradeAmber), 0.0f, 0, 1.5f);
    dl->AddLine({main.min.x + 2, main.min.y + 2.5f}, {main.max.x - 2, main.min.y + 2.5f}, to_imu32(kTradeBevel), 1.0f);
    dl->AddLine({main.min.x + 2.5f, main.min.y + 2}, {main.min.x + 2.5f, main.max.y - 2}, to_imu32(kTradeBevel), 1.0f);
    text(dl, v.app.fonts, {centre.x, centre.y + 0.5f}, TextAnchor::Centre, "LOCKED // WAITING", 10.2f, kBlack);
  } else {
    const Rgba tone = trade.peer_accepted ? kTradeGreen : c.dim;
    box(dl, main.min, main.max, main.hovered ? v.hover : kBlack, tone);
    text(dl, v.app.fonts, centre, TextAnchor::Centre, v.artisan ? "GIVE" : "TRADE", 10.5f, tone);
  }
  // The button is a switch: it requests the opposite of the current state, so pressing it while
  // locked withdraws the acceptance. The whole action is replaced, along with anything a slot put
  // there before.
  if (main.clicked) out.result.action = {TradeAction::Kind::SetAccepted, 0, 0, std::nullopt, {}, !trade.my_accepted};
  ImGui::SetCursorScreenPos({main.max.x + 10, main.min.y});
  const ClickResponse cancel = click_area("##quorvalen_trade_cancel", ImVec2(118, 26));
  if (g_widget_probe) probe_last_item("quorvalen_trade_cancel");
  box(dl, cancel.min, cancel.max, cancel.hovered ? v.hover : kBlack, c.frame);
  text(dl, v.app.fonts, {(cancel.min.x + cancel.max.x) * 0.5f, (cancel.min.y + cancel.max.y) * 0.5f}, TextAnchor::Centre,
       "CANCEL", 10.0f, c.primary);
  // Being the last widget drawn, cancel has the final say over the frame's action. It sets the
  // kind and leaves the other fields as they are.
  if (cancel.clicked) out.result.action.kind = TradeAction::Kind::Cancel;
}

}  // namespace

bool trade_coin_input_focused(const ClientApp& app) {
  // A closed trade draws no coin fields, so the answer is no even if the focus should still name
  // one of them.
  if (!app.trade.open) return false;
  for (std::size_t k = 0; k < 4; ++k)
    if (app.gui_focus.has_focus(coin_field_id(k))) return true;
  return false;
}

std::optional<SnapRect> run_trade_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                         std::span<const SnapRect> others, bool keyboard_claimed) {
  (void)keyboard_claimed;  // the routing's Escape chain ends the trade before the frame
  TradeSession& trade = app.trade;
  // 1. Open.
  if (!trade.open) {
    // A drag cut short by the end of a trade must not carry on in the next one. stored_pos is
    // kept, so the window can come back where it was left.
    trade.drag_pos.reset();
    return std::nullopt;
  }
  // 2. Position: a forced corner once, else the remembered one, else the default.
  const std::optional<ScreenPoint> forced = std::exchange(trade.move_to_pos, std::nullopt);
  // Centres the window using half its size, but stays at least 12 points from the left and 36 from
  // the top. In an area of 1280 by 720 from the origin this gives 446, 187; in one 300 wide, x
  // would be -44 and becomes 12.
  const ScreenPoint fallback{std::max((area_min.x + area_max.x) * 0.5f - 194, area_min.x + 12),
                             std::max((area_min.y + area_max.y) * 0.5f - 173, area_min.y + 36)};
  const ScreenPoint p = forced.value_or(trade.stored_pos.value_or(fallback));
  // 3. Candidates for the picker.
  const std::vector<TradePickCandidate> candidates = trade_pick_candidates(app.sheet, trade);
  const WindowColours& c = window_colours(app.palette);
  const View view{app, c, window_hover_fill(app.palette), is_quest_artisan_name(trade.peer_alias), candidates};
  // 4. The window.
  const Rgba outline = trade.peer_accepted ? kTradeGreen : trade.my_accepted ? kTradeAmber : c.primary;
  // Starts afresh each frame, so a request is not repeated unless the user makes it again.
  TradeFrame frame;
  ImVec2 drawn_at(p.x, p.y);
  {
    GameWindow window("##quorvalen_player_trade", drawn_at, ImGuiCond_Always, ImVec2(kTradeW, kTradeH), outline,
                      ImGuiWindowFlags_NoMove);
    // The position ImGui actually used may differ from the one asked for, so it is read back
    // inside the window. The content and the drag work from this value.
    drawn_at = ImGui::GetWindowPos();
    if (window) trade_content(view, drawn_at, frame);
  }
  // 5. Drag and position.
  settle_dragged_window({trade.drag_pos, trade.stored_pos, trade.move_to_pos},
                        frame.dragged ? std::optional(frame.drag_delta) : std::nullopt, {drawn_at.x, drawn_at.y},
                        drawn_at, ImVec2(kTradeW, kTradeH), others, {area_min.x, area_min.y, area_max.x, area_max.y});
  // 6. The coins, then the action.
  apply_trade_window_result(app, frame.result);
  // The rectangle is handed back even if the action just applied ended the trade, since the window
  // was still drawn in this frame.
  return SnapRect{drawn_at.x, drawn_at.y, drawn_at.x + kTradeW, drawn_at.y + kTradeH};
}

}  // namespace talvo
