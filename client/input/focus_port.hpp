#pragma once
// What the routing asks of the GUI toolkit's keyboard focus. Widgets are
// named by ids made from fixed texts; the frontend maps them to its own.
// `SimpleFocus` is the headless form: one focused id, the relayout reasons.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace talvo {

using WidgetId = u32;

// FNV-1a of the text: stable and never 0 for the ids used here.
constexpr WidgetId widget_id(std::string_view text) {
  u32 h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<u8>(c);
    h *= 16777619u;
  }
  return h;
}

// Focus sinks: never drawn; they hold the focus when Tab is used for the
// game so the toolkit's own Tab navigation cannot move it into a field.
inline constexpr WidgetId kWorldTabSink = widget_id("quorvalen_world_tab_sink");
inline constexpr WidgetId kModalPaneTabSink = widget_id("quorvalen_modal_pane_tab_sink");
// Drawn widgets the routing tests or focuses.
inline constexpr WidgetId kChatInputId = widget_id("quorvalen_chat_input");
inline constexpr WidgetId kHotbarFocusId = widget_id("quorvalen_hotbar_focus");
inline constexpr WidgetId kBioTextFieldId = widget_id("quorvalen_bio_text_field");
// A break-out window's prompt, from its chat_window_id.
WidgetId breakout_prompt_id(std::string_view chat_window_id);

// Relayout reasons (the toolkit has one pass per frame: each asks for an
// immediate repaint).
inline constexpr std::string_view kEnterFocusReason = "quorvalen_enter_focus";
inline constexpr std::string_view kSlashFocusReason = "quorvalen_slash_focus";
inline constexpr std::string_view kReplyFocusReason = "quorvalen_r_reply_focus";

class FocusPort {
 public:
  virtual ~FocusPort() = default;
  // Some widget wants keyboard input (a text field is being edited).
  virtual bool wants_keyboard() const = 0;
  virtual bool has_focus(WidgetId id) const = 0;
  virtual bool any_focus() const = 0;
  virtual void request_focus(WidgetId id) = 0;
  // Drops the focus when `id` holds it.
  virtual void drop_focus(WidgetId id) = 0;
  // Drops the focus wherever it is.
  virtual void surrender_focus() = 0;
  // Asks to lay the frame out again at once.
  virtual void request_relayout(std::string_view reason) = 0;
  // Whether another layout pass of this frame will run.
  virtual bool further_pass() const { return false; }
};

// A widget other than the world's sinks holds the focus: the sinks only
// keep the toolkit's own Tab navigation out of the fields.
inline bool field_focus(const FocusPort& gui) {
  return gui.any_focus() && !gui.has_focus(kWorldTabSink) && !gui.has_focus(kModalPaneTabSink);
}

class SimpleFocus final : public FocusPort {
 public:
  std::optional<WidgetId> focused;
  bool text_editing = false;  // wants_keyboard while something is focused
  std::vector<std::string> relayouts;

  bool wants_keyboard() const override { return text_editing && focused.has_value(); }
  bool has_focus(WidgetId id) const override { return focused == id; }
  bool any_focus() const override { return focused.has_value(); }
  void request_focus(WidgetId id) override { focused = id; }
  void drop_focus(WidgetId id) override {
    if (focused == id) focused.reset();
  }
  void surrender_focus() override { focused.reset(); }
  void request_relayout(std::string_view reason) override { relayouts.emplace_back(reason); }
};

}  // namespace talvo
