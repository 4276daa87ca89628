// The SKILLS tab: the class's skill rows with value and cap, USE buttons
// and drag pills for the five skills that are actions, and the conduit's
// spells. It writes only the sheet's two ability requests.
#include <fmt/format.h>

#include "client/inventory/skills_table.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/item_painters.hpp"

namespace talvo {
namespace {

// Paints the skills page at fixed offsets from an origin and records what the user wants done with
// an ability. render_skills_tab puts the skill rows 20 points apart and passes those that have an
// ability to action_controls, which paints the button and the drag pill and senses both. For the
// conduit class the spells follow below through the same function. A click is returned and stored
// on the sheet once, after all rows, while a drag is written to the sheet directly as long as it
// lasts.
struct Area {
  ImVec2 o;
  PaintPoint at(f32 x, f32 y) const { return {o.x + x, o.y + y}; }
};

void skill_text(Painter& p, f32 size, PaintPoint at, std::string_view s, Rgba c, TextAlign h = TextAlign::Start,
                TextAlign v = TextAlign::Centre) {
  p.text(FontFamily::Monospace, size, at, h, v, s, c);
}

ClickResponse button_area(const char* id, int index, PaintPoint a, PaintPoint b) {
  IdGuard scope(id);
  IdGuard row(index);
  // The corners are screen positions, already offset by the origin. The cursor is left where the
  // area puts it, which does no harm here because the tab places its parts absolutely.
  ImGui::SetCursorScreenPos(ImVec2(a.x, a.y));
  const ClickResponse r = click_area("##b", ImVec2(b.x - a.x, b.y - a.y));
  if (g_widget_probe) probe_last_item(fmt::format("{}/{}", id, index));
  return r;
}

// An item stays active from the press on it until the release, so a drag counts wherever the
// pointer goes but not if it began elsewhere. IsMouseDragging waits for ImGui's drag threshold,
// which keeps a plain click from counting.
bool dragging(const ClickResponse& r) { return r.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left); }

struct ActionRow {
  // Measured from the tab's origin, not from the screen; action_controls adds the origin.
  f32 top = 0;
  bool locked = false;
  std::string_view label;        // "USE", "FISH" or "CAST"
  // The texts are views. The hint points into a string local to the loop that builds the row, so a
  // row must not be kept beyond that pass.
  std::string_view button_hint;
  std::string_view drag_name;
  u8 ability = 0;
};

// The button and the drag pill of one row; the ability when the button was
// clicked this frame.
std::optional<u8> action_controls(Painter& p, const Area& A, const char* button_id, const char* pill_id, int index,
                                  const ActionRow& row, bool hover_fill, u8 palette, OperatorSheet& sheet) {
  const WindowColours& wc = window_colours(palette);
  // A row is 18 high, so its middle is 9 down. The button and the pill run from 1.5 to 16.5, which
  // centres their 15 points on the same line.
  const f32 centre = A.o.y + row.top + 9.0f;
  std::optional<u8> clicked;
  // The button.
  const PaintPoint b0 = A.at(298, row.top + 1.5f), b1 = A.at(340, row.top + 16.5f);
  const ClickResponse b = button_area(button_id, index, b0, b1);
  // Skill rows ask for the hover fill and spell rows do not. The fill also answers on a locked
  // row, whereas the outline keeps the frame colour there.
  p.rect_filled(b0, b1, hover_fill && b.hovered ? window_hover_fill(palette) : kBlack);
  const Rgba outline = b.hovered && !row.locked ? wc.primary : row.locked ? wc.frame : wc.highlight;
  p.rect(b0, b1, outline, 1.0f);
  const Rgba label = row.locked ? wc.dim : hover_fill ? (b.hovered ? wc.primary : wc.highlight) : outline;
  skill_text(p, row.label == "CAST" ? 7.8f : 8.0f, {A.o.x + 319.0f, centre}, row.label, label, TextAlign::Centre);
  if (b.hovered) hover_text(row.button_hint);
  // A locked button still shows its hint, but its click is dropped here.
  if (b.clicked && !row.locked) clicked = row.ability;
  // The pill.
  const PaintPoint d0 = A.at(346, row.top + 1.5f), d1 = A.at(420, row.top + 16.5f);
  const ClickResponse d = button_area(pill_id, index, d0, d1);
  const bool lit = d.hovered && !row.locked;
  p.rect_filled(d0, d1, kBlack);
  p.rect(d0, d1, lit ? wc.primary : wc.frame, 1.0f);
  skill_text(p, 7.6f, {A.o.x + 383.0f, centre}, "DRAG 1-6", lit ? wc.primary : wc.dim, TextAlign::Centre);
  if (d.hovered) hover_text(fmt::format("Drag {} onto any bottom-left 1-6 square", row.drag_name));
  // A drag may start on the button as well as on the pill, and the request is written again in
  // each frame while it lasts. Clicking the pill without dragging requests nothing.
  if (!row.locked && (dragging(b) || dragging(d))) sheet.pending_ability_drag = row.ability;
  return clicked;
}

}  // namespace

