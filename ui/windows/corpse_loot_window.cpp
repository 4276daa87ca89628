// The corpse loot window: a title bar naming the corpse with its close box,
// the slots in two columns, "CORPSE EMPTY" when nothing is left, and DONE.
//
// Step, each frame: 1 open with a corpse  2 selection and keys  3 position
// 4 the window  5 drag and position  6 the take or close.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/inventory/item_texts.hpp"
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

// The grid starts below the title bar and ends at 25 + 214 = 239, which leaves 39 of the window's
// 278 for the DONE row.
constexpr f32 kGridTop = 25.0f;
constexpr f32 kGridH = 214.0f;
constexpr f32 kLootSlot = 44.0f;

// What the drawing reports back to the window step. Slots and buttons only write here; nothing is
// carried out until the window is finished.
struct LootFrame {
  LootAction action;
  bool dragged = false;
  ImVec2 drag_delta{0, 0};
};

// One slot square at the cursor.
void loot_slot(ClientApp& app, const CorpseLootSession& loot, std::size_t i, bool focused, LootFrame& out) {
  const WindowColours& c = window_colours(app.palette);
  // Each slot's click area has the same name, so the group name and the index together make its ID
  // unique.
  IdGuard id("quorvalen_corpse_loot_slot");
  IdGuard idx(static_cast<int>(i));
  const ClickResponse r = click_area("##slot", ImVec2(kLootSlot, kLootSlot));
  // The test comes first so that the name is not formatted every frame when no probe is listening.
  if (g_widget_probe) probe_last_item(fmt::format("quorvalen_corpse_loot_slot/{}", i));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window shows squares beyond the corpse's own slots, and these count as empty. The
  // conditional yields a temporary, which the const reference keeps alive to the end of the
  // function, so item is a copy and not the session's slot.
  const ItemSlot& item = i < loot.slots.size() ? loot.slots[i] : ItemSlot{};
  if (!item) {
    dl->AddRectFilled(r.min, r.max, to_imu32(kBlack));
    dl->AddRect(r.min, r.max, to_imu32(c.frame), 0.0f, 0, 1.0f);
    text(dl, app.fonts, {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}, TextAnchor::Centre,
         fmt::format("{:02}", i + 1), 8.2f, c.dim);
    if (r.hovered) hover_text(fmt::format("CORPSE SLOT {} // EMPTY", i + 1));
  } else {
    dl->AddRectFilled(r.min, r.max, to_imu32(r.hovered ? window_hover_fill(app.palette) : kBlack));
    dl->AddRect(r.min, r.max, to_imu32(r.hovered ? c.primary : c.highlight), 0.0f, 0, 1.0f);
    paint_slot_item(dl, app.fonts, r.min, r.max, *item, app.palette);
    if (r.hovered)
      hover_text(item_tooltip_text(*item) +
                 "\n\nLeft-Click: Pick up onto cursor  \u00b7  Right-Click: Auto-slot");
    // Without a corpse there is nothing to address the take to. A right click is tested first and
    // wins if both buttons report in one frame; the flag true asks for the auto-slot, false for
    // the cursor.
    if (loot.corpse_id) {
      if (r.secondary_clicked) out.action = LootAction::take(*loot.corpse_id, i, true, loot.local_sandbox);
      else if (r.clicked) out.action = LootAction::take(*loot.corpse_id, i, false, loot.local_sandbox);
    }
  }
  // Drawn last so the brackets lie over the square. They reach 4 outside it, less than the gaps of
  // 8 across and 6 down, so they stay clear of the neighbours.
  if (focused && i == loot.selected) {
    DrawListPainter p(dl, app.fonts);
    paint_corner_brackets(p, {r.min.x - 4, r.min.y - 4, r.max.x + 4, r.max.y + 4}, app.palette);
  }
}

