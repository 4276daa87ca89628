// The in-world screen's side of the macro windows: the Field Book host, the
// hotbutton bar with its keys, drop and drag ghost, the VIFS editor host,
// and the order in which a frame runs them.
#include <algorithm>

#include <fmt/format.h>

#include "client/commands/macro_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/world_casts.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/macro_windows.hpp"
#include "ui/windows/window_draw.hpp"
#include "ui/windows/window_keys.hpp"
#include "wire/ids.hpp"

namespace talvo {
namespace {

// The macro editor, the chat or a text input holds the keyboard.
bool macro_keys_taken(ClientApp& app) {
  // Three separate owners are tested, and one is enough. The Field Book and the bar both ask this
  // before they consume a key, so a letter typed into the chat or the editor never toggles the
  // book or starts a slot.
  return app.macros.editor.has_value() || chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus) ||
         app.frame_input.typist != Typist::World;
}

// [SECTION] Field Book host

void field_book_host(ClientApp& app, ImVec2 min, ImVec2 max, bool seated) {
  FieldBookState& book = app.field_book;
  InputFrame& frame = app.frame_input;
  // The pals drawer takes the letter keys while it is open.
  const bool keys_ok = !macro_keys_taken(app) && !app.pals.drawer_open && plain_keys(frame);
  // 1. B toggles.
  if (keys_ok && consume_key(frame, Key::B) > 0) {
    // A key press and the letter it types are separate input events. Consuming the press alone
    // would leave the 'b' for whatever reads text later in the frame.
    remove_typed_letter(frame, 'b');
    toggle_field_book(book);
  }
  // 2. Shown only while open and the area is large enough.
  if (!book.open || max.x - min.x < 320.0f || max.y - min.y < 260.0f) return;
  // The list is rebuilt from the sheet every frame, so a newly scribed card shows up at once. The
  // clamp after it is called for its effect on the book; its returned list is taken again below,
  // once the keys have acted.
  const std::vector<u8> cards = field_book_cards(app.sheet->scribed);
  (void)clamp_field_book(book, cards);
  std::optional<std::string> refusal;
  if (keys_ok) {
    FieldBookKeys keys;
    // Escape is read first and excludes the rest: when it was pressed, the letters, arrows and
    // digits of this frame are left unconsumed.
    keys.escape = consume_escape(frame);
    // Both keys are consumed before the results are combined. A direct || on the calls would stop
    // at the letter and leave the arrow event for another reader. Pressing both in one frame
    // counts as one step.
    const auto take = [&](Key letter, char typed, Key arrow) {
      const bool a = consume_key(frame, letter) > 0;
      const bool b = consume_key(frame, arrow) > 0;
      if (a) remove_typed_letter(frame, typed);
      return a || b;
    };
    if (!keys.escape) {
      keys.prev = take(Key::H, 'h', Key::ArrowLeft);
      keys.next = take(Key::L, 'l', Key::ArrowRight);
      keys.down = take(Key::J, 'j', Key::ArrowDown);
      keys.up = take(Key::K, 'k', Key::ArrowUp);
      // All eight digits are consumed, but the lowest one pressed decides. With 3 and 5 in the
      // same frame, digit_slot becomes 2, the zero-based slot, and the 5 is swallowed.
      for (u8 d = 1; d <= 8; ++d) {
        if (consume_key(frame, digit_key(d)) == 0) continue;
        remove_typed_text(frame, std::string(1, static_cast<char>('0' + d)));
        if (!keys.digit_slot) keys.digit_slot = static_cast<u8>(d - 1);
      }
    }
    refusal = apply_field_book_keys(book, cards, keys, seated, app.sheet->level);
    // The keys may have closed the book, and a closed book is not drawn for one more frame.
    if (!book.open) return;
  }
  // Clamped again because the keys may have changed the book. This list is both drawn and indexed
  // by the memorise click below, so the two agree on what selected means.
  const std::vector<u8> shown = clamp_field_book(book, cards);
  // Centres the 488 by 374 window, 18 higher than the middle, but at least 12 from the left edge
  // and 34 from the top. In an area from 0,0 to 1000,800 that gives 256,195; at a width of 320 the
  // x would be -84 and becomes 12.
  const ImVec2 fallback{std::max((min.x + max.x) * 0.5f - 244.0f, min.x + 12.0f),
                        std::max((min.y + max.y) * 0.5f - 187.0f - 18.0f, min.y + 34.0f)};
  // The remembered corner matters when the window appears, as ImGuiCond_Appearing ignores it
  // afterwards. While the window stays up ImGui holds the position, and it is read back below each
  // frame.
  const ImVec2 pos = book.position ? ImVec2(book.position->x, book.position->y) : fallback;
  FieldBookResult result;
  {
    GameWindow window("##quorvalen_field_book", pos, ImGuiCond_Appearing, ImVec2(488, 374),
                      window_colours(app.palette).primary);
    const AbilityReadiness readiness = ability_readiness(app);
    const FieldBookView view{cards, shown, spread_count(cards.size()), book.rig, seated, readiness, app.macros.slots,
                             app.world, app.palette};
    if (window) result = field_book_window(app.fonts, ImGui::GetWindowPos(), book, view);
    const ImVec2 at = ImGui::GetWindowPos();
    book.position = ScreenPoint{at.x, at.y};
  }
  // The drawing step may change selected, so it is checked against the list just before it is used
  // as an index. The outcome replaces a refusal from the keys, so at most one line is posted per
  // frame.
  if (result.memorize_slot && book.selected < shown.size())
    refusal = begin_vifs_memorize(book.rig, shown[book.selected], *result.memorize_slot, seated, app.sheet->level);
  if (result.close) close_field_book(book);
  if (refusal) post_book_line(app, std::move(*refusal));
}

// [SECTION] VIFS editor host

std::optional<VifsKey> vifs_key(Key key) {
  switch (key) {
    case Key::ArrowDown: return VifsKey::ArrowDown;
    case Key::ArrowLeft: return VifsKey::ArrowLeft;
    case Key::ArrowRight: return VifsKey::ArrowRight;
    case Key::ArrowUp: return VifsKey::ArrowUp;
    case Key::Escape: return VifsKey::Escape;
    case Key::Tab: return VifsKey::Tab;
    case Key::Backspace: return VifsKey::Backspace;
    case Key::Enter: return VifsKey::Enter;
    case Key::Space: return VifsKey::Space;
    case Key::Insert: return VifsKey::Insert;
    case Key::Delete: return VifsKey::Delete;
    case Key::Home: return VifsKey::Home;
    case Key::End: return VifsKey::End;
    // Other keys have no editor meaning and their events stay unconsumed. Letters and digits reach
    // the editor as text events instead.
    default: return std::nullopt;
  }
}

// Runs in one of two modes. With the label field focused the events belong to that field, apart
// from the key that leaves it; otherwise text and mapped keys go to the editor. Results from keys
// and mouse are gathered and applied once at the end.
void vifs_editor_host(ClientApp& app, ImVec2 min, ImVec2 max) {
  if (!app.macros.editor) return;
  VifsEditor& ed = *app.macros.editor;
  InputFrame& frame = app.frame_input;
  // The editor takes the keyboard from every other field (the chat, a
  // trade coin field), not from the chat only.
  release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
  // The label field belongs to the editor itself, so it is the one focus that is kept.
  if (app.gui_focus.any_focus() && !app.gui_focus.has_focus(kHotbarFocusId)) app.gui_focus.surrender_focus();
  ed.label_focused = app.gui_focus.has_focus(kHotbarFocusId);
  VifsInputResult result;
  if (ed.label_focused) {
    bool left = false;
    for (InputEvent& e : frame.events) {
      const auto* k = std::get_if<KeyPress>(&e.kind);
      // The modifiers must be exactly none, so Shift+Enter or Ctrl+Enter does not leave the label.
      if (e.consumed || !k || !k->pressed || !(k->mods == KeyMods{})) continue;
      if (k->key != Key::Escape && k->key != Key::Enter) continue;
      // The press is spent on leaving the label and does not reach the editor. Escape in the label
      // therefore ends the label edit, and a second Escape in a later frame goes to the editor.
      e.consumed = true;
      left = true;
      break;
    }
    if (left) {
      app.gui_focus.drop_focus(kHotbarFocusId);
      ed.label_focused = false;
    }
  } else {
    // Events are handled in the order they arrived, so typing mixed with arrows or Backspace lands
    // in the right place. Consumed ones are skipped; a digit the bar already took is not handled
    // twice.
    for (InputEvent& e : frame.events) {
      if (e.consumed) continue;
      if (const auto* t = std::get_if<TextInput>(&e.kind)) {
        result |= vifs_editor_input(ed, std::nullopt, t->text);
        e.consumed = true;
      } else if (const auto* k = std::get_if<KeyPress>(&e.kind); k && k->pressed && !k->mods.ctrl && !k->mods.command) {
        // Presses with Ctrl or Command never get here, which leaves shortcuts to others. A press
        // is consumed only if it maps to an editor key.
        if (const std::optional<VifsKey> key = vifs_key(k->key)) {
          result |= vifs_editor_input(ed, key, std::nullopt);
          e.consumed = true;
        }
      }
    }
  }
  // Starts from the keyboard's result. The drawing step sets these flags but never clears them, so
  // a close by key survives a frame without clicks.
  bool written = result.written, close = result.close;
  {
    // The 124 offset leaves 12 free beside the bar, whose frame ends at min.x + 112. In a narrow
    // area the window slides left, though not past min.x: a width of 450 gives x 52. The bottom
    // edge keeps 16 from the area's end when the height allows.
    const ImVec2 pos{std::min(min.x + 124.0f, std::max(max.x - 398.0f, min.x)), std::max(max.y - 302.0f, min.y)};
    GameWindow window("##quorvalen_vifs_editor", pos, ImGuiCond_Always, ImVec2(388, 286),
                      window_colours(app.palette).frame);
    if (window) render_vifs_editor_window(app.fonts, ImGui::GetWindowPos(), ed, app.palette, written, close, app.gui_focus);
  }
  // Kept last because ed refers into the optional app.macros.editor and would dangle if that were
  // reset earlier.
  apply_vifs_result(app, {written, close});
}

// [SECTION] Hotbutton bar

void hotbutton_host(ClientApp& app, ImVec2 min, ImVec2 max, const AbilityReadiness& readiness,
                    std::vector<MacroAction>& actions) {
  InputFrame& frame = app.frame_input;
  // 1. Digit keys start a slot: the first pressed of 1..8.
  if (!macro_keys_taken(app) && !app.field_book.open && plain_keys(frame)) {
    // The lowest pressed digit wins and the break leaves later ones unconsumed. The keys cover
    // eight slots while the bar draws six, so slots 7 and 8 are started here by key alone. An open
    // Field Book has the digits for itself.
    for (u8 d = 1; d <= 8; ++d) {
      if (consume_key(frame, digit_key(d)) == 0) continue;
      remove_typed_text(frame, std::string(1, static_cast<char>('0' + d)));
      std::vector<MacroAction> started = start_macro_slot(app, d - 1);
      actions.insert(actions.end(), started.begin(), started.end());
      break;
    }
  }
  // 2.-3. The bar.
  const HotbuttonBarResult bar = draw_hotbutton_bar(app.fonts, min, max, app.macros, readiness, app.world, app.palette);
  // A right click goes before a start. Text focus is given up first so that no field keeps the
  // keyboard, and as the editor host runs after this one, the editor appears in the same frame.
  if (bar.open_editor_slot) {
    app.gui_focus.surrender_focus();
    open_vifs_editor_on(app, *bar.open_editor_slot);
  } else if (bar.start_slot) {
    std::vector<MacroAction> started = start_macro_slot(app, *bar.start_slot);
    actions.insert(actions.end(), started.begin(), started.end());
  }
  // 4. A drop, a cancelled drag, or the ghost at the pointer.
  const u8 dragged = app.macros.dragged_ability;
  // Read after the bar was drawn, and everything below applies only while an ability is being
  // dragged.
  if (dragged == MACRO_NO_ABILITY) return;
  // A drop is always also a release, so it must be tested first; the other order would cancel
  // every drop.
  if (bar.drop_slot) {
    drop_ability_on_slot(app, *bar.drop_slot, dragged);
    app.macros.dragged_ability = MACRO_NO_ABILITY;
  } else if (bar.released) {
    app.macros.dragged_ability = MACRO_NO_ABILITY;
  } else if (ImGui::IsMousePosValid()) {
    const ImVec2 p = ImGui::GetMousePos();
    // The foreground list is drawn over all windows, so the ghost stays visible wherever the
    // pointer goes.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Rgba signal = chrome_palette(app.palette).ok;
    dl->AddRectFilled({p.x - 28, p.y - 11}, {p.x + 28, p.y + 11}, to_imu32(kBlack));
    dl->AddRect({p.x - 28, p.y - 11}, {p.x + 28, p.y + 11}, to_imu32(signal), 0.0f, 0, 1.0f);
    // The bound guards the table lookup; an ability number outside the presets gets a box without
    // a label.
    if (dragged < MACRO_PRESETS.size()) text(dl, app.fonts, p, TextAnchor::Centre, MACRO_PRESETS[dragged].label, 8.8f, signal);
  }
}

}  // namespace

