#pragma once
// The routing's view of Dear ImGui's keyboard focus. Routing runs before
// NewFrame, so it reads the focus the last frame left. A focused text field
// is ImGui's active item; the focus sinks are never drawn, so asking for
// one drops ImGui's active item and parks the focus on the sink until a
// widget takes it. A drawn widget takes a focus request when it is drawn,
// and ImGui makes it active in the next frame: until then the request is
// on its way, and dropping the focus (or asking for another widget's)
// calls it back, so a line closed meanwhile does not open again.
//
//   focus_widget_before(app.gui_focus, kChatInputId);   // applies a request
//   ImGui::InputText("##chat", ...);
//   focus_widget_after(app.gui_focus, kChatInputId);    // which item it is
#include <optional>
#include <string>
#include <unordered_map>

#include <imgui.h>

#include "client/input/focus_port.hpp"

namespace talvo {

class ImGuiFocus final : public FocusPort {
 public:
  // Before routing. A widget that became active ends a parked focus; a
  // parked focus or a request nobody took lasts one more frame, then goes
  // (as a focused widget that is no longer drawn loses the focus).
  void begin_frame();
  // Whether some step asked to lay the frame out again (taken once).
  bool take_relayout();

  bool wants_keyboard() const override;
  bool has_focus(WidgetId id) const override;
  bool any_focus() const override;
  void request_focus(WidgetId id) override;
  void drop_focus(WidgetId id) override;
  void surrender_focus() override;
  void request_relayout(std::string_view reason) override;

  // For the widget helpers below.
  bool take_request(WidgetId id);
  void record_item(WidgetId id, ImGuiID item) { items_[id] = item; }
  // Asks ImGui to give the next item (the widget `id`) the keyboard, unless
  // it holds it or a request for it is on its way.
  void focus_here(WidgetId id);

 private:
  bool holds(WidgetId id) const;
  void call_back_request();

  std::unordered_map<WidgetId, ImGuiID> items_;
  std::optional<WidgetId> asked_in_frame_;  // ImGui asked during the frame being drawn
  std::optional<WidgetId> on_its_way_;      // asked in the last frame: active in this one
  std::optional<WidgetId> parked_;
  std::optional<WidgetId> requested_;
  bool parked_fresh_ = false;
  bool requested_fresh_ = false;
  bool relayout_ = false;
};

void focus_widget_before(ImGuiFocus& focus, WidgetId id);
void focus_widget_after(ImGuiFocus& focus, WidgetId id);

}  // namespace talvo
