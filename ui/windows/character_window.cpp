// The character window's body: the title bar that moves it, the three tab
// buttons, and the selected tab (inventory with the keyboard selection's
// brackets, skills, or the BIO editor); the inspect window's body shares
// its title bar.
//
// [SECTION] Title bar
// [SECTION] BIO tab
// [SECTION] render_character_window
// [SECTION] draw_inspect_window
#include <algorithm>

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "base/unicode.hpp"
#include "client/input/focus_port.hpp"
#include "client/session/settings_actions.hpp"
#include "client/inventory/inventory_actions.hpp"
#include "client/inventory/inventory_keys.hpp"
#include "client/inventory/item_texts.hpp"
#include "client/world/operator_lookup.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/item_painters.hpp"

namespace talvo {

namespace {

void mono_text(ImDrawList* dl, const UiFonts& fonts, ImVec2 at, TextAnchor a, std::string_view s, f32 pt, Rgba c) {
  draw_text_at(dl, fonts, at, a, s, pt, c, FontFamily::Monospace);
}

// A separator: an element 436 by 1 with a line across its middle.
void separator(Rgba colour) {
  // Taken before the Dummy, which moves the cursor on. The added 0.5 puts the line in the middle
  // of the one-point row.
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kCharacterWindowSize.x, 1.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, a.y + 0.5f), ImVec2(a.x + kCharacterWindowSize.x, a.y + 0.5f),
                                      to_imu32(colour), 1.0f);
}

// [SECTION] Title bar

// The row at `at` (424 by 20): close box, then the drag handle with the
// title; `size` is the window's, for the snapped rectangle.
WindowMoveReport title_bar(const UiFonts& fonts, ImVec2 at, std::string_view title, Rgba title_colour,
                           std::string_view close_hint, ImVec2 size, u8 palette, const WindowPlaceInputs& place) {
  // Moves nothing itself: it reads the copied placement and reports a close, a drag and a snapped
  // position, which the host writes back after the frame's body.
  const WindowColours& wc = window_colours(palette);
  WindowMoveReport out;
  ImGui::SetCursorScreenPos(at);
  const ClickResponse close = title_bar_button(fonts, " \u00d7 ", wc.primary, wc.frame);
  probe_last_item("quorvalen_window_close");
  if (close.hovered) hover_text(close_hint);
  if (close.clicked) out.close = true;
  const f32 left = close.max.x + 4.0f;
  // The handle takes what the close box leaves of the 424. A box ending 24 from the left gives a
  // start of 28 and a width of 396; the floor of 24 keeps something to grab.
  const f32 width = std::max(at.x + 424.0f - left, 24.0f);
  ImGui::SetCursorScreenPos(ImVec2(left, at.y));
  const ClickResponse handle = click_area("quorvalen_window_drag", ImVec2(width, 20.0f));
  probe_last_item("quorvalen_window_drag");
  mono_text(ImGui::GetWindowDrawList(), fonts, ImVec2(left + 2.0f, at.y + 10.0f), TextAnchor::LeftCentre, title, 10.5f,
            title_colour);
  if (handle.hovered || handle.active) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (handle.active) {
    const WindowPlacement& pl = place.placement;
    // The running drag comes first, then the queued, the stored and the default position. The drag
    // holds the unsnapped point, so small movements add up and can pull the window off an edge.
    // Starting at 100 with steps of 4, the drag goes to 104 and 108 even if the window is still
    // snapped to 100.
    const ScreenPoint base = pl.drag ? *pl.drag : pl.pending ? *pl.pending : pl.stored ? *pl.stored : place.default_pos;
    const ImVec2 d = drag_delta_in_layer(handle);
    const ScreenPoint moved{base.x + d.x, base.y + d.y};
    // The raw point goes back to the host as the next frame's base; only the snapped one below
    // places the window.
    out.drag = moved;
    const ImVec2 snapped =
        snap_window_rect({moved.x, moved.y, moved.x + size.x, moved.y + size.y}, place.others, place.screen);
    out.snapped = ScreenPoint{snapped.x, snapped.y};
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }
  return out;
}

// [SECTION] BIO tab

