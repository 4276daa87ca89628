// The INVENTORY tab: paperdoll and worn slots, the info and stat boxes, the
// eight general slots, the purse, the open bag or the hint block, the
// experience strip, and the general-slot and bag-slot menus.
//
// [SECTION] Helpers
// [SECTION] Item menus
// [SECTION] Slots
// [SECTION] render_inventory_window
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/inventory/inventory_actions.hpp"
#include "client/inventory/item_texts.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/operator_lookup.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/item_painters.hpp"

namespace talvo {
namespace {

// [SECTION] Helpers

// Positions of the tab's layout, from its top-left.
struct Layout {
  // Screen position of the tab's top-left; at and rect add it to each layout coordinate, so the
  // numbers below are relative to the tab and follow the window when it moves.
  ImVec2 o;
  PaintPoint at(f32 x, f32 y) const { return {o.x + x, o.y + y}; }
  PaintRect rect(f32 l, f32 t, f32 r, f32 b) const { return {o.x + l, o.y + t, o.x + r, o.y + b}; }
};

// Shorthand for the tab's monospace text; without alignments, `at` is the text's top-left corner.
void text(Painter& p, f32 size, PaintPoint at, std::string_view s, Rgba c, TextAlign h = TextAlign::Start,
          TextAlign v = TextAlign::Start) {
  p.text(FontFamily::Monospace, size, at, h, v, s, c);
}

// The fill goes first, since drawn later it would cover the inner part of the outline.
void box(Painter& p, PaintRect r, Rgba outline) {
  p.rect_filled({r.left, r.top}, {r.right, r.bottom}, kBlack);
  p.rect({r.left, r.top}, {r.right, r.bottom}, outline, 1.0f);
}

// A clickable slot rectangle; the cursor is put back where it was.
ClickResponse slot_area(const char* id, PaintRect r) {
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
  const ClickResponse resp = click_area(id, ImVec2(r.width(), r.height()));
  ImGui::SetCursorScreenPos(keep);
  return resp;
}

// Multiplies each channel by k, rounds and clamps it to 0..255, so 200 at 0.78 gives 156. The
// input's alpha is dropped: the result is always opaque.
Rgba scaled(Rgba c, f32 k) {
  const auto ch = [k](u8 v) { return static_cast<u8>(std::clamp(std::lround(static_cast<f32>(v) * k), 0L, 255L)); };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}

// [SECTION] Item menus

// The popup's frame: black fill, a 1-point outline in the primary colour,
// 6 points inside; rows 3 apart, 156 wide.
class MenuPopup {
 public:
  // The styles are pushed before BeginPopup because the toolkit reads padding, border and
  // background when the popup window begins.
  MenuPopup(const char* id, u8 palette) {
    const WindowColours& wc = window_colours(palette);
    vars_.push(ImGuiStyleVar_WindowPadding, ImVec2(6, 6)).push(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3))
        .push(ImGuiStyleVar_PopupBorderSize, 1.0f);
    colours_.push(ImGuiCol_PopupBg, kBlack).push(ImGuiCol_Border, wc.primary);
    open_ = ImGui::BeginPopup(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  }
  // EndPopup is due only when BeginPopup returned true, unlike End for plain windows. The guards
  // are members, so they outlive this body and the popup ends before they go.
  ~MenuPopup() {
    if (open_) ImGui::EndPopup();
  }
  // A copy would call EndPopup a second time for one BeginPopup.
  MenuPopup(const MenuPopup&) = delete;
  MenuPopup& operator=(const MenuPopup&) = delete;
  explicit operator bool() const { return open_; }

