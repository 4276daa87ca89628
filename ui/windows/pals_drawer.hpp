#pragma once
// The pals drawer: the tab at the right edge of the in-world area, the
// drawer that slides out of it with the pal list, its header and LINK PULSE
// footer, and the in-world screen's host step that reads P and the drawer's
// keys, places both and hands the frame's requests to the client.
//
// Per frame (run_pals_drawer): 1 area check  2 slide  3 rows  4 P or the
// drawer's keys  5 placement  6 tab  7 tab glyphs  8 tab hover text
// 9 drawer  10 the frame's requests carried out.
#include <vector>

#include <imgui.h>

#include "client/social/pal_drawer.hpp"
#include "ui/shell/style.hpp"
#include "ui/windows/macro_windows.hpp"

namespace talvo {

struct ClientApp;

// The request colour: the same warm orange (red under PURE RED) as the
// Field Book's warm colour.
inline const Rgba& pal_request_colour(u8 palette) { return kBookWarm[palette % kPaletteCount]; }

// The list inside the drawer's scroll area (248 wide): sections, rows with
// their menu and request buttons. May set `selected`; appends requests.
void render_pal_list(const UiFonts& fonts, PalRoster& roster, const std::vector<PalRow>& rows, u8 palette,
                     std::vector<PalDrawerAction>& actions);

// The drawer's 252 by 356 content at the window's cursor: header, list, footer.
void render_pal_drawer(const UiFonts& fonts, PalRoster& roster, const std::vector<PalRow>& rows, u8 palette,
                       std::vector<PalDrawerAction>& actions);

// The host step over the in-world area; `dt` is the frame time. Returns
// whether the next frame is wanted at once (the drawer slides).
bool run_pals_drawer(ClientApp& app, ImVec2 area_min, ImVec2 area_max, f32 dt);

}  // namespace talvo