void bio_tab(const UiFonts& fonts, OperatorSheet& sheet, ImVec2 origin, u8 palette, bool japanese, ImGuiFocus* focus) {
  const WindowColours& wc = window_colours(palette);
  // Kept to notice a change at the end, by typing as well as by the cut to the limit.
  const std::string before = sheet.bio;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const f32 left = origin.x + 12.0f, width = 412.0f;
  f32 y = origin.y + 10.0f;
  // Caption.
  const std::string_view caption = japanese ? "オペレーター経歴 // 自由記述 (最大280文字)"
                                            : "OPERATOR BIO // EDITABLE RECORD (MAX 280 CHARS)";
  mono_text(dl, fonts, ImVec2(left, y), TextAnchor::LeftTop, caption, 9.8f, wc.primary);
  y += 14.0f + 6.0f;
  // Editor box: 8 inside, the editor 396 by 210.
  const ImVec2 box_min(left, y), box_max(left + width, y + 226.0f);
  dl->AddRectFilled(box_min, box_max, to_imu32(kBlack));
  dl->AddRect(box_min, box_max, to_imu32(wc.frame), 0.0f, 0, 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(left + 8.0f, y + 8.0f));
  {
    FontScope font(fonts, 11.0f, FontFamily::Monospace);
    StyleColorGuard colours;
    colours.push(ImGuiCol_Text, wc.detail).push(ImGuiCol_FrameBg, kBlack);
    StyleVarGuard vars;
    vars.push(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // The calls before and after must enclose the editor directly, with the same id, so that a
    // focus request and the resulting state belong to this widget.
    if (focus) focus_widget_before(*focus, kBioTextFieldId);
    // The std::string overload lets the text grow while typing, so the limit is enforced
    // afterwards rather than by a fixed buffer.
    ImGui::InputTextMultiline("##quorvalen_bio_text_editor", &sheet.bio, ImVec2(396.0f, 210.0f));
    if (focus) focus_widget_after(*focus, kBioTextFieldId);
    // Without a focus object the field counts as not focused, so an old true value does not
    // linger.
    sheet.bio_field_focused = focus != nullptr && focus->has_focus(kBioTextFieldId);
    probe_last_item("quorvalen_bio_text_editor");
  }
  // However it got longer (typed, pasted, loaded), it is cut at once.
  std::size_t count = count_chars(sheet.bio);
  if (count > kBioMaxChars) {
    sheet.bio = cut_to_chars(sheet.bio, kBioMaxChars);
    // Counted again so that the counter below shows the text as kept, not the length before the
    // cut.
    count = count_chars(sheet.bio);
  }
  y = box_max.y + 6.0f;
  const std::string_view note = japanese ? "近距離(5.5m以内)の他オペレーターから右クリックまたは /inspect で閲覧されます。"
                                         : "Visible to nearby operators (<= 5.5m) via Right-Click or /inspect.";
  mono_text(dl, fonts, ImVec2(left, y), TextAnchor::LeftTop, note, 8.8f, wc.dim);
  mono_text(dl, fonts, ImVec2(left + width, y + 6.0f), TextAnchor::RightCentre, fmt::format("{} / {}", count, kBioMaxChars),
            9.2f, wc.highlight);
  // Compared after the cut: a loaded text that was too long becomes dirty, while an extra
  // character that the cut removes again leaves the flag alone. The flag is only ever set here,
  // not cleared.
  if (sheet.bio != before) sheet.bio_dirty = true;
}

// The keyboard selection's box in the inventory content, from its top-left.
PaintRect selection_box(const OperatorSheet& sheet, ImVec2 o) {
  // The corrected selection is used because its index goes straight into the slot table and the
  // grid sums below.
  const InventorySelection s = corrected_selection(sheet);
  switch (s.area) {
    case InventoryArea::Worn: {
      const EquipSlotInfo& info = EQUIP_SLOT_INFO[s.index];
      return {o.x + info.x, o.y + info.y, o.x + info.x + 32.0f, o.y + info.y + 32.0f};
    }
    case InventoryArea::Bag: {
      // Three columns, 32 apart both ways, with a box of 29 that leaves a gap of 3. Index 7 is
      // column 1, row 2, so its corner lies at 362,317 from the origin. The row relies on
      // whole-number division before the cast.
      const f32 x = o.x + 330.0f + 32.0f * static_cast<f32>(s.index % 3), y = o.y + 253.0f + 32.0f * static_cast<f32>(s.index / 3);
      return {x, y, x + 29.0f, y + 29.0f};
    }
    default: {
      // Any other area is laid out in two columns at 244 and 286, with rows 37 apart. Index 3 is
      // the right column of row 1, at 286,212.
      const f32 x = o.x + (s.index % 2 == 0 ? 244.0f : 286.0f), y = o.y + 175.0f + 37.0f * static_cast<f32>(s.index / 2);
      return {x, y, x + 34.0f, y + 34.0f};
    }
  }
}

}  // namespace

