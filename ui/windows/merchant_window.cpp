// The merchant window: title bar with its close box, the BUY and SELL tabs,
// the purse, the rows of the current tab and the footer with the selected
// row's details, its action button and the trader's last answer.
//
// Step, each frame: 1 open and large enough  2 keys  3 position
// 4 the window  5 drag, position and close  6 the purchase or sale.
#include <algorithm>
#include <cfloat>
#include <utility>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "client/inventory/item_texts.hpp"
#include "proto/item_catalog.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/item_painters.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"

namespace talvo {
namespace {

// The list begins under three bands of 24 each: title bar, tabs and purse.
constexpr f32 kListTop = 72.0f;
// Room for six whole rows of 32 and part of a seventh; longer lists scroll.
constexpr f32 kListMaxH = 214.0f;
constexpr f32 kFooterH = 118.0f;
constexpr f32 kRowW = 418.0f;
constexpr f32 kRowH = 32.0f;

// Resolved from the palette once per frame and handed down, so that all parts of the window use
// the same set.
struct Colours {
  WindowColours w;
  Rgba hover;
};

// Never hands out the null that pick_font may give, as ImGui's current font steps in. Callers use
// the pointer without a test.
ImFont* text_font(const UiFonts& f, f32 pt) {
  ImFont* font = pick_font(f, pt, FontFamily::Monospace).font;
  return font != nullptr ? font : ImGui::GetFont();
}

// Measures with explicit begin and end pointers, since a string_view need not end in a zero byte.
ImVec2 text_size(const UiFonts& f, std::string_view s, f32 pt) {
  return text_font(f, pt)->CalcTextSizeA(pt, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

// The coin labels of an amount, the last ending at `right`.
void paint_coins(ImDrawList* dl, const UiFonts& f, f32 right, f32 centre_y, i64 amount, f32 pt) {
  const std::vector<CoinLabel> labels = coin_labels(amount);
  f32 x = right;
  // Walks the labels backwards because the right edge is the fixed one: a last label 20 wide
  // ending at 400 puts the end of the next one at 374.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    const ImVec2 size = text_size(f, it->text, pt);
    text(dl, f, {x, centre_y}, TextAnchor::RightCentre, it->text, pt, kCoinColours[static_cast<u8>(it->kind)]);
    x -= size.x + 6.0f;
  }
}

// A double click also counts as a click, so the row that is acted on becomes the selected one too.
struct RowClick {
  bool clicked = false;
  bool double_clicked = false;
};

// Draws one row and reports the mouse on it; selecting and trading are left to the caller, which
// knows whether the row is for sale or purchase.
RowClick merchant_row(ClientApp& app, const Colours& c, std::size_t index, bool selected, bool focused,
                      const InventoryItem& item, std::string_view label, f32 label_pt, i64 price) {
  // All rows share one widget name, so the index is what keeps their ImGui ids apart.
  IdGuard id(static_cast<int>(index));
  // Narrower by the scrollbar when the list scrolls, so the price stays clear of it.
  const f32 row_w = std::min(kRowW, ImGui::GetContentRegionAvail().x);
  const ClickResponse r = click_area("##quorvalen_merchant_row", ImVec2(row_w, kRowH));
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_merchant_row/{}", index));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  box(dl, r.min, r.max, selected || r.hovered ? c.hover : kBlack, selected ? c.w.primary : c.w.frame);
  const ImVec2 icon(r.min.x + 8, r.min.y + 2);
  box(dl, icon, {icon.x + 28, icon.y + 28}, kBlack, c.w.frame);
  paint_slot_item(dl, app.fonts, icon, {icon.x + 28, icon.y + 28}, item, app.palette);
  text(dl, app.fonts, {r.min.x + 44, (r.min.y + r.max.y) * 0.5f}, TextAnchor::LeftCentre, label, label_pt,
       selected ? c.w.primary : c.w.detail);
  paint_coins(dl, app.fonts, r.max.x - 8, (r.min.y + r.max.y) * 0.5f, price, 8.6f);
  // The brackets mark the row that the keys act on, so they are shown only while the window holds
  // the keyboard.
  if (selected && focused) {
    DrawListPainter p(dl, app.fonts);
    paint_corner_brackets(p, {r.min.x + 1, r.min.y + 1, r.max.x - 1, r.max.y - 1}, app.palette);
  }
  // ImGui reports the double click on the second press, while a plain click may be reported on
  // another frame. Hence the two are combined in the result.
  const bool dbl = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return {r.clicked || dbl, dbl};
}

// A 132 by 28 footer button; true when clicked while enabled.
bool footer_button(const UiFonts& f, const Colours& c, ImVec2 at, std::string_view label, bool enabled) {
  // A disabled button still places its click area and keeps its probe name, but it is drawn dim
  // and never reports a click.
  ImGui::SetCursorScreenPos(at);
  const ClickResponse r = click_area("##quorvalen_merchant_action", ImVec2(132, 28));
  if (g_widget_probe) probe_last_item("quorvalen_merchant_action");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool lit = enabled && r.hovered;
  box(dl, r.min, r.max, lit ? c.hover : kBlack, enabled ? c.w.primary : c.w.frame);
  text(dl, f, {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}, TextAnchor::Centre, label, 9.2f,
       !enabled ? c.w.dim : lit ? c.w.highlight : c.w.primary);
  return enabled && r.clicked;
}

// What the mouse asked for while the window was drawn. It is carried out after the window has
// ended, so the sheet and the placement do not change halfway through the drawing.
struct MerchantFrame {
  MerchantAction action;
  bool close = false;
  bool dragged = false;
  ImVec2 drag_delta{0, 0};
};

// Lays the window out from its top left corner o. The tab and the selected rows are written
// straight to the merchant state; trades, closing and dragging go out through the frame result.
void merchant_content(ClientApp& app, ImVec2 o, const Colours& c, bool focused, MerchantFrame& out) {
  MerchantWindow& view = app.world_actions.merchant;
  const OperatorSheet& sheet = app.sheet;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  box(dl, o, {o.x + kMerchantW, o.y + kMerchantH}, kBlack, c.w.frame);

  // Title bar: the drag strip, then the close box at the right end.
  ImGui::SetCursorScreenPos(o);
  // The strip stops 24 short of the right end so that it does not cover the close box.
  const ClickResponse strip = click_area("##quorvalen_merchant_title", ImVec2(kMerchantW - 24, 24));
  if (g_widget_probe) probe_last_item("quorvalen_merchant_title");
  text(dl, app.fonts, {o.x + 10, o.y + 12}, TextAnchor::LeftCentre,
       view.trader == Trader::KaelZir ? "KAEL'ZIR // NOMAD COASTAL TRADER" : "KRAA'VEK // OASIS TRADER", 10.0f,
       c.w.primary);
  // Active means held, so a movement is reported on every frame until the button is let go, even
  // if it is zero.
  if (strip.active) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    out.dragged = true;
    out.drag_delta = drag_delta_in_layer(strip);
  }
  ImGui::SetCursorScreenPos({o.x + kMerchantW - 24, o.y});
  const ClickResponse close = click_area("##quorvalen_merchant_close", ImVec2(24, 24));
  if (g_widget_probe) probe_last_item("quorvalen_merchant_close");
  text(dl, app.fonts, {o.x + kMerchantW - 12, o.y + 12}, TextAnchor::Centre, "X", 10.0f,
       close.hovered ? c.w.highlight : c.w.dim);
  out.close = close.clicked;

  // Tabs.
  for (u8 k = 0; k < 2; ++k) {
    // Both tabs use the same widget name, so the index is pushed as part of the id.
    IdGuard id("quorvalen_merchant_tab");
    IdGuard idx(k);
    const ImVec2 at(o.x + 216 * k, o.y + 24);
    ImGui::SetCursorScreenPos(at);
    const ClickResponse t = click_area("##tab", ImVec2(216, 24));
    if (g_widget_probe) probe_last_item(fmt::format("quorvalen_merchant_tab/{}", k));
    const bool current = view.tab == k;
    box(dl, at, {at.x + 216, at.y + 24}, t.hovered ? c.hover : kBlack, current ? c.w.primary : c.w.frame);
    text(dl, app.fonts, {at.x + 108, at.y + 12}, TextAnchor::Centre, k == 0 ? "BUY" : "SELL", 9.8f,
         current ? c.w.primary : c.w.dim);
    // Takes effect at once: the list and footer below already follow the new tab. The loop index
    // is stored as the tab number, so MERCHANT_TAB_SELL has to be the index labelled SELL.
    if (t.clicked) view.tab = k;
  }
  dl->AddLine({o.x + 216.5f, o.y + 24}, {o.x + 216.5f, o.y + 48}, to_imu32(c.w.frame), 1.0f);

  // Purse.
  const i64 purse = std::max<i64>(sheet.coins, 0);
  box(dl, {o.x, o.y + 48}, {o.x + kMerchantW, o.y + 72}, kBlack, c.w.frame);
  text(dl, app.fonts, {o.x + 10, o.y + 60}, TextAnchor::LeftCentre, "YOUR PURSE:", 8.8f, c.w.dim);
  {
    // The digits, names and colours are parallel arrays and must stay in the same coin order.
    const std::array<i64, 4> d = coin_digits(purse);
    f32 x = o.x + 92;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::string s = fmt::format("{} {}", d[k], kCoinNames[k]);
      text(dl, app.fonts, {x, o.y + 60}, TextAnchor::LeftCentre, s, 9.0f, kCoinColours[k]);
      x += text_size(app.fonts, s, 9.0f).x + 7.0f;
    }
  }

