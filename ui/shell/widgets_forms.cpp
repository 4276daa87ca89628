// The account forms' widgets and the palette-coloured hand-drawn button.
#include "ui/shell/widgets.hpp"

#include <imgui_stdlib.h>

namespace talvo {

namespace {

// One row per palette; the colour channels are already multiplied by the alpha of 225.
constexpr Rgba kPaletteHoverFill[kPaletteCount] = {
    {32, 4, 5, 225}, {32, 4, 5, 225}, {36, 6, 19, 225}, {29, 23, 9, 225}};

// Falls back to ImGui's current font when `pick_font` yields none, so callers can use the result
// without a null check.
ImFont* font_for(const UiFonts& fonts, f32 points, FontFamily family) {
  ImFont* font = pick_font(fonts, points, family).font;
  return font != nullptr ? font : ImGui::GetFont();
}

}  // namespace

bool auth_button(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline) {
  FontScope font(fonts, 10.2f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, text).push(ImGuiCol_Border, outline).push(ImGuiCol_Button, kBlack);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FrameBorderSize, 1.0f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  const std::string id(label_text);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(0.0f, 24.0f));
  // Both this and the probe have to follow the button directly, since the probe reads the last
  // item's rectangle.
  paint_state_outline();
  probe_last_item(label_text);
  return clicked;
}

bool auth_submit_button(const UiFonts& fonts, std::string_view label_text, bool enabled, Rgba enabled_colour,
                        Rgba disabled_colour, f32 width) {
  const Rgba colour = enabled ? enabled_colour : disabled_colour;
  FontScope font(fonts, 11.8f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, colour).push(ImGuiCol_TextDisabled, colour).push(ImGuiCol_Border, colour);
  c.push(ImGuiCol_Button, kBlack);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FrameBorderSize, 1.2f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  v.push(ImGuiStyleVar_DisabledAlpha, 1.0f);  // the disabled colour is given
  // The label changes with the busy state; the id stays the submit button's.
  const std::string id = std::string(label_text) + "###quorvalen_auth_submit";
  // Unlike `panel_button_ex`, this uses ImGui's own disabled state, which also blocks hover and
  // keyboard activation. The begin and end calls have to pair up in both cases.
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(width, 32.0f));
  ImGui::EndDisabled();
  probe_last_item("quorvalen_auth_submit");
  return enabled && clicked;
}

void auth_form_field(const UiFonts& fonts, const char* id, std::string_view label_text, const char* hint,
                     std::string& buffer, bool password, Rgba text, Rgba label_colour, Rgba border, f32 width) {
  label(fonts, label_text, 10.0f, label_colour);
  // Declared before the font and style guards, so it is destroyed after them and paints its frame
  // once they are undone.
  FramedBox box(ImVec2(8, 8), ImVec2(5, 5), kSunken, border, width);
  FontScope font(fonts, 11.5f);
  StyleColorGuard c;
  // ImGui draws the hint in the disabled text colour. The clear field background lets the box's
  // fill show through.
  c.push(ImGuiCol_Text, text).push(ImGuiCol_TextDisabled, label_colour).push(ImGuiCol_FrameBg, Rgba{0, 0, 0, 0});
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FramePadding, ImVec2(0, 0)).push(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // A `width` of 300 leaves 284 after the two 8-point margins.
  ImGui::SetNextItemWidth(box.inner_width());
  ImGui::InputTextWithHint(id, hint, &buffer, password ? ImGuiInputTextFlags_Password : 0);
  // Records the input field; once the box closes, the last item is the whole box.
  probe_last_item(id);
}

// The modulo wraps an out-of-range palette back into the table.
Rgba palette_hover_fill(u8 palette) { return kPaletteHoverFill[palette % kPaletteCount]; }

bool palette_button(const UiFonts& fonts, ImVec2 min, ImVec2 max, const char* id, std::string_view label_text,
                    bool selected, bool enabled, u8 palette) {
  const ChromePalette& pal = chrome_palette(palette);
  ImGui::SetCursorScreenPos(min);
  // ImGui asserts on a zero-sized invisible button, so an empty or inverted rectangle becomes at
  // least 1 by 1.
  const ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
  const bool pressed = ImGui::InvisibleButton(id, size);
  probe_last_item(id);
  const bool hovered = enabled && ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The hover colour is stored premultiplied, while ImGui blends straight alpha, hence the
  // conversion.
  dl->AddRectFilled(min, max, to_imu32(hovered ? premultiplied_to_straight(palette_hover_fill(palette)) : kBlack));
  // Disabled outranks hovered, and hovered outranks selected; the text colour below follows the
  // same order.
  const Rgba outline = !enabled ? pal.dim : hovered ? pal.ok : selected ? pal.accent : pal.dim;
  dl->AddRect(min, max, to_imu32(outline), 0.0f, 0, 1.0f);
  const Rgba text = !enabled ? pal.mid : hovered ? pal.ok : selected ? pal.accent : pal.text;
  draw_text_at(dl, fonts, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), TextAnchor::Centre, label_text, 9.8f,
               text, FontFamily::Monospace);
  return enabled && pressed;
}

void draw_text_at(ImDrawList* list, const UiFonts& fonts, ImVec2 at, TextAnchor anchor, std::string_view text,
                  f32 points, Rgba colour, FontFamily family) {
  ImFont* font = font_for(fonts, points, family);
  const char* b = text.data();
  const char* e = text.data() + text.size();
  // Measured without wrapping, at the size it is drawn with. A 40 by 10 text centred on (100, 50)
  // therefore starts at (80, 45).
  const ImVec2 size = font->CalcTextSizeA(points, FLT_MAX, 0.0f, b, e);
  ImVec2 p = at;
  switch (anchor) {
    case TextAnchor::LeftTop: break;
    case TextAnchor::LeftCentre: p.y -= size.y * 0.5f; break;
    case TextAnchor::RightCentre: p.x -= size.x; p.y -= size.y * 0.5f; break;
    case TextAnchor::Centre: p.x -= size.x * 0.5f; p.y -= size.y * 0.5f; break;
  }
  // Goes straight to the draw list, so it takes no layout space and leaves the last item
  // unchanged.
  list->AddText(font, points, p, to_imu32(colour), b, e);
}

bool enter_pressed() {
  for (ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = ImGui::GetKeyIndex(k);
    // Key repeat is off, so holding Enter counts as one press.
    if (index >= 0 && ImGui::IsKeyPressed(index, false)) return true;
  }
  return false;
}

}  // namespace talvo