// [SECTION] render_character_window

WindowMoveReport render_character_window(const UiFonts& fonts, OperatorSheet& sheet, u8 palette, bool japanese,
                                         const WindowPlaceInputs& place, ImGuiFocus* focus) {
  const WindowColours& wc = window_colours(palette);
  const ImVec2 o = ImGui::GetWindowPos();
  // Both window bodies use the same names for the close box and the drag handle; this scope adds
  // the window's own name to their ids.
  IdGuard scope("quorvalen_self_inventory");
  // 1.1-2. Title row.
  const std::string_view title = japanese ? "キャラクター // 所持品・スキル" : "CHARACTER // INVENTORY & SKILLS";
  // Its report is handed back unchanged at the end; nothing in the tabs adds to it.
  WindowMoveReport out = title_bar(fonts, ImVec2(o.x + 6.0f, o.y + 2.0f), title, wc.primary, "Close Inventory (I)",
                                   kCharacterWindowSize, palette, place);
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 24.0f));
  separator(wc.frame);
  // 3. Tabs, 6 apart.
  static constexpr std::array<std::array<std::string_view, 2>, 3> kTabs = {
      {{" INVENTORY ", " インベントリ "}, {" SKILLS ", " スキル "}, {" BIO ", " 経歴 "}}};
  // A tab value other than Skills or Bio is shown as Inventory, without correcting the sheet. It
  // is settled before the buttons run, so a click changes the content from the next frame on.
  const auto shown = sheet.character_tab == CharacterTab::Skills || sheet.character_tab == CharacterTab::Bio
                         ? sheet.character_tab
                         : CharacterTab::Inventory;
  f32 x = o.x + 8.0f;
  // The index serves both as the place in kTabs and, through the cast, as the CharacterTab value.
  // The order of the labels must therefore match the enum's values.
  for (u8 t = 0; t < 3; ++t) {
    const bool selected = static_cast<u8>(shown) == t;
    IdGuard tab(t);
    ImGui::SetCursorScreenPos(ImVec2(x, o.y + 27.0f));
    const ClickResponse r = title_bar_button(fonts, kTabs[t][japanese ? 1 : 0],
                                             selected ? wc.primary : wc.dim, selected ? wc.primary : wc.frame);
    // The name is built only when a probe is listening, which spares an ordinary frame the
    // formatting.
    if (g_widget_probe) probe_last_item(fmt::format("quorvalen_character_tab/{}", t));
    if (r.clicked) sheet.character_tab = static_cast<CharacterTab>(t);
    // The next tab starts from the real right edge of this one, so labels of different length in
    // the two languages need no fixed widths.
    x = r.max.x + 6.0f;
  }
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 47.0f));
  separator(wc.frame);
  // 4.-6. Content.
  const ImVec2 content(o.x, o.y + 48.0f);
  // The content starts 48 below the window's top, and its 360 fill the window's 408 exactly.
  switch (shown) {
    case CharacterTab::Skills: render_skills_tab(fonts, sheet, content, palette); break;
    case CharacterTab::Bio: bio_tab(fonts, sheet, content, palette, japanese, focus); break;
    default: {
      render_inventory_window(fonts, sheet, content, palette, japanese);
      if (sheet.inventory_focus) {
        // Written back to the sheet, so the stored selection agrees with the brackets drawn. This
        // happens after the tab's body, whose clicks may have changed what can be selected.
        sheet.selection = corrected_selection(sheet);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        DrawListPainter p(dl, fonts);
        // Wider than the content by 4 on each side, so brackets around a slot at the edge are not
        // cut off.
        p.push_clip_rect({content.x - 4.0f, content.y - 4.0f},
                         {content.x + kCharacterContentSize.x + 4.0f, content.y + kCharacterContentSize.y + 4.0f});
        paint_corner_brackets(p, selection_box(sheet, content), palette);
        p.pop_clip_rect();
      }
      break;
    }
  }
  // Puts the layout cursor at the window's lower edge, wherever the chosen tab left it.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kCharacterWindowSize.y));
  return out;
}

