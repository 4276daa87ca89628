#include "ui/chat/chat_input_line.hpp"

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "base/unicode.hpp"
#include "ui/chat/deck_palette.hpp"
#include "ui/shell/widgets.hpp"
#include "wire/ids.hpp"

namespace talvo {

namespace {

// A cursor request waits in the field's own storage until the field holds
// the keyboard: focus requests land a frame or two after they are made.
constexpr int kNoCursor = 0;
constexpr int kCursorKeep = 1;  // Enter: text and cursor stay, nothing selected

struct FieldData {
  std::string* text = nullptr;
  int cursor = kNoCursor;
  bool applied = false;
};

int byte_offset(std::string_view s, u64 chars) {
  std::size_t i = 0;
  for (u64 n = 0; n < chars && i < s.size(); ++n) {
    ++i;
    while (i < s.size() && (static_cast<u8>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return static_cast<int>(i);
}

int field_callback(ImGuiInputTextCallbackData* data) {
  auto* fd = static_cast<FieldData*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    fd->text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = fd->text->data();
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && fd->cursor != kNoCursor) {
    if (fd->cursor != kCursorKeep)
      data->CursorPos = byte_offset(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)),
                                    static_cast<u64>(fd->cursor - 2));
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
    fd->applied = true;
  }
  return 0;
}

std::string field_label(WidgetId id) { return fmt::format("##chat_field_{:08x}", id); }

int encoded(const CursorPlacement& c) {
  return std::holds_alternative<CursorAtIndex>(c) ? static_cast<int>(std::get<CursorAtIndex>(c).index) + 2
                                                  : kCursorKeep;
}

}  // namespace

void stash_chat_cursor(const char* window_name, WidgetId id, const CursorPlacement& placement) {
  ImGuiWindow* w = ImGui::FindWindowByName(window_name);
  if (w == nullptr) return;
  // The field's id as the window's own id stack makes it (no push around it).
  const ImGuiID field = ImHashStr(field_label(id).c_str(), 0, w->ID);
  w->StateStorage.SetInt(field + 1, encoded(placement));
}

ChatInputResult chat_input_row(const UiFonts& fonts, ImGuiFocus& focus, InputFrame& frame, const ChatInputLine& line) {
  ChatInputResult out;
  const DeckColours& d = deck_colours(line.palette);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const f32 w = std::max(line.width, 1.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, ImVec2(min.x + w, min.y + kChatInputRowHeight),
                    to_imu32(premultiplied_to_straight(kDeckInputFill)));
  // Prompt: ">" centred in the 20-high row inside the 3-point margins.
  const f32 row_top = min.y + 3.0f, row_mid = row_top + 10.0f;
  draw_text_at(dl, fonts, ImVec2(min.x + 6.0f, row_mid), TextAnchor::LeftCentre, ">", 11.5f, d.bright,
               FontFamily::Monospace);
  const f32 prompt_w =
      pick_font(fonts, 11.5f, FontFamily::Monospace).font != nullptr
          ? pick_font(fonts, 11.5f, FontFamily::Monospace).font->CalcTextSizeA(11.5f, FLT_MAX, 0.0f, ">").x
          : 7.0f;

  // 6.-8. Enter and composition are read from the frame; focus before the field.
  const bool had_focus = focus.has_focus(line.id);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const std::string label = field_label(line.id);
  const ImGuiID field_id = ImGui::GetID(label.c_str());
  const ImGuiID cursor_key = field_id + 1;
  if (line.cursor_request) storage->SetInt(cursor_key, encoded(*line.cursor_request));
  const f32 field_x = min.x + 6.0f + prompt_w + 4.0f;
  const f32 field_w = std::max(min.x + w - 6.0f - field_x, 8.0f);
  {
    FontScope font(fonts, 11.0f, FontFamily::Monospace);
    StyleColorGuard colours;
    colours.push(ImGuiCol_Text, d.bright).push(ImGuiCol_TextDisabled, d.shade);
    StyleVarGuard vars;
    vars.push(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
    const f32 field_h = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(field_x, row_mid - field_h * 0.5f));
    focus_widget_before(focus, line.id);
    if (line.focus_request) {
      // A line opened anew starts with no undo steps: the toolkit keeps
      // those of the field's last edit and would undo them on the new text.
      ImGuiContext& g = *ImGui::GetCurrentContext();
      if (g.InputTextState.ID == field_id && g.ActiveId != field_id) g.InputTextState.ID = 0;
      focus.focus_here(line.id);
    }
    ImGui::SetNextItemWidth(field_w);
    FieldData fd{line.text, storage->GetInt(cursor_key, kNoCursor), false};
    const std::string hint(line.hint);
    ImGui::InputTextWithHint(label.c_str(), hint.c_str(), line.text->data(),
                             line.text->capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways, field_callback,
                             &fd);
    focus_widget_after(focus, line.id);
    if (fd.applied) storage->SetInt(cursor_key, kNoCursor);
    out.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool lost = ImGui::IsItemDeactivated();
    // 11. The submit rule.
    if (chat_enter_submits(frame, line.focus_request, had_focus, lost)) {
      const std::string_view t = trim_white_space(*line.text);
      if (!t.empty()) out.submitted = std::string(t);
      line.text->clear();
      if (ImGui::IsItemActive()) ImGui::ClearActiveID();
      out.focused = false;
    } else {
      out.focused = ImGui::IsItemActive() || focus.has_focus(line.id);
    }
  }
  // 4. The focus line along the top edge.
  dl->AddLine(ImVec2(min.x, min.y + 0.5f), ImVec2(min.x + w, min.y + 0.5f), to_imu32(out.focused ? d.bright : d.dim),
              1.0f);
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(w, kChatInputRowHeight));
  return out;
}

}  // namespace talvo