  // List and footer.
  const f32 footer_top = o.y + kMerchantH - kFooterH;
  box(dl, {o.x, footer_top}, {o.x + kMerchantW, o.y + kMerchantH}, kBlack, c.w.frame);
  const ImVec2 list_at(o.x + 7, o.y + kListTop);
  // Runs the given row painter inside a scrolling child that is as tall as its rows, up to the
  // limit: 3 rows give 96, 10 rows would need 320 and get 214.
  auto list_child = [&](std::size_t rows, auto&& draw_rows) {
    ImGui::SetCursorScreenPos(list_at);
    StyleColorGuard bg;
    bg.push(ImGuiCol_ChildBg, kBlack);
    StyleVarGuard spacing;
    // Without zero spacing the rows would take more than 32 each, and a list that fits exactly
    // would begin to scroll.
    spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // The minimum of 1 matters for an empty list, because ImGui reads a child height of 0 as all
    // the remaining space.
    const f32 h = std::min(kListMaxH, std::max(static_cast<f32>(rows) * kRowH, 1.0f));
    // Separate names give each tab its own scroll position.
    ChildGuard list(view.tab == MERCHANT_TAB_SELL ? "##quorvalen_merchant_sell_rows" : "##quorvalen_merchant_buy_rows",
                    ImVec2(kRowW, h), false, ImGuiWindowFlags_None);
    if (list) draw_rows();
  };

