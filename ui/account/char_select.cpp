// The character select screen, drawn into the central panel each frame.
//
// [SECTION] Tables and helpers
// [SECTION] Slot cards
// [SECTION] Create form
// [SECTION] Detail view and delete confirmation
// [SECTION] Screen
#include "ui/account/char_select.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "core/crafting.hpp"
#include "proto/aliases.hpp"
#include "ui/account/char_preview.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

// [SECTION] Tables and helpers

namespace {

constexpr Rgba kErrorRed{255, 55, 55, 255};
constexpr Rgba kFieldFill{8, 2, 3, 255};

// STR/STA, AGI/DEX, WIS/INT, RES by class; CHA is always 75.
constexpr u8 kClassBaseStats[3][4] = {{90, 75, 75, 75}, {75, 75, 90, 75}, {80, 90, 75, 80}};
constexpr std::string_view kClassBlurbs[3] = {
    "Vanguard melee tank · 1H Slashing & 1H Blunt · Kick & Taunt.",
    "Resonant field channeler · 1H Blunt · Mend & Phase Ward.",
    "Deep-desert pathfinder · 1H Slashing & 1H Blunt · Clinometer telemetry.",
};
constexpr std::string_view kStatLabels[8] = {"STR", "STA", "AGI", "DEX", "WIS", "INT", "CHA", "RES"};

std::string strip_at(std::string_view s) {
  while (!s.empty() && s.front() == '@') s.remove_prefix(1);
  return std::string(s);
}

i32 sat_add(i32 a, i32 b) {
  const i64 s = static_cast<i64>(a) + b;
  return static_cast<i32>(std::clamp<i64>(s, INT32_MIN, INT32_MAX));
}

struct Screen {
  ImDrawList* dl;
  const UiFonts& fonts;
  const ChromePalette& pal;
  u8 palette;
  void text(ImVec2 at, TextAnchor anchor, std::string_view t, f32 size, Rgba c) const {
    draw_text_at(dl, fonts, at, anchor, t, size, c, FontFamily::Monospace);
  }
};

void paint_stat_row(const Screen& s, ImVec2 min, ImVec2 max, const StatRow& values) {
  s.dl->AddRectFilled(min, max, to_imu32(kBlack));
  s.dl->AddRect(min, max, to_imu32(s.pal.dim), 0.0f, 0, 1.0f);
  const f32 col2 = min.x + (max.x - min.x) * 0.49f;
  for (int i = 0; i < 8; ++i) {
    const f32 x = (i < 4 ? min.x : col2) + 8.0f;
    const f32 y = min.y + 5.0f + 16.5f * static_cast<f32>(i % 4);
    s.text(ImVec2(x, y), TextAnchor::LeftTop, kStatLabels[i], 8.6f, s.pal.mid);
    s.text(ImVec2(x + 34.0f, y), TextAnchor::LeftTop, fmt::format("{}", values[static_cast<std::size_t>(i)]), 8.6f,
           s.pal.text);
  }
}

// A framed single-line field at a rectangle; `id` is fixed across frames.
void framed_field(const Screen& s, ImVec2 min, ImVec2 max, ImVec2 pad, const char* id, std::string& buffer, f32 points,
                  Rgba text, Rgba border, f32 width) {
  s.dl->AddRectFilled(min, max, to_imu32(kFieldFill));
  s.dl->AddRect(min, max, to_imu32(border), 0.0f, 0, 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(min.x + pad.x, min.y + pad.y));
  FontScope font(s.fonts, points, FontFamily::Monospace);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, text).push(ImGuiCol_FrameBg, Rgba{0, 0, 0, 0});
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FramePadding, ImVec2(0, 0)).push(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::SetNextItemWidth(width);
  ImGui::InputText(id, &buffer);
  probe_last_item(id);
}

}  // namespace

StatRow class_base_stats(u8 class_id) {
  const u8* r = kClassBaseStats[class_id > 2 ? 0 : class_id];
  return StatRow{r[0], r[0], r[1], r[1], r[2], r[2], 75, r[3]};
}