// Draws the slots and reports what the mouse did, without changing the grid. The caller starts,
// drops or opens, so it alone decides how a click and a drag in the same frame are settled.
HotbuttonBarResult draw_hotbutton_bar(const UiFonts& fonts, ImVec2 min, ImVec2 max, const MacroGridState& grid,
                                      const AbilityReadiness& readiness, const VectorWorld& world, u8 palette) {
  HotbuttonBarResult out;
  const ChromePalette& cp = chrome_palette(palette);
  const Rgba accent = cp.accent, deep = cp.dim, mid = cp.mid, signal = cp.ok;
  // The 100 by 152 size is two columns and three rows of 48 squares with gaps of 4. The bar ends
  // 10 above the area's bottom, but its top never rises above min.y + 36.
  const ImVec2 a0{min.x + 10, std::max(min.y + 36, max.y - 162)};
  const ImVec2 a1{a0.x + 100, a0.y + 152};
  ImGui::SetNextWindowPos({a0.x - 2, a0.y - 2});
  ImGui::SetNextWindowSize({a1.x - a0.x + 4, a1.y - a0.y + 4});
  StyleVarGuard vars;
  vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
  StyleColorGuard colours;
  colours.push(ImGuiCol_WindowBg, Rgba{0, 0, 0, 0});
  WindowGuard window("##quorvalen_hotbutton_bar", nullptr, kGameWindowFlags | ImGuiWindowFlags_NoMove);
  if (!window) return out;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled({a0.x - 2, a0.y - 2}, {a1.x + 2, a1.y + 2}, to_imu32(kBlack));
  dl->AddRect({a0.x - 2, a0.y - 2}, {a1.x + 2, a1.y + 2}, to_imu32(deep), 0.0f, 0, 1.0f);
  const bool dragging = grid.dragged_ability != MACRO_NO_ABILITY;
  const bool pointer_known = ImGui::IsMousePosValid();
  const ImVec2 pointer = ImGui::GetMousePos();
  // This is the release anywhere on screen, not just over the bar, so that a drag let go elsewhere
  // can be cancelled.
  out.released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  for (std::size_t i = 0; i < 6; ++i) {
    const MacroButton& btn = grid.slots[i];
    // Slots fill row by row: index 3 is in the second column and second row, at an offset of
    // 52,52.
    const ImVec2 b0{a0.x + (i % 2 == 1 ? 52.0f : 0.0f), a0.y + 52.0f * static_cast<f32>(i / 2)};
    const ImVec2 b1{b0.x + 48, b0.y + 48};
    ImGui::PushID("quorvalen_macro_sq_slot");
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(b0);
    const bool clicked = ImGui::InvisibleButton("##slot", ImVec2(48, 48), ImGuiButtonFlags_MouseButtonLeft |
                                                                              ImGuiButtonFlags_MouseButtonRight);
    // The invisible button answers to both mouse buttons and fires on release, so the button
    // released this frame tells which one it was.
    const bool right = clicked && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    const bool hovered = ImGui::IsItemHovered();
    if (g_widget_probe) probe_last_item(fmt::format("quorvalen_macro_sq_slot/{}", i));
    ImGui::PopID();
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Tested by coordinates because ImGui does not report an item as hovered while another one is
    // active, as the source of a drag is. The gaps between squares keep the pointer in at most one
    // slot.
    const bool inside = pointer_known && pointer.x >= b0.x && pointer.x <= b1.x && pointer.y >= b0.y && pointer.y <= b1.y;
    if (dragging && out.released && inside) out.drop_slot = i;
    if (right) out.open_editor_slot = i;
    else if (clicked && !dragging) out.start_slot = i;

    const u8 ability = macro_button_ability(btn);
    const bool empty = macro_button_is_empty(btn);
    const f32 left = ability == MACRO_NO_ABILITY ? 0.0f : ability_cooldown_left(world, ability, readiness.level);
    // A slot without an ability has no cooldown or cost to wait for, so it is ready as soon as it
    // is not empty.
    const bool ready = ability == MACRO_NO_ABILITY ? !empty : ability_ready(ability, left, readiness);
    const bool highlight = dragging && inside;
    const Rgba own = to_rgba(macro_colour(btn.color_idx));
    dl->AddRectFilled(b0, b1, to_imu32(hovered || highlight ? Rgba{16, 4, 8} : kBlack));
    if (ability != MACRO_NO_ABILITY && left > 0.01f) {
      // The shade drains downwards as time passes: 3 of 12 seconds left gives 0.25, or the lowest
      // 12 of 48 pixels. The cap keeps it inside the square.
      const f32 share = std::min(1.0f, left / full_cooldown_secs(ability));
      dl->AddRectFilled({b0.x, b1.y - share * 48.0f}, b1, to_imu32(Rgba{180, 24, 42, 68}));
    }
    // Highest claim first: the drop target, then the slot open in the editor, then the button's
    // own colour when ready, else the dim border.
    Rgba border = deep;
    if (highlight) border = signal;
    else if (grid.editor && grid.editor->slot == i) border = accent;
    else if (ready && !empty) border = own;
    dl->AddRect(b0, b1, to_imu32(border), 0.0f, 0, 1.0f);
    text(dl, fonts, {b0.x + 4, b0.y + 3}, TextAnchor::LeftTop, fmt::format("{}", i + 1), 8.0f, mid);
    if (!btn.label.empty())
      text(dl, fonts, {(b0.x + b1.x) * 0.5f, (b0.y + b1.y) * 0.5f - 1}, TextAnchor::Centre, btn.label, 9.2f,
           !ready ? mid : hovered ? signal : own);
    std::string bottom;
    Rgba bottom_colour = mid;
    // A running cooldown hides the cost text. Below 0.05 the one-decimal figure would read 0.0s,
    // so the cost returns instead.
    if (left > 0.05f) {
      bottom = fmt::format("{:.1f}s", left);
    } else if (ability == static_cast<u8>(AbilityId::Kick)) {
      bottom = fmt::format("{:.0f}% OXY", 8.0f);
      bottom_colour = kCommandText;
    } else if (const i32 cost = ability_src_cost(ability, readiness.level); cost > 0) {
      bottom = fmt::format("{} SRC", cost);
      bottom_colour = kStatBlue;
    }
    if (!ready) bottom_colour = mid;
    if (!bottom.empty()) {
      const BakedFont bf = pick_font(fonts, 7.4f, FontFamily::Monospace);
      // The font may be null, in which case the point size stands in for the height. The text's
      // lower edge then sits 5 above the square's bottom.
      const f32 h = bf.font ? bf.font->CalcTextSizeA(7.4f, FLT_MAX, 0.0f, bottom.c_str()).y : 7.4f;
      text(dl, fonts, {(b0.x + b1.x) * 0.5f, b1.y - 5 - h * 0.5f}, TextAnchor::Centre, bottom, 7.4f, bottom_colour);
    }
    if (hovered) {
      const std::string tip = empty ? fmt::format("Hotbutton {} // Empty (Right-click to open VIFS Macro Editor, or drag from SKILLS)", i + 1)
                                    : fmt::format("Hotbutton {} // {} (Right-click to open VIFS Macro Editor)", i + 1, btn.label);
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(tip.c_str());
      ImGui::EndTooltip();
    }
  }
  return out;
}