  if (view.tab == MERCHANT_TAB_SELL) {
    const std::vector<SellRow> rows = sellable_inventory_rows(sheet);
    // The selection is a position, not an item, and the list shrinks when a stack is sold out:
    // with index 3 and three rows left it becomes 2. The empty case is left out because size() - 1
    // would wrap around.
    if (!rows.empty() && view.sell_selected >= rows.size()) view.sell_selected = rows.size() - 1;
    if (rows.empty()) {
      text(dl, app.fonts, {o.x + kMerchantW * 0.5f, list_at.y + 40}, TextAnchor::Centre,
           "No sellable items in general slots or carried bags.", 9.2f, c.w.dim);
    } else {
      list_child(rows.size(), [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const SellRow& r = rows[i];
          // The count is added from 2 upwards, so a single item shows just its name and place.
          const std::string label = fmt::format("{}{}  ({})", r.item.item_name,
                                                r.item.count >= 2 ? fmt::format(" x{}", r.item.count) : "", r.label);
          const RowClick click = merchant_row(app, c, i, view.sell_selected == i, focused, r.item, label, 9.0f, r.unit_price);
          if (click.clicked) view.sell_selected = i;
          // Sells one unit from the row's exact slot, with the position inside a bag when there is
          // one. The key is copied into a string because the row list ends with this frame's
          // drawing.
          if (click.double_clicked)
            out.action = MerchantAction::sell(std::string(r.item.id_key), r.slot,
                                              r.sub ? std::optional<u64>(*r.sub) : std::nullopt, 1);
        }
      });
      // Read after the list, so a row clicked in this frame already fills the footer. The clamp
      // above and the non-empty branch keep the index valid.
      const SellRow& r = rows[view.sell_selected];
      text(dl, app.fonts, {o.x + 10, footer_top + 7 + 6}, TextAnchor::LeftCentre, r.item.item_name, 9.8f, c.w.primary);
      text(dl, app.fonts, {o.x + 10, footer_top + 22 + 5}, TextAnchor::LeftCentre, r.item.stats_lore, 8.3f, c.w.detail);
      text(dl, app.fonts, {o.x + 10, footer_top + 38 + 5}, TextAnchor::LeftCentre,
           fmt::format("{}: {}", view.trader == Trader::KaelZir ? "KAEL'ZIR OFFERS" : "KRAA'VEK OFFERS",
                       format_coin_amount(r.unit_price)),
           8.6f, c.w.highlight);
      // Builds the same one-unit sale as a double click on the row.
      if (footer_button(app.fonts, c, {o.x + kMerchantW - 142, o.y + kMerchantH - 36}, "SELL SELECTED", true))
        out.action = MerchantAction::sell(std::string(r.item.id_key), r.slot,
                                          r.sub ? std::optional<u64>(*r.sub) : std::nullopt, 1);
    }
  } else {
    const std::vector<OfferRow> rows = merchant_offer_rows(view);
    if (!rows.empty() && view.buy_selected >= rows.size()) view.buy_selected = rows.size() - 1;
    list_child(rows.size(), [&] {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const ItemSlot item = item_from_key(rows[i].id_key, 1);
        if (!item) {
          // The loop goes on with the index unchanged, so buy_selected still points into rows and
          // the later widget ids do not shift.
          ImGui::Dummy(ImVec2(kRowW, 0));  // keeps the numbering
          continue;
        }
        const RowClick click =
            merchant_row(app, c, i, view.buy_selected == i, focused, *item, item->item_name, 9.2f, rows[i].price_cp);
        if (click.clicked) view.buy_selected = i;
        if (click.double_clicked) out.action = MerchantAction::buy(rows[i].id_key, rows[i].is_dynamic);
      }
    });
    if (!rows.empty()) {
      const OfferRow& r = rows[view.buy_selected];
      // An offer whose key has no catalogue entry gets no details and no button.
      if (const ItemDef* def = find_item_def(r.id_key)) {
        // A purse equal to the price is enough; at 99 against 100 the price turns to the warning
        // colour and the button is disabled.
        const bool short_of = purse < r.price_cp;
        text(dl, app.fonts, {o.x + 10, footer_top + 13}, TextAnchor::LeftCentre, def->item_name, 9.8f, c.w.primary);
        text(dl, app.fonts, {o.x + 10, footer_top + 27}, TextAnchor::LeftCentre, def->stats_lore, 8.3f, c.w.detail);
        text(dl, app.fonts, {o.x + 10, footer_top + 43}, TextAnchor::LeftCentre,
             fmt::format("PRICE: {}", format_coin_amount(r.price_cp)), 8.6f, short_of ? kPriceShort : c.w.highlight);
        if (footer_button(app.fonts, c, {o.x + kMerchantW - 142, o.y + kMerchantH - 36}, "BUY SELECTED", !short_of))
          out.action = MerchantAction::buy(r.id_key, r.is_dynamic);
      }
    }
  }
  if (view.status) {
    // The trader's last answer, wrapped and centred in the footer's left part.
    const ImVec2 min(o.x + 10, o.y + kMerchantH - 38);
    // Ends 10 before the action button, which starts 142 from the right edge. The lower bound
    // keeps the text at least 10 wide.
    const ImVec2 max(std::max(o.x + 20, o.x + kMerchantW - 152), o.y + kMerchantH - 4);
    ImFont* font = text_font(app.fonts, 8.0f);
    const std::string& t = *view.status;
    // Measured with the same wrap width that the drawing uses, otherwise the height would not
    // match the lines on screen.
    const ImVec2 size = font->CalcTextSizeA(8.0f, FLT_MAX, max.x - min.x, t.data(), t.data() + t.size());
    // The box is 34 high: text 18 high starts 8 below its top. Text that is too tall starts at the
    // top, and the clip rectangle cuts off its end.
    const f32 top = size.y < max.y - min.y ? (min.y + max.y - size.y) * 0.5f : min.y;
    dl->PushClipRect(min, max, true);
    dl->AddText(font, 8.0f, {min.x, top}, to_imu32(c.w.dim), t.data(), t.data() + t.size(), max.x - min.x);
    dl->PopClipRect();
  }
}

}  // namespace