void render_skills_tab(const UiFonts& fonts, OperatorSheet& sheet, ImVec2 origin, u8 palette) {
  const WindowColours& wc = window_colours(palette);
  const ItemColours& ic = item_colours(palette);
  const Area A{origin};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DrawListPainter p(dl, fonts);
  // 1.-6. Frame, title and headers.
  p.rect_filled(A.at(0, 0), A.at(kCharacterContentSize.x, kCharacterContentSize.y), kBlack);
  skill_text(p, 9.5f, A.at(12, 8), skills_title(sheet.class_id, sheet.level), wc.primary, TextAlign::Start,
             TextAlign::Start);
  skill_text(p, 8.8f, A.at(424, 8), "CAP: LV*5+5", wc.dim, TextAlign::End, TextAlign::Start);
  p.line(A.at(10, 23), A.at(426, 23), wc.frame, 1.0f);
  // These x positions are repeated by the row texts and by the button at 298, so a column has to
  // be moved in both places.
  for (const auto& [x, s] : std::array<std::pair<f32, std::string_view>, 4>{
           {{14, "SKILL NAME"}, {142, "CATEGORY"}, {216, "VALUE / CAP"}, {298, "ACT / DRAG -> 1-6"}}})
    skill_text(p, 8.6f, A.at(x, 26), s, wc.dim, TextAlign::Start, TextAlign::Start);
  p.line(A.at(10, 39), A.at(426, 39), wc.frame, 1.0f);

  std::optional<u8> clicked;
  // 7. Skill rows.
  const std::vector<u8> rows = listed_skills(sheet.class_id);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const u8 skill = rows[n];
    // The skill number indexes the table directly, so listed_skills must return valid positions in
    // it.
    const SkillInfo& info = kSkillTable[skill];
    // Rows are 18 high on a pitch of 20, leaving 2 points between them: row 3 covers 100 to 118.
    const f32 top = 40.0f + 20.0f * static_cast<f32>(n);
    const f32 centre = origin.y + top + 9.0f;
    p.rect_filled(A.at(10, top), A.at(426, top + 18), kBlack);
    p.rect(A.at(10, top), A.at(426, top + 18), wc.frame, 1.0f);
    const u32 cap = skill_cap(skill, sheet.level);
    const u32 value = skill_value(sheet.skills, skill);
    skill_text(p, 8.8f, {origin.x + 16, centre}, info.name, skill_name_dim(skill, value, cap) ? wc.dim : wc.detail);
    skill_text(p, 8.2f, {origin.x + 142, centre}, info.category, wc.dim);
    const SkillValueText v = skill_value_text(skill, value, cap);
    const Rgba tone = v.tone == SkillTone::Dim ? wc.dim : v.tone == SkillTone::Hurt ? ic.accent
                      : v.tone == SkillTone::Primary ? wc.primary : wc.highlight;
    skill_text(p, 8.5f, {origin.x + 216, centre}, v.text, tone);
    // A skill without an ability ends here with its texts alone. The dereference of info.ability
    // below relies on this test.
    if (!info.ability) continue;
    // The hint needs a name of its own, since the row keeps just a view of it while
    // action_controls runs.
    const std::string hint = fmt::format("Click to execute {} \u00b7 Drag onto 1-6 hotbutton grid", info.name);
    const ActionRow row{top, cap == 0, info.button_label, hint, info.ability_name, *info.ability};
    if (auto c = action_controls(p, A, "quorvalen_skill_use_btn", "quorvalen_skill_drag_pill", static_cast<int>(n), row,
                                 true, palette, sheet))
      clicked = c;
  }
  // 8. Conduit spells.
  if (sheet.class_id == ClassId::Conduit) {
    // The spells start below however many skill rows there are. With 7 rows base is 140, so the
    // heading sits at 183 and the first spell row covers 195 to 213.
    const f32 base = 20.0f * static_cast<f32>(rows.size());
    skill_text(p, 8.3f, A.at(12, 43 + base), "CONDUIT SPELLS // SRC CHANNELING", wc.primary, TextAlign::Start,
               TextAlign::Start);
    for (std::size_t i = 0; i < kConduitSpells.size(); ++i) {
      const ConduitSpell& spell = kConduitSpells[i];
      const f32 top = 55.0f + base + 20.0f * static_cast<f32>(i);
      const f32 centre = origin.y + top + 9.0f;
      // A spell is locked by its position in the table and the level, where a skill is locked by a
      // cap of 0. The same position picks its info and hover texts.
      const bool locked = spell_locked(i, sheet.level);
      p.rect_filled(A.at(10, top), A.at(426, top + 18), kBlack);
      p.rect(A.at(10, top), A.at(426, top + 18), wc.frame, 1.0f);
      skill_text(p, 8.6f, {origin.x + 16, centre}, spell.name, locked ? wc.dim : wc.detail);
      skill_text(p, 8.2f, {origin.x + 142, centre}, spell_info_text(i, sheet.level), locked ? wc.dim : ic.source);
      const std::string hint = spell_hover_text(i);
      const ActionRow row{top, locked, "CAST", hint, spell.name, spell.ability};
      // Spell rows count from 0 again, so they need id texts different from those of the skill
      // rows to avoid a clash.
      if (auto c = action_controls(p, A, "quorvalen_conduit_chan_use", "quorvalen_conduit_chan_drag", static_cast<int>(i),
                                   row, false, palette, sheet))
        clicked = c;
    }
  }
  // 9.-10.
  if (clicked) sheet.pending_ability_use = *clicked;
  skill_text(p, 8.0f, A.at(12, 350), "DRAG SKILLS TO 1-6 GRID \u00b7 RIGHT-CLICK GRID FOR VIFS MACRO EDITOR", wc.dim);
}

}  // namespace talvo
