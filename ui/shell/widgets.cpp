/*
 * Draws framed boxes, labels and bordered buttons on top of ImGui's layout. A box records its
 * contents first and paints its background when it is destroyed, so its scope decides what it
 * encloses. Buttons set their font and style through guards that undo themselves on return, then
 * report their rectangle to the optional probe.
 */
#include "ui/shell/widgets.hpp"

#include <string>

namespace talvo {

FramedBox::FramedBox(ImVec2 margin_x, ImVec2 margin_y, Rgba fill, Rgba outline, bool full_width)
    : margin_x_(margin_x), margin_y_(margin_y), fill_(fill), outline_(outline) {
  start_ = ImGui::GetCursorScreenPos();
  outer_width_ = full_width ? ImGui::GetContentRegionAvail().x : 0.0f;
  // Contents go to channel 1 so that the fill, whose size is known only at the end, can go to
  // channel 0 and still lie beneath them after the merge.
  splitter_.Split(ImGui::GetWindowDrawList(), 2);
  splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::SetCursorScreenPos(ImVec2(start_.x + margin_x.x, start_.y + margin_y.x));
  ImGui::BeginGroup();
}

FramedBox::FramedBox(ImVec2 margin_x, ImVec2 margin_y, Rgba fill, Rgba outline, f32 outer_width)
    : FramedBox(margin_x, margin_y, fill, outline, false) {
  outer_width_ = outer_width;
}

f32 FramedBox::inner_width() const {
  const f32 w = outer_width_ > 0.0f ? outer_width_ : ImGui::GetContentRegionAvail().x;
  return std::max(1.0f, w - margin_x_.x - margin_x_.y);
}

FramedBox::~FramedBox() {
  ImGui::EndGroup();
  const ImVec2 inner_max = ImGui::GetItemRectMax();
  ImVec2 max(inner_max.x + margin_x_.y, inner_max.y + margin_y_.y);
  // A set width overrides the contents' width: a box starting at x = 100 and 300 wide ends at 400,
  // even if its contents are narrower or wider.
  if (outer_width_ > 0.0f) max.x = start_.x + outer_width_;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start_, max, to_imu32(fill_));
  dl->AddRect(start_, max, to_imu32(outline_), 0.0f, 0, 1.0f);
  splitter_.Merge(dl);
  // Reserve the whole box in the layout.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy(ImVec2(max.x - start_.x, max.y - start_.y));
}

void probe_last_item(std::string_view name) {
  if (g_widget_probe != nullptr)
    g_widget_probe->push_back({std::string(name), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void label(const UiFonts& fonts, std::string_view text, f32 points, Rgba colour) {
  FontScope font(fonts, points);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

f32 panel_button_width(const UiFonts& fonts, std::string_view label_text) {
  // Has to match the font size in `panel_button_ex`, or the measured width will not fit the
  // button.
  FontScope font(fonts, 11.0f);
  return ImGui::CalcTextSize(label_text.data(), label_text.data() + label_text.size()).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

bool panel_button_ex(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline, f32 min_height,
                     bool enabled) {
  FontScope font(fonts, 11.0f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, text).push(ImGuiCol_Border, outline).push(ImGuiCol_Button, kBlack);
  c.push(ImGuiCol_TextDisabled, text);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FrameBorderSize, 1.0f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  if (!enabled) {
    // ImGui still treats the button as active, so its hover and press fills are blacked out here
    // and the click is dropped at the return.
    c.push(ImGuiCol_ButtonHovered, kBlack).push(ImGuiCol_ButtonActive, kBlack);
  }
  // ImGui needs a terminated string, which a view does not guarantee.
  const std::string id(label_text);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(0.0f, min_height));
  if (enabled) paint_state_outline();
  probe_last_item(label_text);
  return enabled && clicked;
}

bool panel_button(const UiFonts& fonts, std::string_view label_text, Rgba text, Rgba outline) {
  return panel_button_ex(fonts, label_text, text, outline, 24.0f, true);
}

}  // namespace talvo