void loot_content(ClientApp& app, ImVec2 o, bool focused, LootFrame& out) {
  CorpseLootSession& loot = app.world_actions.loot;
  const WindowColours& c = window_colours(app.palette);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The caller returns early when there is no corpse, so the 0 is only a fallback for the type.
  const u64 corpse = loot.corpse_id.value_or(0);

  // Title bar, right to left: the close box, then the name strip.
  {
    // The row is 204 wide and starts 6 in, which leaves the same 6 at the right of the 216 window.
    RtlRow row({o.x + 6, o.y + 2}, {o.x + 6 + 204, o.y + 22}, 4.0f);
    row.place(title_bar_button_size(app.fonts, " \u00d7 "));
    const ClickResponse close = title_bar_button(app.fonts, " \u00d7 ", c.primary, c.frame);
    if (g_widget_probe) probe_last_item("quorvalen_corpse_loot_close");
    if (close.hovered) hover_text("Close corpse");
    if (close.clicked) out.action = LootAction::close(corpse, loot.local_sandbox);
    // The strip takes what the close box left, less the gap, but keeps at least 24 so there is
    // always something to drag by.
    const f32 strip_w = std::max(row.remaining() - 4.0f, 24.0f);
    row.place_rest(20.0f, 24.0f);
    const ClickResponse strip = click_area("##quorvalen_corpse_loot_title", ImVec2(strip_w, 20));
    if (g_widget_probe) probe_last_item("quorvalen_corpse_loot_title");
    text(dl, app.fonts, {strip.min.x + 2, (strip.min.y + strip.max.y) * 0.5f}, TextAnchor::LeftCentre,
         loot_window_title(loot.title), 9.6f, c.primary);
    // The drag is only recorded here. The move is settled after the window has been drawn, so the
    // content below still uses the same origin.
    if (strip.active) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      out.dragged = true;
      out.drag_delta = drag_delta_in_layer(strip);
    } else if (strip.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
  }
  dl->AddLine({o.x, o.y + kGridTop - 0.5f}, {o.x + kLootW, o.y + kGridTop - 0.5f}, to_imu32(c.frame), 1.0f);

  // The slots: a fixed block of eight, or a scroll area for more.
  const std::size_t n = std::max(loot.slots.size(), LOOT_WINDOW_MIN_SLOTS);
  // The two columns span 52 + 44 = 96, hence a start 48 left of the centre.
  const f32 centre = o.x + kLootW * 0.5f;
  // Slots fill left to right, then down. Index 5 is in the right column of the third row: 5 / 2 is
  // 2 in whole numbers, so it sits 100 below the first row.
  if (n <= LOOT_WINDOW_MIN_SLOTS) {
    for (std::size_t i = 0; i < n; ++i) {
      ImGui::SetCursorScreenPos({centre - 48 + (i % 2 == 1 ? 52.0f : 0.0f), o.y + kGridTop + 10 + 50.0f * (i / 2)});
      loot_slot(app, loot, i, focused, out);
    }
  } else {
    ImGui::SetCursorScreenPos({o.x, o.y + kGridTop + 6});
    StyleColorGuard bg;
    bg.push(ImGuiCol_ChildBg, kBlack);
    ChildGuard area("##quorvalen_corpse_loot_slots", ImVec2(kLootW, kGridH - 6), false, ImGuiWindowFlags_None);
    if (area) {
      // Read inside the child, this position already includes the scroll offset, so the slots
      // placed from it move with the scrolling.
      const ImVec2 top = ImGui::GetCursorScreenPos();
      for (std::size_t i = 0; i < n; ++i) {
        ImGui::SetCursorScreenPos({centre - 48 + (i % 2 == 1 ? 52.0f : 0.0f), top.y + 50.0f * (i / 2)});
        loot_slot(app, loot, i, focused, out);
      }
      // Moving the cursor alone does not enlarge the content, so an empty item marks its end. Nine
      // slots make (9 + 1) / 2 = 5 rows, a height of 250.
      ImGui::SetCursorScreenPos({top.x, top.y + 50.0f * ((n + 1) / 2)});
      ImGui::Dummy(ImVec2(1, 0));
    }
  }
  if (!loot_has_items(loot))
    text(dl, app.fonts, {centre, o.y + kGridTop + kGridH - 10}, TextAnchor::Centre, "CORPSE EMPTY", 8.6f, c.dim);
  const f32 rule = o.y + kGridTop + kGridH;
  dl->AddLine({o.x, rule + 0.5f}, {o.x + kLootW, rule + 0.5f}, to_imu32(c.frame), 1.0f);

  // DONE.
  ImGui::SetCursorScreenPos({o.x + 10, rule + 8});
  const ClickResponse done = click_area("##quorvalen_corpse_loot_done", ImVec2(196, 24));
  if (g_widget_probe) probe_last_item("quorvalen_corpse_loot_done");
  dl->AddRectFilled(done.min, done.max, to_imu32(done.hovered ? window_hover_fill(app.palette) : kBlack));
  dl->AddRect(done.min, done.max, to_imu32(c.frame), 0.0f, 0, 1.0f);
  text(dl, app.fonts, {(done.min.x + done.max.x) * 0.5f, (done.min.y + done.max.y) * 0.5f}, TextAnchor::Centre, "DONE",
       10.0f, c.primary);
  // The same action as the close box. It is written last, so it replaces a take reported earlier
  // in the frame.
  if (done.clicked) out.action = LootAction::close(corpse, loot.local_sandbox);
}

}  // namespace

