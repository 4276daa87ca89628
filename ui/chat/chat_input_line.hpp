#pragma once
// The input line at the foot of every chat window: a framed row with a ">"
// prompt and a single-line field. Enter hands the trimmed text over and
// clears the field, never while an input method composes and never in the
// frame whose focus request opened it.
#include <optional>
#include <string>
#include <string_view>

#include "client/input/chat_focus.hpp"
#include "client/input/input_frame.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/style.hpp"

namespace talvo {

inline constexpr f32 kChatInputRowHeight = 26.0f;

struct ChatInputLine {
  WidgetId id = 0;
  f32 width = 0.0f;
  std::string* text = nullptr;
  bool focus_request = false;
  // Where the cursor goes once the field takes the keyboard.
  std::optional<CursorPlacement> cursor_request;
  std::string_view hint;
  u8 palette = 0;
};

struct ChatInputResult {
  bool focused = false;  // the field holds the keyboard after this frame
  bool clicked = false;  // the operator clicked into the field
  std::optional<std::string> submitted;
};

// A cursor placement for the field `id` of the window `window_name`, kept
// until the field next takes the keyboard (for requests made after the
// field was drawn this frame).
void stash_chat_cursor(const char* window_name, WidgetId id, const CursorPlacement& placement);

// Reserves a row `width` wide and 26 high at the cursor and draws the line.
ChatInputResult chat_input_row(const UiFonts& fonts, ImGuiFocus& focus, InputFrame& frame, const ChatInputLine& line);

}  // namespace talvo
