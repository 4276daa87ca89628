#pragma once
// The chat deck on screen: the Base Terminal with its six tabs, the
// break-out windows and the LED tray. The windows only draw and record
// requests; render_chat_deck carries them out on the client after all of
// them are drawn (typed lines through the slash commands, actions, minimise,
// close, tray moves).
//
// [SECTION] Dragging
// [SECTION] LED tray
// [SECTION] The deck
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/chat/chat_windows.hpp"
#include "client/input/chat_focus.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/imgui_layout.hpp"

namespace talvo {

struct ClientApp;
class ChatViewCache;

// [SECTION] Dragging

struct DragOutcome {
  std::optional<ChatPos> dragged;  // unsnapped left-top reached this frame
  std::optional<ChatPos> snapped;  // where the window shows
  bool interacted = false;         // clicked, or a drag started
};

// A deck window following its title bar: while the bar is dragged the
// window moves from the first set candidate (else the fallback) by this
// frame's pointer movement and snaps to the screen and the other windows.
// A click asks for the keyboard on `input_id` (a drag gets it when the
// button comes up over the bar).
DragOutcome drag_chat_window(ImGuiFocus& focus, WidgetId input_id, const ClickResponse& bar, ChatPos size,
                             const std::array<std::optional<ChatPos>, 3>& candidates, ChatPos fallback,
                             std::span<const ChatRect> others, const ChatRect& screen);

// [SECTION] LED tray

struct TraySlots {
  std::optional<ChatWindowFilter> restore, move_left, move_right, close;
};

// The tray's content anchored at the bottom-right of `viewport`: the idle
// label, or one pill per minimised window in list order from left to right.
void draw_led_tray(const UiFonts& fonts, const ChatRect& viewport, const std::vector<TrayPill>& pills, u8 palette,
                   f64 time, TraySlots& slots);

// [SECTION] The deck

struct ChatDeckResult {
  std::vector<ChatRect> rects;  // the Base Terminal, then each break-out window drawn
  ChatFocusReport focus;        // for end_chat_frame
};

// Once per frame in the world view, after the world. Nothing is drawn in a
// viewport below 200 x 160.
// `lines` keeps the windows' laid-out lines between frames.
ChatDeckResult render_chat_deck(ClientApp& app, ChatViewCache& lines, const ChatRect& viewport,
                                std::span<const ChatRect> avoid);

}  // namespace talvo
