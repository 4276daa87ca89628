#pragma once
// The pals drawer's rules, without drawing: the requests its list, keys and
// footer raise, the slide that follows the open flag, the drawer's keys, the
// counts and texts of the tab and the rows, and where the tab and the drawer
// sit in the in-world area. The frontend draws from these and hands the
// frame's requests to the client (client/commands/social_commands.hpp).
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/social/pal_roster.hpp"

namespace talvo {

// [SECTION] Requests

namespace pal_drawer_action {
struct OpenTell { std::string alias; friend bool operator==(const OpenTell&, const OpenTell&) = default; };
struct Accept { std::string alias; friend bool operator==(const Accept&, const Accept&) = default; };
struct Decline { std::string alias; friend bool operator==(const Decline&, const Decline&) = default; };
struct Remove { std::string alias; friend bool operator==(const Remove&, const Remove&) = default; };
struct SetLinkPulse { bool on = false; friend bool operator==(const SetLinkPulse&, const SetLinkPulse&) = default; };
}  // namespace pal_drawer_action

// In kind order: the index is the kind number.
using PalDrawerAction = std::variant<pal_drawer_action::OpenTell, pal_drawer_action::Accept, pal_drawer_action::Decline,
                                     pal_drawer_action::Remove, pal_drawer_action::SetLinkPulse>;

// [SECTION] Slide and selection

inline constexpr f32 kPalDrawerWidth = 252.0f;
inline constexpr f32 kPalDrawerHeight = 356.0f;
inline constexpr f32 kPalTabWidth = 22.0f;
inline constexpr f32 kPalTabHeight = 184.0f;
// Below this area neither the tab nor the drawer exists, and no key is read.
inline constexpr f32 kPalAreaMinWidth = 280.0f;
inline constexpr f32 kPalAreaMinHeight = 220.0f;

// Moves `slide` toward the open flag by min(11.5 dt, 1) of the distance, dt
// held to 0.001..0.08 s, or onto it within 0.004. True while it still moves
// (the caller asks for the next frame at once).
bool step_pal_slide(PalRoster& roster, f32 dt);

// `selected` kept on a row: 0 without rows, else at most the last.
void clamp_pal_selection(PalRoster& roster, std::size_t row_count);

// [SECTION] Keys

// The drawer's keys of one frame, each already taken from the input.
struct PalDrawerKeys {
  bool escape = false;
  bool down = false;  // J or the down arrow
  bool up = false;    // K or the up arrow
  bool link_pulse = false;  // U
  bool accept = false;      // A
  bool decline = false;     // D
  bool enter = false;
};

// Applies the keys to the roster and appends their requests. Escape closes
// the drawer and ends the step. A and D answer the selected incoming
// request, else the first incoming one; Enter accepts a selected incoming
// request and opens a tell to any other row.
void apply_pal_drawer_keys(PalRoster& roster, const std::vector<PalRow>& rows, const PalDrawerKeys& keys,
                           std::vector<PalDrawerAction>& actions);

// [SECTION] Texts

std::size_t pal_online_count(const PalRoster& roster);
// Shown at most as 99 and 9.
std::size_t shown_online_count(const PalRoster& roster);
std::size_t shown_request_count(const PalRoster& roster);

// "[ P A L S // 07 ]"
std::string pal_drawer_title(const PalRoster& roster);
// The tab's hover text.
std::string pal_tab_hover_text(const PalRoster& roster);
// The tab's eleven lines, top to bottom.
std::array<std::string, 11> pal_tab_lines(const PalRoster& roster);
// "LV 07 · TERM-01 AFK": the level (at least 1, two digits), the sector, AFK.
std::string pal_detail_text(const PalEntryWire& pal);

// [SECTION] Placement

struct PalRect {
  f32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PalRect&, const PalRect&) = default;
};
struct PalDrawerPlacement {
  PalRect tab;
  PalRect drawer;      // the full 252 by 356 content rectangle
  f32 visible = 0.0f;  // the drawn width, slide x 252 rounded
  bool drawer_shown = false;  // at least 6 points of it are visible
};
// The tab rides on the drawer's left edge: fully open, the drawer meets the
// area's right edge; the tab is never left of the area's left edge + 4.
PalDrawerPlacement place_pal_drawer(PalRect area, f32 slide);

// The area is large enough for the tab and the drawer.
bool pal_area_usable(PalRect area);

}  // namespace talvo
