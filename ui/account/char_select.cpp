// The character select screen, drawn into the central panel each frame.
//
// [SECTION] Tables and helpers
// [SECTION] Layout
// [SECTION] Frame and header
// [SECTION] Slot cards
// [SECTION] Create form
// [SECTION] Detail view and delete confirmation
// [SECTION] Screen
// [SECTION] Actions
#include "ui/account/char_select.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/session/character_results.hpp"
#include "core/crafting.hpp"
#include "proto/aliases.hpp"
#include "ui/account/char_preview.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"

namespace talvo {

// [SECTION] Tables and helpers

namespace {

// Draws the character select screen in immediate mode and reports what the player asked for. Each
// frame computes a layout, then paints the frame, the slot cards, the preview and either the
// create form or the detail view, and last the message line. Widgets change the shared select
// state and the roster's error text directly, so later steps see a click made earlier in the same
// frame. Requests that reach the client are returned as one variant value, and a separate function
// passes it on.
constexpr Rgba kRosterErrorRed{255, 55, 55, 255};

// STR/STA, AGI/DEX, WIS/INT, RES by class; CHA is always 75.
constexpr u8 kClassBaseStats[3][4] = {{90, 75, 75, 75}, {75, 75, 90, 75}, {80, 90, 75, 80}};
constexpr std::size_t kSlotCount = kMaxCharactersPerAccount;
// Indexed by class_row, so the order must stay guardian, conduit, explorer.
constexpr std::string_view kClassBlurbs[3] = {
    "Vanguard melee tank · 1H Slashing & 1H Blunt · Kick & Taunt.",
    "Resonant field channeler · 1H Blunt · Mend & Phase Ward.",
    "Deep-desert pathfinder · 1H Slashing & 1H Blunt · Clinometer telemetry.",
};
// In StatRow order; paint_stat_row pairs label and value by index.
constexpr std::string_view kStatLabels[8] = {"STR", "STA", "AGI", "DEX", "WIS", "INT", "CHA", "RES"};

std::string strip_at(std::string_view s) { return std::string(strip_leading_at(s)); }

// Adds in 64 bits, where two i32 values cannot overflow, then clamps. INT32_MAX plus 1 stays
// INT32_MAX.
i32 sat_add(i32 a, i32 b) {
  const i64 s = static_cast<i64>(a) + b;
  return static_cast<i32>(std::clamp<i64>(s, INT32_MIN, INT32_MAX));
}

// Bundles what the drawing helpers share. It holds references and the window's draw list, so it is
// built anew each frame and must not be kept.
struct Screen {
  ImDrawList* dl;
  const UiFonts& fonts;
  const ChromePalette& pal;
  u8 palette;
  bool busy;  // a character request runs: the buttons are off
  void text(ImVec2 at, TextAnchor anchor, std::string_view t, f32 size, Rgba c) const {
    draw_text_at(dl, fonts, at, anchor, t, size, c, FontFamily::Monospace);
  }
};

void paint_stat_row(const Screen& s, ImVec2 min, ImVec2 max, const StatRow& values) {
  s.dl->AddRectFilled(min, max, to_imu32(kBlack));
  s.dl->AddRect(min, max, to_imu32(s.pal.dim), 0.0f, 0, 1.0f);
  // The first four stats fill the left column, the rest start at 49 percent of the width.
  const f32 col2 = min.x + (max.x - min.x) * 0.49f;
  for (int i = 0; i < 8; ++i) {
    const f32 x = (i < 4 ? min.x : col2) + 8.0f;
    // The row is the index modulo 4. CHA has index 6, so it goes in the right column at row 2, 38
    // px below the top.
    const f32 y = min.y + 5.0f + 16.5f * static_cast<f32>(i % 4);
    s.text(ImVec2(x, y), TextAnchor::LeftTop, kStatLabels[i], 8.6f, s.pal.mid);
    s.text(ImVec2(x + 34.0f, y), TextAnchor::LeftTop, fmt::format("{}", values[static_cast<std::size_t>(i)]), 8.6f,
           s.pal.text);
  }
}

// A framed single-line field at a rectangle; `id` is fixed across frames.
void framed_field(const Screen& s, ImVec2 min, ImVec2 max, ImVec2 pad, const char* id, std::string& buffer, f32 points,
                  Rgba text, Rgba border, f32 width) {
  s.dl->AddRectFilled(min, max, to_imu32(kSunken));
  s.dl->AddRect(min, max, to_imu32(border), 0.0f, 0, 1.0f);
  // ImGui places the next widget at the cursor, so the inset set here has to line up with the
  // rectangle just drawn.
  ImGui::SetCursorScreenPos(ImVec2(min.x + pad.x, min.y + pad.y));
  FontScope font(s.fonts, points, FontFamily::Monospace);
  StyleColorGuard c;
  // The frame background is transparent because the sunken rectangle is already painted. The
  // guards must live until InputText has run.
  c.push(ImGuiCol_Text, text).push(ImGuiCol_FrameBg, Rgba{0, 0, 0, 0});
  StyleVarGuard v;
  // ImGui's own padding is zeroed, as pad already gives the inset.
  v.push(ImGuiStyleVar_FramePadding, ImVec2(0, 0)).push(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::SetNextItemWidth(width);
  // The std::string overload resizes the caller's buffer while the user types, so there is no
  // fixed length limit here.
  ImGui::InputText(id, &buffer);
  probe_last_item(id);
}

}  // namespace

// Spreads four table values over eight stats: each of the first three fills a pair, CHA is fixed
// and the fourth is RES. The explorer row 80, 90, 75, 80 becomes 80, 80, 90, 90, 75, 75, 75, 80.
StatRow class_base_stats(ClassId class_id) {
  const u8* r = kClassBaseStats[class_row(class_id)];
  return StatRow{r[0], r[0], r[1], r[1], r[2], r[2], 75, r[3]};
}

StatRow slot_stats(const CharacterSlotSummary& slot) {
  const ClassId cls = screen_class(slot.class_id);
  StatRow v = class_base_stats(cls);
  const WornStatBonus b = equipped_stat_totals(slot.equipped_json, cls);
  // The order must match StatRow, because the loop adds by index.
  const i32 add[8] = {b.str, b.sta, b.agi, b.dex, b.wis, b.int_, b.cha, b.res};
  // Item data may hold extreme numbers, so the sum saturates instead of overflowing.
  for (std::size_t i = 0; i < 8; ++i) v[i] = sat_add(v[i], add[i]);
  return v;
}

std::string slot_card_class_line(const CharacterSlotSummary& slot) {
  // A level of 0 or less is shown as 01; the width of two is a minimum, so 100 prints in full.
  return fmt::format("{} · LEVEL {:02}", class_label(screen_class(slot.class_id)), std::max(slot.level, 1));
}

// This flag covers the whole ImGui context, so an active text field in another window counts too.
bool text_entry_focused() { return ImGui::GetIO().WantTextInput; }

// [SECTION] Layout

namespace {

// Every position of the screen, computed once a frame from the central
// rectangle: the panel, its header rule, the slot column, the preview box and
// the detail column.
struct SelectLayout {
  f32 left, top, right, bottom;  // the panel
  f32 preview_left, preview_bottom;
  f32 detail_left, detail_top, detail_width;