 private:
  StyleVarGuard vars_;
  StyleColorGuard colours_;
  bool open_ = false;
};

// The menu's name row and entries; the chosen entry, if any (the popup then closes).
std::optional<MenuChoice> menu_body(const UiFonts& fonts, const InventoryItem& item, const std::vector<MenuEntry>& entries,
                                    u8 palette) {
  // An item without height that sets the least width: the popup sizes itself to its contents, so
  // short entries would otherwise make it narrower.
  ImGui::Dummy(ImVec2(156, 0));
  {
    FontScope font(fonts, 9.5f, FontFamily::Monospace);
    StyleColorGuard colour;
    colour.push(ImGuiCol_Text, window_colours(palette).primary);
    // Passing both ends prints the name as it is: a percent sign in it is not read as a format.
    ImGui::TextUnformatted(item.item_name.data(), item.item_name.data() + item.item_name.size());
  }
  std::optional<MenuChoice> chosen;
  // The row call stands before the test of `chosen`, so the rows after a chosen one are still
  // drawn in this frame. With the test first they would vanish for a frame as the popup closes.
  // The first choice wins.
  for (const MenuEntry& e : entries)
    if (item_menu_row(fonts, e.label, palette) && !chosen) chosen = e.choice;
  if (chosen) ImGui::CloseCurrentPopup();
  return chosen;
}

// Must run inside the slot's id scope: the popup name is the same for all general slots, and only
// the id stack tells their menus apart.
void general_slot_menu(const UiFonts& fonts, OperatorSheet& sheet, u8 slot, u8 palette, GeneralSlotActions& actions) {
  MenuPopup popup("quorvalen_eq_bag_menu", palette);
  // The slot can become empty while its menu is open; the menu then draws no rows, and the
  // destructor still ends the popup.
  if (!popup || !sheet.general[slot]) return;
  // A copy, so the item handed on with the choice does not depend on what the slot holds by then.
  const InventoryItem item = *sheet.general[slot];
  const std::vector<MenuEntry> entries = general_slot_menu_entries(item, general_menu_facts(sheet, slot));
  if (const std::optional<MenuChoice> c = menu_body(fonts, item, entries, palette))
    choose_general_menu_entry(sheet, item, slot, *c, actions);
}

// The counterpart for a slot in a bag, opened under both the bag's and the slot's id. The size
// test comes before the index because a bag's list can be shorter than its capacity.
void bag_slot_menu(const UiFonts& fonts, OperatorSheet& sheet, u8 bag, u8 sub, u8 palette, BagSlotActions& actions) {
  MenuPopup popup("quorvalen_eq_sub_menu", palette);
  if (!popup || sub >= sheet.bags[bag].size() || !sheet.bags[bag][sub]) return;
  const InventoryItem item = *sheet.bags[bag][sub];
  const std::vector<MenuEntry> entries = bag_slot_menu_entries(item, bag_sub_offered(sheet, bag, sub), sheet.trade_open);
  if (const std::optional<MenuChoice> c = menu_body(fonts, item, entries, palette))
    choose_bag_menu_entry(sheet, item, bag, sub, *c, actions);
}

// [SECTION] Slots

void general_slot(const UiFonts& fonts, Painter& p, OperatorSheet& sheet, const Layout& L, u8 n, u8 palette,
                  GeneralSlotActions& actions) {
  const WindowColours& wc = window_colours(palette);
  // Two columns, even n on the left, with rows 37 apart: n = 5 lands at x 286 and y 175 + 37 * 2 =
  // 249. Only the left and top of this rectangle are used; the next line gives the slot its
  // 34-point size.
  const PaintRect r = L.rect(n % 2 == 0 ? 244.0f : 286.0f, 175.0f + 37.0f * (n / 2), 0, 0);
  const PaintRect slot{r.left, r.top, r.left + 34.0f, r.top + 34.0f};
  // Keeps the repeated "##slot" and menu names distinct for each n.
  IdGuard id(n);
  const ClickResponse resp = slot_area("##slot", slot);
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_eq_bag_slot/{}", n));
  if (resp.hovered) hover_text(general_slot_tooltip(sheet, n));
  if (resp.clicked) general_slot_click(sheet, n, ImGui::GetIO().KeyShift, actions);
  // Opened under the same id scope in which general_slot_menu begins it, and only for a filled
  // slot.
  if (resp.secondary_clicked && sheet.general[n]) ImGui::OpenPopup("quorvalen_eq_bag_menu");
  // Called every frame, not just on the click, because a popup stays open only while it is begun
  // each frame.
  general_slot_menu(fonts, sheet, n, palette, actions);

  // Read after the click and the menu, so the painting below shows the slot as they left it.
  const ItemSlot& item = sheet.general[n];
  const bool offered = general_slot_offered(sheet, n);
  // With no bag open, open_bag is empty and equals no n, so only hovering lights the slot.
  const bool lit = resp.hovered || sheet.open_bag == n;
  p.rect_filled({slot.left, slot.top}, {slot.right, slot.bottom}, lit ? window_hover_fill(palette) : kBlack);
  // The first match wins: a slot on offer keeps its mark even while hovered or open, then come
  // lit, filled and empty.
  const Rgba outline = offered ? kOfferedMark : lit ? wc.primary : item ? wc.highlight : wc.frame;
  p.rect({slot.left, slot.top}, {slot.right, slot.bottom}, outline, 1.0f);
  if (item) {
    paint_item_icon(p, slot, *item, palette);
    if (offered) text(p, 6.8f, {slot.left + 2.0f, slot.top + 1.0f}, "TRD", kOfferedMark);
  } else {
    text(p, 7.8f, {(slot.left + slot.right) * 0.5f, (slot.top + slot.bottom) * 0.5f}, fmt::format("BAG {}", n + 1),
         resp.hovered ? wc.primary : wc.dim, TextAlign::Centre, TextAlign::Centre);
  }
}

// Expects an item in general[bag]; the caller checks this first. Draws one slot for each unit of
// the holder's capacity, whether or not the bag's list reaches that far.
void bag_panel(const UiFonts& fonts, Painter& p, OperatorSheet& sheet, const Layout& L, u8 bag, u8 palette,
               BagSlotActions& actions) {
  const WindowColours& wc = window_colours(palette);
  const InventoryItem& holder = *sheet.general[bag];
  // Copied before the loop, so the number of slots drawn stays fixed while clicks are handled
  // inside it.
  const u8 cap = holder.capacity;
  text(p, 7.8f, L.at(330, 241), fmt::format("{} ({} SLOTS)", holder.short_code, cap), wc.primary);
  for (u8 k = 0; k < cap; ++k) {
    // Three columns, 32 apart, with 29-point slots and so 3-point gaps. k = 4 is column 1, row 1:
    // x 362, y 285.
    const PaintPoint a = L.at(330.0f + 32.0f * (k % 3), 253.0f + 32.0f * (k / 3));
    const PaintRect slot{a.x, a.y, a.x + 29.0f, a.y + 29.0f};
    // The bag is part of the id as well as the slot, so a menu opened in one bag does not carry
    // over to the same slot of another.
    IdGuard bag_id(bag);
    IdGuard sub_id(k);
    const ClickResponse resp = slot_area("##sub", slot);
    if (g_widget_probe) probe_last_item(fmt::format("quorvalen_eq_bag_sub/{}/{}", bag, k));
    // Stands in for positions past the end of the bag's list, which are drawn and clicked as empty
    // slots.
    const ItemSlot empty;
    const ItemSlot& item = k < sheet.bags[bag].size() ? sheet.bags[bag][k] : empty;
    if (resp.hovered) hover_text(bag_slot_tooltip(item, k));
    if (resp.clicked) bag_sub_slot_click(sheet, bag, k, actions);
    if (resp.secondary_clicked && item) ImGui::OpenPopup("quorvalen_eq_sub_menu");
    bag_slot_menu(fonts, sheet, bag, k, palette, actions);
    // The menu may not change the sheet, but a click may have moved the item.
    const ItemSlot& shown = k < sheet.bags[bag].size() ? sheet.bags[bag][k] : empty;
    const bool offered = bag_sub_offered(sheet, bag, k);
    p.rect_filled({slot.left, slot.top}, {slot.right, slot.bottom}, resp.hovered ? window_hover_fill(palette) : kBlack);
    const Rgba outline = offered ? kOfferedMark : resp.hovered ? wc.primary : shown ? wc.highlight : wc.frame;
    p.rect({slot.left, slot.top}, {slot.right, slot.bottom}, outline, 1.0f);
    if (shown) {
      paint_item_icon(p, slot, *shown, palette);
      if (offered) text(p, 6.2f, {slot.left + 1.5f, slot.top + 0.5f}, "TRD", kOfferedMark);
    } else {
      text(p, 7.2f, {(slot.left + slot.right) * 0.5f, (slot.top + slot.bottom) * 0.5f}, fmt::format("S{}", k + 1), wc.dim,
           TextAlign::Centre, TextAlign::Centre);
    }
  }
}

// Fills the place of the bag panel when no bag is shown. Only the free-space count comes from the
// sheet; the other rows are fixed text.
void hint_block(Painter& p, OperatorSheet& sheet, const Layout& L, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  text(p, 8.0f, L.at(334, 243), "COMBAT:", wc.dim);
  text(p, 8.0f, L.at(334, 252.5f), "Q \u00b7 ATK", wc.primary);
  text(p, 8.0f, L.at(334, 269), "CONSIDER:", wc.dim);
  text(p, 8.0f, L.at(334, 278.5f), "C \u00b7 CON", wc.highlight);
  text(p, 8.0f, L.at(334, 295), "SPACE:", wc.dim);
  text(p, 8.0f, L.at(334, 304.5f), fmt::format("{} FREE", free_item_spaces(sheet)), wc.dim);
}

// Shows progress at two scales: the thin track on top is the current fifth of the level, and the
// five segments below are the whole level.
void experience_strip_box(Painter& p, const OperatorSheet& sheet, const Layout& L, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  const ItemColours& ic = item_colours(palette);
  const ExperienceStrip xp = experience_strip(sheet);
  const PaintRect strip = L.rect(10, 326, 424, 352);
  if (slot_area("quorvalen_eq_xp_strip", strip).hovered) hover_text(xp.tooltip);
  box(p, strip, wc.frame);
  text(p, 8.8f, L.at(16, 329), fmt::format("LEVEL {}", sheet.level), wc.primary);
  text(p, 8.2f, L.at(16, 340), fmt::format("{} / {} XP", xp.into, xp.needed), wc.dim);
  const PaintRect track = L.rect(158, 331, 376, 333);
  p.rect_filled({track.left, track.top}, {track.right, track.bottom}, kBlack);
  // The track is 376 - 158 = 218 wide, so the floor of 40 matters only if the layout is narrowed.
  // A fifth_fraction of 0.5 fills 109.
  const f32 w_all = std::max(track.width(), 40.0f);
  const f32 bar = std::clamp(w_all * xp.fifth_fraction, 0.0f, w_all);
  if (bar > 0.25f) p.rect_filled({track.left, track.top}, {track.left + bar, track.bottom}, ic.xp_track);
  // Five segments share the width left by four gaps of 3: (218 - 12) / 5 = 41.2 each, and the last
  // ends flush with the track at 4 * 44.2 + 41.2 = 218.
  const f32 w = (w_all - 12.0f) / 5.0f;
  for (u8 k = 0; k < 5; ++k) {
    const f32 left = track.left + static_cast<f32>(k) * (w + 3.0f);
    const PaintRect seg{left, L.o.y + 335.0f, left + w, L.o.y + 348.0f};
    p.rect_filled({seg.left, seg.top}, {seg.right, seg.bottom}, kBlack);
    const bool full = k < xp.full_fifths;
    // Segments before the current fifth are full, the current one is partly filled, later ones are
    // empty. With full_fifths 2 and fifth_fraction 0.5, segments 0 and 1 are full, 2 is half
    // filled, 3 and 4 stay black.
    const f32 share = full ? 1.0f : k == xp.full_fifths ? xp.fifth_fraction : 0.0f;
    if (share > 0.01f) {
      // The fill keeps 1 point clear of the segment's edge on both sides, hence w - 2.
      const f32 inner = share * (w - 2.0f);
      if (inner > 0.2f)
        p.rect_filled({seg.left + 1.0f, L.o.y + 336.0f}, {seg.left + 1.0f + inner, L.o.y + 347.0f},
                      scaled(ic.xp_segment, full ? 0.78f : 0.46f));
    }
    p.rect({seg.left, seg.top}, {seg.right, seg.bottom}, full ? scaled(ic.xp_segment, 0.86f) : wc.frame, 1.0f);
  }
  text(p, 9.2f, L.at(418, 339), fmt::format("{:.1f}%", static_cast<f64>(xp.percent)), wc.detail, TextAlign::End,
       TextAlign::Centre);
}

}  // namespace

// [SECTION] render_inventory_window

void render_inventory_window(const UiFonts& fonts, OperatorSheet& sheet, ImVec2 origin, u8 palette, bool japanese) {
  const WindowColours& wc = window_colours(palette);
  const ItemColours& ic = item_colours(palette);
  const Layout L{origin};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawListPainter p(dl, fonts);
  // Everything drawn through `p` is cut at the content area. Each push needs its pop, including
  // the pair around the status line below.
  p.push_clip_rect(L.at(0, 0), L.at(kCharacterContentSize.x, kCharacterContentSize.y));
  IdGuard scope("quorvalen_eq");

  // 1.-6. Paperdoll side.
  text(p, 9.5f, L.at(10, 7), japanese ? "装備スロット // ペーパードール" : "EQUIPMENT // PAPERDOLL", wc.dim);
  const PaintRect doll = L.rect(48, 62, 184, 202);
  box(p, doll, wc.frame);
  paint_paperdoll(p, doll, ic.figure, fmt::format("{} // {}", clean_alias(sheet.alias), sheet_class_label(sheet.class_id)), palette);
  // The rig caption gives its place to a status line, which may take two lines.
  if (!sheet.status) text(p, 9.0f, L.at(10, 298), "EQ_RIG // 21 WORN + 8 GENERAL", wc.dim);
  text(p, 8.8f, L.at(10, 311), "I: INVENTORY \u00b7 K: SKILLS", wc.frame);
  p.line(L.at(234, 6), L.at(234, 320), wc.frame, 1.0f);

  // 7.-8. Info rows.
  box(p, L.rect(244, 8, 424, 80), wc.frame);
  const std::array<InfoRow, 5> rows = info_rows(sheet);
  const HpTone tone = hp_tone(sheet.hp, sheet.max_hp);
  // Matched to the rows by index, so a change in the order of info_rows needs the same change
  // here. The second colour follows the hit points: low, full, or the accent in between.
  const std::array<Rgba, 5> values = {wc.primary,
                                      tone == HpTone::Low ? kHpLow : tone == HpTone::Full ? wc.highlight : ic.accent,
                                      ic.source, wc.highlight, wc.detail};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const f32 y = 12.0f + 13.0f * static_cast<f32>(i);
    text(p, 8.6f, L.at(250, y), rows[i].label, wc.dim);
    text(p, 8.6f, L.at(294, y), rows[i].value, values[i]);
  }
  // 9.-10. Stats and the general heading.
  paint_stat_row(p, L.rect(244, 84, 424, 158), worn_stat_values(sheet), palette);
  text(p, 8.8f, L.at(244, 162), japanese ? "所持品 // 汎用バッグ (8枠)" : "GENERAL // 8 BAG SLOTS", wc.dim);