StatRow slot_stats(const CharacterSlotSummary& slot) {
  const u8 cls = screen_class(slot.class_id);
  StatRow v = class_base_stats(cls);
  const WornStatBonus b = equipped_stat_totals(slot.equipped_json, static_cast<ClassId>(cls));
  const i32 add[8] = {b.str, b.sta, b.agi, b.dex, b.wis, b.int_, b.cha, b.res};
  for (std::size_t i = 0; i < 8; ++i) v[i] = sat_add(v[i], add[i]);
  return v;
}

std::string slot_card_class_line(const CharacterSlotSummary& slot) {
  return fmt::format("{} · LEVEL {:02}", kClassNames[screen_class(slot.class_id)], std::max(slot.level, 1));
}

bool text_entry_focused() { return ImGui::GetIO().WantTextInput; }

// [SECTION] Screen

std::optional<EnterWorldRequest> render_character_select(CharacterSelectState& st, const UiFonts& fonts,
                                                         const CharacterSelectInputs& in, FrameIo& io) {
  // Frame start: the preview turns continuously.
  st.preview_angle = std::fmod(st.preview_angle + in.dt * 0.72f, 6.2831855f);
  io.request_repaint(0.0);

  const Screen s{ImGui::GetWindowDrawList(), fonts, chrome_palette(in.palette), in.palette};
  const ChromePalette& pal = s.pal;
  std::optional<EnterWorldRequest> request;
  const bool busy = st.busy;

  // Panel geometry.
  const f32 W = in.max.x - in.min.x, H = in.max.y - in.min.y;
  s.dl->AddRectFilled(in.min, in.max, to_imu32(kBlack));
  const f32 pw = std::min(std::max(W - 48.0f, 480.0f), 760.0f);
  const f32 ph = std::min(std::max(H - 48.0f, 360.0f), 470.0f);
  const f32 L = std::floor(in.min.x + (W - pw) * 0.5f), T = std::floor(in.min.y + (H - ph) * 0.5f);
  const f32 Rt = L + pw, B = T + ph;
  s.dl->AddRectFilled(ImVec2(L, T), ImVec2(Rt, B), to_imu32(kBlack));
  s.dl->AddRect(ImVec2(L, T), ImVec2(Rt, B), to_imu32(pal.accent), 0.0f, 0, 1.0f);
  s.dl->AddLine(ImVec2(L, T + 32), ImVec2(Rt, T + 32), to_imu32(pal.dim), 1.0f);
  s.text(ImVec2(L + 14, T + 16), TextAnchor::LeftCentre, "VIEWPORT // CHARACTER SELECT", 11.0f, pal.accent);
  s.text(ImVec2(Rt - 14, T + 16), TextAnchor::RightCentre,
         fmt::format("ACCOUNT: {} · {}/{} SLOTS", strip_at(in.account_label), st.slots.size(), 3), 9.5f, pal.mid);
  s.dl->AddLine(ImVec2(L + 248, T + 32), ImVec2(L + 248, B), to_imu32(pal.dim), 1.0f);

  // [SECTION] Slot cards
  bool open_create = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const ImVec2 cmin(L + 14, T + 46 + 82.0f * static_cast<f32>(i));
    const ImVec2 cmax(L + 234, cmin.y + 72);
    ImGui::SetCursorScreenPos(cmin);
    IdGuard salt(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("quorvalen_char_slot_card", ImVec2(220, 72));
    const bool hovered = ImGui::IsItemHovered();
    const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    probe_last_item(fmt::format("quorvalen_char_slot_card_{}", i));
    const bool filled = i < st.slots.size();
    const bool selected = filled && i == st.selected && !st.create_open;
    s.dl->AddRectFilled(cmin, cmax,
                        to_imu32(selected || hovered ? premultiplied_to_straight(palette_hover_fill(in.palette)) : kBlack));
    s.dl->AddRect(cmin, cmax, to_imu32(selected ? pal.accent : filled ? pal.ok : pal.dim), 0.0f, 0, 1.0f);
    if (!filled) {
      s.text(ImVec2((cmin.x + cmax.x) * 0.5f, (cmin.y + cmax.y) * 0.5f), TextAnchor::Centre,
             fmt::format("SLOT 0{} // EMPTY", i + 1), 9.2f, hovered ? pal.accent : pal.mid);
      if (clicked && !busy) open_create = true;
      continue;
    }
    const CharacterSlotSummary& slot = st.slots[i];
    s.text(ImVec2(cmin.x + 10, cmin.y + 9), TextAnchor::LeftTop, fmt::format("SLOT 0{} // {}", i + 1, strip_at(slot.alias)),
           10.5f, selected ? pal.accent : pal.text);
    s.text(ImVec2(cmin.x + 10, cmin.y + 28), TextAnchor::LeftTop, slot_card_class_line(slot), 9.2f, pal.ok);
    s.text(ImVec2(cmin.x + 10, cmin.y + 47), TextAnchor::LeftTop, slot.zone_label, 8.6f, pal.mid);
    if (clicked) {
      st.selected = i;
      st.create_open = false;
      st.confirm_open = false;
      st.error_text.reset();
    }
    if (double_clicked && !busy) request = EnterWorldRequest{slot.char_id, slot.alias, slot.class_id, slot.level};
  }

  if (st.slots.size() < 3) {
    const bool pressed = palette_button(fonts, ImVec2(L + 14, B - 48), ImVec2(L + 234, B - 16),
                                        "quorvalen_char_open_create_btn", "+ CREATE OPERATOR", st.create_open, !busy,
                                        in.palette);
    if (pressed || open_create) {
      st.create_open = true;
      st.confirm_open = false;
      st.error_text.reset();
    }
  }

  // Preview box.
  const f32 P = L + 264, Pb = T + 260;
  {
    DrawListPainter painter(s.dl, fonts);
    draw_operator_preview(painter, PaintPoint{P, T + 46}, PaintPoint{L + 436, Pb}, st.preview_angle,
                          resolve_preview_gear(st), in.palette);
  }

  const f32 x0 = L + 450, y0 = T + 46, w = std::max(160.0f, Rt - 16 - x0);

  // [SECTION] Create form
  if (st.create_open) {
    s.text(ImVec2(x0, y0), TextAnchor::LeftTop, "NEW OPERATOR // OASIS OF ALOS", 10.5f, pal.accent);
    s.text(ImVec2(x0, y0 + 20), TextAnchor::LeftTop, "ALIAS (3-20 ASCII, GLOBAL UNIQUE):", 8.6f, pal.mid);
    framed_field(s, ImVec2(x0, y0 + 34), ImVec2(x0 + w, y0 + 62), ImVec2(6, 4), kAliasFieldId, st.alias_input, 10.5f,
                 pal.text, pal.accent, w - 14);
    std::erase(st.alias_input, '@');
    const f32 half = (w - 8) * 0.5f;
    if (palette_button(fonts, ImVec2(x0, y0 + 72), ImVec2(x0 + half, y0 + 100), "quorvalen_create_cls_guardian",
                       "GUARDIAN", st.create_class == 0, !busy, in.palette))
      st.create_class = 0;
    if (palette_button(fonts, ImVec2(x0 + half + 8, y0 + 72), ImVec2(x0 + w, y0 + 100), "quorvalen_create_cls_conduit",
                       "CONDUIT", st.create_class == 1, !busy, in.palette))
      st.create_class = 1;
    const u8 cls = st.create_class > 1 ? 0 : st.create_class;
    paint_stat_row(s, ImVec2(x0, y0 + 108), ImVec2(x0 + w, y0 + 184), class_base_stats(cls));
    s.text(ImVec2(P, Pb + 10), TextAnchor::LeftTop, kClassBlurbs[cls], 9.0f, pal.text);
    if (palette_button(fonts, ImVec2(P, B - 48), ImVec2(P + 196, B - 14), "quorvalen_char_submit_create",
                       "CREATE OPERATOR", true, !busy, in.palette)) {
      Result<std::string> alias = validate_alias(st.alias_input);
      if (!alias) {
        st.error_text = alias.error().to_string();
      } else if (st.slots.size() >= 3) {
        st.error_text = "Maximum of 3 operators per ZVID reached.";
      } else if (!in.session_token.empty() && in.runtime != nullptr) {
        spawn_character_create_task(st, *in.runtime, in.repaint, in.relay_base, in.session_token, std::move(*alias),
                                    std::string(kClassWords[cls]));
      }
    }
    if (!st.slots.empty() && palette_button(fonts, ImVec2(P + 206, B - 48), ImVec2(P + 318, B - 14),
                                            "quorvalen_char_cancel_create", "CANCEL", false, !busy, in.palette)) {
      st.create_open = false;
      st.error_text.reset();
    }
  } else if (st.selected < st.slots.size()) {
    // [SECTION] Detail view and delete confirmation
    const CharacterSlotSummary slot = st.slots[st.selected];
    const u8 cls = screen_class(slot.class_id);
    s.text(ImVec2(x0, y0), TextAnchor::LeftTop, strip_at(slot.alias), 14.0f, pal.accent);
    s.text(ImVec2(x0, y0 + 22), TextAnchor::LeftTop, fmt::format("LEVEL {:02} {}", std::max(slot.level, 1), kClassNames[cls]),
           10.0f, pal.ok);
    s.text(ImVec2(x0, y0 + 40), TextAnchor::LeftTop, fmt::format("ZONE: {}", slot.zone_label), 9.0f, pal.mid);
    paint_stat_row(s, ImVec2(x0, y0 + 62), ImVec2(x0 + w, y0 + 138), slot_stats(slot));
    if (st.confirm_open) {
      s.text(ImVec2(P, Pb + 8), TextAnchor::LeftTop, fmt::format("TYPE {} TO PERMANENTLY DELETE:", strip_at(slot.alias)),
             8.8f, kErrorRed);
      framed_field(s, ImVec2(P, Pb + 23), ImVec2(P + 190, Pb + 49), ImVec2(6, 3), kConfirmFieldId, st.confirm_input, 9.8f,
                   kErrorRed, kErrorRed, 176);
      if (palette_button(fonts, ImVec2(P, B - 48), ImVec2(P + 168, B - 14), "quorvalen_char_confirm_del_btn",
                         "CONFIRM DELETE", true, !busy, in.palette)) {
        const std::string typed(trim_white_space(st.confirm_input));
        if (!ascii_ieq(typed, slot.alias)) {
          st.error_text = fmt::format("Type {} to confirm deletion.", slot.alias);
        } else if (!in.session_token.empty() && in.runtime != nullptr) {
          spawn_character_delete_task(st, *in.runtime, in.repaint, in.relay_base, in.session_token, typed, slot.char_id);
        }
      }
      if (palette_button(fonts, ImVec2(P + 178, B - 48), ImVec2(P + 286, B - 14), "quorvalen_char_cancel_del_btn",
                         "CANCEL", false, !busy, in.palette)) {
        st.confirm_open = false;
        st.confirm_input.clear();
        st.error_text.reset();
      }
    } else {
      if (palette_button(fonts, ImVec2(P, B - 48), ImVec2(P + 96, B - 14), "quorvalen_char_open_del_btn", "DELETE",
                         false, !busy, in.palette)) {
        st.confirm_open = true;
        st.confirm_input.clear();
        st.error_text.reset();
      }
      const bool enter = palette_button(fonts, ImVec2(Rt - 236, B - 48), ImVec2(Rt - 16, B - 14),
                                        "quorvalen_char_enter_oasis_btn", "ENTER OASIS", true, !busy, in.palette);
      if (!busy && (enter || (!text_entry_focused() && enter_pressed())))
        request = EnterWorldRequest{slot.char_id, slot.alias, slot.class_id, slot.level};
    }
  }

  // Message line.
  if (st.error_text) {
    s.text(ImVec2(P, B - 66), TextAnchor::LeftTop, *st.error_text, 8.8f, kErrorRed);
  } else if (st.status_text) {
    s.text(ImVec2(P, B - 66), TextAnchor::LeftTop, *st.status_text, 8.8f, pal.ok);
  }
  return request;
}

}  // namespace talvo