  // Cards are 72 px high with a gap of 10. The third ends 282 px below the panel top, and the
  // create button starts at 312 in the shortest panel; a fourth would end at 364 and cover it.
  ImVec2 card_min(std::size_t i) const { return ImVec2(left + 14, top + 46 + 82.0f * static_cast<f32>(i)); }
  // The resulting 220 by 72 must match the size of the InvisibleButton in draw_slot_cards, or the
  // click area and the picture part.
  ImVec2 card_max(std::size_t i) const { return ImVec2(left + 234, card_min(i).y + 72); }
  // Buttons along the bottom edge, `dx` from the preview's left.
  ImVec2 low_min(f32 dx) const { return ImVec2(preview_left + dx, bottom - 48); }
  ImVec2 low_max(f32 dx) const { return ImVec2(preview_left + dx, bottom - 14); }
};

// Centres a panel of limited size in the rectangle and derives the other positions as fixed
// offsets from its corner.
SelectLayout select_layout(ImVec2 min, ImVec2 max) {
  SelectLayout l{};
  const f32 W = max.x - min.x, H = max.y - min.y;
  // Leaves 24 px on each side until a limit applies: a width of 1000 gives 760, a width of 600
  // gives 552, and a width of 500 gives 480.
  const f32 pw = std::min(std::max(W - 48.0f, 480.0f), 760.0f);
  const f32 ph = std::min(std::max(H - 48.0f, 360.0f), 470.0f);
  // Rounding down to whole pixels keeps the thin lines sharp when the spare space is odd.
  l.left = std::floor(min.x + (W - pw) * 0.5f);
  l.top = std::floor(min.y + (H - ph) * 0.5f);
  l.right = l.left + pw;
  l.bottom = l.top + ph;
  l.preview_left = l.left + 264;
  l.preview_bottom = l.top + 260;
  l.detail_left = l.left + 450;
  l.detail_top = l.top + 46;
  // A panel of 760 leaves 294 px for the details; below a panel width of 626 the minimum of 160
  // applies.
  l.detail_width = std::max(160.0f, l.right - 16 - l.detail_left);
  return l;
}

// [SECTION] Frame and header

void draw_frame(const Screen& s, const SelectLayout& l, ImVec2 min, ImVec2 max, std::string_view account_label,
                std::size_t slot_count) {
  const ChromePalette& pal = s.pal;
  // Later draw calls cover earlier ones, so this fill has to come before everything else on the
  // screen.
  s.dl->AddRectFilled(min, max, to_imu32(kBlack));
  const ImVec2 tl(l.left, l.top), br(l.right, l.bottom);
  s.dl->AddRectFilled(tl, br, to_imu32(kBlack));
  s.dl->AddRect(tl, br, to_imu32(pal.accent), 0.0f, 0, 1.0f);
  s.dl->AddLine(ImVec2(l.left, l.top + 32), ImVec2(l.right, l.top + 32), to_imu32(pal.dim), 1.0f);
  s.text(ImVec2(l.left + 14, l.top + 16), TextAnchor::LeftCentre, "VIEWPORT // CHARACTER SELECT", 11.0f, pal.accent);
  s.text(ImVec2(l.right - 14, l.top + 16), TextAnchor::RightCentre,
         fmt::format("ACCOUNT: {} · {}/{} SLOTS", strip_at(account_label), slot_count, kSlotCount), 9.5f, pal.mid);
  // Runs between the cards, which end at 234, and the preview, which starts at 264.
  s.dl->AddLine(ImVec2(l.left + 248, l.top + 32), ImVec2(l.left + 248, l.bottom), to_imu32(pal.dim), 1.0f);
}

// [SECTION] Slot cards

// The three cards and the create button under them. A click selects, a
// double click enters, a click on an empty card opens the form.
CharacterSelectAction draw_slot_cards(const Screen& s, const SelectLayout& l, CharacterSelectState& st,
                                      CharacterRoster& roster) {
  const ChromePalette& pal = s.pal;
  CharacterSelectAction action = CharacterSelectNone{};
  // Remembers a click on an empty card until after the loop, where it shares one path with the
  // create button.
  bool open_create = false;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const ImVec2 cmin = l.card_min(i), cmax = l.card_max(i);
    ImGui::SetCursorScreenPos(cmin);
    // All cards use the same button name, so the index on the ID stack is what keeps them apart.
    IdGuard salt(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("quorvalen_char_slot_card", ImVec2(220, 72));
    const bool hovered = ImGui::IsItemHovered();
    // ImGui reports the double click for the mouse as a whole, so the hover test ties it to this
    // card.
    const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    probe_last_item(fmt::format("quorvalen_char_slot_card_{}", i));
    const bool filled = i < roster.slots.size();
    // No card is marked while the create form is open, though st.selected keeps its value for a
    // later cancel.
    const bool selected = filled && i == st.selected && !st.create_open;
    s.dl->AddRectFilled(cmin, cmax,
                        to_imu32(selected || hovered ? premultiplied_to_straight(palette_hover_fill(s.palette)) : kBlack));
    s.dl->AddRect(cmin, cmax, to_imu32(selected ? pal.accent : filled ? pal.ok : pal.dim), 0.0f, 0, 1.0f);
    if (!filled) {
      s.text(ImVec2((cmin.x + cmax.x) * 0.5f, (cmin.y + cmax.y) * 0.5f), TextAnchor::Centre,
             fmt::format("SLOT 0{} // EMPTY", i + 1), 9.2f, hovered ? pal.accent : pal.mid);
      if (clicked && !s.busy) open_create = true;
      continue;
    }
    const CharacterSlotSummary& slot = roster.slots[i];
    s.text(ImVec2(cmin.x + 10, cmin.y + 9), TextAnchor::LeftTop,
           fmt::format("SLOT 0{} // {}", i + 1, strip_at(slot.alias)), 10.5f, selected ? pal.accent : pal.text);
    s.text(ImVec2(cmin.x + 10, cmin.y + 28), TextAnchor::LeftTop, slot_card_class_line(slot), 9.2f, pal.ok);
    s.text(ImVec2(cmin.x + 10, cmin.y + 47), TextAnchor::LeftTop, slot.zone_label, 8.6f, pal.mid);
    // Selecting works even during a running request; only entering and creating are held back.
    // Closing the confirmation keeps a deletion begun for one operator from carrying over to
    // another.
    if (clicked) {
      st.selected = i;
      st.create_open = false;
      st.confirm_open = false;
      roster.error_text.reset();
    }
    // Takes its data from this card and not from st.selected, so it does not depend on whether the
    // click has been handled yet.
    if (double_clicked && !s.busy) action = EnterWorldRequest{slot.char_id, slot.alias, slot.class_id, slot.level};
  }

  // An empty card exists only under this same condition, so open_create is never set and then
  // ignored.
  if (roster.slots.size() < kSlotCount) {
    const bool pressed = palette_button(s.fonts, ImVec2(l.left + 14, l.bottom - 48), ImVec2(l.left + 234, l.bottom - 16),
                                        "quorvalen_char_open_create_btn", "+ CREATE OPERATOR", st.create_open, !s.busy,
                                        s.palette);
    if (pressed || open_create) {
      st.create_open = true;
      st.confirm_open = false;
      roster.error_text.reset();
    }
  }
  return action;
}

// [SECTION] Create form

CharacterSelectAction draw_create_form(const Screen& s, const SelectLayout& l, CharacterSelectState& st,
                                       CharacterRoster& roster) {
  const ChromePalette& pal = s.pal;
  const f32 x0 = l.detail_left, y0 = l.detail_top, w = l.detail_width;
  const f32 P = l.preview_left, Pb = l.preview_bottom;
  CharacterSelectAction action = CharacterSelectNone{};
  s.text(ImVec2(x0, y0), TextAnchor::LeftTop, "NEW OPERATOR // OASIS OF ALOS", 10.5f, pal.accent);
  s.text(ImVec2(x0, y0 + 20), TextAnchor::LeftTop, "ALIAS (3-20 ASCII, GLOBAL UNIQUE):", 8.6f, pal.mid);
  framed_field(s, ImVec2(x0, y0 + 34), ImVec2(x0 + w, y0 + 62), ImVec2(6, 4), kAliasFieldId, st.alias_input, 10.5f,
               pal.text, pal.accent, w - 14);
  // Runs each frame after the field, so a pasted @ is gone before the alias is validated below.
  std::erase(st.alias_input, '@');
  // Two buttons with a gap of 8: a width of 294 gives 143 each.
  const f32 half = (w - 8) * 0.5f;
  if (palette_button(s.fonts, ImVec2(x0, y0 + 72), ImVec2(x0 + half, y0 + 100), "quorvalen_create_cls_guardian",
                     "GUARDIAN", st.create_class == ClassId::Guardian, !s.busy, s.palette))
    st.create_class = ClassId::Guardian;
  if (palette_button(s.fonts, ImVec2(x0 + half + 8, y0 + 72), ImVec2(x0 + w, y0 + 100), "quorvalen_create_cls_conduit",
                     "CONDUIT", st.create_class == ClassId::Conduit, !s.busy, s.palette))
    st.create_class = ClassId::Conduit;
  // The form offers two classes, so for any other value the stats, the blurb and the request use
  // the guardian.
  const ClassId cls = st.create_class == ClassId::Conduit ? ClassId::Conduit : ClassId::Guardian;
  paint_stat_row(s, ImVec2(x0, y0 + 108), ImVec2(x0 + w, y0 + 184), class_base_stats(cls));
  s.text(ImVec2(P, Pb + 10), TextAnchor::LeftTop, kClassBlurbs[class_row(cls)], 9.0f, pal.text);
  if (palette_button(s.fonts, l.low_min(0), l.low_max(196), "quorvalen_char_submit_create", "CREATE OPERATOR", true,
                     !s.busy, s.palette)) {
    // Validation runs only on submit. A failure puts its text in the roster for the message line
    // and leaves the form open for correction.
    Result<std::string> alias = validate_alias(st.alias_input);
    if (!alias) {
      roster.error_text = alias.error().to_string();
    } else if (roster.slots.size() >= kSlotCount) {
      roster.error_text = fmt::format("Maximum of {} operators per ZVID reached.", kSlotCount);
    } else {
      // The request carries the alias returned by validate_alias, not the raw input.
      action = CharacterCreateRequest{std::move(*alias), cls};
    }
  }
  // With an empty roster there is no operator to go back to, so no cancel button is drawn.
  if (!roster.slots.empty() && palette_button(s.fonts, l.low_min(206), l.low_max(318), "quorvalen_char_cancel_create",
                                              "CANCEL", false, !s.busy, s.palette)) {
    // The typed alias is kept and appears again when the form is reopened.
    st.create_open = false;
    roster.error_text.reset();
  }
  return action;
}

// [SECTION] Detail view and delete confirmation

CharacterSelectAction draw_detail(const Screen& s, const SelectLayout& l, CharacterSelectState& st,
                                  CharacterRoster& roster) {
  const ChromePalette& pal = s.pal;
  const f32 x0 = l.detail_left, y0 = l.detail_top, w = l.detail_width;
  const f32 P = l.preview_left, Pb = l.preview_bottom;
  CharacterSelectAction action = CharacterSelectNone{};
  // The index is not checked here; render_character_select calls this only when the selection lies
  // inside the roster.
  const CharacterSlotSummary slot = roster.slots[st.selected];
  s.text(ImVec2(x0, y0), TextAnchor::LeftTop, strip_at(slot.alias), 14.0f, pal.accent);
  s.text(ImVec2(x0, y0 + 22), TextAnchor::LeftTop,
         fmt::format("LEVEL {:02} {}", std::max(slot.level, 1), class_label(screen_class(slot.class_id))), 10.0f, pal.ok);
  s.text(ImVec2(x0, y0 + 40), TextAnchor::LeftTop, fmt::format("ZONE: {}", slot.zone_label), 9.0f, pal.mid);
  paint_stat_row(s, ImVec2(x0, y0 + 62), ImVec2(x0 + w, y0 + 138), slot_stats(slot));
  // The confirmation replaces both DELETE and ENTER OASIS, so the Enter key cannot start the game
  // while a deletion is being typed.
  if (st.confirm_open) {
    s.text(ImVec2(P, Pb + 8), TextAnchor::LeftTop, fmt::format("TYPE {} TO PERMANENTLY DELETE:", strip_at(slot.alias)),
           8.8f, kRosterErrorRed);
    framed_field(s, ImVec2(P, Pb + 23), ImVec2(P + 190, Pb + 49), ImVec2(6, 3), kConfirmFieldId, st.confirm_input, 9.8f,
                 kRosterErrorRed, kRosterErrorRed, 176);
    if (palette_button(s.fonts, l.low_min(0), l.low_max(168), "quorvalen_char_confirm_del_btn", "CONFIRM DELETE", true,
                       !s.busy, s.palette)) {
      // Trimming comes before the comparison, so a stray space around the name does not reject it.
      std::string typed(trim_white_space(st.confirm_input));
      if (!ascii_ieq(typed, slot.alias)) {
        roster.error_text = fmt::format("Type {} to confirm deletion.", slot.alias);
      } else {
        // Sends the text the player typed together with the id of the operator shown.
        action = CharacterDeleteRequest{std::move(typed), slot.char_id};
      }
    }
    if (palette_button(s.fonts, l.low_min(178), l.low_max(286), "quorvalen_char_cancel_del_btn", "CANCEL", false,
                       !s.busy, s.palette)) {
      st.confirm_open = false;
      st.confirm_input.clear();
      roster.error_text.reset();
    }
  } else {
    if (palette_button(s.fonts, l.low_min(0), l.low_max(96), "quorvalen_char_open_del_btn", "DELETE", false, !s.busy,
                       s.palette)) {
      st.confirm_open = true;
      // Clears what an earlier attempt left behind, so the name has to be typed anew each time.
      st.confirm_input.clear();
      roster.error_text.reset();
    }
    const bool enter = palette_button(s.fonts, ImVec2(l.right - 236, l.bottom - 48), ImVec2(l.right - 16, l.bottom - 14),
                                      "quorvalen_char_enter_oasis_btn", "ENTER OASIS", true, !s.busy, s.palette);
    // The key press does not pass through the button, so the busy test is repeated here. It is
    // ignored while a text field has the input, where Enter belongs to that field.
    if (!s.busy && (enter || (!text_entry_focused() && enter_pressed())))
      action = EnterWorldRequest{slot.char_id, slot.alias, slot.class_id, slot.level};
  }
  return action;
}

void draw_message_line(const Screen& s, const SelectLayout& l, const CharacterRoster& roster) {
  const ImVec2 at(l.preview_left, l.bottom - 66);
  if (roster.error_text) {
    s.text(at, TextAnchor::LeftTop, *roster.error_text, 8.8f, kRosterErrorRed);
  } else if (roster.status_text) {
    s.text(at, TextAnchor::LeftTop, *roster.status_text, 8.8f, s.pal.ok);
  }
}

bool is_none(const CharacterSelectAction& a) { return std::holds_alternative<CharacterSelectNone>(a); }

}  // namespace

// [SECTION] Screen

CharacterSelectAction render_character_select(CharacterSelectState& st, CharacterRoster& roster, const UiFonts& fonts,
                                              const CharacterSelectInputs& in, FrameIo& io) {
  // Frame start: the preview turns continuously.
  st.preview_angle = std::fmod(st.preview_angle + in.dt * 0.72f, 6.2831855f);
  // The angle changes every frame, so another frame is needed even without input.
  io.request_repaint(0.0);

  const Screen s{ImGui::GetWindowDrawList(), fonts, chrome_palette(in.palette), in.palette, roster.busy};
  const SelectLayout l = select_layout(in.min, in.max);
  draw_frame(s, l, in.min, in.max, in.account_label, roster.slots.size());

  // Comes before the preview and the form, because a click changes the selection that both read.
  CharacterSelectAction action = draw_slot_cards(s, l, st, roster);

  {
    DrawListPainter painter(s.dl, fonts);
    draw_operator_preview(painter, PaintPoint{l.preview_left, l.top + 46}, PaintPoint{l.left + 436, l.preview_bottom},
                          st.preview_angle, resolve_preview_gear(st, roster), in.palette);
  }

  CharacterSelectAction form = CharacterSelectNone{};
  // The create form takes precedence over the details. With neither a form nor a valid selection,
  // this column stays empty.
  if (st.create_open) form = draw_create_form(s, l, st, roster);
  else if (st.selected < roster.slots.size()) form = draw_detail(s, l, st, roster);
  // An action from the form or details replaces one from the cards, but an empty one must not, or
  // a double click would be lost.
  if (!is_none(form)) action = std::move(form);

  // Drawn last, so an error set by a form in this frame shows at once.
  draw_message_line(s, l, roster);
  return action;
}

// [SECTION] Actions

void apply_character_select_action(ClientApp& app, CharacterSelectAction action) {
  // CharacterSelectNone matches no branch and does nothing. The action is held by value, so its
  // strings can be moved out.
  std::visit(
      [&](auto& a) {
        using A = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<A, EnterWorldRequest>) {
          apply_character_choice(app, a);
        } else if constexpr (std::is_same_v<A, CharacterCreateRequest>) {
          // The class is folded before it becomes a word, so only one of the three screen classes
          // is requested.
          request_character_creation(app, std::move(a.alias), std::string(class_word(screen_class(a.class_id))));
        } else if constexpr (std::is_same_v<A, CharacterDeleteRequest>) {
          request_character_deletion(app, std::move(a.confirm_alias), std::move(a.char_id));
        }
      },
      action);
}

}  // namespace talvo
