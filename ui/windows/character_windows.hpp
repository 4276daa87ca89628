#pragma once
// The operator's own windows and the inspect window: the inventory and
// equipment tab, the skills tab, the BIO tab, the character window around
// them, the inspect window, the item menus and the drop confirmation, with
// the in-world screen's host steps for them. The sheet's rules are the
// headless client's (client/sheet, client/inventory); these bodies draw the
// sheet and turn clicks into calls of those rules.
//
// The keys are routed before the toolkit's frame (route_frame_input);
// the in-world screen then draws the character window in its step for it
// (run_character_window), the inspect window and, last, the drop
// confirmation in front of every other window.
//
// [SECTION] Window bodies
// [SECTION] Hosts
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "base/screen_point.hpp"
#include "client/sheet/inspect_view.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/cursor_drop.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/style.hpp"
#include "ui/windows/item_painters.hpp"

namespace talvo {

struct ClientApp;
class ImGuiFocus;

inline const ImVec2 kCharacterWindowSize{436.0f, 408.0f};
inline const ImVec2 kInspectWindowSize{436.0f, 352.0f};
inline const ImVec2 kCharacterContentSize{436.0f, 360.0f};
// The inventory's status line, from the content's origin: two lines of 8
// points below the worn slots (their last row ends at 284), above the key
// hint at 311.
inline const ImVec2 kInventoryStatusMin{10.0f, 286.0f};
inline const ImVec2 kInventoryStatusMax{232.0f, 306.0f};

// [SECTION] Window bodies

// The INVENTORY tab's content at `origin` (436 by 360): draws the sheet and
// carries out at most one click of each slot group through the sheet rules.
void render_inventory_window(const UiFonts& fonts, OperatorSheet& sheet, ImVec2 origin, u8 palette, bool japanese);

// The SKILLS tab's content at `origin`; writes only the two ability requests.
void render_skills_tab(const UiFonts& fonts, OperatorSheet& sheet, ImVec2 origin, u8 palette);

// What a movable window's title bar hands back.
struct WindowMoveReport {
  bool close = false;
  std::optional<ScreenPoint> drag;
  std::optional<ScreenPoint> snapped;
};
// Where the window was placed and what it may snap to.
struct WindowPlaceInputs {
  WindowPlacement placement;  // a copy
  ScreenPoint default_pos;
  std::span<const SnapRect> others;
  SnapRect screen;
};

// The character window's body in the current window: title bar, tabs, the
// selected tab (the BIO tab cuts the bio to 280 characters and marks it
// dirty when it changed). The BIO editor takes focus requests through
// `focus` when one is given.
WindowMoveReport render_character_window(const UiFonts& fonts, OperatorSheet& sheet, u8 palette, bool japanese,
                                         const WindowPlaceInputs& place, ImGuiFocus* focus = nullptr);

// The inspect window's body in the current window.
WindowMoveReport draw_inspect_window(const UiFonts& fonts, const InspectView& view, u8 palette, bool japanese,
                                     const WindowPlaceInputs& place);

// The drop confirmation's content, `width` wide, for the item line of
// drop_item_line.
DropReply draw_drop_confirmation(const UiFonts& fonts, std::string_view item_line, u8 palette, f32 width);

// [SECTION] Hosts

// The Field Book or the pals drawer keeps the inventory keys from the
// character, corpse loot and merchant windows.
bool exchange_keys_withheld(const ClientApp& app);

// The in-world screen's steps for these windows over the area they use.
// The skills tab's two requests are left in the sheet for the screen.
// The inspect window's placement is the screen's; `occupied` are the
// rectangles each window snaps to.
void run_character_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                          std::span<const SnapRect> occupied = {});
// Shows the relay's answer, else a sandbox operator's built-in profile;
// with neither the window closes without drawing.
void run_inspect_window(ClientApp& app, WindowPlacement& placement, ImVec2 area_min, ImVec2 area_max,
                        std::span<const SnapRect> occupied = {});
void run_drop_confirmation(ClientApp& app, ImVec2 area_min, ImVec2 area_max);
inline constexpr const char* kDropConfirmWindow = "##quorvalen_drop_confirm";

// The cursor item's 32 x 32 icon: 12 right of and below the pointer, or near
// the screen's top-right corner when the pointer is not over the window.
PaintRect cursor_icon_rect(std::optional<ImVec2> pointer, ImVec2 screen_min, ImVec2 screen_max);
// The icon, above every window, while the cursor holds an item.
void draw_cursor_item(ClientApp& app);

// The inspect window shows (open, something to show, the area large enough).
bool inspect_shown(const ClientApp& app, ImVec2 area_min, ImVec2 area_max);

// Where the character and inspect windows open first.
ScreenPoint character_window_default(ImVec2 area_min, ImVec2 area_max);
ScreenPoint inspect_window_default(ImVec2 area_min, ImVec2 area_max);

}  // namespace talvo
