// The Field Book window body: header, the spread's cards as two pages, the
// status row with the memorise bar, and the eight rig slots.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/world/world_casts.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"
#include "wire/ids.hpp"

namespace talvo {
namespace {

// Two pages of 244 each: a card of 226 with 9 on either side.
constexpr f32 kBookW = 488.0f;
// These stack from the window's top, so the status row starts at 248 and the rig at 286.
constexpr f32 kHeaderH = 24.0f, kCardsH = 224.0f, kStatusH = 38.0f;
// Cards step by 106 down a page, from 10 and 116. The second ends at 214, which leaves 10 of the
// 224.
constexpr f32 kCardW = 226.0f, kCardH = 98.0f;

// An invisible button over a screen rectangle; true on a click or a press.
bool hit(const char* id, int index, ImVec2 a, ImVec2 b, bool* hovered) {
  // Callers share ID names between several areas, so the name and the index are both pushed. Every
  // push needs its pop before the function returns.
  ImGui::PushID(id);
  ImGui::PushID(index);
  ImGui::SetCursorScreenPos(a);
  // The toolkit does not accept an invisible button of zero size, so each side is at least 1.
  const bool clicked = ImGui::InvisibleButton("##hit", ImVec2(std::max(b.x - a.x, 1.0f), std::max(b.y - a.y, 1.0f)));
  const bool hov = ImGui::IsItemHovered();
  const bool pressed = hov && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (g_widget_probe) probe_last_item(fmt::format("{}/{}", id, index));
  ImGui::PopID();
  ImGui::PopID();
  if (hovered) *hovered = hov;
  if (hov) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked || pressed;
}

// A small glyph per waveform, in lines and circles.
void emblem(ImDrawList* dl, ImVec2 c, u8 ability, ImU32 col) {
  // Strokes stay within 8 of the centre, which fits the 28-wide box on the card. An ability
  // without its own case gets the triangle.
  switch (static_cast<AbilityId>(ability)) {
    case AbilityId::Mend:
      dl->AddLine({c.x - 7, c.y}, {c.x + 7, c.y}, col, 1.5f);
      dl->AddLine({c.x, c.y - 7}, {c.x, c.y + 7}, col, 1.5f);
      break;
    case AbilityId::PhaseWard:
      dl->AddCircle(c, 8.0f, col, 16, 1.2f);
      dl->AddCircle(c, 4.0f, col, 12, 1.2f);
      break;
    case AbilityId::ReviveSpark:
      dl->AddLine({c.x, c.y - 8}, {c.x, c.y + 8}, col, 1.2f);
      dl->AddLine({c.x - 7, c.y - 4}, {c.x + 7, c.y + 4}, col, 1.2f);
      dl->AddLine({c.x - 7, c.y + 4}, {c.x + 7, c.y - 4}, col, 1.2f);
      break;
    case AbilityId::BastionPulse:
      dl->AddRect({c.x - 7, c.y - 7}, {c.x + 7, c.y + 7}, col, 0.0f, 0, 1.2f);
      dl->AddCircle(c, 3.0f, col, 10, 1.2f);
      break;
    case AbilityId::VectorStride:
      // An arrow: the shaft runs up to the right, then two short strokes start back from its tip.
      dl->AddLine({c.x - 8, c.y + 5}, {c.x + 6, c.y - 5}, col, 1.2f);
      dl->AddLine({c.x + 6, c.y - 5}, {c.x, c.y - 5}, col, 1.2f);
      dl->AddLine({c.x + 6, c.y - 5}, {c.x + 6, c.y + 1}, col, 1.2f);
      break;
    case AbilityId::SolarLance:
      dl->AddCircle({c.x - 3, c.y + 3}, 4.0f, col, 12, 1.2f);
      dl->AddLine({c.x, c.y}, {c.x + 8, c.y - 8}, col, 1.5f);
      break;
    default:
      dl->AddTriangle({c.x, c.y - 8}, {c.x + 8, c.y + 6}, {c.x - 8, c.y + 6}, col, 1.2f);
      break;
  }
}

// Physical abilities are not judged by SRC: in the rig they skip the shortage outline and the cost
// line.
bool is_physical(u8 a) {
  return a == static_cast<u8>(AbilityId::Kick) || a == static_cast<u8>(AbilityId::Taunt) ||
         a == static_cast<u8>(AbilityId::SenseHeading) || a == static_cast<u8>(AbilityId::BindWound) ||
         a == static_cast<u8>(AbilityId::Fish);
}

}  // namespace

// The remainder keeps any palette number inside the table. The table holds premultiplied colours,
// so the value is converted before it is drawn as a straight one.
Rgba window_hover_fill(u8 palette) { return premultiplied_to_straight(kStylePalettes[palette % kPaletteCount].hover_fill); }

// The default text serves the physical skills and also any number without a case here, so a new
// waveform needs its own line.
std::string_view waveform_description(u8 ability) {
  switch (static_cast<AbilityId>(ability)) {
    case AbilityId::Mend: return "SOMATIC MEND // RESTORES 10-32 HP TO FRIENDLY TARGET";
    case AbilityId::PhaseWard: return "PHASE SHIELD // GRANTS AC & MAX HP AEGIS FOR 15M";
    case AbilityId::ReviveSpark: return "RESURRECTION // RESTORES SLAIN OPERATOR & 50% EXP";
    case AbilityId::BastionPulse: return "KINETIC BARRIER // REINFORCES SELF WARD (+6 AC / +12 HP)";
    case AbilityId::VectorStride: return "FIELD HARMONIC // RESTORES +10 HP & +20% OXY BREATH";
    case AbilityId::SolarLance: return "PLASMA BOLT // SEARS HOSTILE TARGET FOR 16-24 DMG (25M)";
    case AbilityId::AegisHarmonic: return "HARMONIC AEGIS // SHELL WARD (+8 AC / +18 HP) ON ALLY";
    default: return "PHYSICAL SKILL DISCIPLINE";
  }
}

// The whole cooldown by ability number, not what is left of it. Numbers past the table give 1 and
// no entry is zero, so the rig can divide by the result.
f32 full_cooldown_secs(u8 ability) {
  static constexpr std::array<f32, 12> kFull = {8.0f, 6.0f, 2.5f, 6.0f, 12.0f, 2.0f, 4.0f, 1.5f, 8.0f, 6.0f, 4.5f, 6.0f};
  return ability < kFull.size() ? kFull[ability] : 1.0f;
}

// Breaks a description over two lines at the last blank within its first 37 characters. "SOMATIC
// MEND // RESTORES 10-32 HP TO FRIENDLY TARGET" has a blank as its 37th, so it splits after "TO".
// Text of up to 36 characters stays whole, and so does text with no blank in that range. The
// second part is not split again, however long it is.
std::pair<std::string, std::string> split_card_description(std::string_view text) {
  if (count_chars(text) < 37) return {std::string(text), {}};
  // The limit is in characters but substr counts bytes, so char_offset converts it and no
  // multi-byte character is cut.
  const std::string_view head = text.substr(0, char_offset(text, 37));
  const std::size_t blank = head.rfind(' ');
  if (blank == std::string_view::npos) return {std::string(text), {}};
  return {std::string(trim_white_space(text.substr(0, blank))), std::string(trim_white_space(text.substr(blank + 1)))};
}

// Draws into the current window from its top-left corner o. Selection and spread are changed
// directly in book, while closing and memorising are only reported in the result. A rig click is
// reported whether or not the operator is seated, so the caller has to decide if it counts.
FieldBookResult field_book_window(const UiFonts& fonts, ImVec2 o, FieldBookState& book, const FieldBookView& v) {
  FieldBookResult out;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const WindowColours& wc = window_colours(v.palette);
  const Rgba accent = wc.primary, edge = wc.frame, muted = wc.dim, signal = wc.highlight, ink = wc.detail;
  const Rgba warm = kBookWarm[v.palette % kPaletteCount];
  const Rgba hover_fill = window_hover_fill(v.palette);

  // 1. Header.
  text(dl, fonts, {o.x + 10, o.y + kHeaderH * 0.5f}, TextAnchor::LeftCentre,
       fmt::format("FIELD BOOK // SCRIBED WAVEFORMS ({}) \u00b7 SPREAD {}/{}", v.cards.size(), book.spread + 1, v.spread_count),
       9.6f, accent);
  {
    const ImVec2 a{o.x + kBookW - 24, o.y}, b{o.x + kBookW, o.y + 24};
    bool hov = false;
    // The area is tested before its box is painted, so the fill shows this frame's hover. The
    // cards, page buttons and rig slots keep the same order.
    if (hit("quorvalen_field_book_close", 0, a, b, &hov)) out.close = true;
    box(dl, a, b, hov ? hover_fill : kBlack, edge);
    text(dl, fonts, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, TextAnchor::Centre, "\u00d7", 10.5f, accent);
  }

  // 2. Cards: two pages either side of the spine.
  const f32 row_top = o.y + kHeaderH;
  const f32 spine_x = o.x + kBookW * 0.5f;
  dl->AddLine({spine_x, row_top + 6}, {spine_x, row_top + kCardsH - 6}, to_imu32(edge), 1.0f);
  // Entries 0 and 1 go down the left page, 2 and 3 down the right. There is room for four: a fifth
  // would land on top of entry 2.
  for (std::size_t i = 0; i < v.shown.size(); ++i) {
    const u8 a = v.shown[i];
    const f32 page_left = i < 2 ? o.x : spine_x;
    const ImVec2 c0{page_left + 9, row_top + 10 + (i % 2) * 106.0f};
    const ImVec2 c1{c0.x + kCardW, c0.y + kCardH};
    const bool selected = book.selected == i;
    bool hov = false;
    if (hit("quorvalen_field_book_wf_card", static_cast<int>(i), c0, c1, &hov)) book.selected = i;
    // Hover and selection share the fill; only the accent border tells the selected card apart.
    box(dl, c0, c1, hov || selected ? hover_fill : kBlack, selected ? accent : edge);
    box(dl, {c0.x + 7, c0.y + 7}, {c0.x + 35, c0.y + 35}, kBlack, edge);
    emblem(dl, {c0.x + 21, c0.y + 21}, a, to_imu32(accent));
    // The table is indexed without a range check, so shown may only hold ability numbers that it
    // covers.
    const WaveformInfo& w = WAVEFORMS[a];
    const f32 tx = c0.x + 42;
    text(dl, fonts, {tx, c0.y + 8}, TextAnchor::LeftTop, w.display_name, 9.6f, selected ? accent : ink);
    const f32 cooldown = full_cooldown_secs(a);
    // The line is blue when the operator's level is high enough and red when it is not. The cost
    // is worked out for the current level, and the cooldown is the full one.
    text(dl, fonts, {tx, c0.y + 22}, TextAnchor::LeftTop,
         fmt::format("LV {:02} \u00b7 {} SRC \u00b7 {:.1f}s CAST \u00b7 {:.0f}s CD", w.level_needed,
                     ability_src_cost(a, v.readiness.level), cast_seconds(a), cooldown),
         7.8f, v.readiness.level >= w.level_needed ? kStatBlue : kStatRed);
    text(dl, fonts, {tx, c0.y + 42}, TextAnchor::LeftTop, waveform_cast_line(a), 8.2f, ink);
    const auto [first, second] = split_card_description(waveform_description(a));
    text(dl, fonts, {tx, c0.y + 58}, TextAnchor::LeftTop, first, 7.6f, muted);
    if (!second.empty()) text(dl, fonts, {tx, c0.y + 71}, TextAnchor::LeftTop, second, 7.6f, muted);
  }

  // 3. Status row.
  const f32 st = row_top + kCardsH;
  dl->AddLine({o.x, st}, {o.x + kBookW, st}, to_imu32(edge), 1.0f);
  // With nothing being memorised the row holds the hints and page buttons; otherwise the progress
  // bar takes the whole row, so pages cannot be turned by mouse meanwhile.
  if (v.rig.ability == MACRO_NO_ABILITY) {
    if (v.seated) text(dl, fonts, {o.x + 10, st + 6}, TextAnchor::LeftTop, "SEATED [X] // READY TO MEMORIZE (1..8)", 8.2f, signal);
    else text(dl, fonts, {o.x + 10, st + 6}, TextAnchor::LeftTop, "STANDING // SIT [X] TO MEMORIZE INTO 1..8", 8.2f, warm);
    // A status message takes the place of the key hints. Both sides are made string views so the
    // conditional has one type and copies no text.
    text(dl, fonts, {o.x + 10, st + 20}, TextAnchor::LeftTop,
         v.rig.status ? std::string_view(*v.rig.status)
                      : std::string_view("h/l spread \u00b7 j/k select \u00b7 1..8 memorize (preserves /vifs scripts) \u00b7 Enter chat"),
         7.6f, muted);
    if (v.spread_count >= 2) {
      // The spread counts from zero: with three spreads, next works at 0 and 1 and previous at 1
      // and 2. These tests also keep the number from dropping below zero.
      const bool can_prev = book.spread > 0, can_next = book.spread + 1 < v.spread_count;
      for (int k = 0; k < 2; ++k) {
        // Despite its name this is the button's left edge. The buttons cover 426 to 450 and 454 to
        // 478, which leaves 10 at the window's right.
        const f32 right = o.x + kBookW - (k == 0 ? 62.0f : 34.0f);
        const ImVec2 a{right, st + 8}, b{right + 24, st + 30};
        const bool can = k == 0 ? can_prev : can_next;
        bool hov = false;
        // hit stands first so that the area exists and reports hover even when there is no page to
        // turn to.
        if (hit("quorvalen_field_book_page", k, a, b, &hov) && can) {
          book.spread = k == 0 ? book.spread - 1 : book.spread + 1;
          // The selection is an index within a spread, so it goes back to the first card when the
          // spread changes.
          book.selected = 0;
        }
        box(dl, a, b, kBlack, can ? accent : muted);
        text(dl, fonts, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, TextAnchor::Centre, k == 0 ? "<" : ">", 9.0f,
             can ? accent : muted);
      }
    }
  } else {
    const ImVec2 a{o.x + 10, st + 6}, b{o.x + kBookW - 10, st + kStatusH - 6};
    dl->AddRectFilled(a, b, to_imu32(kBlack));
    // 1.5 of 3 seconds fills half the bar. The floor of 0.1 prevents a division by zero, and the
    // clamp keeps the fill inside the frame.
    const f32 frac = std::clamp(v.rig.elapsed / std::max(v.rig.duration, 0.1f), 0.0f, 1.0f);
    dl->AddRectFilled(a, {a.x + (b.x - a.x) * frac, b.y}, to_imu32(kSharedBar));
    dl->AddRect(a, b, to_imu32(signal), 0.0f, 0, 1.0f);
    // An ability number past the presets shows an empty label and does not read outside the table.
    const std::string_view label = v.rig.ability < MACRO_PRESETS.size() ? MACRO_PRESETS[v.rig.ability].label : "";
    text(dl, fonts, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, TextAnchor::Centre,
         fmt::format("COMPILING [{}] -> VIFS SLOT {} // {:.1f}s / {:.1f}s", label, v.rig.slot + 1, v.rig.elapsed, v.rig.duration),
         8.6f, ink);
  }

  // 4. Rig.
  const f32 rt = st + kStatusH;
  text(dl, fonts, {o.x + 10, rt + 6}, TextAnchor::LeftTop,
       "ACTIVE VIFS RIG // SLOTS 1..8 (CLICK OR PRESS 1..8 WHILE SEATED TO MEMORIZE)", 7.9f, muted);
  for (std::size_t k = 0; k < MACRO_SLOTS; ++k) {
    const MacroButton& btn = v.slots[k];
    // Slots are 54 wide in steps of 58.8, so the eighth ends at 475.6, inside the 488 window.
    const ImVec2 a{o.x + 10 + 58.8f * k, rt + 23}, b{a.x + 54, a.y + 54};
    const u8 ability = macro_button_ability(btn);
    const bool empty = macro_button_is_empty(btn);
    const f32 cooldown = ability == MACRO_NO_ABILITY ? 0.0f : ability_cooldown_left(v.world, ability, v.readiness.level);
    // A button without an ability can still hold a script, so it counts as ready unless it is
    // empty.
    const bool ready = ability == MACRO_NO_ABILITY ? !empty : ability_ready(ability, cooldown, v.readiness);
    // The slot number means something only while an ability is being memorised, so that is tested
    // first.
    const bool memorising = v.rig.ability != MACRO_NO_ABILITY && v.rig.slot == k;
    bool hov = false;
    if (hit("quorvalen_fb_vifs_slot", static_cast<int>(k), a, b, &hov)) out.memorize_slot = k;
    dl->AddRectFilled(a, b, to_imu32(hov || memorising ? hover_fill : kBlack));
    if (cooldown > 0.01f && ability != MACRO_NO_ABILITY) {
      // The shade stands on the slot's bottom edge and sinks as time passes: 3 of 6 seconds left
      // cover 27 of the 54. The cap keeps it inside the slot if more than the full cooldown is
      // reported.
      const f32 h = 54.0f * std::min(cooldown / full_cooldown_secs(ability), 1.0f);
      dl->AddRectFilled({a.x, b.y - h}, b, to_imu32(kSharedShade));
    }
    const Rgba own = to_rgba(macro_colour(btn.color_idx));
    // The first match decides, so the order is the priority: memorising, cooling down, no ability,
    // physical, short of SRC, then ready or not. A slot that is both cooling down and short of SRC
    // therefore shows the cooldown colour.
    Rgba outline = edge;
    if (memorising) outline = signal;
    else if (cooldown > 0.05f) outline = warm;
    else if (ability == MACRO_NO_ABILITY) outline = empty ? edge : own;
    else if (is_physical(ability)) outline = ready ? own : kStatBlue;
    else if (v.readiness.src < ability_src_cost(ability, v.readiness.level)) outline = kShortOfSrcBlue;
    else outline = ready ? own : kStatBlue;
    dl->AddRect(a, b, to_imu32(outline), 0.0f, 0, 1.0f);
    text(dl, fonts, {a.x + 4, a.y + 3}, TextAnchor::LeftTop, fmt::format("{}", k + 1), 7.8f, ink);
    // Only lines with visible text count, so a one-line macro padded with blanks does not get the
    // script mark.
    std::size_t lines = 0;
    for (const std::string& l : btn.lines)
      if (!trim_white_space(l).empty()) ++lines;
    if (lines >= 2) text(dl, fonts, {b.x - 4, a.y + 3 + 4}, TextAnchor::RightCentre, "VIFS", 6.8f, signal);
    text(dl, fonts, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f - 1}, TextAnchor::Centre,
         btn.label.empty() ? std::string_view("EMPTY") : std::string_view(btn.label), 8.4f, empty ? muted : own);
    const ImVec2 bottom{(a.x + b.x) * 0.5f, b.y - 4 - 4};
    // The foot of the slot shows one thing, and a running cooldown hides the cost. Anything above
    // 0.05 rounds to at least 0.1, so the text never reads 0.0s.
    if (cooldown > 0.05f) {
      text(dl, fonts, bottom, TextAnchor::Centre, fmt::format("{:.1f}s", cooldown), 7.2f, warm);
    } else if (ability == static_cast<u8>(AbilityId::Kick)) {
      // The 8 is a constant written here, not read from the ability's data, so a change of cost
      // has to be made here too.
      text(dl, fonts, bottom, TextAnchor::Centre, fmt::format("{:.0f}% OXY", 8.0f), 7.2f, warm);
    } else if (ability != MACRO_NO_ABILITY && !is_physical(ability)) {
      // The same cost as in the outline test, so the number and the shortage colour agree.
      // Script-only slots, empty slots and the other physical skills show nothing here.
      text(dl, fonts, bottom, TextAnchor::Centre, fmt::format("{} SRC", ability_src_cost(ability, v.readiness.level)), 7.2f,
           kStatBlue);
    }
  }
  return out;
}

}  // namespace talvo
