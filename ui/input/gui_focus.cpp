/*
 * Tracks which widget owns the keyboard by joining ImGui's active text item with ids kept here for
 * parked, requested and asked-for focus. begin_frame ages those ids before routing reads them.
 * request_focus only notes a wish; focus_widget_before turns it into an ImGui request while the
 * widget is drawn, and focus_widget_after stores the item id by which the active item is later
 * matched to that widget.
 */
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

bool ImGuiFocus::holds(WidgetId id) const {
  const ImGuiID active = active_text_field();
  const auto it = items_.find(id);
  return active != 0 && it != items_.end() && it->second == active;
}

// Acts only while a request from the last frame is pending, so keyboard navigation that ImGui
// started for other reasons is left alone.
void ImGuiFocus::call_back_request() {
  if (!on_its_way_) return;
  on_its_way_.reset();
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return;
  ImGui::NavMoveRequestCancel();
  g->NavMoveForwardToNextFrame = false;
}

void ImGuiFocus::focus_here(WidgetId id) {
  if (holds(id) || on_its_way_ == id || asked_in_frame_ == id) return;
  ImGui::SetKeyboardFocusHere();
  asked_in_frame_ = id;
}

void ImGuiFocus::begin_frame() {
  // An ask made while drawing frame 1 is on its way in frame 2 and forgotten in frame 3, unless it
  // is made again.
  on_its_way_ = std::exchange(asked_in_frame_, std::nullopt);
  if (active_text_field() != 0) parked_.reset();
  // The fresh flag buys one frame: an id set in frame 1 survives the next begin_frame, which
  // clears the flag, and is dropped by the one after.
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
  // The field that holds the keyboard keeps it as it is: taken again, it
  // would select its whole text.
  if (holds(id)) return;
  if (on_its_way_ != id) call_back_request();
  // A field left active here would make the next begin_frame drop the id that is parked below.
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
  if (on_its_way_ == id) call_back_request();
  const ImGuiID active = active_text_field();
  const auto it = items_.find(id);
  if (active != 0 && it != items_.end() && it->second == active) ImGui::ClearActiveID();
}

void ImGuiFocus::surrender_focus() {
  parked_.reset();
  requested_.reset();
  call_back_request();
  if (active_text_field() != 0) ImGui::ClearActiveID();
}

void ImGuiFocus::request_relayout(std::string_view) { relayout_ = true; }

// Succeeds once per request, so a widget drawn in every frame does not take the keyboard again and
// again.
bool ImGuiFocus::take_request(WidgetId id) {
  if (requested_ != id) return false;
  requested_.reset();
  return true;
}

// Must come directly before the widget, because SetKeyboardFocusHere aims at the next item drawn.
void focus_widget_before(ImGuiFocus& focus, WidgetId id) {
  if (focus.take_request(id)) focus.focus_here(id);
}

void focus_widget_after(ImGuiFocus& focus, WidgetId id) { focus.record_item(id, ImGui::GetItemID()); }

}  // namespace talvo