// Carries one frame from the checks to the trade. An empty return means that nothing was drawn, so
// other windows have nothing to snap to.
std::optional<SnapRect> run_merchant_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                            std::span<const SnapRect> others, bool keyboard_claimed) {
  MerchantWindow& view = app.world_actions.merchant;
  // 1. Open, in an area large enough.
  if (!app.sheet->merchant_open) {
    // A drag cut short by the closing must not carry on when the window opens again.
    view.placement.drag.reset();
    return std::nullopt;
  }
  // A small area only hides the window; the merchant stays open and returns when there is room.
  if (area_max.x - area_min.x < kMerchantAreaMinW || area_max.y - area_min.y < kMerchantAreaMinH) return std::nullopt;
  // 2. Keys, while the window holds the keyboard: the ones the routing took
  // for it before the frame. In the frame the window opens it has none, so
  // the E that greeted the trader never buys or sells.
  const bool focused = app.input_routing.key_pane == 2;
  // Taking the keys also empties the shared store, so they act once. They are taken even if the
  // test below then refuses them, and are dropped in that case. Without the focus they stay
  // untouched.
  const InventoryKeys keys = focused ? std::exchange(app.input_routing.pane_keys, InventoryKeys{}) : InventoryKeys{};
  MerchantAction action;
  const bool text_field = app.frame_input.typist != Typist::World || app.gui_focus.wants_keyboard();
  // The window's own focus is not enough: a claimed keyboard or a text field in use also blocks
  // the keys, so that typing cannot trade.
  if (focused && !keyboard_claimed && !text_field) action = merchant_keyboard_step(view, app.sheet, keys);
  // 3. Position: a forced corner once, else the remembered one, else the default, kept inside the area.
  const std::optional<ScreenPoint> pending = std::exchange(view.placement.pending, std::nullopt);
  const ScreenPoint fallback{area_min.x + 22, area_min.y + 34};
  // A pending corner was taken out of the state above and so applies for one frame, ahead of the
  // stored one.
  ScreenPoint p = pending.value_or(view.placement.stored.value_or(fallback));
  // The upper bound is raised to the lower one in a narrow area, because std::clamp needs them in
  // order. With an area from 0 to 1000, x stays within 4 and 564.
  p.x = std::clamp(p.x, area_min.x + 4, std::max(area_max.x - 436, area_min.x + 4));
  p.y = std::clamp(p.y, area_min.y + 4, std::max(area_max.y - 408, area_min.y + 4));
  // 4. The window.
  const Colours c{window_colours(app.palette), window_hover_fill(app.palette)};
  MerchantFrame frame;
  ImVec2 drawn_at(p.x, p.y);
  {
    // The position is imposed every frame and ImGui's own moving is off, so the title strip is the
    // one way to drag the window.
    GameWindow window("##quorvalen_merchant", drawn_at, ImGuiCond_Always, ImVec2(kMerchantW, kMerchantH), c.w.primary,
                      ImGuiWindowFlags_NoMove);
    drawn_at = ImGui::GetWindowPos();
    if (window) merchant_content(app, drawn_at, c, focused, frame);
  }
  // A mouse action replaces the one from the keys, so a frame makes at most one trade.
  if (frame.action.kind != MerchantAction::Kind::None) action = frame.action;
  // 5. Drag, position, close.
  settle_dragged_window({view.placement.drag, view.placement.stored, view.placement.pending},
                        frame.dragged ? std::optional(frame.drag_delta) : std::nullopt, {drawn_at.x, drawn_at.y},
                        drawn_at, ImVec2(kMerchantW, kMerchantH), others, {area_min.x, area_min.y, area_max.x, area_max.y});
  const SnapRect rect{drawn_at.x, drawn_at.y, drawn_at.x + kMerchantW, drawn_at.y + kMerchantH};
  // Checked after the drag has settled, so the resets are final. The stored corner is kept for the
  // next opening.
  if (frame.close) {
    app.sheet->merchant_open = false;
    view.placement.pending.reset();
    view.placement.drag.reset();
  }
  // 6. The frame's purchase or sale.
  apply_merchant_action(app, action);
  // The rectangle is returned even in the frame that closes the window, since it was still drawn
  // there.
  return rect;
}

}  // namespace talvo