// [SECTION] draw_inspect_window

WindowMoveReport draw_inspect_window(const UiFonts& fonts, const InspectView& view, u8 palette, bool japanese,
                                     const WindowPlaceInputs& place) {
  const WindowColours& wc = window_colours(palette);
  const Rgba inspect = item_colours(palette).inspect;
  const ImVec2 o = ImGui::GetWindowPos();
  IdGuard scope("quorvalen_peer_inspect");
  // Cleaned once, so the title, the paperdoll and the name box all use the same text.
  const std::string alias = clean_alias(view.alias);
  const std::string title = fmt::format("{} {}", japanese ? "調査 //" : "INSPECT //", alias);
  WindowMoveReport out =
      title_bar(fonts, ImVec2(o.x + 6.0f, o.y + 2.0f), title, inspect, "Close Inspect Window", kInspectWindowSize, palette, place);
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + 24.0f));
  separator(wc.frame);
  const ImVec2 c(o.x, o.y + 25.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The painter and the direct calls on dl add to the same list, so the order of the calls is the
  // order of painting.
  DrawListPainter p(dl, fonts);
  // Turns content coordinates into screen ones. The content begins 25 below the window's top, so
  // at(246, 10) lies 35 below it.
  const auto at = [&](f32 x, f32 y) { return PaintPoint{c.x + x, c.y + y}; };
  const auto txt = [&](f32 size, PaintPoint a, std::string_view s, Rgba col) {
    p.text(FontFamily::Monospace, size, a, TextAlign::Start, TextAlign::Start, s, col);
  };
  // Fills before it outlines, and so covers what is already there; each box has to be painted
  // before its content.
  const auto box = [&](f32 l, f32 t, f32 r, f32 b, Rgba outline) {
    p.rect_filled(at(l, t), at(r, b), kBlack);
    p.rect(at(l, t), at(r, b), outline, 1.0f);
  };
  txt(9.5f, at(10, 7), japanese ? "装備スロット // ペーパードール" : "EQUIPMENT // PAPERDOLL", wc.dim);
  box(48, 62, 184, 202, wc.frame);
  // Takes the same four edges as the box just painted; the two must be changed together.
  paint_paperdoll(p, {c.x + 48, c.y + 62, c.x + 184, c.y + 202}, inspect, alias, palette);
  txt(8.8f, at(10, 298), "HOVER LIT SLOTS FOR ITEM LORE", wc.dim);
  p.line(at(234, 6), at(234, 321), wc.frame, 1.0f);
  box(246, 10, 424, 54, inspect);
  txt(10.5f, at(254, 17), alias, inspect);
  txt(8.6f, at(254, 34), view.level_text, wc.highlight);
  txt(9.2f, at(246, 62), japanese ? "オペレーター経歴 // 公開プロフィール" : "OPERATOR BIO // PUBLIC RECORD", wc.dim);
  box(246, 78, 424, 276, wc.frame);
  if (!view.bio.empty()) {
    ImFont* font = pick_font(fonts, 10.0f, FontFamily::Monospace).font;
    // The chosen size may have no font of its own, and AddText below needs one whose glyphs it can
    // measure for wrapping, so the current font steps in.
    if (font == nullptr) font = ImGui::GetFont();
    const PaintPoint a = at(254, 86);
    // The last argument is the wrap width: the box is 178 wide, from 246 to 424, and 8 free on
    // either side leaves 162. The text goes straight to the list because the painter's text calls
    // here take no such width.
    dl->AddText(font, 10.0f, ImVec2(a.x, a.y), to_imu32(wc.detail), view.bio.data(), view.bio.data() + view.bio.size(), 162.0f);
  }
  box(246, 286, 424, 314, wc.frame);
  p.text(FontFamily::Monospace, 8.2f, at(335, 300), TextAlign::Centre, TextAlign::Centre,
         japanese ? "所持バッグ・詳細能力値は非公開" : "PRIVATE BAGS & VITALS REDACTED", wc.dim);
  (void)paint_worn_slots(fonts, c, worn_slot_entries(view), "quorvalen_eq_inspect_worn", palette, false);
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + kInspectWindowSize.y));
  return out;
}

}  // namespace talvo
