#include "ui/input/gui_focus.hpp"

#include <utility>

#include <imgui_internal.h>

namespace talvo {

namespace {

// The active item when it is a text field being edited, else 0.
ImGuiID active_text_field() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || g->ActiveId == 0 || g->ActiveId != g->InputTextState.ID) return 0;
  return g->ActiveId;
}

}  // namespace

void ImGuiFocus::begin_frame() {
  if (active_text_field() != 0) parked_.reset();
  if (parked_ && !std::exchange(parked_fresh_, false)) parked_.reset();
  if (requested_ && !std::exchange(requested_fresh_, false)) requested_.reset();
}

bool ImGuiFocus::take_relayout() {
  const bool r = relayout_;
  relayout_ = false;
  return r;
}

bool ImGuiFocus::wants_keyboard() const { return active_text_field() != 0; }

bool ImGuiFocus::has_focus(WidgetId id) const {
  if (parked_ == id || requested_ == id) return true;
  const ImGuiID active = active_text_field();
  if (active == 0) return false;
  const auto it = items_.find(id);
  return it != items_.end() && it->second == active;
}

bool ImGuiFocus::any_focus() const { return parked_.has_value() || requested_.has_value() || active_text_field() != 0; }

void ImGuiFocus::request_focus(WidgetId id) {
  if (active_text_field() != 0) ImGui::ClearActiveID();
  if (id == kWorldTabSink || id == kModalPaneTabSink) {
    // Never drawn: the sink holds the focus itself.
    parked_ = id;
    parked_fresh_ = true;
    requested_.reset();
  } else {
    requested_ = id;
    requested_fresh_ = true;
    parked_.reset();
  }
}

void ImGuiFocus::drop_focus(WidgetId id) {
  if (parked_ == id) parked_.reset();
  if (requested_ == id) requested_.reset();
  const ImGuiID active = active_text_field();
  const auto it = items_.find(id);
  if (active != 0 && it != items_.end() && it->second == active) ImGui::ClearActiveID();
}

void ImGuiFocus::surrender_focus() {
  parked_.reset();
  requested_.reset();
  if (active_text_field() != 0) ImGui::ClearActiveID();
}

void ImGuiFocus::request_relayout(std::string_view) { relayout_ = true; }

bool ImGuiFocus::take_request(WidgetId id) {
  if (requested_ != id) return false;
  requested_.reset();
  return true;
}

void focus_widget_before(ImGuiFocus& focus, WidgetId id) {
  if (focus.take_request(id)) ImGui::SetKeyboardFocusHere();
}

void focus_widget_after(ImGuiFocus& focus, WidgetId id) { focus.record_item(id, ImGui::GetItemID()); }

}  // namespace talvo