void run_scribe_request(ClientApp& app) { scribe_schematic(app); }

// The order counts: the running macro moves on before readiness is taken, and the bar uses that
// same snapshot for the rest of the frame.
MacroFrame run_macro_tick(ClientApp& app, f32 dt) {
  MacroFrame f;
  // The running macro's step, the readiness facts, the memorise step.
  f.actions = tick_running_macro(app, dt);
  f.readiness = ability_readiness(app);
  f.seated = step_vifs_memorize(app, dt);
  // The class's own waveforms are always scribed.
  add_class_waveforms(app.sheet);
  return f;
}

void run_field_book(ClientApp& app, ImVec2 min, ImVec2 max, const MacroFrame& frame) {
  field_book_host(app, min, max, frame.seated);
}

// Collects the actions of the tick, the digit key and the click into one list, applies them in
// that order, and clears it so that the same frame cannot be applied twice.
bool run_hotbuttons(ClientApp& app, ImVec2 min, ImVec2 max, MacroFrame& frame) {
  hotbutton_host(app, min, max, frame.readiness, frame.actions);
  vifs_editor_host(app, min, max);
  apply_macro_actions(app, frame.actions, true, app.input_routing.chat.selected_tab);
  frame.actions.clear();
  return app.field_book.rig.ability != MACRO_NO_ABILITY || app.macros.running.has_value();
}

bool run_macro_windows(ClientApp& app, ImVec2 min, ImVec2 max, f32 dt) {
  run_scribe_request(app);
  MacroFrame frame = run_macro_tick(app, dt);
  run_field_book(app, min, max, frame);
  return run_hotbuttons(app, min, max, frame);
}

}  // namespace talvo