  // 11. Worn slots; a click goes to the sheet at once.
  const WornSlotsResult worn = paint_worn_slots(fonts, origin, worn_slot_entries(sheet.worn), "quorvalen_eq_self_worn", palette, true);
  // worn.slot is used only when a click was reported.
  if (worn.clicked) click_worn_slot(sheet, worn.slot);
  // Runs after the worn click and before the general slots and the bag panel, so both draw the
  // bags as this call leaves them.
  fit_bag_contents(sheet);

  // 12.-13. General slots, then their group's one action.
  GeneralSlotActions general;
  // All slots write into one `general`, applied after the loop, so what it collects does not
  // change the sheet between one slot's drawing and the next.
  for (u8 n = 0; n < GENERAL_SLOTS; ++n) general_slot(fonts, p, sheet, L, n, palette, general);
  apply_general_slot_actions(sheet, general);

  // 14. Purse.
  box(p, L.rect(330, 175, 424, 237), wc.frame);
  const std::array<i64, 4> coins = coin_digits(sheet.coins);
  for (std::size_t j = 0; j < 4; ++j) {
    const f32 y = 179.0f + 14.0f * static_cast<f32>(j);
    text(p, 8.2f, L.at(335, y), kCoinNames[j], kCoinColours[j]);
    text(p, 8.4f, L.at(419, y), fmt::format("{}", coins[j]), kCoinColours[j], TextAlign::End);
  }

