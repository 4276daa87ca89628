// The class choice modal: the whole screen darkened, two cards (GUARDIAN,
// CONDUIT) with their texts, base stats and a SELECT button each. Painted
// through the Painter; the buttons are toolkit click areas over the rects.
#include <algorithm>
#include <array>
#include <string_view>

#include <imgui_internal.h>

#include "client/commands/prompt_answers.hpp"
#include "ui/account/char_select.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/item_click.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/windows/item_painters.hpp"
#include "ui/windows/window_draw.hpp"
#include "ui/windows/world_prompts.hpp"

namespace talvo {
namespace {

// One card's fixed texts. The views point at string literals, so they stay valid for the whole
// run; a text built at run time would need an owner elsewhere.
struct ClassCard {
  ClassId class_id;
  std::string_view name;
  std::string_view headline;
  std::array<std::string_view, 4> details;
  std::string_view button;
};

// The position in this array is the link between a card's texts, its rectangles in
// ClassModalRects, its hover flag and its widget ID. Reordering the entries moves whole cards
// together, but a third entry also needs the fixed loops and arrays of two changed.
constexpr std::array<ClassCard, 2> kClassCards = {{
    {ClassId::Guardian,
     "GUARDIAN",
     "FRONTLINE TANK // HIGHER HP & DEFENSE SCALING",
     {"WEAPONS: 1H Slashing (Whips) & 1H Blunt", "SKILLS:  Defense · Dodge · Fishing",
      "ACTIVE:  1 Kick (8s) · 2 Taunt (6s)", "ROLE:    Snap hate & mitigate heavy hits"},
     "SELECT GUARDIAN"},
    {ClassId::Conduit,
     "CONDUIT",
     "FIELD HEALER & WARD CHANNELER // SRC POOL",
     {"WEAPONS: 1H Blunt ONLY (No 1H Slashing)", "SKILLS:  Defense · Dodge · Channeling",
      "ACTIVE:  1 Mend (Heal) · 2 Phase Ward (+AC/HP)", "POOL:    35 + LVL*15 SRC (Meditation /sit)"},
     "SELECT CONDUIT"},
}};

// Alpha 232 of 255 covers about nine tenths, so the world behind stays faintly visible.
constexpr Rgba kScreenShade{0, 0, 0, 232};

}  // namespace

// Pure geometry from the screen rectangle. The click areas and the painting both use this one
// result, so a button is drawn exactly where it can be pressed.
ClassModalRects class_modal_rects(const ViewportRect& screen) {
  // The modal keeps 12 units clear on each side until a limit applies. A 1280 x 720 screen gives
  // the full 620 x 376, with left at 330 and top at 172.
  const f32 w = std::clamp(screen.width() - 24.0f, 320.0f, 620.0f);
  const f32 h = std::clamp(screen.height() - 24.0f, 260.0f, 376.0f);
  const f32 left = (screen.left + screen.right) * 0.5f - w * 0.5f;
  const f32 top = (screen.top + screen.bottom) * 0.5f - h * 0.5f;
  ClassModalRects r;
  r.modal = {left, top, left + w, top + h};
  // The 42 is three gaps of 14: left, between the cards and right. A width of 620 gives cards of
  // 289; the smallest width, 320, would give 139, so the floor makes it 140.
  const f32 card_w = std::max((w - 42.0f) / 2.0f, 140.0f);
  // The 68 is the 56 of heading above the cards plus 12 below them.
  const f32 card_h = std::max(h - 68.0f, 180.0f);
  for (std::size_t k = 0; k < 2; ++k) {
    const f32 x = left + 14.0f + static_cast<f32>(k) * (card_w + 14.0f);
    r.cards[k] = {x, top + 56.0f, x + card_w, top + 56.0f + card_h};
    // The button sits inside its card, inset 10 at the sides and bottom and 26 high. It hangs from
    // the card's bottom edge, while the card's texts are placed from the top.
    r.buttons[k] = {x + 10.0f, r.cards[k].bottom - 36.0f, r.cards[k].right - 10.0f, r.cards[k].bottom - 10.0f};
  }
  return r;
}

// Only paints, in back-to-front order. It reads no input: the caller passes the hover flags in, so
// any Painter can be used with a chosen hover state.
void paint_class_modal(Painter& p, const ViewportRect& screen, const ClassModalRects& r, u8 palette,
                       std::array<bool, 2> hovered) {
  const PanelColours c = panel_colours(palette);
  p.rect_filled({screen.left, screen.top}, {screen.right, screen.bottom}, kScreenShade);
  const ViewportRect& m = r.modal;
  p.rect_filled({m.left, m.top}, {m.right, m.bottom}, kBlack);
  p.rect({m.left, m.top}, {m.right, m.bottom}, c.accent, 1.0f);
  const f32 cx = (m.left + m.right) * 0.5f;
  text(p, 13.0f, {cx, m.top + 18.0f}, TextAlign::Centre, TextAlign::Centre, "CHOOSE YOUR CLASS:", c.accent);
  text(p, 8.8f, {cx, m.top + 35.0f}, TextAlign::Centre, TextAlign::Centre,
       "PERMANENT OPERATOR ARCHETYPE // EXISTING FISHING SKILL & ITEMS PRESERVED", c.mid);
  p.line({m.left + 14.0f, m.top + 48.0f}, {m.right - 14.0f, m.top + 48.0f}, c.deep, 1.0f);
  const Rgba hover_fill = premultiplied_to_straight(palette_hover_fill(palette));
  for (std::size_t k = 0; k < kClassCards.size(); ++k) {
    const ClassCard& card = kClassCards[k];
    const ViewportRect& box = r.cards[k];
    p.rect_filled({box.left, box.top}, {box.right, box.bottom}, kBlack);
    p.rect({box.left, box.top}, {box.right, box.bottom}, c.deep, 1.0f);
    const f32 x0 = box.left + 10.0f, y0 = m.top + 56.0f;
    text(p, 12.0f, {x0, y0 + 10.0f}, TextAlign::Start, TextAlign::Start, card.name, c.accent);
    text(p, 8.2f, {x0, y0 + 27.0f}, TextAlign::Start, TextAlign::Start, card.headline, c.signal);
    // The stat row starts 114 below the card's top, clear of the fourth detail line, which starts
    // at 91.
    paint_stat_row(p, {x0, y0 + 114.0f, box.right - 10.0f, y0 + 188.0f}, class_base_stats(card.class_id), palette);
    // Detail lines start at 46, 61, 76 and 91 below the card's top. An empty one is skipped but
    // keeps its place, so the others do not move up.
    for (std::size_t i = 0; i < card.details.size(); ++i)
      if (!card.details[i].empty())
        text(p, 8.5f, {x0, y0 + 46.0f + 15.0f * static_cast<f32>(i)}, TextAlign::Start, TextAlign::Start,
             card.details[i], c.text);
    const ViewportRect& b = r.buttons[k];
    // One colour serves both the border and the label, so they change together on hover.
    const Rgba edge = hovered[k] ? c.signal : c.accent;
    p.rect_filled({b.left, b.top}, {b.right, b.bottom}, hovered[k] ? hover_fill : kBlack);
    p.rect({b.left, b.top}, {b.right, b.bottom}, edge, 1.0f);
    text(p, 10.0f, {(b.left + b.right) * 0.5f, (b.top + b.bottom) * 0.5f}, TextAlign::Centre, TextAlign::Centre,
         card.button, edge);
  }
}

std::optional<ClassId> draw_class_choice_modal(ClientApp& app, ImVec2 min, ImVec2 max) {
  const ViewportRect screen{min.x, min.y, max.x, max.y};
  const ClassModalRects rects = class_modal_rects(screen);
  std::optional<ClassId> chosen;
  // Position and size are set every frame, so the modal follows the area when it is resized.
  ImGui::SetNextWindowPos(min, ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(max.x - min.x, max.y - min.y), ImGuiCond_Always);
  {
    StyleVarGuard vars;
    vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // It comes up on its own (an XP gain while the operator types): in
    // front of everything, but the keyboard stays where it was.
    WindowGuard area("##quorvalen_class_choice", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    if (area) {
      // Repeated each frame, so a window raised later cannot stay above the modal. It changes the
      // display order only and does not move the focus.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      // The buttons first, so this frame's hover shows in this frame's paint.
      std::array<bool, 2> hovered{};
      for (std::size_t k = 0; k < kClassCards.size(); ++k) {
        const ViewportRect& b = rects.buttons[k];
        // Both buttons use the same ID string; the pushed index keeps them apart for the toolkit.
        IdGuard id(static_cast<int>(k));
        ImGui::SetCursorScreenPos(ImVec2(b.left, b.top));
        const ClickResponse r = click_area("quorvalen_select_class_btn", ImVec2(b.width(), b.height()));
        // Has to come directly after the click area, because it reports the last item submitted.
        probe_last_item(kClassCards[k].button);
        hovered[k] = r.hovered;
        // The later card wins when both were pressed in one frame.
        if (r.clicked || item_click_released())
          chosen = kClassCards[k].class_id;
      }
      DrawListPainter painter(ImGui::GetWindowDrawList(), app.fonts);
      paint_class_modal(painter, screen, rects, app.palette, hovered);
    }
  }
  // Runs after the guards' scope has ended, so the choice is applied once, outside the window, and
  // not while the buttons are still being walked.
  if (chosen) choose_class(app, *chosen);
  return chosen;
}

}  // namespace talvo