std::optional<SnapRect> run_corpse_loot_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                               std::span<const SnapRect> others, bool keyboard_claimed) {
  CorpseLootSession& loot = app.world_actions.loot;
  // 1. Open, with a corpse.
  if (!loot.open) {
    // A drag left over from the last opening must not carry on when the window opens again.
    loot.placement.drag.reset();
    return std::nullopt;
  }
  if (!loot.corpse_id) {
    tidy_loot_window(app);
    return std::nullopt;
  }
  // 2. Selection and keys.
  clamp_loot_selection(loot);
  // The keys the routing took for the window before the frame: none in the
  // frame it opens, so the E that opened the corpse never takes from it.
  const bool focused = app.input_routing.key_pane == 1;
  // The keys are moved out even if the lines below then ignore them, so a press made while
  // something else holds the keyboard is dropped and not replayed later.
  const InventoryKeys keys = focused ? std::exchange(app.input_routing.pane_keys, InventoryKeys{}) : InventoryKeys{};
  LootAction action;
  const bool text_field = app.frame_input.typist != Typist::World || app.gui_focus.wants_keyboard();
  if (focused && !keyboard_claimed && !text_field) action = loot_keyboard_step(loot, keys);
  // 3. Position.
  const std::optional<ScreenPoint> pending = std::exchange(loot.placement.pending, std::nullopt);
  // The default place is centred across (108 is half of 216) and a little above the middle. An
  // area of 1280 x 720 from the origin gives 532, 197; the floors of 12 and 36 keep it inside a
  // small area.
  const ScreenPoint fallback{std::max((area_min.x + area_max.x) * 0.5f - 108, area_min.x + 12),
                             std::max((area_min.y + area_max.y) * 0.5f - 163, area_min.y + 36)};
  // A pending position beats the stored one, and that beats the default. Pending was emptied when
  // it was read, so it serves one frame.
  const ScreenPoint p = pending.value_or(loot.placement.stored.value_or(fallback));
  // 4. The window.
  LootFrame frame;
  ImVec2 drawn_at(p.x, p.y);
  {
    // The toolkit's own moving is off because the position is set every frame; only the title
    // strip moves the window.
    GameWindow window("##quorvalen_corpse_loot", drawn_at, ImGuiCond_Always, ImVec2(kLootW, kLootH),
                      window_colours(app.palette).primary, ImGuiWindowFlags_NoMove);
    drawn_at = ImGui::GetWindowPos();
    if (window) loot_content(app, drawn_at, focused, frame);
  }
  // A click beats a key of the same frame, so at most one action is applied. That happens after
  // the drawing, so the slots do not change while they are being walked.
  if (frame.action.kind != LootAction::Kind::None) action = frame.action;
  // 5. Drag and position.
  settle_dragged_window({loot.placement.drag, loot.placement.stored, loot.placement.pending},
                        frame.dragged ? std::optional(frame.drag_delta) : std::nullopt, {drawn_at.x, drawn_at.y},
                        drawn_at, ImVec2(kLootW, kLootH), others, {area_min.x, area_min.y, area_max.x, area_max.y});
  // 6. The take or close.
  apply_loot_action(app, action);
  return SnapRect{drawn_at.x, drawn_at.y, drawn_at.x + kLootW, drawn_at.y + kLootH};
}

}  // namespace talvo