  // 15.-16. The open bag, or the hints.
  const std::optional<u8> bag = sheet.open_bag;
  // The order matters: the index is checked for range before it is used, and the slot for an item
  // before its capacity is read. An item without capacity gets the hints.
  if (bag && *bag < GENERAL_SLOTS && sheet.general[*bag] && sheet.general[*bag]->capacity > 0) {
    BagSlotActions actions;
    bag_panel(fonts, p, sheet, L, *bag, palette, actions);
    // Applied once the whole panel is drawn, because bag_panel holds references into the bag's
    // list and its holder while it loops.
    apply_bag_slot_actions(sheet, *bag, actions);
  } else {
    hint_block(p, sheet, L, palette);
  }

  // The last refusal of a rule, under the worn slots.
  if (sheet.status) {
    // The status text is drawn without `p`, so the content clip is lifted for it and the same
    // rectangle is pushed again for the experience strip.
    p.pop_clip_rect();
    paint_centered_wrapped_text(fonts, ImVec2(origin.x + kInventoryStatusMin.x, origin.y + kInventoryStatusMin.y),
                                ImVec2(origin.x + kInventoryStatusMax.x, origin.y + kInventoryStatusMax.y),
                                *sheet.status, ic.accent);
    p.push_clip_rect(L.at(0, 0), L.at(kCharacterContentSize.x, kCharacterContentSize.y));
  }

  // 17. Experience.
  experience_strip_box(p, sheet, L, palette);
  p.pop_clip_rect();
}

}  // namespace talvo
